/*
 * Checks the text and status bytes that sale, payment, closing and day-reduction commands answer
 * from the fiscal model. The fixture opens a day and a receipt totalling 1250 under a fixed clock,
 * and a test that needs more adds payments through the inherited helpers or the controller before
 * asking for a reply. Reply() ties the command to the fixture's controller and has the bench call
 * FillReply, so the expected texts depend on the state of the model at that moment.
 */
#include <memory>
#include <string>

#include "firmware/reply_bench.h"
#include "firmware/reply_texts.h"
#include "fiscal/fiscal_effects_fixture.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "foundation/clock_bridge.h"
#include "foundation/fiscal_values.h"
#include "gtest/gtest.h"
#include "firmware/failing_reply_texts.h"

namespace {

using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

// One receipt of three items (5,00, 5,50 and 2,00) on the effects model,
// answered on a reply bench at 10:03 on 4 March 2024.
class DocumentRepliesTest : public FiscalEffectsTest {
 protected:
  DocumentRepliesTest() : clock_(4, 3, 2024, 10, 3, 0) {
    // Means 3 takes linked vouchers as well.
    fdc_.BaseFormasPagamento_SetMeioPagamento(2, 1, "Debito", 15, 0);
    // The order counts: the items need an open receipt, and the receipt an open day. clock_ is a
    // member, so the time is already fixed when this body runs.
    OpenDay();
    OpenReceipt();
    for (uint32_t price : {500u, 550u, 200u}) EXPECT_EQ(1, Sell("T", 1, 1000, price));
  }
  // The bridge hook is not tied to the fixture's lifetime; clearing it here also covers a test
  // that stops at a failed ASSERT after installing it.
  ~DocumentRepliesTest() override { velqara::ChangeEnv(&velqara::Env::bridge, nullptr); }

  // A board controller that answers summer time.
  static int SummerTimeBridge(DEV_BRIDGE_CMD* request) {
    if (request->cmd == BRIDGE_CMD_GET_SUMMER_TIME) request->summer_time = 1;
    return 0;
  }

  template <class C>
  Package Reply(C& command, BYTE spr = 4) {
    // Each call attaches fdc_ again, so a command that must answer from another controller has to
    // go to bench_.Reply directly.
    command.SetFDController(&fdc_);
    return bench_.Reply(command, spr);
  }

  // COO|date-time|VB| as the model stands.
  std::string DocumentFields(const char* date_time) {
    char money[40];
    // Counter and total are read at the call, so build the expected text after the last change to
    // the model.
    return std::to_string(Counter(COUNTER_COO)) + "|" + date_time + "|" +
           MoneyText(fdc_.Totalizador_GetVB(BC_IND_FISCAL), money) + "|";
  }

