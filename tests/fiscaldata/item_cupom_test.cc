/*
 * Checks one receipt item: the product of quantity and unit price, its text forms, the limits of
 * its fields, and the surcharges and discounts laid on it. Numbers go in as integers with a
 * separate count of decimals, many of them row by row from tables, and come back as amounts or
 * text with a comma. The surcharge and discount tests share a registered item of 10,00 and insert
 * operations, read status and totals, then cancel or insert again, since each step depends on the
 * records the earlier ones left. The last test compares raw bytes to tie IsReset() to what Init()
 * writes.
 */
#include "fiscaldata/item_cupom.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"
#include "foundation/fiscal_values.h"

namespace {

// The std::string is built before buf goes out of scope, so callers keep the text and not a
// pointer into this stack array.
std::string AmountText(const Financial& f) {
  char buf[64];
  return f.ToStr(buf, 'f', 0);
}

// Both numbers are raw integers scaled by their own count of decimals: 1500 with 3 is 1,500 and
// 199 with 2 is 1,99. The item is not marked as registered here; a test that needs that calls
// SetRegistrado() afterwards.
ItemCupom MakeItem(uint32_t quantity, int quantity_decimals, int price,
                   int price_decimals, char rule) {
  ItemCupom item;
  item.Setm_Quantidade(quantity, quantity_decimals);
  item.Setm_ValorUnitario(BigInt(price), price_decimals);
  item.Setm_cTipoCalculo(rule);
  return item;
}

// One product and its expected text. Under rule 'A' the amount is rounded to cents with a half
// going to the even cent; under 'T' it is cut. The row with 'X' shows that a letter that is
// neither of these cuts too: 0,09999 gives 0,09.
struct ArithmeticCase {
  uint32_t quantity;
  int quantity_decimals;
  int price;
  int price_decimals;
  char rule;
  const char* amount;
};

// The two exact halves belong together. Rounding half up would give 2,99 and 2,96, rounding half
// down 2,98 and 2,95; only half to even gives the expected 2,98 and 2,96. Dropping either row
// would let one of the wrong rules pass.
const ArithmeticCase kArithmetic[] = {
    // 1,500 x 1,99 = 2,985: the half goes to the even cent.
    {1500, 3, 199, 2, 'A', "2,98"},
    {1500, 3, 199, 2, 'T', "2,98"},
    // 1,500 x 1,97 = 2,955.
    {1500, 3, 197, 2, 'A', "2,96"},
    {1500, 3, 197, 2, 'T', "2,95"},
    // 2,5 x 0,999 = 2,4975: above the half.
    {25, 1, 999, 3, 'A', "2,50"},
    {25, 1, 999, 3, 'T', "2,49"},
    // 3,333 x 0,03 = 0,09999.
    {3333, 3, 3, 2, 'A', "0,10"},
    {3333, 3, 3, 2, 'X', "0,09"},
    // Two decimals or fewer are scaled up, never rounded.
    {2, 0, 5, 0, 'A', "10,00"},
    {11, 1, 5, 0, 'T', "5,50"},
    {2, 0, 1999, 2, 'T', "39,98"},
    // 0,000001 x 0,000001.
    {1, 6, 1, 6, 'A', "0,00"},
    {999999, 6, 999999, 6, 'A', "1,00"},
    {999999, 6, 999999, 6, 'T', "0,99"},
    // Beyond 64 bits: 4294967295 x 9.999.999,99.
    {4294967295u, 0, 999999999, 2, 'A', "42949672907050327,05"},
};

TEST(ItemCupomTest, QuantityTimesUnitPriceTable) {
  for (const ArithmeticCase& c : kArithmetic) {
    ItemCupom item = MakeItem(c.quantity, c.quantity_decimals, c.price,
                              c.price_decimals, c.rule);
    EXPECT_EQ(std::string(c.amount), AmountText(item.QuantidadeXValorUnitario()))
        << c.quantity << "/" << c.quantity_decimals << " x " << c.price << "/"
        << c.price_decimals << " " << c.rule;
    // With no surcharge or discount the total and the gross value are the
    // product itself.
    EXPECT_EQ(item.QuantidadeXValorUnitario(), item.GetValorTotalRegistro());
    EXPECT_EQ(item.QuantidadeXValorUnitario(), item.GetValorBruto());
  }
}

// The cents are settled in the stored value and not just in the printed text. The exact product
// 2,9850 would be 29850 raw units, and a sum of such items could then differ from the sum of the
// printed amounts.
TEST(ItemCupomTest, ItemAmountsHaveWholeCents) {
  ItemCupom item = MakeItem(1500, 3, 199, 2, 'A');
  // Raw units of 0,0001: 2,98 is 29800.
  EXPECT_EQ(Financial(29800), item.QuantidadeXValorUnitario());
}

TEST(ItemCupomTest, HostileDecimalCountsGiveAResultWithoutLooping) {
  // Counts that the commands never accept, as a forged journal may carry:
  // the arithmetic ends and the text forms refuse.
  ItemCupom huge = MakeItem(7, 2000000000, 3, 2000000000, 'A');
  // Two counts of 2000000000 add up to 4000000000, more than a 32-bit signed int holds, and a loop
  // with one step per decimal would run for a very long time. The product is so small that zero is
  // the expected amount.
  EXPECT_EQ(Financial(), huge.QuantidadeXValorUnitario());
  ItemCupom negative = MakeItem(7, -2000000000, 3, -2000000000, 'A');
  negative.QuantidadeXValorUnitario();  // must return
  // A count of -1 scales the other way: 2 stands for 20, and 20 x 5 is 100,00.
  ItemCupom scaled = MakeItem(2, -1, 5, 0, 'A');
  EXPECT_EQ("100,00", AmountText(scaled.QuantidadeXValorUnitario()));

  char buf[64];
  // The buffer has 64 bytes, so a null answer here comes from the count of decimals and not from a
  // lack of room.
  EXPECT_EQ(nullptr, huge.GetQtdeStr(buf, sizeof(buf)));
  EXPECT_EQ(nullptr, huge.GetValorUnitarioStr(buf, sizeof(buf)));
  EXPECT_EQ(nullptr, negative.GetQtdeStr(buf, sizeof(buf)));
}

// A number with its decimals, the text expected from it and the smallest buffer size that is
// accepted. The number is 64 bits wide so that one type holds both the largest 32-bit quantity and
// the negative prices.
struct TextCase {
  int64_t number;
  int decimals;
  const char* text;
  int smallest_buffer;
};

// For texts with a comma the smallest buffer is the length plus the terminator: "1,050" has 5
// characters and needs 6. Whole quantities need 4 bytes although "2" and its terminator take 2, so
// the limit cannot be worked out from the text alone.
const TextCase kQuantityTexts[] = {
    {2000, 3, "2", 4},  // a whole quantity has no comma
    {1050, 3, "1,050", 6},
    {1500, 3, "1,500", 6},  // trailing zeros stay
    {5, 3, "0,005", 6},
    {0, 2, "0", 4},
    {7, 0, "7", 4},
    {4294967295, 6, "4294,967295", 12},
};

TEST(ItemCupomTest, QuantityText) {
  for (const TextCase& c : kQuantityTexts) {
    ItemCupom item;
    item.Setm_Quantidade(static_cast<uint32_t>(c.number), c.decimals);
    char buf[40];
    // This compares addresses, not characters: on success the method returns the buffer it was
    // given. The characters are compared on the next line.
    ASSERT_EQ(buf, item.GetQtdeStr(buf, c.smallest_buffer)) << c.text;
    EXPECT_STREQ(c.text, buf);
    // The buffer is filled with a known letter so that the call with one byte too few can be seen
    // to leave its first byte alone, rather than write part of the text and then refuse.
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(nullptr, item.GetQtdeStr(buf, c.smallest_buffer - 1)) << c.text;
    EXPECT_EQ('x', buf[0]);
  }
}

// Prices differ from quantities in that the comma stays even for whole values: 1200 with 2
// decimals is "12,00", where a quantity of 2000 with 3 is just "2". The row of -50 checks that the
// sign survives when the whole part is zero.
const TextCase kUnitPriceTexts[] = {
    {1200, 2, "12,00", 6},  // the comma and decimals are always written
    {12, 0, "12,0", 5},     // no decimals: one zero
    {5, 3, "0,005", 6},
    {123456, 6, "0,123456", 9},
    {1999, 2, "19,99", 6},
    {-1250, 2, "-12,50", 7},
    {-50, 2, "-0,50", 6},
};

TEST(ItemCupomTest, UnitPriceText) {
  for (const TextCase& c : kUnitPriceTexts) {
    ItemCupom item;
    // The number is narrowed to int for the BigInt constructor, so a new row must stay within the
    // range of int, unlike the rows for quantities.
    item.Setm_ValorUnitario(BigInt(static_cast<int>(c.number)), c.decimals);
    char buf[40];
    ASSERT_EQ(buf, item.GetValorUnitarioStr(buf, c.smallest_buffer)) << c.text;
    EXPECT_STREQ(c.text, buf);
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(nullptr, item.GetValorUnitarioStr(buf, c.smallest_buffer - 1))
        << c.text;
    EXPECT_EQ('x', buf[0]);
  }
}

TEST(ItemCupomTest, UnitPriceTextOfTheWidestPrice) {
  ItemCupom item;
  // The three words, lowest first, set just the top bit of 96, which is -2^95 in two's complement.
  // Its positive counterpart does not fit in 96 signed bits, so text made by plainly negating the
  // value first would go wrong here.
  item.Setm_ValorUnitario(BigInt(0u, 0u, 0x80000000u), 0);
  char buf[64];
  ASSERT_NE(nullptr, item.GetValorUnitarioStr(buf, sizeof(buf)));
  EXPECT_STREQ("-39614081257132168796771975168,0", buf);
}

// Getters are compared with memcmp where the field may have no terminator: a new code is 15 spaces
// and a new unit is 4, and a string comparison would read on past them. The value -1 in the three
// indexes means that none has been set.
TEST(ItemCupomTest, InitDefaultsAndFieldCopies) {
  ItemCupom item;
  EXPECT_EQ(ITEM_NAO_REGISTRADO, item.Getm_ItemStatus());
  EXPECT_EQ(0, memcmp(item.Getm_cCodigo(), "               ", 15));
  EXPECT_EQ(0, memcmp(item.Getm_cUnidMedida(), "    ", 4));
  EXPECT_EQ(' ', item.Getm_cTipoCalculo());
  EXPECT_EQ(2, item.Getm_iCasasQuant());
  EXPECT_EQ(2, item.Getm_iCasasValor());
  EXPECT_EQ(-1, item.Getm_nBaseImpostoIndex());
  EXPECT_EQ(-1, item.Getm_nTotalizadorIndex());
  EXPECT_EQ(-1, item.Getm_nNumeroItem());

  // The length of 4 takes in the terminator of "ABC", which is why the field can be read as a
  // string afterwards.
  item.Setm_cCodigo("ABC", 4);
  EXPECT_STREQ("ABC", item.Getm_cCodigo());
  // A code of 15 characters or more fills the field with no terminator.
  item.Setm_cCodigo("0123456789ABCDEFGH", 19);
  EXPECT_EQ(0, memcmp(item.Getm_cCodigo(), "0123456789ABCDE", 15));
  // The unit is still blank after a code of 18 characters was cut to 15, so the surplus did not
  // spill into it.
  EXPECT_EQ(' ', item.Getm_cUnidMedida()[0]);
  item.Setm_cUnidMedida("UN", 3);
  EXPECT_STREQ("UN", item.Getm_cUnidMedida());
  item.Setm_cUnidMedida("LITRO", 6);
  EXPECT_EQ(0, memcmp(item.Getm_cUnidMedida(), "LITR", 4));
  // A null source and a negative length are both ignored, and the code set before them stays, as
  // its first character shows.
  item.Setm_cCodigo(nullptr, 5);
  item.Setm_cCodigo("Z", -3);
  EXPECT_EQ('0', item.Getm_cCodigo()[0]);
}

// The setters answer 1 when they take a value and 0 when they refuse it, and a refused value
// leaves the earlier one in place. The limits are tried on both sides: 1 and 2 for the tax base,
// 38 and 39 for the totalizer, 999 and 1000 for the item number. For the tax base -1 is accepted,
// so it can be set back to none.
TEST(ItemCupomTest, IndexesOutsideTheirRangesAreRefused) {
  ItemCupom item;
  EXPECT_EQ(1, item.Setm_nBaseImpostoIndex(1));
  EXPECT_EQ(0, item.Setm_nBaseImpostoIndex(2));
  EXPECT_EQ(0, item.Setm_nBaseImpostoIndex(-2));
  EXPECT_EQ(1, item.Getm_nBaseImpostoIndex());
  EXPECT_EQ(1, item.Setm_nBaseImpostoIndex(-1));

  EXPECT_EQ(1, item.Setm_nTotalizadorIndex(38));
  EXPECT_EQ(0, item.Setm_nTotalizadorIndex(39));
  EXPECT_EQ(38, item.Getm_nTotalizadorIndex());

  EXPECT_EQ(1, item.Setm_nNumeroItem(999));
  EXPECT_EQ(0, item.Setm_nNumeroItem(1000));
  EXPECT_EQ(0, item.Setm_nNumeroItem(0));
  EXPECT_EQ(999, item.Getm_nNumeroItem());

  // An item has two operation records, 0 and 1; other indexes give null, which a caller has to
  // test before using the pointer.
  EXPECT_NE(nullptr, item.Getm_AcrescimoDesconto(1));
  EXPECT_EQ(nullptr, item.Getm_AcrescimoDesconto(2));
  EXPECT_EQ(nullptr, item.Getm_AcrescimoDesconto(-1));
}

// A registered item of 10,00.
class ItemAcrDescTest : public ::testing::Test {
 protected:
  // 1,000 x 10,00 gives the 10,00 that the expected totals start from. Registering the item makes
  // ITEM_REGISTRADO the status from which the operations move it.
  void SetUp() override {
    item_ = MakeItem(1000, 3, 1000, 2, 'A');
    item_.SetRegistrado();
  }
  ItemCupom item_;
};

TEST_F(ItemAcrDescTest, PercentageDiscount) {
  // The percentage and the amount are both passed in: 1,00 of 10,00 is 10 %, given as 1000.
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            item_.CheckInsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                               CUPOM_OPER_PERCENTUAL, 1000,
                                               Money("1,00")));
  // Success is 0 for insertion and cancellation, the reverse of the field setters, which answer 1.
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, 1000,
                   Money("1,00")));
  EXPECT_EQ(ITEM_REGISTRADO_COM_DESCONTO, item_.Getm_ItemStatus());
  EXPECT_EQ(1000u, item_.GetPercDesc());
  EXPECT_EQ(0u, item_.GetPercAcr());
  EXPECT_EQ(1, item_.GetDescAplicado());
  EXPECT_EQ(0, item_.GetAcrAplicado());
  EXPECT_EQ(Money("9,00"), item_.GetValorTotalRegistro());
  // A discount lowers the total but not the gross value. It is also read in two ways:
  // Getm_ValorDesc() gives its size, 1,00, and Getm_ValorAcrDesc() its signed effect, -1,00.
  EXPECT_EQ(Money("10,00"), item_.GetValorBruto());
  EXPECT_EQ(Money("1,00"), item_.Getm_ValorDesc());
  EXPECT_EQ(Money("-1,00"), item_.Getm_ValorAcrDesc());
}

