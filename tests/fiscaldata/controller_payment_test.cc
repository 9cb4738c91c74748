/*
 * Checks how payments, reversals and change are posted on an open receipt. A check call only
 * answers whether a payment or reversal would be accepted; the registering call then adds a record
 * to the receipt, moves the totals per payment means and adjusts the number of vouchers still to
 * be issued. The tests compare these three places after each operation, because they have to
 * agree, and they also call the registering methods without a check to see what those refuse by
 * themselves. The last tests cover the table of payment means and its reset.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fiscaldata/document_controller_fixture.h"

namespace {

// Means 0 and 2 are not linked to vouchers and means 1 is. No receipt is opened here, so each test
// chooses its total and may also test the state with nothing open.
class PaymentControllerTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    ProgramCashAndCard();
    ProgramMeans(2, "Cheque", 0);
  }

  // The error is preset to ERR_UNKNOWN so that a check which never writes it is noticed. The
  // helper also holds the two answers together: the result must be 1 exactly when the error is
  // ERR_NO_ERROR.
  EErrorType CheckPayment(int means, const char* amount) {
    EErrorType error = ERR_UNKNOWN;
    BOOL ok = controller_.Cupom_CheckEfetuaPagamento(means, Money(amount), 1,
                                                     &error);
    EXPECT_EQ(ok, error == ERR_NO_ERROR ? 1 : 0);
    return error;
  }
};

TEST_F(PaymentControllerTest, CheckRefusesWithoutOpenReceiptOrProgrammedMeans) {
  EXPECT_EQ(CheckPayment(0, "1,00"), ERR_CUPOM_ESTADO);  // nothing open
  OpenReceipt("100,00");
  EXPECT_EQ(CheckPayment(0, "1,00"), ERR_NO_ERROR);
  // Means 5 is inside the table but not programmed, while -1 and 20 lie outside its 20 entries.
  // All three get the same error.
  EXPECT_EQ(CheckPayment(5, "1,00"), ERR_FP_N_REGIST);
  EXPECT_EQ(CheckPayment(-1, "1,00"), ERR_FP_N_REGIST);
  EXPECT_EQ(CheckPayment(20, "1,00"), ERR_FP_N_REGIST);
}

TEST_F(PaymentControllerTest, CheckFollowsTheReceiptStatus) {
  OpenReceipt("100,00");
  struct Case {
    CURRENT_CUPOM_STATUS status;
    EErrorType expected;
  } cases[] = {
      {CUPOM_STATUS_ABERTO_SEM_ITENS, ERR_CUPOM_ESTADO},
      {CUPOM_STATUS_ABERTO_COM_ITENS, ERR_NO_ERROR},
      {CUPOM_STATUS_SUBTOTALIZADO, ERR_NO_ERROR},
      {CUPOM_STATUS_TOTALIZADO, ERR_NO_ERROR},
      {CUPOM_STATUS_PAGO, ERR_CUPOM_ESTADO},
      {CUPOM_STATUS_FECHADO, ERR_CUPOM_ESTADO},
  };
  // The status is forced directly and means 0 is programmed, so the answer depends on the status
  // alone.
  for (const Case& c : cases) {
    cupom()->SetStatus(c.status);
    EXPECT_EQ(CheckPayment(0, "1,00"), c.expected) << c.status;
  }
}

// Nineteen payments of 1,00 leave 81,00 of the 100,00 open. The twentieth must cover all of it:
// 80,99 is one cent short and refused, 81,00 fits exactly, and paying more is accepted too.
TEST_F(PaymentControllerTest, TwentiethPaymentMustCompleteTheTotal) {
  OpenReceipt("100,00");
  for (int i = 0; i < 19; ++i) Pay(0, "1,00", 0);
  ASSERT_EQ(controller_.Cupom_GetQuantidadeFP(), 19);
  EXPECT_EQ(CheckPayment(0, "80,99"), ERR_FP_MAX);
  EXPECT_EQ(CheckPayment(0, "81,00"), ERR_NO_ERROR);
  EXPECT_EQ(CheckPayment(0, "500,00"), ERR_NO_ERROR);
}

TEST_F(PaymentControllerTest, TwentyNineRecordsRefuseEveryFurtherPayment) {
  OwnModel own;
  OpenReceipt("100,00");
  for (int i = 0; i < 19; ++i) Pay(0, "1,00", 0);
  Pay(0, "81,00", 0);
  // The total is already covered by the twentieth payment (19,00 + 81,00), and nine more records
  // bring the count to 29.
  for (int i = 20; i < 29; ++i) Pay(2, "1,00", 0);
  ASSERT_EQ(controller_.Cupom_GetQuantidadeFP(), 29);
  // The amount is larger than the total, so this refusal comes from the record count and not from
  // an uncovered rest.
  EXPECT_EQ(CheckPayment(0, "1000,00"), ERR_FP_MAX);
  // A journal that registers one more anyway: refused, nothing posted.
  Financial before = controller_.BaseFormasPagamento_GetFPTotal(0);
  EXPECT_EQ(controller_.Cupom_EfetuaPagamento(0, Money("5,00"), 0, 1), 0);
  EXPECT_EQ(controller_.Cupom_GetQuantidadeFP(), 29);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(0), before);
}

TEST_F(PaymentControllerTest, PaymentPostsRecordMeansAndPendingVouchers) {
  OpenReceipt("100,00");
  Pay(1, "60,00", 3);  // linked means: three vouchers to issue
  Pay(0, "40,00", 2);  // not linked: no vouchers
  EXPECT_EQ(controller_.Cupom_GetQuantidadeFP(), 2);
  // Records are numbered in the order of payment, so record 0 belongs to means 1. The totals
  // further down are indexed by means instead.
  EXPECT_EQ(controller_.Cupom_GetRPIndiceFP(0), 1);
  EXPECT_EQ(controller_.Cupom_GetValorRP(0), Money("60,00"));
  EXPECT_EQ(controller_.Cupom_GetNrParcelasRP(0), 3);
  EXPECT_EQ(controller_.Cupom_GetRPCodPagtoCFe(0), 3);
  EXPECT_EQ(controller_.Cupom_GetRPStatus(1), RP_REGISTRADO);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(1), Money("60,00"));
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(0), Money("40,00"));
  EXPECT_EQ(Ncn(), 3);
}

// The registering call has to validate its arguments itself, since no check runs before it here.
// Means 1 is linked, so an accepted bad instalment count would show up in the number of pending
// vouchers.
TEST_F(PaymentControllerTest, ReplayedPaymentWithBadIndexesPostsNothing) {
  OwnModel own;
  OpenReceipt("100,00");
  struct Case {
    int means;
    int instalments;
  } cases[] = {{-1, 1}, {20, 1}, {1000000, 1}, {1, -1}, {1, 100}, {1, 1 << 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(controller_.Cupom_EfetuaPagamento(c.means, Money("10,00"),
                                                c.instalments, 1),
              0)
        << c.means << " " << c.instalments;
  }
  EXPECT_EQ(controller_.Cupom_GetQuantidadeFP(), 0);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(1), Money("0,00"));
  EXPECT_EQ(Ncn(), 0);
}

// Moves 30,00 from means 2 to means 0. Record 0 gives its 20,00, record 1 is skipped because it
// belongs to means 0, and record 2 gives the remaining 10,00 and keeps 5,00. A new record 3
// carries the 30,00, so means 2 falls from 35,00 to 5,00 and means 0 rises from 10,00 to 40,00.
TEST_F(PaymentControllerTest, ReversalSpreadsOverRecordsOfTheReversedMeans) {
  OwnModel own;
  OpenReceipt("100,00");
  Pay(2, "20,00", 0);
  Pay(0, "10,00", 0);
  Pay(2, "15,00", 0);
  // The check must leave the records alone, or the values read below would show the reduction
  // twice.
  EXPECT_EQ(controller_.Cupom_CheckEstornoDePagamento(2, 0, Money("30,00")),
            FD_CODIGO_RESPOSTA_OK);
  EXPECT_EQ(controller_.Cupom_EstornaPagamento(2, 0, Money("30,00"), 0),
            FD_CODIGO_RESPOSTA_OK);

  EXPECT_EQ(controller_.Cupom_GetValorRP(0), Money("0,00"));
  // A record emptied by the reversal changes status; one that is only reduced, like record 2,
  // stays registered.
  EXPECT_EQ(controller_.Cupom_GetRPStatus(0), RP_ESTORNADO);
  EXPECT_EQ(controller_.Cupom_GetValorRP(1), Money("10,00"));
  EXPECT_EQ(controller_.Cupom_GetValorRP(2), Money("5,00"));
  EXPECT_EQ(controller_.Cupom_GetRPStatus(2), RP_REGISTRADO);
  ASSERT_EQ(controller_.Cupom_GetQuantidadeFP(), 4);
  EXPECT_EQ(controller_.Cupom_GetRPIndiceFP(3), 0);
  EXPECT_EQ(controller_.Cupom_GetValorRP(3), Money("30,00"));
  EXPECT_EQ(controller_.Cupom_GetRPCodPagtoCFe(3), 7);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(2), Money("5,00"));
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(0), Money("40,00"));
}

TEST_F(PaymentControllerTest, ReversalMovesPendingVouchersBetweenLinkedMeans) {
  OwnModel own;
  ProgramMeans(3, "Debito", 1);
  OpenReceipt("100,00");
  Pay(1, "100,00", 2);
  ASSERT_EQ(Ncn(), 2);
  // The full amount moves to another linked means. The last argument is the instalment count of
  // the new record and need not match the two of the old one.
  EXPECT_EQ(controller_.Cupom_EstornaPagamento(1, 3, Money("100,00"), 4),
            FD_CODIGO_RESPOSTA_OK);
  EXPECT_EQ(controller_.Cupom_GetRPStatus(0), RP_ESTORNADO);
  EXPECT_EQ(controller_.Cupom_GetNrParcelasRP(1), 4);
  EXPECT_EQ(Ncn(), 4);  // 2 withdrawn with the reversed record, 4 added
}

TEST_F(PaymentControllerTest, ReversalOfAPaymentWithAnIssuedVoucherIsRefused) {
  OwnModel own;
  OpenReceipt("100,00");
  Pay(0, "50,00", 0);
  Pay(1, "50,00", 2);
  // Issues instalment 1 of record 1, the linked payment, with voucher number 77. The other
  // instalment stays pending.
  controller_.Cupom_OpenCCD(1, 1, 2, 1, 77, Moment(1000), 0);
  // One issued instalment is enough to block the means, even for a reversal of one cent.
  EXPECT_EQ(controller_.Cupom_CheckEstornoDePagamento(1, 0, Money("0,01")),
            FD_CODIGO_RESPOSTA_ESTORNO_CCD_JA_EMITIDO);
  // Means 0 holds no voucher: its reversal is allowed.
  EXPECT_EQ(controller_.Cupom_CheckEstornoDePagamento(0, 1, Money("50,00")),
            FD_CODIGO_RESPOSTA_OK);
}

// Only 20,00 is available for a reversal of 20,01. The registering call reduces records as it goes
// and finds the shortfall at the end, so record 0 ends up reversed while no new record is added
// and both totals stay as they were. Callers therefore need the check first, which refuses without
// touching anything.
TEST_F(PaymentControllerTest, UncoveredReversalKeepsTheReductionsMade) {
  OwnModel own;
  OpenReceipt("100,00");
  Pay(2, "20,00", 0);
  EXPECT_EQ(controller_.Cupom_CheckEstornoDePagamento(2, 0, Money("20,01")),
            FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO);
  EXPECT_EQ(controller_.Cupom_GetValorRP(0), Money("20,00"));  // check only

  EXPECT_EQ(controller_.Cupom_EstornaPagamento(2, 0, Money("20,01"), 0),
            FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO);
  EXPECT_EQ(controller_.Cupom_GetRPStatus(0), RP_ESTORNADO);
  EXPECT_EQ(controller_.Cupom_GetQuantidadeFP(), 1);  // no new record
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(2), Money("20,00"));
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(0), Money("0,00"));
}

TEST_F(PaymentControllerTest, ReversalNeedsBothMeansProgrammed) {
  OwnModel own;
  OpenReceipt("100,00");
  Pay(2, "20,00", 0);
  // 5 is inside the table but unprogrammed and the others are outside it. The loop tries each as
  // the target in the check and as the source in the reversal.
  const int bad[] = {5, -1, 20, 1 << 30};
  for (int means : bad) {
    EXPECT_EQ(controller_.Cupom_CheckEstornoDePagamento(2, means, Money("1,00")),
              FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD);
    EXPECT_EQ(controller_.Cupom_EstornaPagamento(means, 2, Money("1,00"), 0),
              FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD);
  }
  EXPECT_EQ(controller_.Cupom_GetValorRP(0), Money("20,00"));
}

// A reversal needs a free record for its target means, and 29 are already in use. The refusal
// comes before any reduction, so record 0 keeps its 1,00, unlike a reversal that merely lacks
// cover.
TEST_F(PaymentControllerTest, ReversalWithoutRoomForTheNewRecordChangesNothing) {
  OwnModel own;
  OpenReceipt("100,00");
  for (int i = 0; i < 19; ++i) Pay(2, "1,00", 0);
  Pay(2, "81,00", 0);
  for (int i = 20; i < 29; ++i) Pay(0, "1,00", 0);
  EXPECT_EQ(controller_.Cupom_CheckEstornoDePagamento(2, 0, Money("5,00")),
            FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO);
  EXPECT_EQ(controller_.Cupom_EstornaPagamento(2, 0, Money("5,00"), 0),
            FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO);
  EXPECT_EQ(controller_.Cupom_GetValorRP(0), Money("1,00"));
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(2), Money("100,00"));
}

// The check takes no instalment count, so only the registering call can refuse one. It must do so
// before reducing the record, even though 5,00 would be covered.
TEST_F(PaymentControllerTest, ReversalWithAnImpossibleInstalmentCountChangesNothing) {
  OwnModel own;
  OpenReceipt("100,00");
  Pay(2, "20,00", 0);
  const int bad[] = {-1, 100, 1 << 30};
  for (int instalments : bad) {
    EXPECT_EQ(controller_.Cupom_EstornaPagamento(2, 1, Money("5,00"), instalments),
              FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO);
  }
  EXPECT_EQ(controller_.Cupom_GetValorRP(0), Money("20,00"));
  EXPECT_EQ(controller_.Cupom_GetQuantidadeFP(), 1);
  EXPECT_EQ(Ncn(), 0);
}

TEST_F(PaymentControllerTest, ChangeAccumulatesInReceiptAndTable) {
  OwnModel own;
  OpenReceipt("100,00");
  EXPECT_EQ(controller_.Cupom_RegistraTroco(Money("3,50")), 1);
  EXPECT_EQ(cupom()->GetTroco(), Money("3,50"));
  // The receipt keeps the latest change while the table adds them up: after 3,50 and 1,50 the
  // receipt holds 1,50 and the table 5,00.
  EXPECT_EQ(controller_.Cupom_RegistraTroco(Money("1,50")), 1);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetTrocoTotal(), Money("5,00"));
  // A negative change is refused and alters neither place.
  EXPECT_EQ(controller_.Cupom_RegistraTroco(Money("-1,00")), 0);
  EXPECT_EQ(cupom()->GetTroco(), Money("1,50"));
  EXPECT_EQ(controller_.BaseFormasPagamento_GetTrocoTotal(), Money("5,00"));
}

TEST_F(PaymentControllerTest, StatusOperationsSetTheReceiptStatus) {
  OwnModel own;
  OpenReceipt("1,00");
  controller_.Cupom_SubTotaliza();
  EXPECT_EQ(cupom()->GetStatus(), CUPOM_STATUS_SUBTOTALIZADO);
  controller_.Cupom_Totaliza();
  EXPECT_EQ(cupom()->GetStatus(), CUPOM_STATUS_TOTALIZADO);
  // Nothing has been paid on this receipt, yet its status becomes paid: the call sets the status
  // without comparing amounts.
  controller_.Cupom_FinalizaPagamentoCupom();
  EXPECT_EQ(cupom()->GetStatus(), CUPOM_STATUS_PAGO);
}

// Only record 0 is registered, so index 1 is already out of range: the limit is the number of
// payments made. The value falls back to -1 because 0,00 is a real value, held by a fully reversed
// record.
TEST_F(PaymentControllerTest, RecordGettersAnswerTheirFallbacksOutOfRange) {
  OpenReceipt("100,00");
  Pay(0, "10,00", 0);
  const int bad[] = {1, 29, 30, -1, 1 << 30};
  for (int n : bad) {
    EXPECT_EQ(controller_.Cupom_GetRPStatus(n), RP_NAO_REGISTRADO) << n;
    EXPECT_EQ(controller_.Cupom_GetRPIndiceFP(n), -1) << n;
    EXPECT_EQ(controller_.Cupom_GetValorRP(n), Financial(-1)) << n;
    EXPECT_EQ(controller_.Cupom_GetNrParcelasRP(n), -1) << n;
    EXPECT_EQ(controller_.Cupom_GetRPCodPagtoCFe(n), -1) << n;
    // Preset so that the loop can tell an untouched buffer from one that was emptied.
    char text[8] = "keep";
    EXPECT_EQ(controller_.Cupom_GetRPStrPagtoCFe(n, text, sizeof(text)), text);
    EXPECT_STREQ(text, "keep");
  }
  char text[32];
  controller_.Cupom_GetRPStrPagtoCFe(0, text, sizeof(text));
  // The literal is split because the d after E9 is a hexadecimal digit and would otherwise become
  // part of the escape.
  EXPECT_STREQ(text, "Cart\xE3o de Cr\xE9" "dito");
}

TEST_F(PaymentControllerTest, MeansTableProgrammingAndQueries) {
  OwnModel own;
  EXPECT_EQ(controller_.BaseFormasPagamento_GetNumeroDeFormasDePagamento(), 20);
  char name[32];
  EXPECT_STREQ(controller_.BaseFormasPagamento_GetMeioPagamento(1, name, 32),
               "Cartao");
  // A size of 4 leaves room for three characters and the terminator.
  EXPECT_STREQ(controller_.BaseFormasPagamento_GetMeioPagamento(1, name, 4),
               "Car");
  EXPECT_EQ(controller_.BaseFormasPagamento_GetVinculacaoMeioPagamento(1), 1);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetVinculacaoMeioPagamento(0), 0);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(2), 1);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(3), 0);

  // A full-width name has no terminator: only its 15 characters are read,
  // and a shorter size is never read past.
  const char full[15] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                         'I', 'J', 'K', 'L', 'M', 'N', 'O'};
  EXPECT_EQ(controller_.BaseFormasPagamento_SetMeioPagamento(4, 0, full, 15, 0), 1);
  EXPECT_STREQ(controller_.BaseFormasPagamento_GetMeioPagamento(4, name, 32),
               "ABCDEFGHIJKLMNO");
  const char three[3] = {'P', 'I', 'X'};
  EXPECT_EQ(controller_.BaseFormasPagamento_SetMeioPagamento(5, 0, three, 3, 0), 1);
  EXPECT_STREQ(controller_.BaseFormasPagamento_GetMeioPagamento(5, name, 32),
               "PIX");

  const int bad[] = {-1, 20, 1 << 30};
  for (int i : bad) {
    EXPECT_EQ(controller_.BaseFormasPagamento_SetMeioPagamento(i, 0, "X", 1, 0), 0);
    // The buffer still holds PIX when the loop starts, so an empty name cannot be a leftover.
    EXPECT_STREQ(controller_.BaseFormasPagamento_GetMeioPagamento(i, name, 32), "");
    EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(i), Money("0,00"));
    EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(i), 0);
  }
  // Index 6 is valid, so it is the name size of 0 that is refused.
  EXPECT_EQ(controller_.BaseFormasPagamento_SetMeioPagamento(6, 0, "X", 0, 0), 0);

  EXPECT_EQ(controller_.BaseFormasPagamento_DesProgramaMeioPagamento(2), 1);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(2), 0);
}

TEST_F(PaymentControllerTest, ZeroingTheTableKeepsTheProgramming) {
  OwnModel own;
  OpenReceipt("100,00");
  Pay(0, "100,00", 0);
  controller_.Cupom_RegistraTroco(Money("2,00"));
  EXPECT_EQ(controller_.BaseFormasdePagamento_Zera(), 1);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetFPTotal(0), Money("0,00"));
  EXPECT_EQ(controller_.BaseFormasPagamento_GetTrocoTotal(), Money("0,00"));
  EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(0), 1);
}

}  // namespace
