/*
 * Checks the Z register's saved text and the sums drawn from its accounting base. FillDay builds
 * one known register with distinct values; the tests save a register as bar-separated fields, or
 * pass it through the store, and load the result into a second object. Where a load should leave
 * zeros, the target is filled beforehand, so that a zero can only come from the load. Two
 * registers are compared by their saved texts.
 */
#include "fiscaldata/mf_reducao_z.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fiscaldata/money_text.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "foundation/fiscal_values.h"
#include "storage/register_text_fixture.h"

namespace {

using velqara::ReadRegisterFromText;
using velqara::SavedRegisterText;
using velqara::Seconds;
using velqara::SplitFields;

using velqara_test::MoneyText;

// A Z register as an ordinary day leaves it: programmed rates with amounts
// in both tax bases, counters, sums, currency and times.
void FillDay(MFReducaoZ* z) {
  z->Init();
  BaseContabil base;
  base.Init(Money("1.000,00"));
  BaseImposto* icms = base.GetBaseImposto(0);
  // Rates are in hundredths of a percent, so 1800 goes with the name T18.
  icms->ProgramaTotalizador(0, 1800, "T18", 3, 1);
  icms->ProgramaTotalizador(1, 1700, "T17", 3, 1);
  icms->ProgramaTotalizador(30, 0, "F1", 2, 1);
  icms->ProgramaTotalizador(38, 0, "N3", 2, 1);
  base.GetTotalizador(0, 0)->Add(Money("100,00"));
  base.GetTotalizador(0, 0)->AddAcr(Money("2,50"));
  base.GetTotalizador(0, 0)->AddDesc(Money("1,25"));
  base.GetTotalizador(0, 1)->Add(Money("50,00"));
  base.GetTotalizador(0, 1)->AddCanc(Money("5,00"));
  base.GetTotalizador(0, 30)->Add(Money("7,77"));
  base.GetTotalizador(0, 38)->Add(Money("3,33"));
  // Amounts in a rate that is not programmed stay out of the sums.
  base.GetTotalizador(0, 2)->Add(Money("999,00"));
  base.GetTotalizador(0, 2)->AddCanc(Money("9,00"));
  base.GetBaseImposto(1)->ProgramaTotalizador(0, 500, "S05", 3, 1);
  base.GetTotalizador(1, 0)->Add(Money("40,00"));
  // Only accounting base 0 is set. SumsOfMissingBasesAreZero relies on base 1 staying absent.
  z->Set_BaseContabil(&base, 0);
  for (int i = 0; i < MFReducaoZ::kNumberOfContadores; ++i) {
    Contador counter;
    // Four digits give the CRZ counter a largest value of 9999, which the round trip checks. The
    // value 1000 + i shows which slot a counter came from: slot 19 holds 1019.
    counter.Setm_nSize(i == COUNTER_CRZ ? 4 : 9);
    counter.Setm_nValue(static_cast<uint32_t>(1000 + i));
    z->Set_Contadores(&counter, i);
  }
  for (int i = 0; i < MFReducaoZ::kNumberOfSomas; ++i) {
    z->Set_SomaTotalizadores(Money("12,34") + Financial(1000 * i), i);
  }
  z->Set_Moeda("R$", 5);
  z->Set_TR(1);
  z->Set_timeStampInicioEmissao(Seconds(1400000000), 1);
  z->Set_timeReducaoZ(Seconds(1400040000), 1);
  z->Set_dataMovimento(Seconds(1399990000), 0);
  z->Set_CRZ(1001);
}

TEST(MFReducaoZTest, EmptyRegisterWrites1107FieldsAndReadsBackZeros) {
  MFReducaoZ z;
  z.Init();
  const std::string text = SavedRegisterText(&z);
  const std::vector<std::string> fields = SplitFields(text);
  // The field positions follow from the part sizes. The header takes fields 0 to 14 and the
  // accounting base 15 to 960. Twenty counters of 7 fields start at 961, so the last one starts at
  // 961 + 19 * 7 = 1094. Five sums fill 1101 to 1105 and the currency is field 1106. A change to
  // any part moves these numbers and those in TextsCutShortReadWhatTheyHold.
  ASSERT_EQ(fields.size(), 1107u);
  EXPECT_EQ(fields[0], "7");
  EXPECT_EQ(fields[1], "0");
  EXPECT_EQ(fields[11], "7");
  EXPECT_EQ(fields[15], "9");    // the accounting base's part
  EXPECT_EQ(fields[961], "8");   // the first counter's part
  EXPECT_EQ(fields[1094], "8");  // the last counter's part
  for (int i = 1101; i <= 1105; ++i) EXPECT_EQ(fields[i], "0,00") << i;
  EXPECT_EQ(fields[1106], "");
  EXPECT_GT(text.size(), 3000u);
  EXPECT_LT(text.size(), 4096u);

  MFReducaoZ read;
  // The target starts full, so a field that the reader skipped would keep its old value and fail
  // below.
  FillDay(&read);
  ReadRegisterFromText(&read, text);
  for (int i = 0; i < MFReducaoZ::kNumberOfSomas; ++i) {
    EXPECT_EQ(read.Get_SomaTotalizadores(i), Financial(0));
  }
  EXPECT_STREQ(read.Get_Moeda(), "");
  EXPECT_EQ(read.Get_timeStampInicioEmissao().timeStamp.Seconds(), 0u);
  EXPECT_EQ(read.Get_TR(), 0);
  EXPECT_EQ(read.Get_Contadores(COUNTER_CRZ).Getm_nValue(), 0);
  EXPECT_EQ(read.GetTotVB(0), Financial(0));
}

TEST(MFReducaoZTest, FilledRegisterRoundTripsThroughTheStore) {
  velqara::ScopedFixedClock clock(1400050000);
  velqara::RegisterStore store;
  ASSERT_TRUE(store.ready());
  MFReducaoZ written;
  FillDay(&written);
  // Store reports success as 1, while Load below reports it as 0.
  ASSERT_EQ(store.Store(&written), 1);
  const std::string text = SavedRegisterText(&written);
  EXPECT_EQ(SplitFields(text).size(), 1107u);

  MFReducaoZ read;
  ASSERT_EQ(store.Load(&read, 0), 0);
  EXPECT_EQ(SavedRegisterText(&read), text);
  EXPECT_EQ(read.Get_CRZ(), 1001);
  EXPECT_EQ(read.Get_timeReducaoZ().timeStamp.Seconds(), 1400040000u);
  EXPECT_EQ(read.Get_timeStampInicioEmissao().timeStamp.Seconds(), 1400000000u);
  EXPECT_EQ(read.Get_timeStampInicioEmissao().verao, 1);
  EXPECT_EQ(read.Get_TR(), 1);
  EXPECT_STREQ(read.Get_Moeda(), "R$");
  // The length is that of the text, 2, although FillDay passed 5.
  EXPECT_EQ(read.Get_MoedaSize(), 2);
  EXPECT_EQ(read.Get_Contadores(COUNTER_CRZ).Getm_nValue(), 1001);
  EXPECT_EQ(read.Get_Contadores(19).Getm_nValue(), 1019);
  EXPECT_EQ(read.Get_Contadores(COUNTER_CRZ).Getm_nMaxValue(), 9999u);
  EXPECT_EQ(MoneyText(read.Get_SomaTotalizadores(GT_FISCAL_ACUM)), "12,74");
  EXPECT_EQ(MoneyText(read.Get_BaseContabil(0)->GetFinGTIni()), "1.000,00");

  // Sums over the programmed totalizers of each tax base.
  EXPECT_EQ(MoneyText(read.GetTotVB(0)), "1.202,60");
  EXPECT_EQ(MoneyText(read.GetTotAcre(0, 0)), "2,50");
  EXPECT_EQ(MoneyText(read.GetTotDesc(0, 0)), "1,25");
  EXPECT_EQ(MoneyText(read.GetTotCanc(0, 0)), "5,00");
  // Programmed ICMS rates hold 100,00 + 2,50 + 50,00 + 7,77 + 3,33 = 163,60; less 1,25 discount
  // and 5,00 cancelled this gives 157,35. The 999,00 of unprogrammed slot 2 is left out here, but
  // GetTotVB above counts it: 163,60 + 40,00 + 999,00 = 1.202,60.
  EXPECT_EQ(MoneyText(read.GetTotVL(0, 0)), "157,35");
  EXPECT_EQ(MoneyText(read.GetTotVL(0, 1)), "40,00");
  EXPECT_EQ(MoneyText(read.GetTotBC(0, 0, 0)), "101,25");
  EXPECT_EQ(MoneyText(read.GetTotBC(0, 0, 38)), "3,33");
  // Asked for a single totalizer, the method does not look at whether it is programmed: 999,00 -
  // 9,00 = 990,00.
  EXPECT_EQ(MoneyText(read.GetTotBC(0, 0, 2)), "990,00");
}

// The arguments run from accounting base to tax base to totalizer. An index outside its range at
// any of these levels yields zero or a null pointer, so callers need no check before they sum.
TEST(MFReducaoZTest, SumsOfMissingBasesAreZero) {
  MFReducaoZ z;
  FillDay(&z);
  EXPECT_EQ(z.GetTotCanc(0, 5), Financial(0));
  EXPECT_EQ(z.GetTotVL(1, 0), Financial(0));
  EXPECT_EQ(z.GetTotBC(0, 0, 39), Financial(0));
  EXPECT_EQ(z.GetTotBC(0, -1, 0), Financial(0));
  EXPECT_EQ(z.GetTotVB(1), Financial(0));
  EXPECT_EQ(z.Get_BaseContabil(1), nullptr);
  EXPECT_EQ(z.Get_SomaTotalizadores(5), Financial(0));
  EXPECT_EQ(z.Get_Contadores(20).Getm_nValue(), 0);
  // Out-of-range setters change nothing.
  Contador counter;
  counter.Setm_nValue(5);
  z.Set_Contadores(&counter, 20);
  z.Set_SomaTotalizadores(Financial(1), -1);
  // A freshly filled register serves as the reference: equal texts show that the refused setters
  // left nothing behind.
  MFReducaoZ other;
  FillDay(&other);
  EXPECT_EQ(SavedRegisterText(&z), SavedRegisterText(&other));
}

TEST(MFReducaoZTest, CurrencyKeepsFourCharactersAndMoneyTwoDecimals) {
  MFReducaoZ z;
  z.Init();
  z.Set_Moeda("ABCDE", 5);
  EXPECT_STREQ(z.Get_Moeda(), "ABCD");
  // The length argument also cuts: with 2, the third character is not taken.
  z.Set_Moeda("US$", 2);
  EXPECT_STREQ(z.Get_Moeda(), "US");
  z.Set_SomaTotalizadores(Money("12,3456"), 0);
  MFReducaoZ read;
  ReadRegisterFromText(&read, SavedRegisterText(&z));
  // The text keeps two decimals by cutting, not rounding, which would have given 12,35.
  EXPECT_EQ(read.Get_SomaTotalizadores(0), Money("12,34"));
}

TEST(MFReducaoZTest, TextsCutShortReadWhatTheyHold) {
  MFReducaoZ full;
  FillDay(&full);
  const std::string text = SavedRegisterText(&full);
  const std::vector<std::string> fields = SplitFields(text);
  // Cut after the header, inside the base, inside the counters, before the
  // sums and before the currency.
  for (size_t keep : {12u, 500u, 961u, 1000u, 1101u, 1106u}) {
    SCOPED_TRACE(keep);
    std::string cut;
    // Each field carries its closing bar, so a cut text ends on a whole field.
    for (size_t i = 0; i < keep; ++i) cut += fields[i] + "|";
    MFReducaoZ read;
    FillDay(&read);
    ReadRegisterFromText(&read, cut);
    EXPECT_EQ(read.Get_CRZ(), 1001);
    EXPECT_STREQ(read.Get_Moeda(), "");
    // Sum 4 is field 1105, so of these lengths only 1106 still contains it.
    if (keep <= 1101) {
      EXPECT_EQ(read.Get_SomaTotalizadores(4), Financial(0));
    } else {
      EXPECT_EQ(read.Get_SomaTotalizadores(4), full.Get_SomaTotalizadores(4));
    }
    // The CRZ counter is slot 1, fields 968 to 974. A text of 1000 fields therefore still holds
    // it, and one of 961 holds no counter.
    if (keep <= 961) {
      EXPECT_EQ(read.Get_Contadores(COUNTER_CRZ).Getm_nValue(), 0);
    }
  }
}

TEST(MFReducaoZTest, GarbledTextsNeverBreakTheReader) {
  MFReducaoZ full;
  FillDay(&full);
  const std::string text = SavedRegisterText(&full);
  // The fixed seed makes the 300 rounds the same on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short cycles, so they are dropped.
    return (seed >> 8) & 0xFFFFFF;
  };
  const char kBytes[] = "|0123456789,.-AZ\xFF";
  for (int round = 0; round < 300; ++round) {
    // The + 1 lets the uncut text occur as well as the empty one. For an empty text the loop below
    // must not run, since it would divide by zero.
    std::string garbled = text.substr(0, next() % (text.size() + 1));
    const int changes = 1 + static_cast<int>(next() % 8);
    for (int c = 0; c < changes && !garbled.empty(); ++c) {
      // The - 1 keeps the literal's terminator out of the choice.
      garbled[next() % garbled.size()] = kBytes[next() % (sizeof(kBytes) - 1)];
    }
    MFReducaoZ read;
    ReadRegisterFromText(&read, garbled);
    EXPECT_LE(strlen(read.Get_Moeda()), 4u);
    // The sums are called for their walk over whatever was loaded; their results are not checked.
    read.GetTotVB(0);
    read.GetTotVL(0, 1);
  }
}

}  // namespace