TEST_F(ItemAcrDescTest, AmountSurchargeCountsInTheGrossValue) {
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("0,50")));
  EXPECT_EQ(ITEM_REGISTRADO_COM_ACRESCIMO, item_.Getm_ItemStatus());
  EXPECT_EQ(0u, item_.GetPercAcr());
  EXPECT_EQ(Money("10,50"), item_.GetValorTotalRegistro());
  // Unlike a discount, a surcharge raises the gross value as well: 10,00 + 0,50 is 10,50 in both
  // figures.
  EXPECT_EQ(Money("10,50"), item_.GetValorBruto());
  EXPECT_EQ(Money("0,50"), item_.Getm_ValorAcrDesc());
}

TEST_F(ItemAcrDescTest, CancelledOperationIsReplacedInItsRecord) {
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("2,00")));
  ASSERT_EQ(0, item_.CancelaAcrescimoDesconto(CUPOM_OPER_ACRESCIMO));
  EXPECT_EQ(ITEM_REGISTRADO, item_.Getm_ItemStatus());
  // Cancelling moves the 2,00 from the active to the cancelled surcharges, so the total falls from
  // 12,00 back to 10,00 while the amount can still be read.
  EXPECT_EQ(Money("2,00"), item_.Getm_ValorCanceladoAcr());
  EXPECT_EQ(Money("10,00"), item_.GetValorTotalRegistro());
  // A cancelled surcharge still counts as applied.
  EXPECT_EQ(1, item_.GetAcrAplicado());

  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("3,00")));
  // Reusing the record overwrites the cancelled 2,00, so a caller that needs the cancelled amount
  // must read it before inserting again.
  EXPECT_EQ(Financial(), item_.Getm_ValorCanceladoAcr());
  EXPECT_EQ(Money("3,00"), item_.Getm_ValorAcr());
  // The new operation went into record 0; record 1 was never used.
  EXPECT_EQ(0, item_.Getm_AcrescimoDesconto(1)->Getm_bAplicado());
}

