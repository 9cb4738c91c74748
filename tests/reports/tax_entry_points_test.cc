// The tax-file pipelines (type-E records, SPED Fiscal, Sintegra) through
// their entry points, with writer doubles behind a real replay of signed
// journals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/cvelqara.h"
#include "replay/input_file.h"
#include "reports/entry_points.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "reports/sign_report_file.h"
#include "velqara.h"

namespace {

using velqara_test::At;
using velqara_test::ReadFile;
using velqara_test::TaggedCommandReplay;
using velqara_test::WriteFile;
using velqara_test::WriterDouble;

// Drives each tax entry with journals, memory files and TDM containers written to a test
// directory, and judges it by four traces: the return code, the call recorded by the writer
// double, the log and the bytes of the report. Arguments are checked first, then the input is
// replayed, then the writer runs, and a closing step may append a signature or notice line. The
// double writes "report\n", so whatever the closing step adds begins at byte 7. Calls pile up in
// writer_, so loops that expect one call per case replace it first.
const char kCotepeLine[] = "Assinando Arquivo Cotepe";
// The escapes are single Latin-1 bytes, and the log is compared byte for byte. A hex escape
// swallows all hex digits after it, so a literal must be split if the next letter is a to f; here
// it is "o".
const char kSignedLine[] = "Gera\xE7\xE3o da assinatura concluida";

// Adds to the shared pipeline fixture two TDM containers, one with a memory image and one without,
// plus a replay of tagged commands that lives as long as the test.
class TaxEntryPointsTest : public velqara_test::EntryPipelineTest {
 protected:
  // The base runs first because the lines below need its directory and its days_.
  void SetUp() override {
    EntryPipelineTest::SetUp();
    tdm_ = dir_.File("both.tdm");
    WriteFile(tdm_, velqara_test::SignedTaggedTdm(
                        days_, velqara_test::MfImageFixture()));
    // An empty image gives a container with the journal alone, which "TDM" must accept without
    // asking for a separate memory file.
    tdm_no_mf_ = dir_.File("journal_only.tdm");
    WriteFile(tdm_no_mf_, velqara_test::SignedTaggedTdm(days_, ""));
  }

  // An empty mfd or mf becomes a null pointer, so "" in a table row stands for a file name that
  // was not given. The report path and the writer come from the fixture, and a test changes those
  // members to vary them.
  int TipoE(const std::string& mfd, const std::string& mf, const char* ini,
            const char* fin, const char* cmd, const char* key) {
    return velqara::api::GeraRegistrosTipoE(
        mfd.empty() ? nullptr : mfd.c_str(), mf.empty() ? nullptr : mf.c_str(),
        report_.c_str(), ini, fin, cmd, key, writer_);
  }

