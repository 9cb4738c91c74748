// The text second copies, report database files, fiscal-memory readings,
// CF-e exports and date lookups through their entry points: argument rules
// with a double of the text and CF-e services, and the database files end to
// end through the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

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
using velqara_test::WriteFile;
using velqara_test::WriterDouble;

// Passes the text, reading, CF-e and lookup entries a double that records each call, so a test can
// compare the arguments that reached the service, or the last log line when none did. The database
// entries take no such double; their results are read back with the sqlite3 command. Tests that
// need rows by tag hold a TaggedCommandReplay of their own for as long as they run. The last tests
// use the exported functions, a loaded shared library and the library's own text reports.
const char kRange[] = "Par\xE2metro Inv\xE1lido: initialDate/finalDate";

class TextEntryPointsTest : public velqara_test::EntryPipelineTest {
 public:
  // The call the double saw, or the refusal's last log line.
  std::string Outcome() const {
    // Takes the newest call, so a test that makes several without replacing the writer sees the
    // latest.
    return writer_.calls.empty() ? LastLine() : writer_.calls.back();
  }
};

// Both counters must lie in 0 to 999999 with first not above last, and 0-0 is refused although
// 0-999999 is accepted. Refusals answer 9.
struct CounterCase {
  int first, last;
  int code;
};

// The counter rule shared by the text, reading and CF-e entries.
const CounterCase kCounterCases[] = {
    {0, 999999, 0}, {1, 1, 0},        {5, 1000000, 9}, {0, 0, 9},
    {-1, 5, 9},     {7, 6, 9},        {1000000, 1000000, 9},
};

TEST_F(TextEntryPointsTest, CounterRulesOfTextReadingAndCfeEntries) {
  // The lambdas below capture nothing, which is what lets them convert to plain function pointers.
  // They reach the files and the writer through the fixture pointer.
  typedef int (*Call)(TextEntryPointsTest*, int, int);
  const struct {
    const char* family;
    Call call;
    // Used as a printf format with the input's name first and then the two counters, so a new row
    // must keep that order and those types.
    const char* accepted;  // the double's call, "%d" for the two counters
    const char* refused;
  } families[] = {
      {"TxtPorCOO",
       [](TextEntryPointsTest* t, int a, int b) {
         // A COO range reaches the service as mode 2 and a CRZ range as mode 1, with the date part
         // left at 0-0.
         return velqara::api::GeraTxtPorCOO(t->journal_.c_str(),
                                            t->report_.c_str(), a, b,
                                            t->key_.c_str(), t->writer_);
       },
       "Text %s mode=2 %d-%d 0-0", "Par\xE2metro Inv\xE1lido: initialCOO/finalCOO"},
      {"TxtPorCRZ",
       [](TextEntryPointsTest* t, int a, int b) {
         return velqara::api::GeraTxtPorCRZ(t->journal_.c_str(),
                                            t->report_.c_str(), a, b,
                                            t->key_.c_str(), t->writer_);
       },
       "Text %s mode=1 %d-%d 0-0", "Par\xE2metro Inv\xE1lido: initialCRZ/finalCRZ"},
      {"TxtMFPorCRZ",
       [](TextEntryPointsTest* t, int a, int b) {
         // The 1 after the counters is the reading's kind, which appears as kind=1 in the recorded
         // call.
         return velqara::api::GeraTxtMFPorCRZ(t->mf_.c_str(),
                                              t->report_.c_str(), a, b, 1,
                                              t->writer_);
       },
       "MFText %s kind=1 mode=1 %d-%d 0-0",
       "Par\xE2metro Inv\xE1lido: initialCRZ/finalCRZ"},
      {"XmlCfePorCOO",
       [](TextEntryPointsTest* t, int a, int b) {
         // The CF-e entry writes into a folder instead of a report file, and a null key is
         // accepted.
         return velqara::api::GeraXmlCfePorCOO(t->journal_.c_str(), "out", a,
                                               b, nullptr, t->writer_);
       },
       "Cfe %s out mode=2 %d-%d 0-0", "Par\xE2metro Inv\xE1lido: initialCOO/finalCOO"},
  };
  for (const auto& f : families) {
    for (const CounterCase& c : kCounterCases) {
      SCOPED_TRACE(std::string(f.family) + " " + std::to_string(c.first) +
                   " " + std::to_string(c.last));
      writer_ = WriterDouble();
      log_.Clear();
      EXPECT_EQ(c.code, f.call(this, c.first, c.last));
      if (c.code == 0) {
        // The fourth letter picks the input: "TxtMFPorCRZ" has M there and reads the memory file,
        // while the other three names have P or C and read the journal.
        std::string input = f.family[3] == 'M' ? mf_ : journal_;
        char expected[512];
        snprintf(expected, sizeof(expected), f.accepted, input.c_str(),
                 c.first, c.last);
        EXPECT_EQ(expected, Outcome());
      } else {
        EXPECT_TRUE(writer_.calls.empty());
        // Entries that select by COO and by CRZ name different parameters, so the expected line is
        // kept per family.
        EXPECT_EQ(f.refused, LastLine());
      }
    }
  }
}

