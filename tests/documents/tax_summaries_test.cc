// The tax and non-fiscal summaries of the day reports and the two-column
// summary of the fiscal-memory reading, compared byte for byte.
#include <string.h>

#include <string>

#include "document_fixture.h"
#include "fiscaldata/base_contabil.h"
#include "fiscaldata/totalizador.h"
#include "fiscaldata/totalizador_lmf.h"
#include "gtest/gtest.h"

namespace {

const char kTitles[] = "Totalizador   Base C\xE1lculo(R$)       Imposto(R$)\n";
const char kNonTaxed[] = "N\xE3o Tributados               Valor Acumulado(R$)\n";

class SummaryTest : public DocumentTest {
 protected:
  std::string Printed(const std::function<void(Command&)>& print) {
    CmdLeituraX reading(IMPRESSAO);
    return Output([&] {
      Bind(reading);
      print(reading);
    });
  }

  // An empty accounting base with a rate programmed at `index` of tax base
  // `bi`, its net value `amount`.
  static void ProgramRate(BaseContabil* bc, int bi, int index, int rate, const char* amount,
                          const char* uf = nullptr) {
    Totalizador* tot = bc->GetTotalizador(bi, index);
    tot->SetProgramado(1);
    tot->SetPercTrib(rate);
    tot->Add(Money(amount));
    if (uf != nullptr) {
      tot->SetUF(uf, 2);
      tot->SetUFProgramado(1);
    }
  }
};

TEST_F(SummaryTest, DaySummaryOfTheICMSRatesAndTheNonTaxedTotals) {
  OwnModel own;
  OpenDay();
  fdc_.Totalizador_Set_UF(1, "SP", 2, 1, BC_IND_FISCAL_BI_IND_ICMS, BC_IND_FISCAL);
  OpenReceipt();
  ASSERT_EQ(1, Sell("T", 1, 1000, 1000));
  ASSERT_EQ(1, Sell("T", 2, 1000, 500));
  ASSERT_EQ(1, Sell("F", 1, 1000, 200));
  ASSERT_EQ(1, Pay(1, "17,00"));
  Close();
  std::string non_taxed;
  for (const char* line : {"F1 =                                        2,00\n",
                           "I1 =                                        0,00\n",
                           "N1 =                                        0,00\n",
                           "F2 =                                        0,00\n",
                           "I2 =                                        0,00\n",
                           "N2 =                                        0,00\n",
                           "F3 =                                        0,00\n",
                           "I3 =                                        0,00\n",
                           "N3 =                                        0,00\n"}) {
    non_taxed += line;
  }
  // The rate in 10 columns, the state code in 4, the base ending in column
  // 30 and the tax in column 48; the non-taxed amounts stay out of the
  // totals.
  EXPECT_EQ(std::string(kTitles) +
                "T18,00%                  10,00              1,80\n"
                "T07,00%   (SP)            5,00              0,35\n"
                "Total ICMS:              15,00              2,15\n" +
                kNonTaxed + non_taxed,
            Printed([](Command& c) { c.BaseImpostoPrintResumo(0, 0, 0); }));
}

TEST_F(SummaryTest, TaxBaseWithoutProgrammedTotalizersPrintsTitlesAndZeroTotals) {
  OwnModel own;
  fdc_.Totalizador_DesProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN, 2);
  for (int i = 30; i < 39; ++i) {
    fdc_.Totalizador_DesProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN, i);
  }
  EXPECT_EQ(std::string(kTitles) + "Total ISSQN:              0,00              0,00\n" + kNonTaxed,
            Printed([](Command& c) { c.BaseImpostoPrintResumo(0, 1, 0); }));
}