TEST_F(ItemAcrDescTest, CancellingTheWrongKindIsRefused) {
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  EXPECT_EQ(1, item_.CancelaAcrescimoDesconto(CUPOM_OPER_DESCONTO));
  EXPECT_EQ(ITEM_REGISTRADO_COM_ACRESCIMO, item_.Getm_ItemStatus());
  EXPECT_EQ(Money("1,00"), item_.Getm_ValorAcr());
  // A value outside the enumeration is refused like a wrong kind and does not reach the active
  // surcharge.
  EXPECT_EQ(1, item_.CancelaAcrescimoDesconto(
                   static_cast<CUPOM_OPER_ACR_DESC>(7)));

  // This item never had an operation, so there is nothing to cancel.
  ItemCupom bare = MakeItem(1, 0, 1, 0, 'A');
  EXPECT_EQ(1, bare.CancelaAcrescimoDesconto(CUPOM_OPER_ACRESCIMO));
}

TEST_F(ItemAcrDescTest, CancelTakesTheLastActiveOperation) {
  // Both records filled, as the apportioning does on a copy.
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("0,25")));
  EXPECT_EQ(ITEM_REGISTRADO_COM_DESCONTO_ACRESCIMO, item_.Getm_ItemStatus());
  // The total takes both operations, 10,00 - 1,00 + 0,25 = 9,25, while the gross value takes the
  // surcharge alone, 10,25.
  EXPECT_EQ(Money("9,25"), item_.GetValorTotalRegistro());
  EXPECT_EQ(Money("10,25"), item_.GetValorBruto());
  // The surcharge in record 1 is the last active one: the discount cannot
  // be cancelled before it.
  EXPECT_EQ(1, item_.CancelaAcrescimoDesconto(CUPOM_OPER_DESCONTO));
  EXPECT_EQ(0, item_.CancelaAcrescimoDesconto(CUPOM_OPER_ACRESCIMO));
  // With the surcharge gone, the discount in record 0 has become the last active operation, and
  // the request refused above now succeeds.
  EXPECT_EQ(0, item_.CancelaAcrescimoDesconto(CUPOM_OPER_DESCONTO));
  EXPECT_EQ(Money("10,00"), item_.GetValorTotalRegistro());
  EXPECT_EQ(Money("1,00"), item_.Getm_ValorCanceladoDesc());
  EXPECT_EQ(Money("0,25"), item_.Getm_ValorCanceladoAcr());
}

