// The pre-execution checks on the effects fixture's model: a command is
// checked as the live executor would check it (the model's controller, a
// live instance), with its detailed error at the "no detail" value a new
// command carries, so a detail the check does not write stays visible.
#ifndef VELQARA_TESTS_FISCAL_FISCAL_CHECK_FIXTURE_H_
#define VELQARA_TESTS_FISCAL_FISCAL_CHECK_FIXTURE_H_

#include <string.h>

#include <memory>
#include <ostream>
#include <type_traits>

#include "fiscal_effects_fixture.h"

// What a check answered.
struct CheckOutcome {
  BOOL accepted;
  EErrorType error;
  EErrorType detail;  // ERR_DETALHE_FABRICANTE: not written
  bool operator==(const CheckOutcome& o) const {
    return accepted == o.accepted && error == o.error && detail == o.detail;
  }
};
inline std::ostream& operator<<(std::ostream& out, const CheckOutcome& o) {
  return out << (o.accepted ? "accepted" : "refused") << ", error " << o.error << ", detail "
             << o.detail;
}
inline CheckOutcome Accepted() { return {1, ERR_NO_ERROR, ERR_DETALHE_FABRICANTE}; }
inline CheckOutcome Refused(EErrorType error, EErrorType detail = ERR_DETALHE_FABRICANTE) {
  return {0, error, detail};
}

// A fixture that a table of cases builds once per case. Its taxpayer has
// a CNPJ, IE and IM, its report type 1 is programmed, and its day is open.
class CheckBench : public FiscalEffectsTest {
 public:
  CheckBench() {
    fdc_.ProgramaCnpjIeIm("11222333000181", "110042490114", "12345678", "SP", "");
    fdc_.BaseRelGerencial_SetTipoRG(0, "GERAL", 5);
    fdc_.Contador_Set(COUNTER_COO, 41);
    OpenDay();
  }
  void TestBody() override {}

  using FiscalEffectsTest::At;
  using FiscalEffectsTest::Close;
  using FiscalEffectsTest::FillItem;
  using FiscalEffectsTest::OpenReceipt;
  using FiscalEffectsTest::Pay;
  using FiscalEffectsTest::PutDayIn;
  using FiscalEffectsTest::Run;
  using FiscalEffectsTest::Sell;
  using FiscalEffectsTest::SellAndClose;
  using FiscalEffectsTest::SellByCard;

  CheckOutcome Check(Command& command) {
    command.SetFDController(&fdc_);
    command.SetInstanceType(IT_EXEC_NORMAL);
    BOOL accepted = command.FiscalCheck();
    return {accepted, command.GetError(), command.GetErrorDetailed()};
  }

  // A model whose day status is `status`, 7 standing for a status the
  // printer never writes (a corrupt model).
  void PutDayInAnyStatus(int status) {
    if (status <= JORNADA_INICIADA_EMITINDO_REDUCAO_Z) {
      PutDayIn(static_cast<JORNADA_STATUS_INDEX>(status));
      return;
    }
    static_assert(std::is_standard_layout<Jornada>::value, "the status leads the day record");
    const JORNADA_STATUS_INDEX corrupt = static_cast<JORNADA_STATUS_INDEX>(status);
    memcpy(static_cast<void*>(model_->GetJornada()), &corrupt, sizeof(corrupt));
    ASSERT_EQ(status, static_cast<int>(fdc_.Jornada_GetStatus()));
  }

  // An open non-fiscal voucher with no items.
  void OpenVoucher() {
    CmdAbreCNF open;
    ASSERT_EQ(1, Run(open, At(10)));
  }
  // A voucher item of `cents` on non-fiscal totalizer `number` (1-based).
  BOOL SellVoucherItem(int number, int cents) {
    CmdVendeItemNF item;
    item.m_iIndiceTotalizadorNF = number;
    item.m_Valor = BigInt(cents);
    return Run(item, At(10, 1));
  }

  // Issues and closes the voucher of instalment `instalment` (1-based) of
  // the card payment; answers its COO.
  int IssueVoucher(int instalments, int instalment) {
    CmdAbreCCD open;
    open.m_iSequenciaPagto = 1;
    open.m_iIndiceMeioPagamento = 2;
    open.m_iQtdParcelas = instalments;
    open.m_iNrParcela = instalment;
    EXPECT_EQ(1, Run(open, At(10, 10)));
    int coo = fdc_.Contador_Get(COUNTER_COO);
    CmdFechaCCDGerencial close;
    EXPECT_EQ(1, Run(close, At(10, 11)));
    return coo;
  }

  FiscalDataModel* model() { return model_.get(); }
  FiscalDataController* fdc() { return &fdc_; }
};

#endif  // VELQARA_TESTS_FISCAL_FISCAL_CHECK_FIXTURE_H_