// Bases at the totalizers' capacity (R$ 99.999.999.999,99, 17 characters
// of money text): the tax still ends at column 48 and the base stands
// before it, one blank apart, the label squeezed to single blanks; a total
// whose base and tax cannot share a line puts the tax on the next one.
// Lines that fit as the summary lays them out (the base ending at column
// 30) keep that layout.
TEST_F(SummaryTest, RatesAtTheTotalizersCapacityStayWithinTheLine) {
  OwnModel own;
  BaseContabil* fiscal = model_->GetBaseContabil(BC_IND_FISCAL);
  fdc_.Totalizador_Set_UF(1, "SP", 2, 1, BC_IND_FISCAL_BI_IND_ICMS, BC_IND_FISCAL);
  fiscal->GetTotalizador(0, 0)->Add(Money("99999999999,99"));  // 18%
  fiscal->GetTotalizador(0, 1)->Add(Money("99999999999,99"));  // 7%, SP
  std::string out = Printed([](Command& c) { c.BaseImpostoPrintResumo(0, 0, 0); });
  EXPECT_EQ(std::string(kTitles) +
                "T18,00%      99.999.999.999,99 18.000.000.000,00\n"
                "T07,00% (SP)  99.999.999.999,99 7.000.000.000,00\n"
                "Total ICMS: 199.999.999.999,98 25.000.000.000,00\n" + kNonTaxed,
            out.substr(0, out.find("F1 = ")));

  // Two rates of 99,99%: base and tax of the total are 18 characters each.
  fiscal->GetTotalizador(0, 0)->SetPercTrib(9999);
  fiscal->GetTotalizador(0, 1)->SetPercTrib(9999);
  fiscal->GetTotalizador(0, 1)->SetUFProgramado(0);
  out = Printed([](Command& c) { c.BaseImpostoPrintResumo(0, 0, 0); });
  EXPECT_EQ(std::string(kTitles) +
                "T99,99%      99.999.999.999,99 99.989.999.999,99\n"
                "T99,99%      99.999.999.999,99 99.989.999.999,99\n"
                "Total ICMS:                   199.999.999.999,98\n"
                "                              199.979.999.999,98\n" + kNonTaxed,
            out.substr(0, out.find("F1 = ")));

  // The largest base that keeps the layout: 16 characters.
  fiscal->GetTotalizador(0, 0)->Init();
  fiscal->GetTotalizador(0, 0)->SetProgramado(1);
  fiscal->GetTotalizador(0, 0)->SetPercTrib(1800);
  fiscal->GetTotalizador(0, 0)->Add(Money("9999999999,99"));
  fiscal->GetTotalizador(0, 1)->Init();
  fiscal->GetTotalizador(0, 1)->SetProgramado(1);
  fiscal->GetTotalizador(0, 1)->SetPercTrib(700);
  out = Printed([](Command& c) { c.BaseImpostoPrintResumo(0, 0, 0); });
  EXPECT_EQ(std::string(kTitles) +
                "T18,00%       9.999.999.999,99  1.800.000.000,00\n"
                "T07,00%                   0,00              0,00\n"
                "Total ICMS:   9.999.999.999,99  1.800.000.000,00\n" + kNonTaxed,
            out.substr(0, out.find("F1 = ")));
}

TEST_F(SummaryTest, NonFiscalSummaryOfEachDirection) {
  Totalizador* sangria = model_->GetBaseContabil(BC_IND_NAO_FISCAL)->GetTotalizador(1, 1);
  sangria->Add(Money("150,00"));
  sangria->SetContador(3);
  const char title[] = "N\xBA Opera\xE7\xE3o           CON    Valor Acumulado(R$)\n";
  EXPECT_EQ(std::string(title) +
                "02 SANGRIA            0003                150,00\n"
                "Total OPNF de Sa\xED" "da                       150,00\n",
            Printed([](Command& c) { c.TotNFPrintResumo(BC_IND_NAO_FISCAL, 1); }));
  EXPECT_EQ(std::string(title) +
                "01 FUNDO DE TROCO     0000                  0,00\n"
                "03 RECEBIMENTO        0000                  0,00\n"
                "Total OPNF de Entrada                       0,00\n",
            Printed([](Command& c) { c.TotNFPrintResumo(BC_IND_NAO_FISCAL, 0); }));
}

