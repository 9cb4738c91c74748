// Ten thousand and one receipts, each cancelled right after it closed, on
// one printer: every command checked and run on the live model as the
// executor runs it (the model backed up before it, its pre-execution check,
// its effect, then the consistency check against the backup), on the test
// thread. The cancellation counter of four digits goes on past 9,999; the
// consistency check takes that as a step forward, and still refuses a
// counter that stepped back.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fiscal_effects_fixture.h"

namespace {

class CancellationsTest : public FiscalEffectsTest {
 protected:
  CancellationsTest()
      : saved_(new FiscalDataModel(g_FiscalDataModel)),
        saved_copy_(new FiscalDataModel(g_FiscalDataModelCopy)) {
    // The consistency check compares the printer's own model and its copy.
    g_FiscalDataModel = *model_;
    fdc_.Init(&g_FiscalDataModel);
    fdc_.ProgramaCnpjIeIm("11222333000181", "110042490114", "12345678", "SP", "");
    OpenDay();
  }
  ~CancellationsTest() override {
    g_FiscalDataModel = *saved_;
    g_FiscalDataModelCopy = *saved_copy_;
  }

  // "" when the printer takes the command: its check, its effect and the
  // consistency check after it all pass; otherwise which refused it.
  std::string Execute(Command& command, const std::string& name) {
    OwnModel own;
    g_FiscalDataModelCopy = g_FiscalDataModel;
    command.SetFDController(&fdc_);
    command.SetInstanceType(IT_EXEC_NORMAL);
    if (command.FiscalCheck() != 1) {
      return name + " refused, error " + std::to_string(command.GetError());
    }
    command.SetInstanceType(IT_DLL);  // the effect without the printer's signing
    command.SetExecStart(At(10));
    if (command.Fiscal() != 1) return name + " failed";
    return fdc_.CheckFD() == 0 ? "" : name + ": the consistency check failed";
  }

  // A receipt of one item paid in cash and closed; "" when all was taken.
  std::string SellOne() {
    CmdAbreCupom open;
    CmdVendeItem item;
    FillItem(&item, "T", 1, 1000, 1000);
    CmdEfetuaPagamento pay;
    pay.m_iIndicePagto = 1;
    pay.m_Valor = Money("10,00");
    pay.m_iCodMeioPagtoCFe = 1;
    CmdFechaCupom close;
    const struct {
      Command* command;
      const char* name;
    } steps[] = {{&open, "opening"}, {&item, "item"}, {&pay, "payment"}, {&close, "closing"}};
    for (const auto& step : steps) {
      const std::string refused = Execute(*step.command, step.name);
      if (!refused.empty()) return refused;
    }
    return "";
  }

 private:
  std::unique_ptr<FiscalDataModel> saved_;
  std::unique_ptr<FiscalDataModel> saved_copy_;
};

TEST_F(CancellationsTest, EveryCancellationIsTakenPastTheCountersWidth) {
  const int coo = Counter(COUNTER_COO);
  for (int receipt = 1; receipt <= 10001; ++receipt) {
    ASSERT_EQ("", SellOne()) << "receipt " << receipt;
    CmdCancelaCupom cancel;
    cancel.m_iCOO = Counter(COUNTER_COO);  // the receipt just closed
    ASSERT_EQ("", Execute(cancel, "cancellation")) << "cancellation " << receipt << ", GFC "
                                   << Counter(COUNTER_GFC);
  }
  // 9,999 and then 1 and 2; every document counted.
  EXPECT_EQ(2, Counter(COUNTER_GFC));
  EXPECT_EQ(coo + 2 * 10001, Counter(COUNTER_COO));

  // A counter that really steps back is refused as before.
  OwnModel own;
  g_FiscalDataModelCopy = g_FiscalDataModel;
  fdc_.Contador_Set(COUNTER_GFC, 1);
  EXPECT_EQ(-1, fdc_.CheckFD());
  fdc_.Contador_Set(COUNTER_GFC, 2);
  EXPECT_EQ(0, fdc_.CheckFD());
  fdc_.Contador_Set(COUNTER_CCF, static_cast<uint32_t>(Counter(COUNTER_CCF) - 1));
  EXPECT_EQ(-1, fdc_.CheckFD());
}

}  // namespace