TEST_F(ItemAcrDescTest, SurchargeThenDiscountStatus) {
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  // The status keeps the order of the operations: a discount followed by a surcharge ends in
  // ITEM_REGISTRADO_COM_DESCONTO_ACRESCIMO instead.
  EXPECT_EQ(ITEM_REGISTRADO_COM_ACRESCIMO_DESCONTO, item_.Getm_ItemStatus());
}

TEST_F(ItemAcrDescTest, CheckLooksOnlyAtRecordsNeverApplied) {
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  // Record 1 is still free, so the item record check passes; the refusal
  // of a second operation on an item is the receipt's.
  EXPECT_EQ(FD_CODIGO_RESPOSTA_OK,
            item_.CheckInsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                               CUPOM_OPER_VALOR, 0,
                                               Money("1,00")));
  // Record 1 is still free, so this refusal comes from the percentage of 10000 and not from a lack
  // of records.
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO,
            item_.CheckInsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                               CUPOM_OPER_PERCENTUAL, 10000,
                                               Money("1,00")));
  ASSERT_EQ(0, item_.InsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_MAX_ACR_DESC_ATINGIDO,
            item_.CheckInsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                               CUPOM_OPER_VALOR, 0,
                                               Money("1,00")));
  // Both records active: no record can take an operation.
  EXPECT_EQ(1, item_.InsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  // A cancelled record is still "applied" for the check, which answers 8,
  // while the insertion may reuse it.
  ASSERT_EQ(0, item_.CancelaAcrescimoDesconto(CUPOM_OPER_DESCONTO));
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_MAX_ACR_DESC_ATINGIDO,
            item_.CheckInsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                               CUPOM_OPER_VALOR, 0,
                                               Money("1,00")));
}