TEST_F(TextEntryPointsTest, DateRulesOfTextDatabaseReadingAndCfeEntries) {
  // The database's replay reads the tagged commands whole.
  velqara_test::TaggedCommandReplay replay;
  // Same device as in the counter test, with two date texts in place of the counters.
  typedef int (*Call)(TextEntryPointsTest*, const char*, const char*);
  const struct {
    const char* family;
    Call call;
    const char* accepted;  // the double's call, up to the dates
  } families[] = {
      {"TxtPorData",
       [](TextEntryPointsTest* t, const char* a, const char* b) {
         return velqara::api::GeraTxtPorData(t->journal_.c_str(),
                                             t->report_.c_str(), a, b,
                                             t->key_.c_str(), t->writer_);
       },
       "Text mode=0 0-0 "},
      {"TxtMFPorData",
       [](TextEntryPointsTest* t, const char* a, const char* b) {
         // Kind 0 is a valid reading here. The kind itself is cut out before the comparison below.
         return velqara::api::GeraTxtMFPorData(t->mf_.c_str(),
                                               t->report_.c_str(), a, b, 0,
                                               t->writer_);
       },
       "MFText mode=0 0-0 "},
      {"XmlCfePorData",
       [](TextEntryPointsTest* t, const char* a, const char* b) {
         return velqara::api::GeraXmlCfePorData(t->journal_.c_str(), "out", a,
                                                b, "key", t->writer_);
       },
       "Cfe out mode=0 0-0 "},
      {"SqliteDBPorData",
       [](TextEntryPointsTest* t, const char* a, const char* b) {
         // This entry has no writer to record a call, so its accepted text is empty and only the
         // return code is checked.
         return velqara::api::GeraSqliteDBPorData(
             t->journal_.c_str(), nullptr, t->report_.c_str(), a, b);
       },
       ""},
  };
  const struct {
    const char* ini;
    const char* fin;
    // A text that is not a usable date answers 3, but a reversed range of valid dates answers 9.
    // The type-E and SPED entries answer 3 for both.
    int code;
    // The last day arrives as its own 00:00:00, not as 23:59:59, so the service has to treat the
    // end as a whole day by itself.
    const char* dates;  // as the double sees them
  } cases[] = {
      {"09/03/2014", "10/03/2014", 0,
       "09/03/2014 00:00:00-10/03/2014 00:00:00"},
      {"10/03/2014", "10/03/2014", 0,
       "10/03/2014 00:00:00-10/03/2014 00:00:00"},
      // The first day of the library's moments is a date like any other:
      // its 00:00:00 is the zero moment, which the double shows as "0".
      {"01/01/1970", "01/01/1970", 0, "0-0"},
      {"01/01/1970", "10/03/2014", 0, "0-10/03/2014 00:00:00"},
      {"31/12/1969", "10/03/2014", 3, nullptr},
      {"00/01/1970", "10/03/2014", 3, nullptr},
      {"31/02/2014", "10/03/2014", 3, nullptr},  // impossible date
      // Only "dd/mm/yyyy" exactly is a date text.
      {"09/03/14", "10/03/2014", 3, nullptr},
      {"09/03/2014x", "10/03/2014", 3, nullptr},
      {"09-03-2014", "10/03/2014", 3, nullptr},
      {"09032014", "10/03/2014", 3, nullptr},
      {"09/03/2014", "10/03/2014 00:00:00", 3, nullptr},
      {"09/03/2014", "01/01/2100", 3, nullptr},
      {"09/03/2014", nullptr, 3, nullptr},
      {"", "10/03/2014", 3, nullptr},
      {"10/03/2014", "09/03/2014", 9, nullptr},  // reversed
  };
  for (const auto& f : families) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(f.family) + " " + c.ini);
      writer_ = WriterDouble();
      log_.Clear();
      EXPECT_EQ(c.code, f.call(this, c.ini, c.fin));
      if (c.code != 0) {
        // Codes 3 and 9 share this log line, so only the code tells a bad date from a reversed
        // range.
        EXPECT_EQ(kRange, LastLine());
        EXPECT_TRUE(writer_.calls.empty());
      } else if (f.accepted[0] != '\0') {
        std::string call = Outcome();
        // The input's name is left out of the comparison.
        std::string kind = call.substr(0, call.find(' '));
        // For a reading, "MFText", the input's name, "kind=2" and " mode=0 0-0 " shrink to "MFText
        // mode=0 0-0 ", followed by the dates.
        std::string rest = call.substr(call.find(" mode="));
        // The CF-e text is cut earlier, at the folder, so that "out" takes part in the comparison
        // too.
        if (kind == "Cfe") rest = call.substr(call.find(" out ")) ;
        EXPECT_EQ(std::string(f.accepted) + c.dates, kind + rest);
      }
    }
  }
}