TEST_F(SummaryTest, TwoColumnSummaryOfAReductionRegister) {
  BaseContabil bc;
  bc.Init(Financial(0));
  ProgramRate(&bc, 0, 0, 1800, "1234567,894", "SP");  // rounds to 1.234.567,89
  ProgramRate(&bc, 0, 1, 700, "5,005");               // an exact half: to even
  ProgramRate(&bc, 0, 2, 1200, "1,00");
  ProgramRate(&bc, 1, 0, 500, "3,00");
  bc.GetTotalizador(0, 30)->SetProgramado(1);  // F1
  bc.GetTotalizador(0, 30)->Add(Money("2,00"));
  bc.GetTotalizador(1, 33)->SetProgramado(1);  // IS1
  bc.GetTotalizador(0, 1)->AddDesc(Money("0,50"));
  // The long entry stands alone; the short one after it, having begun on an
  // empty line, stands alone as well.
  EXPECT_EQ("DT = 0,50               DS = 0,00               \n"
            "AT = 0,00               AS = 0,00               \n"
            "CT = 0,00               CS = 0,00               \n"
            "T18,00%(SP) = 1.234.567,89\n"
            "T07,00% = 4,50          \n"
            "T12,00% = 1,00          F1 = 2,00               \n"
            "S05,00% = 3,00          IS1 = 0,00              \n",
            Printed([&](Command& c) { c.BaseImpostoPrintResumoLMF(&bc); }));
}

TEST_F(SummaryTest, TwoColumnSummaryOfTwoReductionsMergesEqualRates) {
  BaseContabil first;
  BaseContabil second;
  first.Init(Financial(0));
  second.Init(Financial(0));
  ProgramRate(&first, 0, 0, 1800, "10,00");
  ProgramRate(&first, 0, 1, 700, "1,00");
  ProgramRate(&second, 0, 3, 1800, "5,00");  // the same rate at another index
  ProgramRate(&second, 0, 0, 700, "2,00", "RJ");
  BaseContabil_TotLMF month;
  month.Init(Financial(0));
  month.AdicionaBaseContabil(&first);
  month.AdicionaBaseContabil(&second);
  EXPECT_EQ("DT = 0,00               DS = 0,00               \n"
            "AT = 0,00               AS = 0,00               \n"
            "CT = 0,00               CS = 0,00               \n"
            "T18,00% = 15,00         T07,00% = 1,00          \n"
            "T07,00%(RJ) = 2,00      \n",
            Printed([&](Command& c) { c.BaseImpostoPrintResumoLMF(&month); }));
}

TEST_F(SummaryTest, CodedFormNumbersTheRatesAndCodesTheAmounts) {
  OpenDay();
  OpenReceipt();
  ASSERT_EQ(1, Sell("T", 1, 1000, 1000));
  ASSERT_EQ(1, Pay(1, "10,00"));
  Close();
  auto coded = [&](const char* value) {
    char out[50] = {};
    fdc_.CodificacaoGT_GetValorCodificado(value, static_cast<int>(strlen(value)), out,
                                          sizeof(out));
    return std::string(out);
  };
  const std::string base = coded("10,00");
  const std::string tax = coded("1,80");
  const std::string zero = coded("0,00");
  ASSERT_NE("10,00", base);
  std::string expected = std::string(kTitles) + "01T18,00%     " +
                         std::string(16 - base.size(), ' ') + base +
                         std::string(18 - tax.size(), ' ') + tax + "\n" +
                         "02T07,00%     " + std::string(16 - zero.size(), ' ') + zero +
                         std::string(18 - zero.size(), ' ') + zero + "\n" + "Total ICMS: " +
                         std::string(18 - base.size(), ' ') + base +
                         std::string(18 - tax.size(), ' ') + tax + "\n" + kNonTaxed;
  std::string out = Printed([](Command& c) { c.BaseImpostoPrintResumo(0, 0, 1); });
  ASSERT_GE(out.size(), expected.size());
  EXPECT_EQ(expected, out.substr(0, expected.size()));
  EXPECT_NE(std::string::npos, out.find("F1 = " + std::string(43 - zero.size(), ' ') + zero));
}

}  // namespace
