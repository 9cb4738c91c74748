/*
 * Tests how a discount or surcharge on a receipt's subtotal is computed and shared out.
 * ComputeSubtotalOperation turns a percentage or an amount into a value with its effective
 * percentage. ApportionOverTotalizers gives each totalizer its share and places the cents left
 * over, and ApportionOverItems carries the shares down to the items of a copy. In the fixture a
 * test opens a receipt, adds its items, applies the operation and then apportions; the operation
 * must come after the items because it is worked out from the subtotal.
 */
#include "fiscaldata/rateio_acr_desc.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/fiscal_values.h"

namespace {

using velqara::ApportionOverItems;
using velqara::ApportionOverTotalizers;
using velqara::ComputeSubtotalOperation;
using velqara::FillReceiptBase;
using velqara::SubtotalOperationValues;
using velqara::TaxCodeText;

// On the scale of percent times 10^12, 10^13 is 10,00 %, and dividing by 10^10 gives hundredths of
// a percent.
BigInt PowerOfTen(int n) {
  BigInt v(1);
  for (int i = 0; i < n; ++i) v *= BigInt(10);
  return v;
}

// Percent times 10^12 from its digits ("9995949777237").
BigInt Perc(const char* digits) {
  // The digits come as text because such values exceed a 32-bit int.
  BigInt v;
  v = digits;
  return v;
}

// Where an amount is booked: tax base 0 is ICMS and 1 is ISSQN; tot is the totalizer's index
// within that base.
struct Pair {
  int base;
  int tot;
};

// Receipts are about a megabyte each: the fixture keeps them on the heap.
class RateioTest : public ::testing::Test {
 protected:
  RateioTest() : cupom_(new Cupom), copy_(new Cupom) {}

  void Open(FD_TIPO_CUPOM tipo) {
    // Init drops what an earlier receipt left, so one test can open several in turn.
    cupom_->Init();
    cupom_->AbreCupom(tipo, tipo == CUPOM_FISCAL ? 0 : 1, 1, 1);
  }

  // A unit of `cents` hundredths on the totalizer.
  void AddItem(int cents, Pair where) {
    ItemCupom item;
    item.Init();
    item.Setm_cTipoCalculo('A');
    // A quantity of 1 without decimals and a unit value with two decimals make the item worth
    // exactly its cents: 2345 is 23,45.
    item.Setm_Quantidade(1, 0);
    item.Setm_ValorUnitario(BigInt(cents), 2);
    item.Setm_nBaseImpostoIndex(where.base);
    item.Setm_nTotalizadorIndex(where.tot);
    // A failed ASSERT leaves only this method; the test that called it goes on.
    ASSERT_EQ(0, cupom_->InsereRegistroItem(item));
  }

  // Applies a subtotal operation the way the controller does and returns
  // its values.
  SubtotalOperationValues Apply(CUPOM_OPER_ACR_DESC kind,
                                CUPOM_OPER_PERC_VALOR mode, int valor) {
    // The unit of valor depends on the mode: hundredths of a percent, so that 1000 is 10,00 %, or
    // cents, so that 100 is 1,00. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    SubtotalOperationValues v;
    EXPECT_EQ(0, ComputeSubtotalOperation(cupom_->GetSubTotal(), mode,
                                          BigInt(valor), &v));
    EXPECT_EQ(0, cupom_->InsereAcrDescEmST(kind, mode, v.percEfetivo,
                                           v.percComandado, v.valor));
    return v;
  }

  // The receipt's base with the subtotal operation apportioned into it.
  int Apportion(BaseContabil* base) {
    // The base is filled anew from the receipt before the shares go in. The result is handed back
    // unchecked, so the caller has to test it.
    FillReceiptBase(*cupom_, &rates_, base);
    return ApportionOverTotalizers(base, cupom_->GetAcrescimoDescontoST(),
                                   cupom_.get());
  }

  static Financial Desc(const BaseContabil& base, Pair p) {
    return base.GetTotalizador(p.base, p.tot)->GetFinDesc();
  }

