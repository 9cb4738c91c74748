/*
 * Exercises the controller's self-checks, which return 0 when the live fiscal data is plausible
 * and -1 when it is not. Each test brings the live model into some state, through the controller
 * or directly on its bases, counters and receipt, and takes the backup at the moment that is to
 * serve as baseline. CheckFD gives the joint verdict, the other checks one aspect each. Both
 * models are global, so the tests rely on SetUp to start over.
 */
#include <cstring>

#include <string>

#include <gtest/gtest.h>

#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/fiscal_values.h"

namespace {

// The checks compare the process-wide live model with its backup copy: the
// fixture initialises the live model, binds a controller to it and takes
// the backup the way the firmware does before a command.
class ConsistencyCheckTest : public ::testing::Test {
 protected:
  // The controller must be bound before ProgramTotalizer uses it, and the backup comes last so
  // that a test begins with the live model and its copy equal.
  void SetUp() override {
    OwnModel own;
    // Init leaves the receipt alone: other tests may have left one open.
    g_FiscalDataModel.Init(1);
    g_FiscalDataModel.GetCupom()->Init();
    controller_.Init(&g_FiscalDataModel);
    ProgramTotalizer(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0);
    ProgramTotalizer(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 0);
    ASSERT_EQ(controller_.BaseFormasPagamento_SetMeioPagamento(0, 0, "Dinheiro",
                                                               8, 0),
              1);
    Backup();
  }

  // Copies the bytes of the whole model, so its counters and totals share one baseline. A test
  // that changes the live model as part of its setting must call this again, or the change counts
  // as movement since the backup. The void casts keep compilers from warning about a raw copy over
  // a class type.
  void Backup() {
    std::memcpy(static_cast<void*>(&g_FiscalDataModelCopy),
                static_cast<const void*>(&g_FiscalDataModel),
                sizeof(FiscalDataModel));
  }

  void ProgramTotalizer(int bc, int bi, int index) {
    OwnModel own;
    ASSERT_EQ(controller_.Totalizador_ProgramaTotalizador(bc, bi, index, 0, "T",
                                                          1, 0, 1),
              1);
  }

  BaseContabil* Base(FiscalDataModel& model, int bc) {
    return model.GetBaseContabil(bc);
  }

  // Posts straight to the accounting base, bypassing the receipt, so that a test can make the two
  // agree or differ.
  void Add(int bc, int bi, int index, const char* amount) {
    ASSERT_EQ(Base(g_FiscalDataModel, bc)->AdicionaValor(bi, index,
                                                         Money(amount)),
              0);
  }

  // Takes the working day to the state in which CheckFD compares payments with totalizers. The
  // assertion keeps a test from passing merely because the movement never started.
  void StartFiscalMovement() {
    OwnModel own;
    RtcAbsoluteTime now = Moment(1700000000);
    controller_.Jornada_IniciaJornada(now);
    controller_.Jornada_Habilita_MovimentoFiscal(now);
    controller_.Jornada_IniciaMovimentoFiscal(now);
    ASSERT_EQ(controller_.Jornada_GetStatus(),
              JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO);
  }

  // A sale of `amount` through payment means 0: what the totalizers and
  // the means record.
  void Sale(const char* amount) {
    Add(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0, amount);
    g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaValor(0, Money(amount));
  }

  Cupom* cupom() { return g_FiscalDataModel.GetCupom(); }