TEST_F(TextEntryPointsTest, ReadingKindsAndMissingFiles) {
  // The caller's numbers are not those of the service: 1 stays kind 1, but 0 becomes kind 2.
  // Anything else in the table is refused.
  const struct {
    int relType;
    int code;
    const char* outcome;
  } kinds[] = {{1, 0, "kind=1"}, {0, 0, "kind=2"}, {2, 9, ""}, {-1, 9, ""}};
  for (const auto& k : kinds) {
    writer_ = WriterDouble();
    log_.Clear();
    EXPECT_EQ(k.code, velqara::api::GeraTxtMFPorCRZ(mf_.c_str(),
                                                    report_.c_str(), 1, 2,
                                                    k.relType, writer_));
    if (k.code == 0) {
      EXPECT_NE(std::string::npos, Outcome().find(k.outcome));
    } else {
      EXPECT_EQ("Par\xE2metro Inv\xE1lido: relType", LastLine());
    }
  }
  // An invalid range is reported before the kind.
  EXPECT_EQ(9, velqara::api::GeraTxtMFPorCRZ(mf_.c_str(), report_.c_str(), 3,
                                             2, 2, writer_));
  // Both the range 3-2 and the kind 2 are wrong in this call, so the line logged shows which check
  // runs first.
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: initialCRZ/finalCRZ", LastLine());
  EXPECT_EQ(9, velqara::api::GeraTxtMFPorData("", report_.c_str(),
                                              "01/01/2014", "02/01/2014", 1,
                                              writer_));
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: strMfFileName", LastLine());
  // The same path is given as input and report, which has to be refused before the memory file is
  // overwritten.
  EXPECT_EQ(9, velqara::api::GeraTxtMFPorCRZ(mf_.c_str(), mf_.c_str(), 1, 2, 1,
                                             writer_));
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: strReportFileName", LastLine());
  EXPECT_EQ(9, velqara::api::GeraXmlCfePorCOO(journal_.c_str(), nullptr, 1, 2,
                                              nullptr, writer_));
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: strFolder", LastLine());
  // The writer was last replaced for the loop's final case, itself a refusal, so this covers that
  // case and all the refusals after it.
  EXPECT_TRUE(writer_.calls.empty());
  // The services' codes pass through.
  writer_.answer = 6;
  EXPECT_EQ(6, velqara::api::GeraXmlCfePorCOO(journal_.c_str(), "out", 1, 2,
                                              nullptr, writer_));
  EXPECT_EQ(6, velqara::api::GeraTxtMFPorCRZ(mf_.c_str(), report_.c_str(), 1,
                                             2, 1, writer_));
}

