// A fiscal data model of the test's own (on the heap: it is about a
// megabyte) behind a real controller, with the day, the tax table and the
// payment means a recorded sale needs, and helpers that run a command's
// fiscal effect the way the journal replay does (controller, instance type
// and execution start set, then Fiscal()).
#ifndef VELQARA_TESTS_FISCAL_FISCAL_EFFECTS_FIXTURE_H_
#define VELQARA_TESTS_FISCAL_FISCAL_EFFECTS_FIXTURE_H_

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands/fiscal_commands.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/fiscal_values.h"

class FiscalEffectsTest : public ::testing::Test {
 protected:
  // 10:00:00 on 4 March 2024, local time.
  static RtcAbsoluteTime At(int hour, int minute = 0, int second = 0, int day = 4) {
    RtcAbsoluteTime t;
    t.Set(day, 3, 2024, hour, minute, second);
    return t;
  }

  FiscalEffectsTest() : model_(new FiscalDataModel) {
    model_->Init(1);
    fdc_.Init(model_.get());
    fdc_.Contador_InsereQtdCOOAutorizados(999999);
    // Rates: T01 18,00% and T02 7,00% (ICMS), S03 5,00% (ISSQN).
    fdc_.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
    fdc_.Totalizador_SetICMS(1, 700, BC_IND_FISCAL);
    fdc_.Totalizador_SetISSQN(2, 500, BC_IND_FISCAL);
    for (int i = 30; i < 39; ++i) {
      fdc_.Totalizador_ProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, i, 0, "X", 1,
                                           0, 1);
      fdc_.Totalizador_ProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN, i, 0, "X", 1,
                                           0, 1);
    }
    fdc_.Totalizador_ProgramaTotalizador(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 0, 0,
                                         "FUNDO DE TROCO", 14, 0, 1);
    fdc_.Totalizador_ProgramaTotalizador(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA, 1, 0,
                                         "SANGRIA", 7, 0, 1);
    fdc_.Totalizador_ProgramaTotalizador(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 2, 0,
                                         "RECEBIMENTO", 11, 0, 1);
    // Means 1 "Dinheiro" and 2 "Cartao" (linked to vouchers), numbered as
    // the commands number them.
    fdc_.BaseFormasPagamento_SetMeioPagamento(0, 0, "Dinheiro", 15, 0);
    fdc_.BaseFormasPagamento_SetMeioPagamento(1, 1, "Cartao", 15, 0);
    fdc_.DadosECF_SetNrFabrECF("VQ0123456789012345678");
  }

  // Runs the command's fiscal effect as an instance of `type` started at
  // `start`; returns its answer.
  BOOL Run(Command& command, RtcAbsoluteTime start, EInstanceType type = IT_DLL) {
    OwnModel own;  // the test's model: no other thread writes it
    command.SetFDController(&fdc_);
    command.SetInstanceType(type);
    command.SetExecStart(start);
    return command.Fiscal();
  }

  // The fiscal day moved to `status` (1, 2, 4 or 6) at `when`.
  void ChangeDay(JORNADA_STATUS_INDEX status, RtcAbsoluteTime when) {
    CmdAlteraStatusJornada change;
    change.SetStatusJornada(status);
    ASSERT_EQ(1, Run(change, when));
  }

  // Puts the fiscal day straight into `status` through the day's own
  // transitions, its counters as they are.
  void PutDayIn(JORNADA_STATUS_INDEX status) {
    Jornada* day = model_->GetJornada();
    day->Init();
    if (status == JORNADA_STATUS_INVALIDO) return;
    ASSERT_EQ(1, day->Inicia_Jornada(1, 1, At(7)));
    if (status == JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO) return;
    ASSERT_EQ(1, day->Habilita_MovimentoFiscal(At(7, 1)));
    if (status == JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO) return;
    ASSERT_EQ(1, day->Inicia_MovimentoFiscal(At(7, 2)));
    if (status == JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO) {
      ASSERT_EQ(1, day->Bloqueia_MovimentoFiscal(At(7, 3)));
    } else if (status == JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO) {
      ASSERT_EQ(1, day->Encerra_JornadaEMovimentoFiscal(At(7, 3), 1));
    } else if (status == JORNADA_INICIADA_EMITINDO_REDUCAO_Z) {
      ASSERT_EQ(1, day->Aguarda_Rtd(At(7, 3)));
    }
    ASSERT_EQ(status, day->GetStatus());
  }

  // A day whose movement may start, as the business-day check opens it.
  void OpenDay() { ChangeDay(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, At(8)); }

  void OpenReceipt(RtcAbsoluteTime when = At(10)) {
    CmdAbreCupom open;
    ASSERT_EQ(1, Run(open, when));
  }

  // The fields of a plain or detailed sale item "ITEM" on a tax situation:
  // `quantity` raw with 3 decimals, `price` raw with `price_places`.
  template <class Item>
  static void FillItem(Item* item, const char* tipo, int indice, uint32_t quantity,
                       uint32_t price, int price_places = 2, char calc = 'A', BOOL icms = 1) {
    strcpy(item->m_cCodigo, "789");
    strcpy(item->m_cDescricao, "ITEM");
    strcpy(item->m_sSitTrib.m_cTipo, tipo);
    item->m_sSitTrib.m_iIndice = indice;
    item->m_bICMS_nISSQN = icms;
    strcpy(item->m_cUnidMedida, "UN");
    item->m_Quantidade = quantity;
    item->m_iCasasQuant = 3;
    item->m_ValorUnitario = price;
    item->m_iCasasValor = price_places;
    item->m_cTipoCalculo = calc;
  }

  // One item sold, its price with 2 decimals.
  BOOL Sell(const char* tipo, int indice, uint32_t quantity, uint32_t price, char calc = 'A',
            BOOL icms = 1) {
    CmdVendeItem item;
    FillItem(&item, tipo, indice, quantity, price, 2, calc, icms);
    return Run(item, At(10, 1));
  }

  BOOL Pay(int means, const char* amount, int instalments = 0) {
    CmdEfetuaPagamento pay;
    pay.m_iIndicePagto = means;
    pay.m_Valor = Money(amount);
    pay.m_iNrParcelas = instalments;
    pay.m_iCodMeioPagtoCFe = 1;
    return Run(pay, At(10, 2));
  }

  void Close(RtcAbsoluteTime when = At(10, 3)) {
    CmdFechaCupom close;
    ASSERT_EQ(1, Run(close, when));
  }

  // A closed receipt of one 10,00 item paid in cash.
  void SellAndClose() {
    OpenReceipt();
    ASSERT_EQ(1, Sell("T", 1, 1000, 1000));
    ASSERT_EQ(1, Pay(1, "10,00"));
    Close();
  }

  // A closed receipt of 30,00 paid by card (means 2) in `instalments`.
  void SellByCard(int instalments) {
    OpenReceipt();
    ASSERT_EQ(1, Sell("T", 1, 1000, 3000));
    ASSERT_EQ(1, Pay(2, "30,00", instalments));
    Close();
  }

  int Counter(FISCALDATA_COUNTER_INDEX counter) { return fdc_.Contador_Get(counter); }
  CURRENT_CUPOM_STATUS ReceiptStatus() { return fdc_.Cupom_GetStatusCupomAtual(); }
  std::string Parameter(int item, EParItemCFe parameter) {
    char text[512] = {};
    fdc_.Cupom_GetParItemCFe(static_cast<uint32_t>(item), parameter, text, sizeof(text));
    return text;
  }

  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
};

#endif  // VELQARA_TESTS_FISCAL_FISCAL_EFFECTS_FIXTURE_H_
