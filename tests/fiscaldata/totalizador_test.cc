/*
 * Checks the three nested levels that hold sales amounts: a Totalizador keeps a name, rate, state
 * code, counter and amounts, a BaseImposto holds 39 of them, and a BaseContabil holds two bases
 * and a start value. Amounts are posted on a totalizer directly or by index through the upper
 * levels, which refuse indexes outside their tables. Gross values, taxes and the grand total are
 * summed upwards. The last tests save the levels as '|' terminated text and load them again,
 * including older versions and damaged parts.
 */
#include "fiscaldata/totalizador.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fiscaldata/base_contabil.h"
#include "fiscaldata/base_imposto.h"
#include "fiscaldata/fd_record.h"
#include "foundation/fiscal_values.h"

namespace {

using velqara::test::PartReader;
using velqara::test::RoundTrip;
using velqara::test::SavedPart;

std::string Text(const Financial& f) {
  char buffer[64];
  Financial copy = f;
  // The text has no zeros at the end of its decimals: 9,50 reads "9,5" and 11,00 reads "11". The
  // expected values below are written that way.
  return copy.ToStr(buffer, 'F', 0);
}

// One step of a receipt on a totalizer.
enum Step { kSale, kSurcharge, kSubSurcharge, kDiscount, kSubDiscount, kCancel };

struct Posting {
  Step step;
  const char* amount;
};

// Taking back a surcharge or discount needs two postings: SubAcr or SubDesc lowers its own column
// and AddCanc records the cancelled amount. Neither lowers the gross value.
void Apply(Totalizador* t, const Posting& p) {
  Financial v = Money(p.amount);
  switch (p.step) {
    case kSale: t->Add(v); break;
    case kSurcharge: t->AddAcr(v); break;
    case kSubSurcharge: t->SubAcr(v); break;
    case kDiscount: t->AddDesc(v); break;
    case kSubDiscount: t->SubDesc(v); break;
    case kCancel: t->AddCanc(v); break;
  }
}

// A surcharge raises the gross value, and the net is gross less discounts and cancellations. Rates
// are in hundredths of a percent: with 1800, a sale of 10,00 less 0,50 leaves 9,50 and a tax of
// 1,71. A cancelled surcharge leaves gross 11, surcharge 0, cancelled 1 and net 10.
TEST(TotalizadorTest, ArithmeticOfSalesSurchargesDiscountsAndCancellations) {
  const struct {
    const char* name;
    std::vector<Posting> postings;
    int rate;
    const char *vb, *acr, *desc, *canc, *vl, *tax;
  } cases[] = {
      {"sale plus surcharge", {{kSale, "10,00"}, {kSurcharge, "1,00"}}, 0,
       "11", "1", "0", "0", "11", "0"},
      {"surcharge cancelled",
       {{kSale, "10,00"}, {kSurcharge, "1,00"}, {kSubSurcharge, "1,00"},
        {kCancel, "1,00"}},
       0, "11", "0", "0", "1", "10", "0"},
      {"discount at 18 %", {{kSale, "10,00"}, {kDiscount, "0,50"}}, 1800,
       "10", "0", "0,5", "0", "9,5", "1,71"},
      {"discount cancelled",
       {{kSale, "10,00"}, {kDiscount, "0,50"}, {kSubDiscount, "0,50"},
        {kCancel, "0,50"}},
       1800, "10", "0", "0", "0,5", "9,5", "1,71"},
      {"9,99 at 17 %", {{kSale, "9,99"}}, 1700, "9,99", "0", "0", "0", "9,99",
       "1,6983"},
      {"whole sale cancelled", {{kSale, "3,00"}, {kCancel, "3,00"}}, 700, "3",
       "0", "0", "3", "0", "0"},
  };
  for (const auto& t : cases) {
    Totalizador tot;
    tot.SetPercTrib(t.rate);
    for (const Posting& p : t.postings) Apply(&tot, p);
    EXPECT_EQ(t.vb, Text(tot.GetFinVB())) << t.name;
    EXPECT_EQ(t.acr, Text(tot.GetFinAcr())) << t.name;
    EXPECT_EQ(t.desc, Text(tot.GetFinDesc())) << t.name;
    EXPECT_EQ(t.canc, Text(tot.GetFinCanc())) << t.name;
    EXPECT_EQ(t.vl, Text(tot.GetFinVL())) << t.name;
    EXPECT_EQ(t.tax, Text(tot.GetTrib())) << t.name;
  }
}

TEST(TotalizadorTest, TaxOfTheBaseIsRoundedPerTotalizer) {
  BaseImposto base;
  // 9,99 at 17 % is 1,6983 before rounding; twice that rounds to 1,70 each.
  base.ProgramaTotalizador(0, 1700, "", 0, 1);
  base.ProgramaTotalizador(1, 1700, "", 0, 1);
  base.ProgramaTotalizador(2, 1800, "", 0, 0);  // not programmed: no tax
  base.ProgramaTotalizador(30, 0, "F1", 2, 1);  // no rate: outside the base
  base.AdicionaValor(0, Money("9,99"));
  base.AdicionaValor(1, Money("9,99"));
  base.AdicionaValor(2, Money("100,00"));
  base.AdicionaValor(30, Money("5,00"));
  // Two totalizers at 1,70; without rounding the sum would be 3,3966.
  EXPECT_EQ("3,4", Text(base.GetFinTrib()));
  EXPECT_EQ("19,98", Text(base.GetFinBaseCalcTrib()));
  // The gross value takes in the rate that is not programmed and the F1 totalizer too: 19,98 +
  // 100,00 + 5,00.
  EXPECT_EQ("124,98", Text(base.GetFinVB()));
}

TEST(TotalizadorTest, RateOutsideOneTo9999IsStoredAsZero) {
  const struct {
    int rate;
    int stored;
  } cases[] = {{10000, 0}, {-5, 0}, {0, 0}, {1, 1}, {9999, 9999}, {1800, 1800}};
  for (const auto& t : cases) {
    Totalizador tot;
    // A valid rate is stored first, so a 0 afterwards shows that a refused rate overwrites it and
    // does not leave it in place.
    tot.SetPercTrib(1234);
    tot.SetPercTrib(t.rate);
    EXPECT_EQ(t.stored, tot.GetPercTrib()) << t.rate;
  }
}

TEST(TotalizadorTest, OperationCounterWrapsTo1After999) {
  Totalizador tot;
  tot.SetContador(998);
  EXPECT_EQ(999, tot.IncrementaContador());
  EXPECT_EQ(1, tot.IncrementaContador());
}

TEST(TotalizadorTest, NameAndStateCodeAreCutAtTheirWidths) {
  Totalizador tot;
  tot.SetNome("ABCDEFGHIJKLMNOPQRST", 20);
  EXPECT_EQ(0, std::memcmp(tot.GetNome(), "ABCDEFGHIJKLMNO", 15));
  tot.SetUF("SPX", 3);
  EXPECT_EQ(0, std::memcmp(tot.GetUF(), "SP", 2));
  // The name fills its 15 bytes with no terminator: the state code follows.
  EXPECT_EQ('S', tot.GetNome()[15]);
  tot.SetNome("AB", 2);
  EXPECT_EQ(std::string("AB"), tot.GetNome());
}

TEST(TotalizadorTest, ZeraKeepsProgrammingAndAdicionaMergesRates) {
  Totalizador a;
  a.SetNome("T01", 3);
  a.SetPercTrib(1800);
  a.SetProgramado(1);
  a.Add(Money("5,00"));
  a.SetContador(7);
  a.Zera();
  EXPECT_EQ(1800, a.GetPercTrib());
  EXPECT_EQ(1, a.GetProgramado());
  EXPECT_EQ("0", Text(a.GetFinVB()));
  EXPECT_EQ(0, a.GetContador());

  Totalizador sum;
  sum.SetPercTrib(700);
  Totalizador none;
  none.Add(Money("2,00"));
  sum.AdicionaTotalizador(&none);  // a zero rate does not replace
  EXPECT_EQ(700, sum.GetPercTrib());
  a.Add(Money("1,00"));
  sum.AdicionaTotalizador(&a);
  EXPECT_EQ(1800, sum.GetPercTrib());
  EXPECT_EQ(1, sum.GetProgramado());
  // 2,00 from none and 1,00 from a; the 5,00 was cleared by Zera before the merge.
  EXPECT_EQ("3", Text(sum.GetFinVB()));
}

TEST(TotalizadorTest, CopyOfAFullNameDoesNotRunIntoTheStateCode) {
  Totalizador source;
  source.SetNome("ABCDEFGHIJKLMNO", 15);
  source.SetUF("RJ", 2);
  source.SetUFProgramado(1);
  source.SetPercTrib(1200);
  source.SetContador(5);
  Totalizador copy;
  // Preset to another state, so the RJ checked below must come from the copy. A name copy that
  // looked for a terminator would run past the 15 bytes into the state code.
  copy.SetUF("SP", 2);
  copy.CopiaTotalizador(&source);
  EXPECT_EQ(0, std::memcmp(copy.GetNome(), "ABCDEFGHIJKLMNO", 15));
  EXPECT_EQ(0, std::memcmp(copy.GetUF(), "RJ", 2));
  EXPECT_EQ(1, copy.GetUFProgramado());
  EXPECT_EQ(1200, copy.GetPercTrib());
  EXPECT_EQ(5, copy.GetContador());
}

TEST(TotalizadorTest, IndexesOutsideTheTablesAreRefused) {
  BaseImposto base;
  EXPECT_EQ(nullptr, base.GetTotalizador(39));
  EXPECT_EQ(nullptr, base.GetTotalizador(-1));
  EXPECT_NE(nullptr, base.GetTotalizador(38));
  BaseImposto before = base;
  EXPECT_EQ(0, base.ProgramaTotalizador(39, 1800, "X", 1, 1));
  EXPECT_EQ(-1, base.AdicionaValor(-1, Money("1,00")));
  EXPECT_EQ(0, base.DesProgramaTotalizador(39));
  EXPECT_EQ(0, base.SetTotProgramado(-1, 1));
  EXPECT_EQ(0, std::memcmp(&before, &base, sizeof(BaseImposto)));

  BaseContabil bc;
  EXPECT_EQ(nullptr, bc.GetBaseImposto(2));
  EXPECT_EQ(nullptr, bc.GetTotalizador(1, 39));
  // AdicionaValor answers 0 for a posted value and -1 for a refused one, unlike calls such as
  // ProgramaTotalizador, which give 0 on refusal.
  EXPECT_EQ(-1, bc.AdicionaValor(2, 0, Money("1,00")));
  // The index is valid, but this level also refuses a totalizer that is not programmed;
  // BaseImposto accepted such a value in the rounding test.
  EXPECT_EQ(-1, bc.AdicionaValor(0, 0, Money("1,00")));  // not programmed
}

TEST(TotalizadorTest, GrandTotalIsTheStartValuePlusEveryGrossValue) {
  BaseContabil bc;
  bc.Init(Money("1.000,00"));
  bc.GetBaseImposto(0)->ProgramaTotalizador(3, 1800, "", 0, 1);
  bc.GetBaseImposto(1)->ProgramaTotalizador(38, 0, "NS3", 3, 1);
  EXPECT_EQ(0, bc.AdicionaValor(0, 3, Money("10,00")));
  EXPECT_EQ(0, bc.AdicionaValor(1, 38, Money("2,50")));
  EXPECT_EQ("12,5", Text(bc.GetFinVB()));
  EXPECT_EQ("1012,5", Text(bc.GetFinGT()));

  BaseContabil total;
  total.AdicionaBaseContabil(&bc);
  total.AdicionaBaseContabil(&bc);
  // Start values are added along with the gross values: 2 x 1012,50.
  EXPECT_EQ("2025", Text(total.GetFinGT()));
  // Zera sets a new start value and clears the amounts, while the programmed rate stays.
  bc.Zera(Money("5,00"));
  EXPECT_EQ("5", Text(bc.GetFinGT()));
  EXPECT_EQ(1800, bc.GetTotalizador(0, 3)->GetPercTrib());
}

TEST(TotalizadorTest, SnapshotKeepsTwoDecimals) {
  Totalizador tot;
  tot.SetNome("FUNDO DE TROCO", 14);
  tot.SetProgramado(1);
  tot.Add(Money("12,3456"));
  tot.SetPercTrib(1800);
  tot.SetUF("SP", 2);
  tot.SetUFProgramado(1);
  tot.SetContador(12);
  // Amounts are cut at two decimals, not rounded: 12,3456 becomes 12,34. The state flag comes
  // before the state code.
  EXPECT_EQ("11|3|FUNDO DE TROCO|1|12,34|0,00|0,00|0,00|1800|12|1|SP|",
            SavedPart(tot));
  Totalizador loaded;
  ASSERT_EQ(1, RoundTrip(tot, &loaded));
  EXPECT_EQ("12,34", Text(loaded.GetFinVB()));
  EXPECT_EQ(0, std::memcmp(loaded.GetNome(), "FUNDO DE TROCO", 15));
  EXPECT_EQ(0, std::memcmp(loaded.GetUF(), "SP", 2));
  EXPECT_EQ(1800, loaded.GetPercTrib());
  EXPECT_EQ(12, loaded.GetContador());
  EXPECT_EQ(1, loaded.GetUFProgramado());
}

// Version 1 percentages are turned into hundredths: 8.12 becomes 812. Of 12550, from 125.5, the
// last four digits 2550 remain; a negative value or a decimal comma gives 0. Versions 1 and 2 lack
// the state fields, so the code set before loading must stay.
TEST(TotalizadorTest, LoadReadsTheRateAndStateCodeByVersion) {
  const struct {
    const char* part;
    int rate;
    const char* uf;
    int uf_flag;
  } cases[] = {
      // Version 1: the rate is a decimal percentage, no state code.
      {"11|1||1|0,00|0,00|0,00|0,00|18.000|0|", 1800, "MG", 0},
      {"11|1||1|0,00|0,00|0,00|0,00|8.12|0|", 812, "MG", 0},
      {"11|1||1|0,00|0,00|0,00|0,00|125.5|0|", 2550, "MG", 0},
      {"11|1||1|0,00|0,00|0,00|0,00|-3.000|0|", 0, "MG", 0},
      {"11|1||1|0,00|0,00|0,00|0,00|1,5|0|", 0, "MG", 0},
      // Version 2: an integer rate, no state code.
      {"11|2||1|0,00|0,00|0,00|0,00|1700|0|", 1700, "MG", 0},
      // Version 3: the state code and its flag.
      {"11|3||1|0,00|0,00|0,00|0,00|1700|0|1|RJ|", 1700, "RJ", 1},
  };
  for (const auto& t : cases) {
    Totalizador tot;
    tot.SetUF("MG", 2);
    PartReader reader(t.part);
    ASSERT_EQ(1, tot.Load(reader.record())) << t.part;
    EXPECT_EQ(t.rate, tot.GetPercTrib()) << t.part;
    EXPECT_EQ(0, std::memcmp(tot.GetUF(), t.uf, 2)) << t.part;
    EXPECT_EQ(t.uf_flag, tot.GetUFProgramado()) << t.part;
    EXPECT_EQ(1, tot.GetProgramado()) << t.part;
  }
}

TEST(TotalizadorTest, BasesRoundTripAndStopAtTheFirstBadPart) {
  BaseContabil bc;
  bc.Init(Money("99,99"));
  bc.GetBaseImposto(0)->ProgramaTotalizador(0, 1800, "", 0, 1);
  bc.AdicionaValor(0, 0, Money("7,00"));
  bc.GetBaseImposto(1)->SetContador(4, 33);
  BaseContabil loaded;
  ASSERT_EQ(1, RoundTrip(bc, &loaded));
  EXPECT_EQ("106,99", Text(loaded.GetFinGT()));
  EXPECT_EQ(1800, loaded.GetTotalizador(0, 0)->GetPercTrib());
  EXPECT_EQ(33, loaded.GetBaseImposto(1)->GetContador(4));

  std::string text = SavedPart(bc);
  EXPECT_EQ(0, text.compare(0, 16, "9|1|2|99,99|10|1"));
  // A damaged totalizer identifier in the second tax base.
  std::string damaged = text;
  // A tax base starts with 10, version 1 and its 39 totalizers. The pattern is nine characters
  // long, so second_base + 9 is the identifier of that base's first totalizer, changed from 11 to
  // 12.
  size_t first_base = damaged.find("|10|1|39|");
  size_t second_base = damaged.find("|10|1|39|", first_base + 1);
  ASSERT_NE(std::string::npos, second_base);
  damaged.replace(second_base + 9, 2, "12");
  BaseContabil target;
  PartReader reader(damaged);
  // A failed Load is not rolled back: a caller that gets 0 holds a mix of new and former data.
  EXPECT_EQ(0, target.Load(reader.record()));
  // The first tax base was read before the failure.
  EXPECT_EQ(1800, target.GetTotalizador(0, 0)->GetPercTrib());

  PartReader wrong("10|1|39|");
  EXPECT_EQ(0, target.Load(wrong.record()));
  PartReader wrong_base("9|1|39|");
  EXPECT_EQ(0, BaseImposto().Load(wrong_base.record()));
}

}  // namespace