  // The receipt under test, and the target into which ApportionOverItems writes its version of it.
  std::unique_ptr<Cupom> cupom_;
  std::unique_ptr<Cupom> copy_;
  // The programmed rates, left without programming except where a test sets one.
  BaseContabil rates_;
};

TEST(SubtotalOperationTest, TenPercentOf123_45RoundsHalfToEven) {
  SubtotalOperationValues v;
  // Ten percent of 123,45 is 12,345, and the half cent goes to the even 12,34. The effective
  // percentage is then worked back from the rounded value, 12,34 / 123,45, while the commanded one
  // stays at 10,00 %.
  ASSERT_EQ(0, ComputeSubtotalOperation(Money("123,45"),
                                        CUPOM_OPER_PERCENTUAL, BigInt(1000),
                                        &v));
  EXPECT_EQ(Money("12,34"), v.valor);
  EXPECT_EQ(Perc("9995949777237"), v.percEfetivo);  // 9,995949777237 %
  EXPECT_EQ(PowerOfTen(13), v.percComandado);       // 10,00 %
  // The getters' hundredths of a percent.
  EXPECT_EQ(BigInt(999), v.percEfetivo / PowerOfTen(10));
  // The division drops the remainder, which is why the effective percentage above shows as 999 and
  // not as 1000.
  EXPECT_EQ(BigInt(1000), v.percComandado / PowerOfTen(10));
}

TEST(SubtotalOperationTest, AmountOf12_35GivesItsPercentage) {
  SubtotalOperationValues v;
  ASSERT_EQ(0, ComputeSubtotalOperation(Money("123,45"), CUPOM_OPER_VALOR,
                                        BigInt(1235), &v));
  EXPECT_EQ(Money("12,35"), v.valor);
  EXPECT_EQ(Perc("10004050222762"), v.percEfetivo);  // 10,004050222762 %
  // An amount needs no rounding, so the commanded and the effective percentage are the same.
  EXPECT_EQ(v.percEfetivo, v.percComandado);
}

TEST(SubtotalOperationTest, ZeroSubtotalAndBadModes) {
  SubtotalOperationValues v;
  // With a subtotal of zero there is nothing to divide by; the percentage is set to 0 and the call
  // still succeeds, even for an amount. An unknown mode gives 4.
  ASSERT_EQ(0, ComputeSubtotalOperation(Financial(), CUPOM_OPER_PERCENTUAL,
                                        BigInt(1000), &v));
  EXPECT_EQ(Financial(), v.valor);
  EXPECT_EQ(BigInt(0), v.percEfetivo);
  ASSERT_EQ(0, ComputeSubtotalOperation(Financial(), CUPOM_OPER_VALOR,
                                        BigInt(100), &v));
  EXPECT_EQ(BigInt(0), v.percEfetivo);
  EXPECT_EQ(4, ComputeSubtotalOperation(Money("10,00"),
                                        static_cast<CUPOM_OPER_PERC_VALOR>(2),
                                        BigInt(1), &v));
}

TEST_F(RateioTest, RestOfTheTwoTotalizerExampleGoesToTheLargerNet) {
  Open(CUPOM_FISCAL);
  AddItem(10000, {0, 0});
  AddItem(2345, {0, 1});
  // The discount is 12,34. At the effective percentage the shares are 9,99 and 2,34, together
  // 12,33, so one cent is left to place.
  Apply(CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, 1000);
  BaseContabil base;
  ASSERT_EQ(0, Apportion(&base));
  EXPECT_EQ(Money("10,00"), Desc(base, {0, 0}));  // 9,99 and the rest 0,01
  EXPECT_EQ(Money("2,34"), Desc(base, {0, 1}));
  EXPECT_EQ(Money("90,00"), base.GetTotalizador(0, 0)->GetFinVL());
}

TEST_F(RateioTest, SurchargeRestGoesWholeToTheLargestNet) {
  Open(CUPOM_FISCAL);
  AddItem(2345, {0, 1});
  // The larger net is added second and lies in the other tax base, so neither the order of items
  // nor the base can explain why it gets the cent.
  AddItem(10000, {1, 4});
  Apply(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_PERCENTUAL, 1000);
  BaseContabil base;
  ASSERT_EQ(0, Apportion(&base));
  EXPECT_EQ(Money("2,34"), base.GetTotalizador(0, 1)->GetFinAcr());
  EXPECT_EQ(Money("10,00"), base.GetTotalizador(1, 4)->GetFinAcr());
  EXPECT_EQ(Money("110,00"), base.GetTotalizador(1, 4)->GetFinVB());
}

// Two items of 50,01 and a 10 % discount: each share is 4,99 and the rest
// of 0,02 decides the tie between equal net values.
TEST_F(RateioTest, TiesOnAFiscalReceiptFollowIndexThenFixedOrder) {
  // Indexes 0 to 29 are rates and 30 to 38 are fixed totalizers. Among the fixed ones the order of
  // preference is not that of the index: 33 wins over 30.
  struct Case {
    Pair first;
    Pair second;
    Pair winner;
  } cases[] = {
      {{0, 1}, {1, 0}, {1, 0}},    // lower totalizer index first
      {{1, 2}, {0, 2}, {0, 2}},    // ICMS before ISSQN at the same index
      {{0, 30}, {0, 29}, {0, 29}}, // rates before the fixed totalizers
      {{0, 30}, {0, 33}, {0, 33}}, // exempt 1 before substitution 1
      {{0, 36}, {0, 32}, {0, 32}}, // substitution before not subject
      {{1, 33}, {0, 38}, {0, 38}}, // any fixed ICMS before a fixed ISSQN
      {{1, 30}, {1, 35}, {1, 35}},
  };
  for (const Case& c : cases) {
    Open(CUPOM_FISCAL);
    AddItem(5001, c.first);
    AddItem(5001, c.second);
    // The discount is 10,00 on 100,02. The effective percentage, held to twelve decimals, is
    // 9,998000399920 %, which puts half the discount just below 5,00; cut to cents it is 4,99. The
    // remaining 0,02 goes to one totalizer, making 5,01.
    Apply(CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, 1000);
    BaseContabil base;
    ASSERT_EQ(0, Apportion(&base));
    // The winner is the first item in some cases and the second in others, so the loser is
    // whichever of the two it is not.
    Pair loser = (c.winner.base == c.first.base && c.winner.tot == c.first.tot)
                     ? c.second
                     : c.first;
    EXPECT_EQ(Money("5,01"), Desc(base, c.winner))
        << c.winner.base << "/" << c.winner.tot;
    EXPECT_EQ(Money("4,99"), Desc(base, loser)) << loser.base << "/" << loser.tot;
  }
}

TEST_F(RateioTest, TiesOnAVoucherGoToTheTotalizerOfTheFirstItem) {
  // Both passes use the same items, so the kind of receipt alone decides where the rest goes.
  for (FD_TIPO_CUPOM tipo : {COMPROVANTE_NAO_FISCAL, CUPOM_FISCAL}) {
    Open(tipo);
    AddItem(5001, {0, 5});
    AddItem(5001, {0, 2});
    Apply(CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, 1000);
    BaseContabil base;
    ASSERT_EQ(0, Apportion(&base));
    // A voucher follows its items; a receipt its totalizer order.
    Pair winner = tipo == COMPROVANTE_NAO_FISCAL ? Pair{0, 5} : Pair{0, 2};
    Pair loser = tipo == COMPROVANTE_NAO_FISCAL ? Pair{0, 2} : Pair{0, 5};
    EXPECT_EQ(Money("5,01"), Desc(base, winner)) << tipo;
    EXPECT_EQ(Money("4,99"), Desc(base, loser)) << tipo;
  }
}

TEST_F(RateioTest, VoucherRestNeedsAListedTotalizerWithANetValue) {
  // Net values of 0 everywhere: the rest of a surcharge still finds the
  // totalizer of the first item through the table.
  Open(COMPROVANTE_NAO_FISCAL);
  AddItem(1, {1, 7});
  AddItem(1, {0, 3});
  Apply(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 1);
  BaseContabil base;
  // The steps of Apportion are written out because the cancellations have to go in between them.
  // They touch the base and not the receipt, so the operation keeps its value of 0,01 while both
  // nets fall to zero and both shares with them.
  FillReceiptBase(*cupom_, &rates_, &base);
  base.GetTotalizador(1, 7)->AddCanc(Money("0,01"));
  base.GetTotalizador(0, 3)->AddCanc(Money("0,01"));
  ASSERT_EQ(0, ApportionOverTotalizers(&base, cupom_->GetAcrescimoDescontoST(),
                                       cupom_.get()));
  EXPECT_EQ(Money("0,01"), base.GetTotalizador(1, 7)->GetFinAcr());
  // A discount cannot be placed on a zero net value: 4.
  Open(COMPROVANTE_NAO_FISCAL);
  AddItem(1, {1, 7});
  AddItem(1, {0, 3});
  Apply(CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 1);
  for (const Cupom* receipt : {static_cast<const Cupom*>(cupom_.get()),
                               static_cast<const Cupom*>(nullptr)}) {
    // The base is refilled in each pass because the previous one booked cancellations into it.
    FillReceiptBase(*cupom_, &rates_, &base);
    base.GetTotalizador(1, 7)->AddCanc(Money("0,01"));
    base.GetTotalizador(0, 3)->AddCanc(Money("0,01"));
    // Without a receipt a voucher's rest stays unplaced: 0.
    EXPECT_EQ(receipt != nullptr ? 4 : 0,
              ApportionOverTotalizers(
                  &base, cupom_->GetAcrescimoDescontoST(), receipt));
    EXPECT_EQ(Financial(), base.GetTotalizador(1, 7)->GetFinDesc());
    EXPECT_EQ(Financial(), base.GetTotalizador(0, 3)->GetFinDesc());
  }
}

TEST_F(RateioTest, DiscountRestLargerThanANetIsSpreadFromTheLargest) {
  // 0,04 off 0,05: shares 0,01, 0, 0, 0 and a rest of 0,03 over equal
  // nets of 0,01, emptied in totalizer order.
  Open(CUPOM_FISCAL);
  AddItem(2, {0, 0});
  AddItem(1, {0, 1});
  AddItem(1, {0, 2});
  AddItem(1, {0, 3});
  // The effective percentage is 80 %: 0,02 gives 0,016, cut to 0,01, and each 0,01 gives 0,008,
  // cut to nothing.
  Apply(CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 4);
  BaseContabil base;
  ASSERT_EQ(0, Apportion(&base));
  EXPECT_EQ(Money("0,02"), Desc(base, {0, 0}));
  EXPECT_EQ(Money("0,01"), Desc(base, {0, 1}));
  EXPECT_EQ(Money("0,01"), Desc(base, {0, 2}));
  // The rest of 0,03 is used up after three totalizers. No net drops below zero, since each gives
  // up no more than the cent it still has.
  EXPECT_EQ(Financial(), Desc(base, {0, 3}));
}

TEST_F(RateioTest, UnknownKindChangesNothing) {
  Open(CUPOM_FISCAL);
  AddItem(1000, {0, 0});
  AcrescimoDescontoST forged;
  BaseContabil base;
  FillReceiptBase(*cupom_, &rates_, &base);
  // The record's own check refuses the kind, so forge the bytes.
  int kind = 7;
  // The copy goes to the third int of the record. This depends on the class layout, so the ASSERT
  // below stops the test if the kind is no longer found there.
  memcpy(reinterpret_cast<char*>(&forged) + 2 * sizeof(int), &kind,
         sizeof(kind));
  ASSERT_EQ(7, static_cast<int>(forged.GetTipo_Acr_Desc()));
  // An unknown kind is reported as 1, and the totalizer keeps its full 10,00.
  EXPECT_EQ(1, ApportionOverTotalizers(&base, forged, cupom_.get()));
  EXPECT_EQ(Money("10,00"), base.GetTotalizador(0, 0)->GetFinVL());
}

TEST_F(RateioTest, ReceiptBaseHoldsLiveItemsWithTheirRates) {
  rates_.GetBaseImposto(0)->ProgramaTotalizador(4, 1800, "", 0, 1);
  Open(CUPOM_FISCAL);
  AddItem(1000, {0, 4});
  AddItem(500, {0, 4});
  AddItem(700, {1, 33});
  AddItem(300, {0, 4});
  // Items count from 0, so this cancels the one of 3,00 and leaves 10,00 + 5,00 on totalizer 4.
  cupom_->CancelaItem(3);
  BaseContabil base;
  FillReceiptBase(*cupom_, &rates_, &base);
  const Totalizador* t = base.GetTotalizador(0, 4);
  EXPECT_EQ(1, t->GetProgramado());
  EXPECT_EQ(1800, t->GetPercTrib());
  EXPECT_EQ(Money("15,00"), t->GetFinVB());
  EXPECT_EQ(Money("7,00"), base.GetTotalizador(1, 33)->GetFinVB());
  // Only a programmed rate is carried over; a totalizer without one stays unprogrammed in the
  // filled base.
  EXPECT_EQ(0, base.GetTotalizador(0, 0)->GetProgramado());
}

TEST_F(RateioTest, ItemApportioningPutsEachTotalizersRestOnItsLargestItem) {
  Open(CUPOM_FISCAL);
  AddItem(1000, {0, 0});
  AddItem(1000, {0, 0});
  AddItem(1000, {0, 0});
  AddItem(500, {0, 1});
  // 1,00 off 35,00: shares 0,85 and 0,14, the rest 0,01 to totalizer 0
  // (0,86). Its items get 0,29 each (0,3333 x 0,86 rounded), one cent too
  // many, which the first item, largest of equals, gives back.
  Apply(CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 100);
  // Success is 1 here, whereas ApportionOverTotalizers answers 0.
  ASSERT_EQ(1, ApportionOverItems(*cupom_, &rates_, copy_.get()));
  EXPECT_EQ(Money("0,28"), copy_->GetItemValorDesc(0));
  EXPECT_EQ(Money("0,29"), copy_->GetItemValorDesc(1));
  EXPECT_EQ(Money("0,29"), copy_->GetItemValorDesc(2));
  EXPECT_EQ(Money("0,14"), copy_->GetItemValorDesc(3));
  Financial sum;
  for (int i = 0; i < 4; ++i) sum += copy_->GetItemValorTotal(i);
  EXPECT_EQ(Money("34,00"), sum);
  // In the copy the discount now sits on the items, so the one on the subtotal is cancelled;
  // otherwise it would count twice.
  EXPECT_EQ(1, copy_->GetSTDescCancelado());
  // The receipt itself is untouched.
  EXPECT_EQ(Financial(), cupom_->GetItemValorDesc(0));
  EXPECT_EQ(1, cupom_->GetSTDescAplicado());
}

TEST_F(RateioTest, ItemApportioningAddsTheShareToAnItemSurcharge) {
  Open(CUPOM_FISCAL);
  AddItem(1000, {0, 0});
  ASSERT_EQ(0, cupom_->InsereAcrDescEmItem(0, CUPOM_OPER_ACRESCIMO,
                                           CUPOM_OPER_VALOR, 0, Money("1,00")));
  // The single item takes the whole 0,55 on top of its own 1,00, so its surcharge becomes 1,55.
  Apply(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 55);
  ASSERT_EQ(1, ApportionOverItems(*cupom_, &rates_, copy_.get()));
  EXPECT_EQ(Money("1,55"), copy_->GetItemValorAcr(0));
  EXPECT_EQ(Money("11,55"), copy_->GetItemValorTotal(0));
  // One surcharge record: the cancelled one was reused.
  EXPECT_EQ(Financial(), copy_->GetItemValorCanceladoAcr(0));
}

TEST(TaxCodeTextTest, RatesAndFixedTotalizers) {
  // One call of TaxCodeText and its expected text: size is the buffer size passed in, and perc is
  // in hundredths of a percent. "T07,00%" needs 8 bytes with its terminator, so a size of 6 cuts
  // it to "T07,0". An index outside its range gives an empty text.
  struct Case {
    int base;
    int tot;
    int perc;
    int size;
    const char* text;
  } cases[] = {
      {0, 3, 700, 8, "T07,00%"},   {0, 0, 1800, 8, "T18,00%"},
      {1, 2, 525, 8, "S05,25%"},   {0, 30, 0, 8, "F1"},
      {0, 35, 0, 8, "I3"},         {0, 38, 0, 8, "N3"},
      {1, 33, 0, 8, "IS1"},        {1, 31, 0, 8, "FS2"},
      {1, 37, 0, 8, "NS2"},        {0, 3, 700, 6, "T07,0"},
      {0, 39, 0, 8, ""},           {2, 3, 700, 8, ""},
      {-1, 3, 700, 8, ""},         {0, -1, 700, 8, ""},
  };
  for (const Case& c : cases) {
    char aux[16];
    // The buffer is larger than any size passed, so the fill byte just after that size shows
    // whether the method wrote too far.
    memset(aux, 'x', sizeof(aux));
    EXPECT_STREQ(c.text, TaxCodeText(c.base, c.tot, c.perc, aux, c.size))
        << c.base << "/" << c.tot;
    EXPECT_EQ('x', aux[c.size]);
  }
}

TEST(TaxCodeTextTest, SmallBufferGivesAConstantEmptyText) {
  char aux[4] = {'a', 'b', 'c', 'd'};
  const char* text = TaxCodeText(0, 3, 700, aux, 4);
  EXPECT_STREQ("", text);
  // The empty text is not in the caller's buffer, which stays as it was and here has no
  // terminator. Callers must therefore use the returned pointer and not the buffer.
  EXPECT_NE(static_cast<const char*>(aux), text);
  EXPECT_EQ('a', aux[0]);
}

}  // namespace