  FiscalDataController controller_;
};

TEST_F(ConsistencyCheckTest, GrandTotalAtItsCapacityPassesOneCentMoreFails) {
  Financial limit = Money("9999999999999999,99");
  Base(g_FiscalDataModel, BC_IND_FISCAL)->Init(limit);
  Backup();
  EXPECT_EQ(controller_.CheckOverflowEmTotalizadores(), 0);
  EXPECT_EQ(controller_.CheckFD(), 0);

  Base(g_FiscalDataModel, BC_IND_FISCAL)->Init(limit + Money("0,01"));
  EXPECT_EQ(controller_.CheckOverflowEmTotalizadores(), -1);
  EXPECT_EQ(controller_.CheckFD(), -1);
}

TEST_F(ConsistencyCheckTest, CapacityOfGrossValueTotalizersAndMeans) {
  OwnModel own;
  Add(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0, "99999999999,99");
  EXPECT_EQ(controller_.CheckOverflowEmTotalizadores(), 0);
  Add(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0, "0,01");
  EXPECT_EQ(controller_.CheckOverflowEmTotalizadores(), -1);

  // Starting from an empty model drops the excess total, which would otherwise keep the result at
  // -1 whatever the next case did.
  g_FiscalDataModel.Init(1);
  controller_.Init(&g_FiscalDataModel);
  // Non-fiscal positions 30 onwards are left out; fiscal ones are not.
  ProgramTotalizer(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA, 35);
  Add(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA, 35, "100000000000,00");
  EXPECT_EQ(controller_.CheckOverflowEmTotalizadores(), 0);
  ProgramTotalizer(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN, 35);
  Add(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN, 35, "100000000000,00");
  EXPECT_EQ(controller_.CheckOverflowEmTotalizadores(), -1);

  g_FiscalDataModel.Init(1);
  controller_.BaseFormasPagamento_SetMeioPagamento(3, 0, "Cheque", 6, 0);
  g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaValor(
      3, Money("100000000000,00"));
  EXPECT_EQ(controller_.CheckOverflowEmTotalizadores(), -1);

  // Gross value of the fiscal base above fourteen digits, each totalizer
  // within its own capacity.
  g_FiscalDataModel.Init(1);
  for (int i = 0; i < 11; ++i) {
    ProgramTotalizer(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, i);
    Add(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, i, "91000000000,00");
  }
  EXPECT_EQ(controller_.CheckOverflowEmTotalizadores(), -1);
}

// COO, CRZ, CTM and GRG fail when they fall by one, while CDC, CFC, NCN, CON and CER may drop from
// 7 to 0.
TEST_F(ConsistencyCheckTest, CountersMayNotStepBack) {
  struct Case {
    FISCALDATA_COUNTER_INDEX counter;
    int backup, live, expected;
  } cases[] = {
      {COUNTER_COO, 10, 9, -1}, {COUNTER_COO, 10, 10, 0},
      {COUNTER_CRZ, 5, 4, -1},  {COUNTER_CTM, 3, 2, -1},
      {COUNTER_GRG, 3, 2, -1},  {COUNTER_CDC, 7, 0, 0},
      {COUNTER_CFC, 7, 0, 0},   {COUNTER_NCN, 7, 0, 0},
      {COUNTER_CON, 7, 0, 0},   {COUNTER_CER, 7, 0, 0},
  };
  for (const Case& c : cases) {
    g_FiscalDataModel.SetContador(c.counter, c.backup);
    Backup();
    g_FiscalDataModel.SetContador(c.counter, c.live);
    EXPECT_EQ(controller_.CheckRetornoContadoresFixos(), c.expected)
        << c.counter;
    EXPECT_EQ(controller_.CheckFD(), c.expected) << c.counter;
    // Live value and backup both return to 0, so that one case cannot fail the next.
    g_FiscalDataModel.SetContador(c.counter, 0);
    Backup();
  }
}

// A counter goes on from the start past its width's maximum (9,999 + 1 is
// 1): a live value that follows its backup across the maximum has gone
// forward. Below the backup otherwise, it stepped back.
TEST_F(ConsistencyCheckTest, ACounterPastItsMaximumGoesOn) {
  // Steps are counted across the maximum, with zero skipped: 9998 to 2 is three (9999, 1, 2). Ten
  // are accepted, as from 9990 to 1, and eleven refused, as from 9989 to 1 or 9999 to 11. A live
  // value of 0 passes after all nines but not after 500000000.
  struct Case {
    FISCALDATA_COUNTER_INDEX counter;
    int backup, live, expected;
  } cases[] = {
      {COUNTER_GFC, 9999, 1, 0},         {COUNTER_GFC, 9999, 0, 0},
      {COUNTER_GFC, 9998, 2, 0},         {COUNTER_NFC, 9999, 1, 0},
      {COUNTER_CRZ, 9999, 1, 0},         {COUNTER_CRO, 999, 1, 0},
      {COUNTER_COO, 999999999, 1, 0},    {COUNTER_CTM, 9990, 1, 0},
      {COUNTER_GFC, 9999, 9998, -1},     {COUNTER_GFC, 5000, 1, -1},
      {COUNTER_GFC, 9999, 11, -1},       {COUNTER_GFC, 9989, 1, -1},
      {COUNTER_COO, 999999999, 0, 0},    {COUNTER_COO, 500000000, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.counter) + ": " + std::to_string(c.backup) + " to " +
                 std::to_string(c.live));
    g_FiscalDataModel.SetContador(c.counter, c.backup);
    Backup();
    g_FiscalDataModel.SetContador(c.counter, c.live);
    EXPECT_EQ(c.expected, controller_.CheckRetornoContadoresFixos());
    EXPECT_EQ(c.expected, controller_.CheckFD());
    g_FiscalDataModel.SetContador(c.counter, 0);
    Backup();
  }
}