  velqara::ScopedFixedClock clock_;
  ReplyBench bench_;
};

TEST_F(DocumentRepliesTest, ItemsAndPaymentsReportWhatTheReceiptHolds) {
  Rig<CmdVendeItem> sale(CMD_VENDE_ITEM);
  Package p = Reply(sale, 4);
  // Item number, its value, then the running total: 500 + 550 + 200 = 1250.
  EXPECT_EQ("3|200|1250|", p.text);
  EXPECT_EQ(CMD_VENDE_ITEM, p.cmd);
  EXPECT_EQ(0, p.cat);
  EXPECT_EQ(4, p.ret[2]);

  Rig<CmdEfetuaDescAcresItem> discount(CMD_EFETUA_DESC_ACRES_ITEM);
  discount.m_iNrItem = 2;
  EXPECT_EQ("550|1250|", Reply(discount).text);

  ASSERT_EQ(1, Pay(1, "5,00"));
  Rig<CmdEfetuaPagamento> pay(CMD_EFETUA_PAGAMENTO);
  EXPECT_EQ("750|", Reply(pay).text);
  // 500 + 800 = 1300 exceeds 1250 by 50, yet the remainder stops at zero, written with three
  // digits.
  ASSERT_EQ(1, Pay(1, "8,00"));
  EXPECT_EQ("000|", Reply(pay).text) << "overpaid: nothing left, never negative";
}

TEST_F(DocumentRepliesTest, ClosingListsThePaymentsThatTakeAVoucher) {
  ASSERT_EQ(1, Pay(1, "2,50"));        // cash: no voucher, not listed
  ASSERT_EQ(1, Pay(3, "10,00", 2));  // record 2, means 3, two instalments
  // 250 + 1000 = 1250, so the receipt is paid exactly before it is closed.
  Close();
  Rig<CmdFechaCupom> close(CMD_FECHA_CUPOM);
  EXPECT_EQ(DocumentFields("04032024100300 ") + "2|3|1000|2|", Reply(close).text);

  // In summer time the date-time field ends with 'V'; always 15 characters.
  velqara::ChangeEnv(&velqara::Env::bridge, SummerTimeBridge);
  EXPECT_EQ(DocumentFields("04032024100300V") + "2|3|1000|2|", Reply(close).text);
}

TEST_F(DocumentRepliesTest, OnlyTheFirstTwentyPaymentRecordsAreListed) {
  OwnModel own;
  for (int i = 0; i < 25; ++i) {
    // The controller counts means from 0, so index 2 shows up as means 3 in the reply.
    ASSERT_EQ(1, fdc_.Cupom_EfetuaPagamento(2, Money("0,10"), 1, 1)) << i;
  }
  Rig<CmdEstornaMeioPagamento> reversal(CMD_ESTORNA_PAGAMENTO);
  const std::string text = Reply(reversal).text;
  char serial[32] = {};
  fdc_.DadosECF_GetNrFabrECF(serial, sizeof(serial));
  const std::string head = DocumentFields("04032024100300 ") + serial + "|";
  // Stops here on a mismatch, because the later substr(head.size()) would throw if the text were
  // shorter than the head.
  ASSERT_EQ(head, text.substr(0, head.size()));
  std::string expected;
  for (int i = 1; i <= 20; ++i) expected += std::to_string(i) + "|3|010|1|";
  EXPECT_EQ(expected, text.substr(head.size()));
}

TEST_F(DocumentRepliesTest, TheReductionAnswersTheMovementDateOrItsOwnStart) {
  Rig<CmdReducaoZ> z(CMD_REDUCAO_Z);
  // The start lies on the 5th while the open day is the 4th, so the answered date tells which
  // source was used.
  z.SetExecStart(At(9, 0, 0, 5));
  EXPECT_EQ("04032024|", Reply(z).text);

  std::unique_ptr<FiscalDataModel> empty_model(new FiscalDataModel);
  empty_model->Init(1);
  FiscalDataController empty;
  empty.Init(empty_model.get());
  z.SetFDController(&empty);
  EXPECT_EQ("05032024|", bench_.Reply(z, 0).text);
}

TEST_F(DocumentRepliesTest, AFailedCommandAnswersItsErrorWithoutText) {
  Rig<CmdVendeItem> sale(CMD_VENDE_ITEM);
  sale.Outcome(ERR_CUPOM_ESTADO);
  Package p = Reply(sale, 9);
  EXPECT_EQ("", p.text);
  EXPECT_EQ(16, p.cat);
  EXPECT_EQ(15, p.ret[0]);
  EXPECT_EQ(0, p.ret[2]);
}

TEST_F(DocumentRepliesTest, ABufferThatCannotBeAllocatedBuildsNothing) {
  Rig<CmdAbreCupom> open(CMD_ABRE_CUPOM);
  velqara_test::FailingReplyTexts failing(1);
  // The same command object is used for both calls: the first leaves ERR_UNKNOWN in it, and the
  // second reports that error.
  Package first = Reply(open);
  EXPECT_EQ(0, first.result);
  EXPECT_FALSE(first.built);
  EXPECT_EQ(ERR_UNKNOWN, open.GetError());

  // The executor's second call after printing codes the error as (1, 1).
  Package second = Reply(open);
  EXPECT_EQ(1, second.result);
  EXPECT_EQ(1, second.cat);
  EXPECT_EQ(1, second.ret[0]);
  EXPECT_EQ("", second.text);
}

}  // namespace