// The text second copies: the input check's lines come first, the closing
// step follows a print that succeeded.
TEST_F(TextEntryPointsTest, SecondCopiesCheckTheirInputAndCloseTheReport) {
  log_.Clear();
  EXPECT_EQ(9, velqara::api::GeraTxtTotal(nullptr, report_.c_str(),
                                          key_.c_str(), writer_));
  std::vector<std::string> lines = log_.Lines();
  // The signature check logs its lines even for a null name, and the refusal follows as the sixth
  // line. The assertion keeps the indexes in range.
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("Validando assinatura digital", lines[3]);
  EXPECT_EQ("Arquivo informado n\xE3o encontrado!", lines[4]);
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: strMfdTdmFileName", lines[5]);
  EXPECT_EQ(9, velqara::api::GeraTxtPorCRZ("", report_.c_str(), 1, 2,
                                           key_.c_str(), writer_));
  // This entry names its parameter without the "str" that GeraTxtTotal uses, so the two expected
  // lines differ.
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: MfdTdmFileName", LastLine());

  struct Case {
    // Null and an empty text both count as no usable key and lead to a notice.
    const char* key;
    int answer;
    const char* ending;
  } cases[] = {{key_.c_str(), 0, "EAD"},
               {nullptr, 0, "notice"},
               {"", 0, "notice"},
               {key_.c_str(), 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ending) + " " + std::to_string(c.answer));
    writer_ = WriterDouble();
    writer_.answer = c.answer;
    log_.Clear();
    // Without this, a report from the case before would hide that a failed print leaves no file.
    unlink(report_.c_str());
    EXPECT_EQ(c.answer, velqara::api::GeraTxtTotal(journal_.c_str(),
                                                   report_.c_str(), c.key,
                                                   writer_));
    // The total copy uses mode 5 with both ranges at 0-0. Reading with at() turns a missing call
    // into an exception instead of an invalid access.
    EXPECT_EQ("Text " + journal_ + " mode=5 0-0 0-0", writer_.calls.at(0));
    std::string report = ReadFile(report_);
    std::string ending = c.ending;
    bool signing = false;
    for (const std::string& l : log_.Lines())
      signing = signing || l == "Assinando Segunda Via";
    // The signing line may be logged only when a signature is really written, not for a notice.
    EXPECT_EQ(ending == "EAD", signing);
    if (ending == "EAD") {
      EXPECT_EQ("EAD", report.substr(7, 3));
    } else if (ending == "notice") {
      EXPECT_EQ("report\n" + velqara::EadNoticeLine(c.key), report);
    } else {
      // A print that fails leaves no report, and nothing is appended.
      EXPECT_NE(0, access(report_.c_str(), F_OK));
    }
  }
}

// While the log is off the input's hash runs beside the replay: the closing
// line still follows the whole file's signature, and a failed replay still
// answers its own code with no closing line.
TEST_F(TextEntryPointsTest, SecondCopiesCloseOnTheWholeInputsCheckWhileTheLogIsOff) {
  // Long enough to be hashed on a thread of its own (the double replays
  // nothing).
  const std::string input = dir_.File("long.mfd");
  std::string bytes =
      velqara_test::SignedDownload(std::string(300 * 1024, 'j'), "MFD");
  WriteFile(input, bytes);
  // The line break and opening tag mark where the footer starts, so the byte just before them is
  // the last one ahead of it.
  const size_t footer = bytes.find("\r\n<InformacoesSobreArquivo>");
  ASSERT_NE(std::string::npos, footer);
  // Flips one bit and leaves the length and the footer as they were; a 'j' (0x6A) would become 'J'
  // (0x4A). A check that stopped before the end of the data would miss it.
  bytes[footer - 1] ^= 0x20;
  const std::string tampered = dir_.File("tampered.mfd");
  WriteFile(tampered, bytes);
  // The notice for a key that was given but does not match the input's signature, which is what
  // the changed file must produce.
  const std::string invalid = velqara::EadNoticeLine(key_.c_str());
  struct Case {
    const char* name;
    // A reference to one of the two paths above, both of which outlive the table.
    const std::string& input;
    const char* key;
    int answer;
    std::string report;  // "EAD": ends with an EAD line
  } cases[] = {
      {"signed", input, key_.c_str(), 0, "EAD"},
      {"last signed byte flipped", tampered, key_.c_str(), 0,
       "report\n" + invalid},
      {"no key", input, nullptr, 0,
       "report\n" + velqara::EadNoticeLine(nullptr)},
      // A failed replay leaves no report, and nothing is appended.
      {"replay failed, input signed", input, key_.c_str(), 1, ""},
      {"replay failed, input tampered", tampered, key_.c_str(), 1, ""},
  };
  // The variable is read from the process environment, so every call until it is set again runs
  // with the log off.
  unsetenv("VELQARA_LOG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writer_ = WriterDouble();
    writer_.answer = c.answer;
    unlink(report_.c_str());
    EXPECT_EQ(c.answer, velqara::api::GeraTxtPorCRZ(c.input.c_str(),
                                                    report_.c_str(), 1, 2,
                                                    c.key, writer_));
    const std::string report = ReadFile(report_);
    if (c.report == "EAD") {
      // A full-length signature line must follow the seven bytes of the double's text.
      ASSERT_EQ(7 + velqara::kEadLineSize, report.size());
      EXPECT_EQ("EAD", report.substr(7, 3));
      EXPECT_NE(invalid, report.substr(7));  // a notice also opens with EAD
    } else {
      // Compares the whole file, so a failed replay, whose expected text is empty, allows neither
      // a signature nor a notice.
      EXPECT_EQ(c.report, report);
    }
  }
  // The environment is shared by the whole process, and other tests here read the log.
  setenv("VELQARA_LOG", "1", 1);
}