TEST_F(ConsistencyCheckTest, TotalsMayNotStepBackWithinAPeriod) {
  OwnModel own;
  Add(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0, "50,00");
  Base(g_FiscalDataModel, BC_IND_FISCAL)
      ->GetTotalizador(BC_IND_FISCAL_BI_IND_ICMS, 0)
      ->AddCanc(Money("5,00"));
  // This 2,00 in the backup gives the later reset something to fall from; zero on both sides would
  // compare equal.
  Base(g_FiscalDataModel, BC_IND_NAO_FISCAL)
      ->GetTotalizador(BC_IND_NAO_FISCAL_BI_ENTRADA, 0)
      ->AddCanc(Money("2,00"));
  Backup();
  EXPECT_EQ(controller_.CheckRetornoTotalizadoresFixos(), 0);

  // Cancellations of the non-fiscal entries below the backup's.
  Base(g_FiscalDataModel, BC_IND_NAO_FISCAL)
      ->GetTotalizador(BC_IND_NAO_FISCAL_BI_ENTRADA, 0)
      ->Init();
  EXPECT_EQ(controller_.CheckRetornoTotalizadoresFixos(), -1);
  // After a Z reduction the movement's totals restart...
  g_FiscalDataModel.IncrementaContador(COUNTER_CRZ, 1);
  // The live CRZ is now ahead of the backup's, which marks a new period and excuses the lower
  // cancellations.
  EXPECT_EQ(controller_.CheckRetornoTotalizadoresFixos(), 0);
  // ...but the grand total never does.
  Base(g_FiscalDataModel, BC_IND_FISCAL)->Zera(Financial());
  EXPECT_EQ(controller_.CheckRetornoTotalizadoresFixos(), -1);
  // Unless the currency changed.
  controller_.Conf_SetMoeda("US$");
  EXPECT_EQ(controller_.CheckRetornoTotalizadoresFixos(), 0);
}

TEST_F(ConsistencyCheckTest, PaymentsAreComparedOnlyDuringFiscalMovement) {
  Sale("100,00");
  g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaValor(0, Money("1,00"));
  Backup();
  EXPECT_EQ(controller_.CheckFD(), 0);  // movement not started
  StartFiscalMovement();
  // A fresh baseline takes the start of the movement out of the comparison, leaving 101,00 in the
  // means against 100,00 sold as the reason for the failure.
  Backup();
  EXPECT_EQ(controller_.CheckFD(), -1);
}

