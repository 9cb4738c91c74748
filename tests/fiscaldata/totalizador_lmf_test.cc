/*
 * Checks how several accounting bases are merged into one total for a reading. A test builds
 * BaseContabil objects, passes them one by one to AdicionaBaseContabil and reads the merged result
 * per tax base. Enabled rates go into a list keyed by rate and state code, while the nine
 * situations from index 30 to 38 have fixed places and are summed even when disabled. The list is
 * also tested alone at the end.
 */
#include "fiscaldata/totalizador_lmf.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "fiscaldata/money_text.h"
#include "foundation/fiscal_values.h"

namespace {

using velqara_test::MoneyText;

std::string Name(const Totalizador* tot) {
  // A name that fills its width has no terminator, so the length is bounded by TamanhoNome.
  return std::string(tot->GetNome(), strnlen(tot->GetNome(), Totalizador::TamanhoNome));
}

// A rate of the ICMS base of `base`: programmed or not, with a state code
// and a gross value.
void Rate(BaseContabil* base, int index, int rate, const char* name, const char* uf,
          const char* value, int programmed = 1) {
  BaseImposto* icms = base->GetBaseImposto(0);
  icms->ProgramaTotalizador(index, rate, name, static_cast<int>(strlen(name)), programmed);
  Totalizador* tot = icms->GetTotalizador(index);
  if (uf != nullptr) {
    tot->SetUF(uf, 2);
    tot->SetUFProgramado(1);
  }
  // Posted on the totalizer itself, so a rate that is not programmed can still hold an amount.
  tot->Add(Money(value));
}

TEST(ReadingTotalsTest, SameRateAndStateAreSummedIntoOneEntry) {
  BaseContabil_TotLMF totals;
  BaseContabil first;
  Rate(&first, 0, 1800, "T01", nullptr, "10,00");
  Rate(&first, 1, 1800, "T02", nullptr, "5,00");
  BaseContabil second;
  Rate(&second, 0, 1800, "OUTRO", nullptr, "2,50");
  second.GetTotalizador(0, 0)->AddDesc(Money("0,50"));
  totals.AdicionaBaseContabil(&first);
  totals.AdicionaBaseContabil(&second);

  BaseImposto_TotLMF* icms = totals.GetBaseImposto(0);
  ASSERT_EQ(icms->GetTotProgCount(), 1u);
  Totalizador* entry = icms->GetTotalizadorProg(0);
  ASSERT_NE(entry, nullptr);
  // The first name met is kept: T02 and OUTRO are merged into T01, as the name is not part of the
  // key.
  EXPECT_EQ(Name(entry), "T01");
  EXPECT_EQ(entry->GetPercTrib(), 1800);
  // 10,00 + 5,00 + 2,50 gives the gross 17,50; the discount of 0,50 takes the net to 17,00.
  EXPECT_EQ(MoneyText(entry->GetFinVB()), "17,50");
  EXPECT_EQ(MoneyText(entry->GetFinVL()), "17,00");
  EXPECT_EQ(MoneyText(icms->GetFinDesc()), "0,50");
  EXPECT_EQ(totals.GetBaseImposto(1)->GetTotProgCount(), 0u);
}

TEST(ReadingTotalsTest, DifferentRatesAndStatesKeepTheOrderFirstMet) {
  BaseContabil_TotLMF totals;
  BaseContabil first;
  Rate(&first, 4, 1700, "T17", nullptr, "1,00");
  Rate(&first, 5, 1200, "T12SP", "SP", "2,00");
  BaseContabil second;
  Rate(&second, 0, 1800, "T18", nullptr, "3,00");
  Rate(&second, 1, 1200, "T12RJ", "RJ", "4,00");
  Rate(&second, 2, 1200, "T12SP2", "SP", "5,00");
  Rate(&second, 3, 1700, "T17B", nullptr, "6,00");
  totals.AdicionaBaseContabil(&first);
  totals.AdicionaBaseContabil(&second);

  BaseImposto_TotLMF* icms = totals.GetBaseImposto(0);
  // T17 is 1,00 + 6,00 and T12SP is 2,00 + 5,00. T12RJ has the same 1200 rate but another state,
  // so it stays an entry of its own.
  const struct {
    const char* name;
    int rate;
    const char* value;
  } expected[] = {
      {"T17", 1700, "7,00"}, {"T12SP", 1200, "7,00"}, {"T18", 1800, "3,00"}, {"T12RJ", 1200, "4,00"},
  };
  ASSERT_EQ(icms->GetTotProgCount(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Totalizador* entry = icms->GetTotalizadorProg(i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Name(entry), expected[i].name);
    EXPECT_EQ(entry->GetPercTrib(), expected[i].rate);
    EXPECT_EQ(MoneyText(entry->GetFinVB()), expected[i].value);
  }
  EXPECT_EQ(icms->GetTotalizadorProg(4), nullptr);
  EXPECT_EQ(icms->GetTotalizadorProg(-1), nullptr);
  EXPECT_EQ(MoneyText(totals.GetFinVB()), "21,00");
}

TEST(ReadingTotalsTest, DisabledRatesAreLeftOutAndFixedSituationsAlwaysAdded) {
  BaseContabil_TotLMF totals;
  BaseContabil first;
  Rate(&first, 0, 1800, "T18", nullptr, "9,00", 0);  // disabled, with amounts
  BaseImposto* icms = first.GetBaseImposto(0);
  icms->ProgramaTotalizador(30, 0, "F1", 2, 0);     // disabled substitution
  icms->GetTotalizador(30)->Add(Money("1,00"));
  icms->GetTotalizador(38)->Add(Money("2,00"));     // N3, never enabled
  BaseContabil second;
  second.GetBaseImposto(0)->ProgramaTotalizador(30, 0, "F1", 2, 1);
  second.GetTotalizador(0, 30)->Add(Money("3,00"));
  second.GetBaseImposto(1)->ProgramaTotalizador(33, 0, "IS1", 3, 1);
  second.GetTotalizador(1, 33)->AddCanc(Money("0,25"));
  totals.AdicionaBaseContabil(&first);
  totals.AdicionaBaseContabil(&second);

  BaseImposto_TotLMF* lmf = totals.GetBaseImposto(0);
  EXPECT_EQ(lmf->GetTotProgCount(), 0u);
  // Fixed situations are numbered from 0 here: totalizer 30 is 0, 33 is 3 and 38 is 8.
  Totalizador* f1 = lmf->GetTotalizadorIFN(0);
  ASSERT_NE(f1, nullptr);
  // One base with F1 enabled is enough, although the first had it disabled; the value sums both,
  // 1,00 + 3,00.
  EXPECT_EQ(f1->GetProgramado(), 1);
  EXPECT_EQ(MoneyText(f1->GetFinVB()), "4,00");
  Totalizador* n3 = lmf->GetTotalizadorIFN(8);
  ASSERT_NE(n3, nullptr);
  EXPECT_EQ(n3->GetProgramado(), 0);
  EXPECT_EQ(MoneyText(n3->GetFinVB()), "2,00");
  // 4,00 of F1 plus 2,00 of N3; the 9,00 of the disabled T18 is missing.
  EXPECT_EQ(MoneyText(lmf->GetFinVB()), "6,00");
  EXPECT_EQ(MoneyText(totals.GetBaseImposto(1)->GetFinCanc()), "0,25");
  EXPECT_EQ(totals.GetBaseImposto(1)->GetTotalizadorIFN(3)->GetProgramado(), 1);
  EXPECT_EQ(lmf->GetTotalizadorIFN(9), nullptr);
  EXPECT_EQ(lmf->GetTotalizadorIFN(-1), nullptr);
  EXPECT_EQ(totals.GetBaseImposto(2), nullptr);
}

TEST(ReadingTotalsTest, InitEmptiesTheTotalsAndAddsUpStartValues) {
  BaseContabil_TotLMF& month = BCM;
  // BCM outlives the test, so whatever an earlier user left in it has to be cleared first.
  month.Init(Financial(0));
  BaseContabil day;
  day.Init(Money("100,00"));
  Rate(&day, 0, 1800, "T18", nullptr, "1,00");
  day.GetTotalizador(0, 31)->AddAcr(Money("0,10"));
  month.AdicionaBaseContabil(&day);
  month.AdicionaBaseContabil(&day);
  // The same day is added twice: start values are summed too, and the equal rate gives one entry.
  EXPECT_EQ(MoneyText(month.GetFinGTIni()), "200,00");
  EXPECT_EQ(month.GetBaseImposto(0)->GetTotProgCount(), 1u);
  EXPECT_EQ(MoneyText(month.GetBaseImposto(0)->GetFinAcr()), "0,20");

  month.Init(Financial(0));
  for (int b = 0; b < 2; ++b) {
    BaseImposto_TotLMF* lmf = month.GetBaseImposto(b);
    EXPECT_EQ(lmf->GetTotProgCount(), 0u);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(lmf->GetTotalizadorIFN(i)->GetFinVB(), Financial(0));
      EXPECT_EQ(lmf->GetTotalizadorIFN(i)->GetProgramado(), 0);
    }
  }
  // A reading that adds nothing totals zero.
  EXPECT_EQ(month.GetFinVB(), Financial(0));
  EXPECT_EQ(month.GetFinGTIni(), Financial(0));
  month.AdicionaBaseContabil(nullptr);
  EXPECT_EQ(month.GetFinVB(), Financial(0));
}

TEST(ReadingTotalsTest, ListOfManyDistinctRates) {
  Totalizador_Fila list;
  for (int rate = 1; rate <= 200; ++rate) {
    Totalizador tot;
    tot.SetPercTrib(rate);
    tot.SetProgramado(1);
    tot.Add(Financial(rate));
    list.AdicionaTotalizador(&tot);
    // The second call finds the rate already listed and doubles its value, so 400 calls leave 200
    // entries and rate 200 holds 400. The list must keep its own copy, since tot ends with this
    // turn.
    list.AdicionaTotalizador(&tot);
  }
  list.AdicionaTotalizador(nullptr);
  ASSERT_EQ(list.GetCount(), 200u);
  EXPECT_EQ(list.GetTotalizador(199)->GetPercTrib(), 200);
  EXPECT_EQ(list.GetTotalizador(199)->GetFinVB(), Financial(400));
  EXPECT_EQ(list.GetTotalizador(200), nullptr);
  EXPECT_EQ(list.Init(), &list);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetTotalizador(0), nullptr);
}

}  // namespace
