/*
 * Exercises two records of a discount or surcharge, one for an item and one for the subtotal,
 * through the same cycle: check the parameters, insert the operation, cancel it, insert another.
 * The applied and cancelled flags decide whether an insertion is accepted, and the tests pin down
 * where the two records differ in reading those flags and in bounding percentages.
 */
#include "fiscaldata/acrescimo_desconto.h"

#include "gtest/gtest.h"
#include "foundation/fiscal_values.h"

namespace {

// Kind and form are plain integers so that rows can hold values outside the enumerations, such as
// 2 or -7, which are cast only at the call.
struct RecordCheckCase {
  int kind;
  int form;
  uint32_t perc;
  const char* amount;
  FD_CODIGO_RESPOSTA expected;
};

// The checks of a free item record, in the order they are made.
const RecordCheckCase kItemRecordChecks[] = {
    {CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, 9999, "1,00",
     FD_CODIGO_RESPOSTA_OK},
    {CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, 10000, "1,00",
     FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO},
    {CUPOM_OPER_ACRESCIMO, CUPOM_OPER_PERCENTUAL, 10000, "1,00",
     FD_CODIGO_RESPOSTA_OK},
    {CUPOM_OPER_ACRESCIMO, CUPOM_OPER_PERCENTUAL, 4000000000u, "1,00",
     FD_CODIGO_RESPOSTA_OK},
    // The percentage bound belongs to percentage operations only.
    {CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 10000, "1,00",
     FD_CODIGO_RESPOSTA_OK},
    {CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 0, "0", FD_CODIGO_RESPOSTA_OK},
    {CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 0, "-0,01",
     FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO},
    {CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0, "-0,0001",
     FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO},
    {2, CUPOM_OPER_VALOR, 0, "1,00", FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO},
    {-1, CUPOM_OPER_VALOR, 0, "1,00", FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO},
    {CUPOM_OPER_ACRESCIMO, 2, 0, "1,00", FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO},
    {CUPOM_OPER_ACRESCIMO, -7, 0, "1,00",
     FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO},
};

TEST(AcrescimoDescontoTest, CheckOfAFreeRecord) {
  for (const RecordCheckCase& c : kItemRecordChecks) {
    // Each row needs a fresh record, because one that already holds an applied operation answers
    // ERROR_AC_DESC_JA_APLICADO before looking at any parameter.
    AcrescimoDesconto record;
    // The check must leave the record untouched: the insertion that follows is expected to give
    // the same answer, which it could not do for a valid row if the check had applied the
    // operation.
    FD_CODIGO_RESPOSTA got = record.CheckInsereOperacao(
        static_cast<CUPOM_OPER_ACR_DESC>(c.kind),
        static_cast<CUPOM_OPER_PERC_VALOR>(c.form), c.perc, Money(c.amount));
    EXPECT_EQ(c.expected, got) << "kind " << c.kind << " form " << c.form
                               << " perc " << c.perc << " amount " << c.amount;
    // A refused insertion stores nothing.
    EXPECT_EQ(got, record.InsereOperacao(
                       static_cast<CUPOM_OPER_ACR_DESC>(c.kind),
                       static_cast<CUPOM_OPER_PERC_VALOR>(c.form), c.perc,
                       Money(c.amount)));
    // The applied flag tells the two outcomes apart: 1 after an accepted insertion, 0 after a
    // refused one.
    EXPECT_EQ(got == FD_CODIGO_RESPOSTA_OK ? 1 : 0, record.Getm_bAplicado());
  }
}

TEST(AcrescimoDescontoTest, AppliedRecordRefusesASecondOperationFirst) {
  AcrescimoDesconto record;
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            record.InsereOperacao(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0,
                                  Money("2,00")));
  // "Already applied" is answered before the parameters are looked at.
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_AC_DESC_JA_APLICADO,
            record.CheckInsereOperacao(static_cast<CUPOM_OPER_ACR_DESC>(5),
                                       CUPOM_OPER_VALOR, 0, Money("-1")));
  // This discount would be valid on a free record; the refusal must also leave the first surcharge
  // of 2,00 in place, as the two checks below confirm.
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_AC_DESC_JA_APLICADO,
            record.InsereOperacao(CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 0,
                                  Money("1,00")));
  EXPECT_EQ(CUPOM_OPER_ACRESCIMO, record.GetTipo_Acr_Desc());
  EXPECT_EQ(Money("2,00"), record.Getm_FinValorAcrDesc());
}

// The item record keeps one amount and shows it through one of two getters: as the operation's
// value while applied and not cancelled, as the cancelled value once cancelled. The other getter
// answers zero, and on a fresh record both do.
TEST(AcrescimoDescontoTest, ValuesFollowTheAppliedAndCancelledFlags) {
  AcrescimoDesconto record;
  EXPECT_EQ(Financial(), record.Getm_FinValorAcrDesc());
  EXPECT_EQ(Financial(), record.Getm_FinValorCanceladoAcrDesc());

  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            record.InsereOperacao(CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL,
                                  1000, Money("1,50")));
  EXPECT_EQ(Money("1,50"), record.Getm_FinValorAcrDesc());
  EXPECT_EQ(Financial(), record.Getm_FinValorCanceladoAcrDesc());
  EXPECT_EQ(1000u, record.Getm_PercAcrDesc());

  // CancelaOperacao answers 0 here although the cancellation takes effect. The applied flag stays
  // 1, so code that asks whether an operation is in force must look at both flags.
  EXPECT_EQ(0, record.CancelaOperacao());
  EXPECT_EQ(1, record.Getm_bAplicado());
  EXPECT_EQ(1, record.Getm_bCancelado());
  EXPECT_EQ(Financial(), record.Getm_FinValorAcrDesc());
  EXPECT_EQ(Money("1,50"), record.Getm_FinValorCanceladoAcrDesc());
}