TEST_F(ConsistencyCheckTest, ClosedReceiptPaymentsMustEqualTheTotalizers) {
  StartFiscalMovement();
  Sale("100,00");
  // Change given back leaves the means; the change fund enters without a
  // sale.
  g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaValor(0, Money("5,00"));
  g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaTroco(Money("5,00"));
  // The means hold 105,00, less 5,00 change, which equals the 100,00 sold. These 50,00 are in no
  // payment means and must stay out of the sum.
  Add(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 0, "50,00");
  Backup();
  const CURRENT_CUPOM_STATUS closed[] = {
      CUPOM_STATUS_NULL, CUPOM_STATUS_FECHADO, CUPOM_STATUS_CANCELADO_POSTERIOR,
      CUPOM_STATUS_CANCELADO_EM_EMISSAO};
  for (CURRENT_CUPOM_STATUS status : closed) {
    cupom()->SetStatus(status);
    EXPECT_EQ(controller_.CheckFD(), 0) << status;
  }
  g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaValor(0, Money("0,01"));
  EXPECT_EQ(controller_.CheckFD(), -1);
}

TEST_F(ConsistencyCheckTest, OpenReceiptCountsWhatIsStillToBePaid) {
  StartFiscalMovement();
  cupom()->Init();
  cupom()->AbreCupom(CUPOM_FISCAL, 0, 1, 1);
  ItemCupom item;
  item.Setm_cTipoCalculo('A');
  item.Setm_Quantidade(1, 0);
  item.Setm_ValorUnitario(BigInt(10000), 2);
  ASSERT_EQ(cupom()->InsereRegistroItem(item), 0);
  // The receipt calls post neither to the accounting base nor to the payment means, so the test
  // enters the same amounts there itself.
  Add(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0, "100,00");
  ASSERT_EQ(cupom()->InsereRegistroPagamento(0, Money("30,00"), 0, 1), 0);
  g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaValor(0, Money("30,00"));
  Backup();
  EXPECT_EQ(controller_.CheckFD(), 0);  // 30,00 paid + 70,00 pending

  // Paid: nothing pending, so the short payments show.
  cupom()->SetStatus(CUPOM_STATUS_PAGO);
  EXPECT_EQ(controller_.CheckFD(), -1);
  // Payments above the total: nothing pending either.
  cupom()->SetStatus(CUPOM_STATUS_TOTALIZADO);
  // The receipt now has 110,00 paid against 100,00. The pending part counts as 0 and not as
  // -10,00, so the 100,00 in the means match the totalizers.
  ASSERT_EQ(cupom()->InsereRegistroPagamento(0, Money("80,00"), 0, 1), 0);
  g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaValor(0, Money("70,00"));
  EXPECT_EQ(controller_.CheckFD(), 0);
  // A non-fiscal voucher open: not compared.
  cupom()->AbreCupom(COMPROVANTE_NAO_FISCAL, 1, 1, 2);
  // The means now hold 109,00 against 100,00 sold, which would fail if the comparison were made.
  g_FiscalDataModel.GetBaseFormasPagamento()->AdicionaValor(0, Money("9,00"));
  EXPECT_EQ(controller_.CheckFD(), 0);
}

TEST_F(ConsistencyCheckTest, StepBackChecksReadTheLiveModelWhateverIsBound) {
  static FiscalDataModel other;
  other.Init(1);
  FiscalDataController bound_elsewhere;
  bound_elsewhere.Init(&other);
  // Only the live COO moves, down from 3 to 2 after the backup. The bound model keeps its own, so
  // the -1 can come only from the live one.
  g_FiscalDataModel.SetContador(COUNTER_COO, 3);
  EXPECT_EQ(bound_elsewhere.CheckRetornoContadoresFixos(), 0);
  Backup();
  g_FiscalDataModel.SetContador(COUNTER_COO, 2);
  EXPECT_EQ(bound_elsewhere.CheckRetornoContadoresFixos(), -1);
}

}  // namespace