TEST_F(TextEntryPointsTest, DateLookupsPassTheirTextsAndRefuseNullBuffers) {
  // Eight digits as ddmmyyyy and the closing zero fill the nine bytes exactly. The "x" shows
  // whether the buffer was written.
  char first[9] = "x", last[9] = "x";
  EXPECT_EQ(0, velqara::api::FindDateDownloadCOO(journal_.c_str(), "abc", "7",
                                                 first, last, writer_));
  // The bounds are handed on as text: "abc" is not a number and still reaches the service. Type 0
  // is a COO lookup and type 1 a CRZ lookup.
  EXPECT_EQ("Lookup " + journal_ + " type=0 abc-7", writer_.calls.back());
  EXPECT_STREQ("01022014", first);
  EXPECT_EQ(0, velqara::api::FindDateDownloadCRZ(journal_.c_str(), "1", "2",
                                                 first, last, writer_));
  EXPECT_EQ("Lookup " + journal_ + " type=1 1-2", writer_.calls.back());
  // Drops the two calls recorded above, so the final check sees only the refused ones.
  writer_ = WriterDouble();
  // Each row spoils one argument and leaves the others valid, so the name in the log must be that
  // of the spoiled one. The output buffers are checked as well as the texts.
  const struct {
    const char* file;
    const char* ini;
    const char* fin;
    char* out_first;
    char* out_last;
    const char* line;
  } refused[] = {
      {"", "1", "2", first, last, "strMfdTdmFileName"},
      {"f", nullptr, "2", first, last, "initialCRZ"},
      {"f", "1", "", first, last, "finalCRZ"},
      {"f", "1", "2", nullptr, last, "initialDate"},
      {"f", "1", "2", first, nullptr, "finalDate"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(9, velqara::api::FindDateDownloadCRZ(r.file, r.ini, r.fin,
                                                   r.out_first, r.out_last,
                                                   writer_));
    EXPECT_EQ(std::string("Par\xE2metro Inv\xE1lido: ") + r.line, LastLine());
  }
  EXPECT_TRUE(writer_.calls.empty());
}

// The library's own text reports behind the exported functions: a signed
// journal gives its copy, the signing line and the EAD line; a failed
// replay gives neither line.
TEST_F(TextEntryPointsTest, SecondCopiesEndToEnd) {
  // Declared before the call because the library's own service replays the journal here, and the
  // tagged rows become the text that is searched below.
  velqara_test::TaggedCommandReplay replay;
  log_.Clear();
  EXPECT_EQ(0, VelqGeraTxtPorData(journal_.c_str(), report_.c_str(),
                                  "05/03/2014", "06/03/2014", key_.c_str()));
  std::string report = ReadFile(report_);
  // Keeps the subtraction on the next line from wrapping round when the report is too short.
  ASSERT_GT(report.size(), velqara::kEadLineSize);
  const size_t body = report.size() - velqara::kEadLineSize;
  EXPECT_NE(std::string::npos, report.substr(0, body).find("b"));
  // Row a lies before 05/03 and must be left out. The search covers the body alone, so letters in
  // the signature line cannot affect it.
  EXPECT_EQ(std::string::npos, report.substr(0, body).find("a"));
  EXPECT_EQ("EAD", report.substr(body, 3));
  EXPECT_TRUE(Logged("Assinando Segunda Via por Data"));
  EXPECT_TRUE(Logged("Gera\xE7\xE3o da assinatura concluida"));

  // Empties the report first, or the signature of the successful call would still be found after
  // the failed one.
  WriteFile(report_, "");
  log_.Clear();
  EXPECT_EQ(1, VelqGeraTxtPorCOO(dir_.File("absent.mfd").c_str(),
                                 report_.c_str(), 1, 5, key_.c_str()));
  EXPECT_EQ(std::string::npos, ReadFile(report_).find("EAD"));
  EXPECT_FALSE(Logged("Assinando Segunda Via por COO"));

  char first[9] = "x", last[9] = "x";
  // A null buffer is refused with 9 before the file matters, whereas valid arguments with an
  // absent file give 1.
  EXPECT_EQ(9, VelqFindDateDownloadCOO(journal_.c_str(), "1", "2", nullptr,
                                       last));
  EXPECT_EQ(1, VelqFindDateDownloadCRZ(dir_.File("absent.mfd").c_str(), "1",
                                       "2", first, last));
}

// --- Report database files, through the shared library ---------------------

std::string Sqlite(const std::string& db, const std::string& sql) {
  // The path sits in single quotes and the statement in double quotes, so a statement may use
  // single quotes but no double quotes, dollar signs or backticks. Error output is merged in, so a
  // failing query shows its message in the comparison.
  std::string command = "sqlite3 '" + db + "' \"" + sql + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

TEST_F(TextEntryPointsTest, DatabaseFilesAreReadableByTheSqliteCommandLine) {
  // Resolving every symbol at once makes an incomplete library fail here with a message, not later
  // in the middle of a call.
  void* library = dlopen(VELQARA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  typedef int (*TotalFn)(const char*, const char*, const char*);
  typedef int (*PorCooFn)(const char*, const char*, const char*, int, int);
  typedef int (*PorDataFn)(const char*, const char*, const char*, const char*,
                           const char*);
  TotalFn total = reinterpret_cast<TotalFn>(dlsym(library, "VelqGeraSqliteDBTotal"));
  PorCooFn por_coo =
      reinterpret_cast<PorCooFn>(dlsym(library, "VelqGeraSqliteDBPorCOO"));
  // This function is exported under its C++ name: 23 is the length of the plain name, and the rest
  // encodes five const char pointers. Changing its parameters changes the name looked up here; the
  // other two are found by plain names.
  PorDataFn por_data = reinterpret_cast<PorDataFn>(
      dlsym(library, "_Z23VelqGeraSqliteDBPorDataPKcS0_S0_S0_S0_"));
  ASSERT_NE(nullptr, total);
  ASSERT_NE(nullptr, por_coo);
  ASSERT_NE(nullptr, por_data);
  const std::string db = dir_.File("report.db");
  // The library's own replay reads the days' snapshots whole.
  const std::string journal = dir_.File("snapshots.mfd");
  // The shared library does not use the tagged replay of the other tests, so the journal must hold
  // what its own replay can read.
  WriteFile(journal, velqara_test::SignedSnapshotJournal(days_));
  // Two statements print two lines: the number of tables apart from SQLite's internal ones, and
  // the number of rows in dados_ecf. A good file gives 20 and 1.
  const char* tables =
      "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT "
      "LIKE 'sqlite_%';"
      "SELECT count(*) FROM dados_ecf;";
  // Over an existing file: replaced by a new database.
  WriteFile(db, "not a database");
  EXPECT_EQ(0, total(journal.c_str(), mf_.c_str(), db.c_str()));
  EXPECT_EQ("20\n1\n", Sqlite(db, tables));
  // The lower bound -5 is accepted here, although the text and CF-e entries refuse a negative
  // counter.
  EXPECT_EQ(0, por_coo(journal.c_str(), nullptr, db.c_str(), -5, 10));
  EXPECT_EQ("20\n1\n", Sqlite(db, tables));
  EXPECT_EQ(0, por_data(journal.c_str(), nullptr, db.c_str(), "05/03/2014",
                        "06/03/2014"));
  EXPECT_EQ("20\n1\n", Sqlite(db, tables));
  // Refusals leave the last database in place.
  EXPECT_EQ(9, por_coo(journal.c_str(), nullptr, db.c_str(), 10, 9));
  EXPECT_EQ(3, por_data(journal.c_str(), nullptr, db.c_str(), "31/02/2014",
                        "06/03/2014"));
  EXPECT_EQ(9, por_data(journal.c_str(), nullptr, db.c_str(), "06/03/2014",
                        "05/03/2014"));
  EXPECT_EQ(9, total(journal.c_str(), nullptr, ""));
  // The database path is the journal itself, which must be refused and not replaced.
  EXPECT_EQ(9, total(journal.c_str(), nullptr, journal.c_str()));
  EXPECT_EQ("20\n1\n", Sqlite(db, tables));
  // A journal that does not open: the replay's code, and the last database
  // as it was (a call that fails before its rename leaves the former file).
  const std::string last = ReadFile(db);
  EXPECT_EQ(1, total(dir_.File("absent.mfd").c_str(), nullptr, db.c_str()));
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing the binary contents of
  // both files.
  EXPECT_TRUE(last == ReadFile(db));
  EXPECT_EQ("20\n1\n", Sqlite(db, tables));
  for (const std::string& name : velqara_test::FolderEntries(dir_.path())) {
    // A position of 0 means that the name begins with the prefix of a temporary file.
    EXPECT_NE(0u, name.find(".velqara-")) << "a temporary left: " << name;
  }
  // With none there, the failed call leaves none.
  ASSERT_EQ(0, unlink(db.c_str()));
  EXPECT_EQ(1, total(dir_.File("absent.mfd").c_str(), nullptr, db.c_str()));
  EXPECT_NE(0, access(db.c_str(), F_OK));
}

// The database rows follow the replay's selection, and the entries set the
// subtotal apportioning before it.
TEST_F(TextEntryPointsTest, DatabaseFilesHoldTheSelectedCommands) {
  velqara_test::TaggedCommandReplay replay;
  const std::string db = dir_.File("rows.db");
  // Joins each row's two columns with a slash and puts all rows on one line, so one text
  // comparison covers the whole selection.
  const char* rows =
      "SELECT group_concat(totalizador || '/' || cont_crz, ' ') FROM "
      "totalizador_reducao WHERE totalizador IS NOT NULL;";
  struct Case {
    int (*call)(TextEntryPointsTest*, const char*);
    // The newline at the end is printed by the sqlite3 command and is not part of the data.
    const char* rows;
  } cases[] = {
      {[](TextEntryPointsTest* t, const char* d) {
         return velqara::api::GeraSqliteDBTotal(t->journal_.c_str(), nullptr,
                                                d);
       },
       "a/1 b/1 c/1\n"},
      {[](TextEntryPointsTest* t, const char* d) {
         return velqara::api::GeraSqliteDBPorData(
             t->journal_.c_str(), nullptr, d, "05/03/2014", "05/03/2014");
       },
       "b/1\n"},
  };
  for (const Case& c : cases) {
    // Starts from 0, so the 1 read after the call must have been set by the entry.
    g_Velqara.m_bRatearSubtotal = 0;
    EXPECT_EQ(0, c.call(this, db.c_str()));
    // With 05/03/2014 as both first and last day, row b alone remains, so the end day is included
    // in full.
    EXPECT_EQ(c.rows, Sqlite(db, rows));
    EXPECT_EQ(1, GetRatearSubtotal());
  }
}

}  // namespace

namespace {

// Every report call starts without the footer values of an earlier call's
// input, whichever report the earlier call made.
TEST_F(TextEntryPointsTest, ReportCallsStartWithoutAnEarlierInputsFooter) {
  // Never created, so the calls cannot read a footer. The globals must be cleared even when the
  // input does not open.
  const std::string missing = dir_.File("missing.mfd");
  const std::string report = dir_.File("out.txt");
  const std::string db = dir_.File("out.db");
  // Each function gets the same three names and uses the output that fits it: the text report or
  // the database.
  const std::vector<int (*)(const char*, const char*, const char*)> calls = {
      [](const char* in, const char* out, const char*) {
        // Uses the library's real text service, not the double, so the whole path of the call is
        // covered.
        return velqara::api::GeraTxtTotal(in, out, "",
                                           velqara::LibraryTextReports());
      },
      [](const char* in, const char*, const char* d) {
        return velqara::api::GeraSqliteDBTotal(in, nullptr, d);
      },
  };
  for (auto call : calls) {
    // Planted again on each pass, because the call before has already cleared both values.
    strcpy(g_Serial, "FROM-AN-EARLIER-CALL");
    strcpy(g_VersaoSB, "09.09.09");
    // The return code is ignored on purpose, since only the state of the globals matters here.
    call(missing.c_str(), report.c_str(), db.c_str());
    EXPECT_STREQ("", g_Serial);
    EXPECT_STREQ("", g_VersaoSB);
  }
}

}  // namespace