// Cancelling frees the record for another insertion even though its applied flag is still set. The
// new operation replaces kind, form and amount and clears the cancelled flag, so the old 0,50 no
// longer shows as cancelled.
TEST(AcrescimoDescontoTest, CancelledRecordTakesANewOperation) {
  AcrescimoDesconto record;
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            record.InsereOperacao(CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL,
                                  500, Money("0,50")));
  record.CancelaOperacao();
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            record.InsereOperacao(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0,
                                  Money("3,00")));
  EXPECT_EQ(0, record.Getm_bCancelado());
  EXPECT_EQ(CUPOM_OPER_ACRESCIMO, record.GetTipo_Acr_Desc());
  EXPECT_EQ(CUPOM_OPER_VALOR, record.GetTipo_Perc_Valor());
  EXPECT_EQ(Money("3,00"), record.Getm_FinValorAcrDesc());
  EXPECT_EQ(Financial(), record.Getm_FinValorCanceladoAcrDesc());
  // An amount operation keeps the percentage of the operation it replaced.
  EXPECT_EQ(500u, record.Getm_PercAcrDesc());
}

// The same discount form that the item record refuses from 10000 upwards is accepted here with
// huge in both percentage arguments. The negative amount, the unknown kind and the unknown form
// are still refused.
TEST(AcrescimoDescontoSTTest, ChecksHaveNoPercentageBound) {
  AcrescimoDescontoST record;
  const BigInt huge(0u, 0u, 1u);
  EXPECT_EQ(FD_CODIGO_RESPOSTA_OK,
            record.CheckInsereOperacao(CUPOM_OPER_DESCONTO,
                                       CUPOM_OPER_PERCENTUAL, huge, huge,
                                       Money("1,00")));
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO,
            record.CheckInsereOperacao(CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR,
                                       0, 0, Money("-0,01")));
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO,
            record.CheckInsereOperacao(static_cast<CUPOM_OPER_ACR_DESC>(2),
                                       CUPOM_OPER_VALOR, 0, 0, Money("1")));
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO,
            record.CheckInsereOperacao(CUPOM_OPER_DESCONTO,
                                       static_cast<CUPOM_OPER_PERC_VALOR>(2),
                                       0, 0, Money("1")));
}

// Follows one subtotal record through insertion, a refused second insertion, cancellation,
// replacement and Init.
TEST(AcrescimoDescontoSTTest, ApplyCancelAndApplyAgain) {
  AcrescimoDescontoST record;
  const BigInt effective(999u);
  const BigInt commanded(1000u);
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            record.InsereOperacao(CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL,
                                  effective, commanded, Money("12,34")));
  // The effective and the commanded percentage are stored separately; the different values 999 and
  // 1000 would expose a swap of the two arguments.
  EXPECT_EQ(effective, record.Getm_PercAcrDescEfetivo());
  EXPECT_EQ(commanded, record.Getm_PercAcrDescComandado());
  EXPECT_EQ(Financial(), record.Getm_FinValorCanceladoAcrDesc());
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_AC_DESC_JA_APLICADO,
            record.InsereOperacao(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0, 0,
                                  Money("1,00")));

  // Cancellation is done here by setting the flag directly, and that alone is enough for the next
  // InsereOperacao to be accepted.
  record.Setm_bCancelado(1);
  // Unlike the item record, the subtotal record answers its amount whatever
  // the flags.
  EXPECT_EQ(Money("12,34"), record.Getm_FinValorAcrDesc());
  EXPECT_EQ(Money("12,34"), record.Getm_FinValorCanceladoAcrDesc());

  // Inserting over the cancelled operation resets the cancelled flag, which is why the cancelled
  // amount reads zero again instead of 12,34 or 1,00.
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            record.InsereOperacao(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 7, 7,
                                  Money("1,00")));
  EXPECT_EQ(1, record.Getm_bAplicado());
  EXPECT_EQ(0, record.Getm_bCancelado());
  EXPECT_EQ(CUPOM_OPER_ACRESCIMO, record.GetTipo_Acr_Desc());
  EXPECT_EQ(Financial(), record.Getm_FinValorCanceladoAcrDesc());

  // Init clears the stored amount as well as the flag. Clearing the applied flag alone would not
  // do, since this record's amount getter does not look at it.
  record.Init();
  EXPECT_EQ(0, record.Getm_bAplicado());
  EXPECT_EQ(Financial(), record.Getm_FinValorAcrDesc());
}

TEST(AcrescimoDescontoSTTest, CancelledValueIgnoresTheAppliedFlag) {
  AcrescimoDescontoST record;
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            record.InsereOperacao(CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 0, 0,
                                  Money("5,00")));
  // Builds a state that the insertions above do not leave behind, cancelled but not applied, to
  // show that the cancelled amount depends on the cancelled flag alone.
  record.Setm_bAplicado(0);
  record.Setm_bCancelado(1);
  EXPECT_EQ(Money("5,00"), record.Getm_FinValorCanceladoAcrDesc());
}

}  // namespace