TEST_F(ItemAcrDescTest, RefusedOperationChangesNothing) {
  // The insertion tests the amount itself and answers with a response code, where a lack of
  // records gives 1. Callers should therefore compare with 0 rather than with 1.
  EXPECT_EQ(FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO,
            item_.InsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                          CUPOM_OPER_VALOR, 0,
                                          Money("-1,00")));
  EXPECT_EQ(ITEM_REGISTRADO, item_.Getm_ItemStatus());
  EXPECT_EQ(0, item_.Getm_AcrescimoDesconto(0)->Getm_bAplicado());
}

TEST(ItemCupomComplementTest, HeldByValueAndKeptByInit) {
  ItemCupom item;
  EXPECT_EQ(1, item.SetParItemCFe(NCM, "12345678"));
  EXPECT_STREQ("12345678", item.GetParItemCFe(NCM));
  EXPECT_EQ(8, item.GetParItemCFeSize(NCM));

  // The copy holds its own text, so changing it leaves the original at "12345678".
  ItemCupom copy = item;
  EXPECT_EQ(1, copy.SetParItemCFe(NCM, "87654321"));
  EXPECT_STREQ("12345678", item.GetParItemCFe(NCM));

  // Init() does not touch the complement, so an item that is used again still carries the texts of
  // its former use. A text that was never set reads as null.
  item.Init();
  EXPECT_STREQ("12345678", item.GetParItemCFe(NCM));
  EXPECT_EQ(nullptr, item.GetParItemCFe(CRT));
}

}  // namespace