  // gtest builds a new fixture for each test, so the replay is in place before SetUp and goes away
  // after the test body.
  TaggedCommandReplay replay_;
  std::string tdm_, tdm_no_mf_;
};

TEST_F(TaxEntryPointsTest, TipoEInputKindsReachTheReplayAndTheWriter) {
  // Nothing creates this file, so its kind cannot be read from its first bytes and "FLK" has to
  // refuse it.
  const std::string unreadable = dir_.File("absent.mfd");
  struct Case {
    const char* cmd;
    // Strings rather than pointers, because "" is turned into null by the TipoE helper.
    std::string mfd, mf;
    // An impossible start is refused for "MFD" but widens the period for "MF": 32/13/2014 gives
    // 01012000-31122099, even though the loop still passes 06/03/2014 as the end.
    const char* ini;
    // In this table 3 is a refused date and 9 any other refused parameter.
    int code;
    const char* call;   // the writer's call, or the refusal's log line
    const char* rows;   // tagged rows the writer saw
  } cases[] = {
      {"MFD", journal_, "", "05/03/2014", 0,
       "TipoE MFD 05032014-06032014 cat52=0 v1", "b/0 c/0 "},
      {"RZ", journal_, "", "05/03/2014", 0,
       "TipoE RZ 05032014-06032014 cat52=0 v1", "b/0 c/0 "},
      // A TDM container: both its parts are read, no memory file needed.
      {"TDM", tdm_, "", "05/03/2014", 0,
       "TipoE TDM 05032014-06032014 cat52=0 v1", "b/0 c/0 "},
      {"TDM", tdm_no_mf_, "", "05/03/2014", 0,
       "TipoE TDM 05032014-06032014 cat52=0 v1", "b/0 c/0 "},
      // A plain journal as "TDM" needs the memory file as well.
      {"TDM", journal_, mf_, "05/03/2014", 0,
       "TipoE TDM 05032014-06032014 cat52=0 v1", "b/0 c/0 "},
      {"TDM", journal_, "", "05/03/2014", 9,
       "Par\xE2metro Inv\xE1lido: strMfFileName", ""},
      {"MF", "", mf_, "05/03/2014", 0,
       "TipoE MF 05032014-06032014 cat52=0 v1", ""},
      // The memory alone with an unreadable start: its whole life.
      {"MF", "", mf_, "32/13/2014", 0,
       "TipoE MF 01012000-31122099 cat52=0 v1", ""},
      {"MF", "", mf_, nullptr, 0, "TipoE MF 01012000-31122099 cat52=0 v1", ""},
      {"MFD", journal_, "", "32/13/2014", 3,
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate", ""},
      // The kind of an FLK file is read from its first bytes.
      {"FLK", journal_, "", "05/03/2014", 0,
       "TipoE MFD 05032014-06032014 cat52=0 v1", "b/0 c/0 "},
      {"FLK", mf_, "", "05/03/2014", 0,
       "TipoE MF 05032014-06032014 cat52=0 v1", ""},
      {"FLK", tdm_, "", "05/03/2014", 0,
       "TipoE TDM 05032014-06032014 cat52=0 v1", "b/0 c/0 "},
      {"FLK", tdm_no_mf_, "", "05/03/2014", 0,
       "TipoE TDM 05032014-06032014 cat52=0 v1", "b/0 c/0 "},
      {"FLK", unreadable, "", "05/03/2014", 9,
       "Par\xE2metro Inv\xE1lido: strMfdTdmFileName", ""},
      {"mfd", journal_, "", "05/03/2014", 9,
       "Par\xE2metro Inv\xE1lido: strCmd", ""},
      {"", journal_, "", "05/03/2014", 9, "Par\xE2metro Inv\xE1lido: strCmd",
       ""},
      {"MFD", "", "", "05/03/2014", 9, "Par\xE2metro Inv\xE1lido: MfdFileName",
       ""},
  };
  for (const Case& c : cases) {
    // A null start has to be replaced by a word, since a std::string cannot be built from a null
    // pointer.
    SCOPED_TRACE(std::string(c.cmd) + " " + c.mfd + " " +
                 (c.ini ? c.ini : "null"));
    writer_ = WriterDouble();
    log_.Clear();
    // Starts at the opposite of the value expected after a successful call, so the check for 0
    // below proves that the entry itself cleared it.
    g_Velqara.m_bRatearSubtotal = 1;
    EXPECT_EQ(c.code, TipoE(c.mfd, c.mf, c.ini, "06/03/2014", c.cmd,
                            key_.c_str()));
    if (c.code == 0) {
      // Stops the test here when there was no call, because the next line indexes the first one.
      ASSERT_EQ(1u, writer_.calls.size());
      EXPECT_EQ(c.call, writer_.calls[0]);
      // The period starts on 05/03, so row a, which lies earlier, must be missing. The number
      // after the slash is 0 for type E, while the SPED and Sintegra tests expect 1.
      EXPECT_EQ(c.rows, writer_.rows);
      EXPECT_EQ(0, g_Velqara.m_bRatearSubtotal);
    } else {
      EXPECT_TRUE(writer_.calls.empty());
      // For a refused case the call column holds the log line, which must be the last one written.
      EXPECT_EQ(c.call, LastLine());
    }
  }
}

// Both ends are inclusive and may be the same day. The accepted span runs from 01/01/1970 to
// 31/12/2099, so 31/12/1969 and 01/01/2100 fail by one day. A reversed range answers 3 here, the
// same code as an unreadable date.
TEST_F(TaxEntryPointsTest, TipoEDateRules) {
  struct Case {
    // Must not be null in this table, because the trace below builds a string from it directly.
    const char* ini;
    const char* fin;
    int code;
  } cases[] = {
      {"04/03/2014", "04/03/2014", 0},
      {"31/02/2014", "06/03/2014", 3},   // impossible date
      // Only "dd/mm/yyyy" exactly is a date text.
      {"040314", "06032014", 3},
      {"04/03/2014", "06032014", 3},
      {"04/03/14", "06/03/2014", 3},
      {"04/03/2014x", "06/03/2014", 3},
      {"04-03-2014", "06/03/2014", 3},
      {"04.03.2014", "06/03/2014", 3},
      {"4/3/2014", "06/03/2014", 3},
      {" 4/03/2014", "06/03/2014", 3},
      {"04/03/2014", "06/03/2014 00:00:00", 3},
      {"04/03/2014", "01/01/2100", 3},   // past the library's last day
      {"04/03/2014", "31/12/2099", 0},
      {"01/01/1970", "06/03/2014", 0},   // the library's first day
      {"01/01/1970", "01/01/1970", 0},
      {"31/12/1969", "06/03/2014", 3},
      {"06/03/2014", "05/03/2014", 3},   // reversed range
      {"05/03/2014", nullptr, 3},
      {"05/03/2014", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + " " + (c.fin ? c.fin : "null"));
    writer_ = WriterDouble();
    log_.Clear();
    EXPECT_EQ(c.code, TipoE(journal_, "", c.ini, c.fin, "MFD", key_.c_str()));
    // A refused date must stop the pipeline before the writer, not just change the code it
    // returns.
    EXPECT_EQ(c.code == 0 ? 1u : 0u, writer_.calls.size());
    if (c.code != 0) {
      EXPECT_EQ("Par\xE2metro Inv\xE1lido: initialDate/finalDate", LastLine());
    }
  }
}

// The four entries differ only in the CAT52 switch and the layout version, and the double records
// both as it sees them during the call.
TEST_F(TaxEntryPointsTest, TipoEWrappersHandTheirLayoutToTheWriter) {
  // One pointer type fits all four entries because their parameter lists are identical.
  typedef int (*Entry)(const char*, const char*, const char*, const char*,
                       const char*, const char*, const char*,
                       velqara::TipoEWriter&);
  const struct {
    Entry entry;
    const char* layout;
  } cases[] = {
      {velqara::api::GeraRegistrosTipoE, "cat52=0 v1"},
      {velqara::api::GeraRegistrosTipoE_V2, "cat52=0 v2"},
      {velqara::api::GeraRegistrosTipoE_CAT52, "cat52=1 v1"},
      {velqara::api::GeraRegistrosTipoE_CAT52_V2, "cat52=1 v2"},
  };
  for (const auto& c : cases) {
    writer_ = WriterDouble();
    EXPECT_EQ(0, c.entry(journal_.c_str(), nullptr, report_.c_str(),
                         "04/03/2014", "04/03/2014", "MFD", key_.c_str(),
                         writer_));
    ASSERT_EQ(1u, writer_.calls.size());
    EXPECT_EQ(std::string("TipoE MFD 04032014-04032014 ") + c.layout,
              writer_.calls[0]);
    // The V2 entries show v2 to the writer and the CAT52 ones cat52=1, yet the globals read 1 and
    // 0 after each call. The choice must not leak into the next report.
    EXPECT_EQ(1, g_Velqara.m_iVersaoAtoCotepe);
    EXPECT_EQ(0, g_Velqara.m_bCAT52);
  }
}

TEST_F(TaxEntryPointsTest, TipoEFooterGlobalsComeFromTheInputOnly) {
  // Plants a value that survives only if the call fails to reset the footer globals.
  strcpy(g_Serial, "FROM-AN-EARLIER-CALL");
  // A footer that names the model and nothing else.
  const std::string bare = dir_.File("bare.mfd");
  // The footer is written by hand and holds just the model, so a serial number found afterwards
  // could not have come from this input.
  WriteFile(bare, velqara_test::TaggedJournal(days_) +
                      "\r\n<InformacoesSobreArquivo><ECF><Modelo>VQ-7100 RX "
                      "SZ II</Modelo></ECF></InformacoesSobreArquivo>\n");
  EXPECT_EQ(0, TipoE(bare, "", "04/03/2014", "06/03/2014", "MFD", key_.c_str()));
  EXPECT_STREQ("", g_Serial);
  // The footer's text names no type, yet the global is expected to be filled after the call.
  EXPECT_STREQ("ECF-IF", g_Tipo);
}

// The closing step: EAD line for a validly signed input, notice line
// otherwise, nothing when the pipeline failed.
TEST_F(TaxEntryPointsTest, TipoEClosesItsReport) {
  struct Case {
    std::string journal;
    // Null and a wrong key both lead to a notice, but to different texts.
    const char* key;
    // Returned by the double and expected back from the entry unchanged. A missing or wrong key
    // does not alter the code: those cases still answer 0.
    int writer_answer;
    const char* ending;  // "EAD", "notice-key", "notice-file" or ""
  } cases[] = {
      {journal_, key_.c_str(), 0, "EAD"},
      {journal_, nullptr, 0, "notice-key"},
      // A key that does not open the input's signature.
      {journal_, "other", 0, "notice-file"},
      {journal_, key_.c_str(), 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    writer_ = WriterDouble();
    writer_.answer = c.writer_answer;
    log_.Clear();
    // Removes the report of the case before, which would otherwise make the check for a missing
    // file fail and could pass for this case's output.
    unlink(report_.c_str());
    EXPECT_EQ(c.writer_answer, TipoE(c.journal, "", "04/03/2014", "06/03/2014",
                                     "RZ", c.key));
    std::string report = ReadFile(report_);
    std::string ending = std::string(c.ending);
    if (ending.empty()) {
      // A writer that fails leaves no report, and nothing is appended.
      EXPECT_NE(0, access(report_.c_str(), F_OK));
    } else if (ending == "EAD") {
      // Seven bytes of "report\n" and one signature line, with nothing between or after them.
      ASSERT_EQ(7u + velqara::kEadLineSize, report.size());
      EXPECT_EQ("EAD", report.substr(7, 3));
    } else {
      // The notice is built from the key that was used, so null and "other" give the two expected
      // texts. No line end follows it here, unlike the SPED notice.
      EXPECT_EQ("report\n" + velqara::EadNoticeLine(
                                 ending == "notice-key" ? nullptr : "other"),
                report);
    }
    // Both log lines belong to a real signature, so a report closed with a notice must log
    // neither.
    EXPECT_EQ(ending == "EAD", Logged(kCotepeLine));
    EXPECT_EQ(ending == "EAD", Logged(kSignedLine));
  }
}

// The library's own type-E writer behind the exported functions.
TEST_F(TaxEntryPointsTest, TipoERecordsEndToEnd) {
  log_.Clear();
  // Takes no writer argument, so the library's own one produces the records.
  EXPECT_EQ(0, VelqGeraRegistrosTipoE_V2(journal_.c_str(), nullptr,
                                         report_.c_str(), "04/03/2014",
                                         "06/03/2014", "MFD", key_.c_str()));
  std::string report = ReadFile(report_);
  // Guards the unsigned subtraction below: a report shorter than the signature line would wrap
  // round to a huge offset.
  ASSERT_GT(report.size(), velqara::kEadLineSize);
  EXPECT_EQ("E01", report.substr(0, 3));
  const size_t ead = report.size() - velqara::kEadLineSize;
  // The signature must start on a line of its own, so the byte before it has to end the last
  // record.
  EXPECT_EQ('\n', report[ead - 1]);
  EXPECT_EQ("EAD", report.substr(ead, 3));
  EXPECT_TRUE(Logged("Gerando Arquivo Cotepe!"));
  EXPECT_TRUE(Logged(kCotepeLine));
  EXPECT_TRUE(Logged(kSignedLine));
  EXPECT_EQ(1, g_Velqara.m_iVersaoAtoCotepe);
}

// The container opens an MF part and never closes it. The replay then answers 6, and the entry
// must pass that code on without calling the writer.
TEST_F(TaxEntryPointsTest, TipoEFailedReplayReachesNoWriter) {
  const std::string broken = dir_.File("broken.tdm");
  WriteFile(broken, "<MF>no end");
  EXPECT_EQ(6, TipoE(broken, "", "04/03/2014", "06/03/2014", "TDM",
                     key_.c_str()));
  EXPECT_TRUE(writer_.calls.empty());
  EXPECT_EQ("Ocorreu um erro na gera\xE7\xE3o do banco de dados!", LastLine());
}

TEST_F(TaxEntryPointsTest, ReportOverAnInputIsRefused) {
  // The helper takes the report path from this member, so the same file becomes both input and
  // output.
  report_ = journal_;
  const std::string before = ReadFile(journal_);
  EXPECT_EQ(9, TipoE(journal_, "", "04/03/2014", "06/03/2014", "MFD",
                     key_.c_str()));
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: strReportFileName", LastLine());
  EXPECT_EQ(9, velqara::api::GeraSpedFiscalECF(
                   journal_.c_str(), journal_.c_str(), "04/03/2014",
                   "06/03/2014", "A", "", "", "", "", key_.c_str(), writer_));
  // The refusal has to come before the report is opened for writing, or the input would already be
  // lost.
  EXPECT_EQ(before, ReadFile(journal_));
  EXPECT_TRUE(writer_.calls.empty());
}

// Gives both SPED entries one signature for the tables. The complete one takes two more arguments,
// the company and 3550308; the double shows these as empty fields for the other entry.
int Sped(bool completo, const char* mfd, const char* report, const char* ini,
         const char* fin, const char* perfil, const char* key,
         WriterDouble& writer) {
  if (completo) {
    return velqara::api::GeraSpedFiscalCompleto(mfd, report, ini, fin, perfil,
                                                "5102", "cobs", "pis",
                                                "cofins", "empresa", "3550308",
                                                key, writer);
  }
  return velqara::api::GeraSpedFiscalECF(mfd, report, ini, fin, perfil, "5102",
                                         "cobs", "pis", "cofins", key, writer);
}

TEST_F(TaxEntryPointsTest, SpedChecksItsInputBeforeItsArguments) {
  // A missing profile is refused after the input's signature is checked; a
  // missing input file is checked safely too. Each entry names its own
  // parameter.
  struct Case {
    bool completo;
    bool input;  // false: no input file name
    const char* perfil;
    const char* line4;
    const char* line5;
  } cases[] = {
      {false, true, "", "Assinatura valida", "Par\xE2metro Inv\xE1lido: strPerfil"},
      {true, true, "", "Assinatura valida", "Par\xE2metro Inv\xE1lido: perfil"},
      {false, false, "A", "Arquivo informado n\xE3o encontrado!",
       "Par\xE2metro Inv\xE1lido: strMfdTdmFileName"},
      {true, false, "A", "Arquivo informado n\xE3o encontrado!",
       "Par\xE2metro Inv\xE1lido: memFileName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line5);
    log_.Clear();
    EXPECT_EQ(9, Sped(c.completo, c.input ? journal_.c_str() : nullptr, report_.c_str(),
                      "04/03/2014", "06/03/2014", c.perfil, key_.c_str(), writer_));
    std::vector<std::string> lines = log_.Lines();
    // The refusal has to be the sixth and last line, after the two lines of the signature check,
    // and the assertion keeps the indexes below in range.
    ASSERT_EQ(6u, lines.size());
    if (c.input) {
      EXPECT_EQ("Validando assinatura digital", lines[3]);
    }
    EXPECT_EQ(c.line4, lines[4]);
    EXPECT_EQ(c.line5, lines[5]);
  }
  // The writer is not replaced inside the loop, so this one check covers all four cases.
  EXPECT_TRUE(writer_.calls.empty());
}

TEST_F(TaxEntryPointsTest, SpedPipelines) {
  struct Case {
    bool completo;
    std::string input;
    const char* ini;
    const char* fin;
    const char* key;
    // A value other than 0 makes the double fail, and the same value is then expected in code.
    int writer_answer;
    int code;
    const char* call;  // or the last log line of a refusal
    const char* ending;  // "EAD", "notice" or ""
    const char* rows;    // the database rows the writer read (null: b and c)
  } cases[] = {
      {false, journal_, "05/03/2014", "06/03/2014", key_.c_str(), 0, 0,
       "Sped 05/03/2014-06/03/2014 A,5102,cobs,pis,cofins,, completo=0",
       "EAD", nullptr},
      {true, journal_, "05/03/2014", "06/03/2014", key_.c_str(), 0, 0,
       "Sped 05/03/2014-06/03/2014 "
       "A,5102,cobs,pis,cofins,empresa,3550308 completo=1",
       "EAD", nullptr},
      {true, tdm_, "05/03/2014", "06/03/2014", "other", 0, 0,
       "Sped 05/03/2014-06/03/2014 "
       "A,5102,cobs,pis,cofins,empresa,3550308 completo=1",
       "notice", nullptr},
      {false, journal_, "01/01/1970", "06/03/2014", key_.c_str(), 0, 0,
       "Sped 01/01/1970-06/03/2014 A,5102,cobs,pis,cofins,, completo=0",
       "EAD", "a/1 b/1 c/1 "},  // from the first day: the earlier row too
      // A date text not exactly dd/mm/yyyy is refused.
      {true, tdm_, "050314", "06/03/2014", "other", 0, 3,
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate", "", nullptr},
      {false, journal_, "05/03/2014", "31/12/26", key_.c_str(), 0, 3,
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate", "", nullptr},
      {false, journal_, "05/03/2014", "31/12/2026x", key_.c_str(), 0, 3,
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate", "", nullptr},
      {true, journal_, "05/03/2014", "31-12-2026", key_.c_str(), 0, 3,
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate", "", nullptr},
      {false, journal_, "06/03/2014", "05/03/2014", key_.c_str(), 0, 3,
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate", "", nullptr},
      {false, journal_, "31/02/2014", "05/03/2014", key_.c_str(), 0, 3,
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate", "", nullptr},
      {true, mf_, "05/03/2014", "06/03/2014", key_.c_str(), 0, 9,
       "Par\xE2metro Inv\xE1lido: Arquivo n\xE3o pode ser MF", "", nullptr},
      // A memory file given to the block C entry reaches a replay that
      // finds no journal in it.
      {false, mf_, "05/03/2014", "06/03/2014", key_.c_str(), 0, 1,
       "Erro na abertura do arquivo MFD!", "", nullptr},
      {false, journal_, "05/03/2014", "06/03/2014", key_.c_str(), 6, 6, "", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    writer_ = WriterDouble();
    writer_.answer = c.writer_answer;
    // The report exists and is empty before the call, so text from the previous case cannot be
    // mistaken for new output.
    WriteFile(report_, "");
    log_.Clear();
    // Set to 0 while the rows are expected with /1, so the entry has to set the flag before the
    // replay.
    g_Velqara.m_bRatearSubtotal = 0;
    EXPECT_EQ(c.code, Sped(c.completo, c.input.c_str(), report_.c_str(), c.ini,
                           c.fin, "A", c.key, writer_));
    std::string report = ReadFile(report_);
    std::string ending = c.ending;
    // Three outcomes are told apart: a finished report, a refusal or failed replay that never
    // reached the writer, and a writer that failed. The last is judged only by its code and its
    // ending.
    if (c.writer_answer == 0 && c.code == 0) {
      ASSERT_EQ(1u, writer_.calls.size());
      EXPECT_EQ(c.call, writer_.calls[0]);
      EXPECT_EQ(c.rows != nullptr ? c.rows : "b/1 c/1 ", writer_.rows);
    } else if (c.writer_answer == 0) {
      EXPECT_TRUE(writer_.calls.empty());
      bool seen = false;
      // Looks through the whole log, so the expected line need not be the last one.
      for (const std::string& l : log_.Lines()) seen = seen || l == c.call;
      EXPECT_TRUE(seen);
    }
    if (ending == "EAD") {
      EXPECT_EQ("EAD", report.substr(7, 3));
      EXPECT_EQ(7u + velqara::kEadLineSize, report.size());
      EXPECT_TRUE(Logged(c.completo ? "Assinando SPED Fiscal Completo"
                                    : "Assinando SPED Fiscal ECF"));
    } else if (ending == "notice") {
      // In a SPED file the notice is a line ended by CR LF.
      EXPECT_EQ("report\n" + velqara::EadNoticeLine("other") + "\r\n", report);
    } else {
      // Either the file is still empty or it holds just the double's text. In both cases no
      // closing line may have been added.
      EXPECT_TRUE(report.empty() || report == "report\n");
    }
  }
}

// Fixes the contributor's data so that tests vary only the files, the period and the name. Empty
// arguments appear as empty fields in the recorded call, and 0x0F appears as 15.
int Sintegra(const char* mfd, const char* report, int year, int month,
             WriterDouble& writer, const char* name = "Loja") {
  return velqara::api::GeraSintegra(mfd, report, year, month, name, "Rua", 10,
                                    "", "Centro", "01000000", "Cidade",
                                    "1100000000", "", "Ana", 0x0F, writer);
}

TEST_F(TaxEntryPointsTest, SintegraMonthReachesTheReplay) {
  const std::string months = dir_.File("months.mfd");
  // Four moments around the edges of December 2013: one second before it, its first second, its
  // last second and the first second after it. Only the middle two may reach the writer.
  WriteFile(months, velqara_test::SignedTaggedJournal(
                        {{"nov", At(30, 11, 2013, 23, 59, 59)},
                         {"first", At(1, 12, 2013, 0, 0, 0)},
                         {"last", At(31, 12, 2013, 23, 59, 59)},
                         {"jan", At(1, 1, 2014, 0, 0, 0)}}));
  g_Velqara.m_bRatearSubtotal = 0;
  EXPECT_EQ(0, Sintegra(months.c_str(), report_.c_str(), 2013, 12, writer_));
  ASSERT_EQ(1u, writer_.calls.size());
  EXPECT_EQ("Sintegra 01/12/2013 00:00:00-31/12/2013 23:59:59 "
            "Loja,Rua,10,,Centro,01000000,Cidade,1100000000,,Ana,15",
            writer_.calls[0]);
  EXPECT_EQ("first/1 last/1 ", writer_.rows);
  // Never signed.
  EXPECT_EQ("report\n", ReadFile(report_));

  // The last day is worked out for each month: 2016 is a leap year and ends February on the 29th,
  // 2015 on the 28th. The journal has no rows in these months, and the call still answers 0.
  struct Case {
    int year, month;
    const char* period;
  } periods[] = {{2016, 2, "01/02/2016 00:00:00-29/02/2016 23:59:59"},
                 {2015, 2, "01/02/2015 00:00:00-28/02/2015 23:59:59"},
                 {2099, 12, "01/12/2099 00:00:00-31/12/2099 23:59:59"}};
  for (const Case& c : periods) {
    writer_ = WriterDouble();
    EXPECT_EQ(0, Sintegra(months.c_str(), report_.c_str(), c.year, c.month,
                          writer_));
    ASSERT_EQ(1u, writer_.calls.size());
    // Nine is the length of "Sintegra " with its space. The contributor's data after the period is
    // left out of the comparison.
    EXPECT_EQ(std::string("Sintegra ") + c.period,
              writer_.calls[0].substr(0, 9 + strlen(c.period)));
  }
}

// Years 1969 and 2100 lie just outside the range. 65536 + 2013 would turn into 2013 if cut to 16
// bits, so the year must be checked at full width.
TEST_F(TaxEntryPointsTest, SintegraRefusesWhatWouldBuildNoPeriod) {
  struct Case {
    int year, month;
    const char* name;
    int code;
    const char* line;
  } cases[] = {
      {2013, 0, "Loja", 3, "Par\xE2metro Inv\xE1lido: month"},
      {2013, 13, "Loja", 3, "Par\xE2metro Inv\xE1lido: month"},
      {2013, -1, "Loja", 3, "Par\xE2metro Inv\xE1lido: month"},
      {1969, 5, "Loja", 3, "Par\xE2metro Inv\xE1lido: year"},
      {2100, 1, "Loja", 3, "Par\xE2metro Inv\xE1lido: year"},
      {65536 + 2013, 5, "Loja", 3, "Par\xE2metro Inv\xE1lido: year"},
      {2013, 5, nullptr, 9, "Par\xE2metro Inv\xE1lido: strNomeContribuinte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + " " + c.line);
    log_.Clear();
    EXPECT_EQ(c.code, Sintegra(journal_.c_str(), report_.c_str(), c.year,
                               c.month, writer_, c.name));
    EXPECT_EQ(c.line, LastLine());
  }
  EXPECT_EQ(9, Sintegra(nullptr, report_.c_str(), 2013, 5, writer_));
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: strMfdTdmFileName", LastLine());
  EXPECT_TRUE(writer_.calls.empty());
  // A journal that does not open: the replay's code, no writer.
  EXPECT_EQ(1, Sintegra(dir_.File("absent").c_str(), report_.c_str(), 2013, 5,
                        writer_));
  EXPECT_TRUE(writer_.calls.empty());
}

}  // namespace
