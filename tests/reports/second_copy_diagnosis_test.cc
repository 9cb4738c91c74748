/*
 * Runs the second-copy diagnosis on small texts and checks the report it writes. CooLine, CcfLine
 * and CfcLine build the lines of a roll with chosen numbers; Diagnose stores the text and returns
 * the report, where the COO and date part comes before the CCF part. The tests compare a whole
 * report, single findings or summary lines, and the answers to files that cannot be used. The
 * clock is fixed because the heading prints the current time.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "replay/cvelqara.h"
#include "reports/entry_points.h"
#include "reports/report_fixtures.h"

namespace {

using velqara_test::ReadFile;
using velqara_test::WriteFile;

// A 48-column second-copy line carrying a document's date and COO: the
// label stands 35 characters after the date's first character.
std::string CooLine(const char* date_time, int coo) {
  // 19 characters of date and 16 blanks put the label at 35; with its 4 characters and 9 digits
  // the line has 48 columns, and fits the buffer with its line feed and zero.
  char line[64];
  snprintf(line, sizeof(line), "%s                COO:%09d\n", date_time, coo);
  return line;
}

std::string CcfLine(int ccf) {
  char line[64];
  snprintf(line, sizeof(line), "                              CCF:%09d\n", ccf);
  return line;
}

std::string CfcLine(int cfc) {
  char line[64];
  snprintf(line, sizeof(line), "                                 CFC:%06d\n", cfc);
  return line;
}

const char kRule[] =
    "+-------------------------------------------------------------------+\n";

class SecondCopyDiagnosisTest : public ::testing::Test {
 protected:
  SecondCopyDiagnosisTest() : clock_(5, 3, 2024, 14, 7, 9) {}

  // Runs both parts on the text; the report.
  std::string Diagnose(const std::string& text) {
    // Each call uses the same two file names, so the report has to replace the previous one, or a
    // test of several texts would find old errors again.
    WriteFile(dir_.File("fd.txt"), text);
    EXPECT_EQ(0, velqara::api::GeraDiagnosticoFitaDetalhe(
                     dir_.File("fd.txt").c_str(), dir_.File("diag.txt").c_str()));
    return ReadFile(dir_.File("diag.txt"));
  }

  velqara::ScopedFixedClock clock_;
  velqara_test::TempDir dir_;
};

// COO runs 10, 11, 13: the step from 11 to 13 is the one finding, and the summary keeps 10 as
// first and 13 as last. CCF runs 7, 8 without a gap. Each part counts its own errors, 1 and 0.
TEST_F(SecondCopyDiagnosisTest, ACooGapIsReportedWithBothNumbers) {
  std::string text = CooLine("05/03/2024 10:00:00", 10) +
                     CooLine("05/03/2024 10:01:00", 11) + CcfLine(7) +
                     CooLine("05/03/2024 10:02:00", 13) + CcfLine(8);
  // \xF3 and \xDA are single Latin-1 bytes; as UTF-8 letters they would take two bytes each and
  // the comparison would fail.
  std::string expected = std::string(kRule) +
      "|              Diagn\xF3stico do arquivo de Fita Detalhe               |\n"
      "|                         05/03/2024 14:07:09                       |\n" +
      kRule + dir_.File("fd.txt") + "\n\n" + kRule +
      "|                      Diagn\xF3stico COO / Data                       |\n" +
      kRule +
      "Perda de sequencia de COO!\nCOO Anterior: 000000011\nCOO Lido: 000000013\n\n"
      "\n===================================\n"
      "Primeiro COO do Arquivo:     000000010\n"
      "\xDAltimo COO do Arquivo:       000000013\n"
      "Primeira Data do Arquivo:    05/03/2024 10:00:00\n"
      "\xDAltima Data do Arquivo:      05/03/2024 10:02:00\n"
      "Erros encontrados:           1\n\n\n\n" +
      kRule +
      "|                          Diagn\xF3stico CCF                          |\n" +
      kRule +
      "Nenhum erro foi encontrado!\n"
      "\n===================================\n"
      "Primeiro CCF do Arquivo:     000000007\n"
      "\xDAltimo CCF do Arquivo:       000000008\n"
      "Erros encontrados:           0\n";
  EXPECT_EQ(expected, Diagnose(text));
}

// A date may repeat but not go back, and the finding names the COO of the later line, here 2. A
// CCF may repeat too, and a CFC line between 5 and 7 accounts for the missing number, which is a
// loss without it.
TEST_F(SecondCopyDiagnosisTest, DateRegressionsAndCcfSequences) {
  struct Case {
    const char* name;
    std::string text;
    const char* finding;  // null: "Nenhum erro" in both parts
  };
  const Case cases[] = {
      {"one second earlier",
       CooLine("05/03/2024 10:00:01", 1) + CooLine("05/03/2024 10:00:00", 2),
       "Perda de sequencia de Datas no COO: 000000002!\n"
       "Data Anterior: 05/03/2024 10:00:01\nData Lida: 05/03/2024 10:00:00\n\n"},
      {"same time",
       CooLine("05/03/2024 10:00:00", 1) + CooLine("05/03/2024 10:00:00", 2),
       nullptr},
      {"CCF 5, 5, 6", CcfLine(5) + CcfLine(5) + CcfLine(6), nullptr},
      {"CCF 5, CFC, 7", CcfLine(5) + CfcLine(3) + CcfLine(7), nullptr},
      {"CCF 5, 7", CcfLine(5) + CcfLine(7),
       "Perda de sequencia de CCF!\nCCF Anterior: 000000005\nCCF Lido: "
       "000000007\n\n"},
  };
  for (const Case& c : cases) {
    std::string report = Diagnose(c.text);
    if (c.finding == nullptr) {
      // The two line feeds pick the summary of the COO part, as the CCF part ends the report with
      // one. That the CCF part found nothing shows in the absence of "Perda" below.
      EXPECT_NE(std::string::npos, report.find("Erros encontrados:           0\n\n"))
          << c.name;
      EXPECT_EQ(std::string::npos, report.find("Perda")) << c.name;
    } else {
      EXPECT_NE(std::string::npos, report.find(c.finding)) << c.name;
    }
  }
}

// "CCOO:" ends in the characters of a label and still must not count as one. The summary then
// shows -1, which fills nine columns as -00000001, and the zero time.
TEST_F(SecondCopyDiagnosisTest, TextWithoutLabelsHasNoFindingsAndEmptySummary) {
  std::string report = Diagnose("Nothing here: CCOO: CO CFF: C\n");
  EXPECT_NE(std::string::npos,
            report.find("Nenhum erro foi encontrado!\n"
                        "\n===================================\n"
                        "Primeiro COO do Arquivo:     -00000001\n"
                        "\xDAltimo COO do Arquivo:       -00000001\n"
                        "Primeira Data do Arquivo:    01/01/1970 00:00:00\n"
                        "\xDAltima Data do Arquivo:      01/01/1970 00:00:00\n"));
  EXPECT_NE(std::string::npos,
            report.find("Primeiro CCF do Arquivo:     -00000001\n"));
}

// A date is looked for 35 characters before its label. The second label stands at 14 + 35 = 49, so
// its date begins at 14, while the first label, at 0, has no room for one.
TEST_F(SecondCopyDiagnosisTest, ALabelAtTheStartHasNoDate) {
  // The first label's line would start before the file: no date is read.
  std::string text = "COO:000000001\n" + CooLine("05/03/2024 10:00:00", 2);
  std::string report = Diagnose(text);
  EXPECT_NE(std::string::npos,
            report.find("Primeira Data do Arquivo:    05/03/2024 10:00:00\n"));
  EXPECT_EQ(std::string::npos, report.find("Perda"));
}

TEST_F(SecondCopyDiagnosisTest, ExportReturnsTheFirstFailureOfItsParts) {
  // No input: both parts answer 4 and the COO part leaves an empty report.
  EXPECT_EQ(4, velqara::api::GeraDiagnosticoFitaDetalhe(
                   dir_.File("absent").c_str(), dir_.File("diag.txt").c_str()));
  EXPECT_EQ("", ReadFile(dir_.File("diag.txt")));
  // A report that cannot be created.
  WriteFile(dir_.File("fd.txt"), CooLine("05/03/2024 10:00:00", 1));
  EXPECT_EQ(4, velqara::api::GeraDiagnosticoFitaDetalhe(
                   dir_.File("fd.txt").c_str(), dir_.File("no/diag.txt").c_str()));
  // Each part answers for itself.
  EXPECT_EQ(0, g_Velqara.GeraDiagSegundaViaCOO(dir_.File("fd.txt").c_str(),
                                               dir_.File("diag.txt").c_str()));
  EXPECT_EQ(4, g_Velqara.GeraDiagSegundaViaCCF(dir_.File("absent").c_str(),
                                               dir_.File("diag.txt").c_str()));
  // An empty input name is refused with 9, unlike the 4 for a name that cannot be opened.
  EXPECT_EQ(9, velqara::api::GeraDiagnosticoFitaDetalhe("", "r"));
}

}  // namespace