// A receipt's reset passes by the slots that answer IsReset(): it must
// answer true only where Init() would leave every byte as it is.
TEST(ItemCupomTest, IsResetOnlyWhereInitChangesNoByte) {
  struct Change {
    const char* name;
    void (*apply)(ItemCupom*);
  };
  // Most rows move a single field off its default. "decimals" keeps the quantity at 0 and changes
  // the count from 2 to 3, and the indexes are set to 0, which is a real value because none is -1.
  // A new field that Init() writes needs a row here.
  const Change changes[] = {
      {"nothing", [](ItemCupom*) {}},
      {"status", [](ItemCupom* i) { i->SetRegistrado(); }},
      {"code", [](ItemCupom* i) { i->Setm_cCodigo("7", 1); }},
      {"unit", [](ItemCupom* i) { i->Setm_cUnidMedida("kg", 2); }},
      {"calculation", [](ItemCupom* i) { i->Setm_cTipoCalculo('A'); }},
      {"quantity", [](ItemCupom* i) { i->Setm_Quantidade(1, 2); }},
      {"decimals", [](ItemCupom* i) { i->Setm_Quantidade(0, 3); }},
      {"price", [](ItemCupom* i) { i->Setm_ValorUnitario(BigInt(5), 2); }},
      {"base", [](ItemCupom* i) { i->Setm_nBaseImpostoIndex(0); }},
      {"totalizer", [](ItemCupom* i) { i->Setm_nTotalizadorIndex(0); }},
      {"number", [](ItemCupom* i) { i->Setm_nNumeroItem(1); }},
      {"surcharge",
       [](ItemCupom* i) {
         i->InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0,
                                    Financial());
       }},
      // The complement is not Init()'s: a slot with one is still reset.
      {"complement", [](ItemCupom* i) { i->SetParItemCFe(CODEAN13, "789"); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ItemCupom item;
    change.apply(&item);
    ItemCupom reset = item;
    reset.Init();
    const bool unchanged = memcmp(&item, &reset, sizeof(ItemCupom)) == 0;
    // The expected answer is computed, not listed: Init() runs on a copy, and the bytes tell
    // whether it changed anything. A wrong true would leave old data in a slot, while a wrong
    // false would cost a needless reset; both fail here.
    EXPECT_EQ(item.IsReset(), unchanged);
    EXPECT_TRUE(reset.IsReset());
  }
  // Bytes Init() does not write (padding included) that differ from a new
  // item's make the slot look used: it is then reset as before, never
  // passed by with a difference.
  ItemCupom dirty;
  // The cast to void* keeps compilers from warning about memset on a class object.
  memset(static_cast<void*>(&dirty), 0xA5, sizeof(dirty));
  dirty.Init();
  ItemCupom again = dirty;
  again.Init();
  // A second Init() must change nothing, whatever bytes lay there before the first one.
  EXPECT_EQ(0, memcmp(&dirty, &again, sizeof(ItemCupom)));
}
