// The closed loop: business days made from the sample generator's options,
// run by the point of sale's driver on the printer simulator, and the
// library's reports on what the printer stored.
#include <dirent.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "replay/temp_dir.h"
#include "sample/sample_generator.h"
#include "foundation/rtc_time.h"
#include "simulator/day_maker.h"
#include "simulator/day_script.h"
#include "simulator/loop_checks.h"
#include "simulator/loop_harness.h"
#include "velqara.h"
#include "wait_bound.h"

#ifndef VELQARA_DEMO
#error "VELQARA_DEMO names the demo's program"
#endif
#ifndef VELQARA_SAMPLE
#error "VELQARA_SAMPLE names the sample generator's program"
#endif
#ifndef VELQARA_TEST_SAMPLE
#error "VELQARA_TEST_SAMPLE names the sample tests' program"
#endif

namespace {

using velqara_loop::Exists;
using velqara_loop::LoopHarness;
using velqara_loop::ReadWholeFile;
using velqara_loop::Tail;

// The exit status of a shell command line (-1 when it did not end).
int Shell(const std::string& line) {
  const int status = system(line.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two business days of the sample generator's options: those of the
// cross-report test (whose checks expect that mix: a cancellation each day,
// a score of CF-e documents, one non-fiscal operation per Z), or small ones
// with what only a live printer does.
velqara_sim::DayOptions TwoDays(bool live_only) {
  velqara_sim::DayOptions options;
  options.sample.days = 2;
  options.sample.receiptsPerDay = live_only ? 3 : 12;
  options.sample.itemsPerReceipt = live_only ? 3 : 6;
  options.sample.seed = 1;
  options.live_only = live_only;
  return options;
}

// The rows of every table of a report database, in the order they were
// written, as text; the times (columns data_hora...) and the columns of
// `left_out` (table "*" for every table) are left out.
typedef std::map<std::string, std::vector<std::string>> Tables;
struct LeftOut {
  const char* table;
  const char* column;
  const char* reason;
};

Tables ReadTables(const std::string& path, const std::vector<LeftOut>& left_out,
                  std::string* error) {
  Tables tables;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = path + ": cannot be opened";
    sqlite3_close(db);
    return tables;
  }
  std::vector<std::string> names;
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                     -1, &q, nullptr);
  while (q != nullptr && sqlite3_step(q) == SQLITE_ROW) {
    names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
  }
  sqlite3_finalize(q);
  for (const std::string& name : names) {
    std::vector<std::string>& rows = tables[name];
    // Table names come from the database itself; quoted all the same.
    const std::string select = "SELECT * FROM \"" + name + "\" ORDER BY rowid";
    if (sqlite3_prepare_v2(db, select.c_str(), -1, &q, nullptr) != SQLITE_OK) {
      *error = name + ": " + sqlite3_errmsg(db);
      continue;
    }
    while (sqlite3_step(q) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(q); ++c) {
        const std::string column = sqlite3_column_name(q, c);
        // Times: the driver sets the printer's clock before each command,
        // which may tick while it runs.
        bool kept = column.compare(0, 9, "data_hora") != 0;
        for (const LeftOut& out : left_out) {
          if ((name == out.table || std::string(out.table) == "*") && column == out.column) {
            kept = false;
          }
        }
        if (!kept) continue;
        const unsigned char* text = sqlite3_column_text(q, c);
        row += column + "=" + (text == nullptr ? "NULL" : reinterpret_cast<const char*>(text)) +
               " ";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return tables;
}

// A parameter text goes through a script line unchanged: the line is
// trimmed and ends at a newline, so such bytes travel escaped.
TEST(DayMakerTest, ParametersSurviveTheScriptLine) {
  const std::string cases[] = {
      "TRANSACAO APROVADA\nAUT: 123456\n|", " leading and trailing |  ", "back\\slash|\\x41|",
      std::string("\0\x7f\xc3\xa9|", 5), "|", "",
  };
  for (const std::string& bytes : cases) {
    const std::string line = velqara_sim::Escaped(bytes);
    EXPECT_EQ(std::string::npos, line.find_first_of("\r\n")) << line;
    if (!line.empty()) {
      EXPECT_NE(' ', line.front()) << line;
      EXPECT_NE(' ', line.back()) << line;
    }
    std::string back;
    ASSERT_TRUE(velqara_sim::Unescape(line, &back)) << line;
    EXPECT_EQ(bytes, back) << line;
  }
  EXPECT_EQ("2026-03-02 07:50:30", velqara_sim::ClockText([] {
              RtcAbsoluteTime t;
              t.Set(2, 3, 2026, 7, 50, 30);
              return t.Seconds();
            }()));
}

// The harness gives a private directory, names the line that failed, and
// leaves nothing behind, the simulator stopped or not.
TEST(LoopHarnessTest, RunsAScriptAndRemovesItsDirectoryOnEveryPath) {
  std::string dir, error;
  {
    LoopHarness printer;
    ASSERT_TRUE(printer.Start(&error)) << error;
    dir = printer.dir();
    struct stat st;
    ASSERT_EQ(0, stat(dir.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    EXPECT_TRUE(printer.Run("! clock 2026-03-02 07:50:00\n! power on\nsync\nstatus\n", &error))
        << error << printer.Log();
    EXPECT_FALSE(printer.Run("# a comment\nstatus\n999 |\n", &error));
    EXPECT_EQ(0u, error.find("script line 3: ")) << error;
    EXPECT_TRUE(Exists(printer.File("sample_key.txt")));
  }
  EXPECT_FALSE(Exists(dir));
  {
    LoopHarness printer;
    ASSERT_TRUE(printer.Start(&error)) << error;
    dir = printer.dir();
    printer.Stop();
    EXPECT_FALSE(printer.Run("status\n", &error));
    EXPECT_TRUE(Exists(printer.File("nvram.bin")));
  }
  EXPECT_FALSE(Exists(dir));
}

// Whether a running process's command line names `dir`.
bool SomeProcessNames(const std::string& dir) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool named = false;
  while (struct dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::string line = ReadWholeFile(std::string("/proc/") + entry->d_name + "/cmdline");
    for (char& c : line) c = c == '\0' ? ' ' : c;
    if (line.find(dir) != std::string::npos) named = true;
  }
  closedir(proc);
  return named;
}

// A test process killed from outside (a time limit, a Ctrl-C) takes its
// simulator with it: nothing keeps running on its directory.
TEST(LoopHarnessTest, ASimulatorEndsWithTheTestProcessThatStartedIt) {
  int seen[2];
  ASSERT_EQ(0, pipe(seen));
  const pid_t test = fork();
  ASSERT_LE(0, test);
  if (test == 0) {
    close(seen[0]);
    {
      LoopHarness printer;
      std::string error;
      const std::string dir = (printer.Start(&error) ? printer.dir() : "") + "\n";
      if (write(seen[1], dir.data(), dir.size()) < 0) _exit(1);
      if (dir != "\n") sleep(velqara_test::kWaitBound.count());  // until it is killed
    }
    _exit(0);
  }
  close(seen[1]);
  std::string dir;
  char c;
  while (read(seen[0], &c, 1) == 1 && c != '\n') dir += c;
  close(seen[0]);
  EXPECT_TRUE(dir.empty() || SomeProcessNames(dir)) << "the simulator is not seen running";
  kill(test, SIGKILL);
  int status = 0;
  waitpid(test, &status, 0);
  ASSERT_NE("", dir) << "the simulator did not start";
  const auto deadline = std::chrono::steady_clock::now() + velqara_test::kWaitBound;
  while (SomeProcessNames(dir) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(SomeProcessNames(dir)) << "a simulator still runs on " << dir;
  EXPECT_TRUE(velqara_loop::RemoveTree(dir));
}

// The morning after a Z, the printer kept off overnight: it starts with the
// day blocked by the Z, opens the new day in its first turns, and the
// commands that follow are checked against the open day, not refused as
// blocked until the mode's next periodic check.
TEST(MorningTest, TheCommandsAfterTheDayOpensAreNotRefusedAsBlockedByTheZ) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  const char* script =
      "! clock 2026-03-02 07:50:00\n! power on\nsync\n"
      "! clock 2026-03-02 07:50:30\n-11\n"
      "23 1|20000|TROCO INICIAL|\n"
      "21 ||0|\n"
      // Its turn opens the next day blocked for the rest of the Z's day.
      "20 0|\n"
      "! cut\n! clock 2026-03-03 07:50:00\n! power on\nsync\n"
      "-11\n"
      "23 1|20000|TROCO INICIAL|\n"
      "1 12345678909|MARIA DA SILVA|RUA DAS FLORES 10|\n";
  EXPECT_TRUE(printer.Run(script, &error)) << error << "\n" << Tail(printer.Log());
}

// A day script run once for a suite on a new simulator, stopped after it:
// its downloads stay in the harness's directory until the suite ends.
class SimulatedDays {
 public:
  explicit SimulatedDays(velqara_sim::DayOptions options) {
    std::string script;
    if (!printer_.Start(&error_)) return;
    options.maker_key = printer_.File("keys/maker.pem");
    if (!velqara_sim::MakeDayScript(options, &script, &error_)) return;
    ran_ = printer_.Run(script, &error_);
    if (!ran_) error_ += "\n" + Tail(printer_.Log());
    printer_.Stop();
    key_ = ReadWholeFile(printer_.File("sample_key.txt"));
    if (!key_.empty() && key_.back() == '\n') key_.pop_back();
  }
  bool ran() const { return ran_; }
  const std::string& error() const { return error_; }
  const std::string& key() const { return key_; }
  LoopHarness& printer() { return printer_; }

 private:
  LoopHarness printer_;
  bool ran_ = false;
  std::string error_, key_;
};

// Every exported report on the downloads, each input validated with
// sample_key.txt: the demo calls them all.
void ExpectEveryReportRuns(SimulatedDays* days) {
  LoopHarness& printer = days->printer();
  for (const char* name : {"sample.mf", "sample.mfd", "sample.tdm"}) {
    EXPECT_EQ(0, VelqValidate(printer.File(name).c_str(), days->key().c_str())) << name;
  }
  const std::string out = printer.File("reports");
  const std::string log = printer.File("demo.log");
  EXPECT_EQ(0, Shell(velqara_loop::ProgramLine(VELQARA_DEMO) + " '" + printer.dir() + "' '" + out +
                     "' > '" + log +
                     "' 2>&1"))
      << ReadWholeFile(log);
  const std::string demo = ReadWholeFile(log);
  for (const char* kind : {"mf", "mfd", "tdm"}) {
    EXPECT_NE(std::string::npos, demo.find(std::string("0    VelqValidate sample.") + kind))
        << demo;
  }
  EXPECT_EQ(std::string::npos, demo.find("FAILED")) << demo;
}

// Forty small business days from 2 March 2026 without what only a live
// printer does: the days cross into April.
velqara_sim::DayOptions FortyDays() {
  velqara_sim::DayOptions options;
  options.sample.days = 40;
  options.sample.receiptsPerDay = 1;
  options.sample.itemsPerReceipt = 1;
  options.sample.seed = 1;
  options.live_only = false;
  return options;
}

enum Days { kTwoDays, kTwoLiveDays, kFortyDays };

// The days run once for the suite: the generator's mix (ClosedLoopTest),
// the small days with what only a live printer does (LiveOnlyDaysTest), or
// forty days across a month (MonthChangeTest).
template <Days kDays>
class SimulatedDaysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    days_ = new SimulatedDays(kDays == kFortyDays ? FortyDays() : TwoDays(kDays == kTwoLiveDays));
  }
  static void TearDownTestSuite() {
    delete days_;
    days_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(days_->ran()) << days_->error(); }

  static SimulatedDays* days_;
};

template <Days kDays>
SimulatedDays* SimulatedDaysTest<kDays>::days_ = nullptr;

using ClosedLoopTest = SimulatedDaysTest<kTwoDays>;
using LiveOnlyDaysTest = SimulatedDaysTest<kTwoLiveDays>;
using MonthChangeTest = SimulatedDaysTest<kFortyDays>;

TEST_F(ClosedLoopTest, EveryReportRunsOnTheDownloadsEachValidatedWithTheKey) {
  ExpectEveryReportRuns(days_);
}

TEST_F(LiveOnlyDaysTest, EveryReportRunsOnTheDownloadsEachValidatedWithTheKey) {
  ExpectEveryReportRuns(days_);
}

TEST_F(ClosedLoopTest, TheCrossReportTotalsHoldOnTheDownloads) {
  const std::string log = days_->printer().File("cross.log");
  // The sample tests run whole, whichever shard of this suite runs here.
  EXPECT_EQ(0, Shell("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX"
                     " VELQARA_CROSS_REPORT_DOWNLOADS='" + days_->printer().dir() + "' " +
                     velqara_loop::ProgramLine(VELQARA_TEST_SAMPLE) +
                     " --gtest_filter='CrossReportTest.*' > '" + log +
                     "' 2>&1"))
      << Tail(ReadWholeFile(log), 6000);
  EXPECT_NE(std::string::npos, ReadWholeFile(log).find("[  PASSED  ]"));
}

// What only a live printer does left its marks: the documents on the
// paper roll, the refusal past 02:00, the month's own reading, the
// intervention in the report database.
TEST_F(LiveOnlyDaysTest, TheLiveOnlyDocumentsWereMade) {
  const std::string paper = ReadWholeFile(days_->printer().File("paper.txt"));
  for (const char* text : {"COMPROVANTE N\xC3O-FISCAL", "ESTORNO", "ECF AGUARDANDO RZ",
                           "LEITURA MEM\xD3RIA FISCAL", "ENTRADA EM INTERVEN\xC7\xC3O",
                           "SA\xCD" "DA DE INTERVEN\xC7\xC3O"}) {
    EXPECT_NE(std::string::npos, paper.find(text)) << text;
  }
  const std::string log = days_->printer().Log();
  const size_t refused = log.find("\n-1 |||\n");
  ASSERT_NE(std::string::npos, refused);
  EXPECT_NE(std::string::npos, log.find("cmd=1 cat=8 ", refused)) << log.substr(refused, 400);
  // The X reading given as data: its text comes in the reply's packages,
  // as much in each as the reading had written when the host polled.
  const size_t streamed = log.find("\n20 1|\n");
  ASSERT_NE(std::string::npos, streamed);
  const size_t title = log.find("LEITURA X", streamed);
  ASSERT_NE(std::string::npos, title) << log.substr(streamed, 600);
  const size_t line = log.rfind('\n', title) + 1;
  const std::string package = log.substr(line, log.find(' ', log.find("cmd=", line)) - line);
  EXPECT_EQ(0u, package.find("<- package seq=")) << package;
  EXPECT_NE(std::string::npos, log.find(" cmd=20 cat=0 ", line)) << log.substr(line, 80);
  EXPECT_LT(log.find(" cmd=20 cat=0 ", line), title);
  // The reading of March, printed on the first of April.
  const size_t reading = paper.rfind("LEITURA MEM\xD3RIA FISCAL");
  EXPECT_NE(std::string::npos, paper.rfind("01/04/2026", reading));

  const std::string database = days_->printer().File("live.sqlite");
  ASSERT_EQ(0, VelqGeraSqliteDBTotal(days_->printer().File("sample.tdm").c_str(),
                                     days_->printer().File("sample.mf").c_str(),
                                     database.c_str()));
  std::string error;
  const Tables tables = ReadTables(database, {}, &error);
  EXPECT_EQ("", error);
  ASSERT_EQ(1u, tables.count("intervencao"));
  EXPECT_EQ(1u, tables.at("intervencao").size());
  ASSERT_EQ(1u, tables.count("reducao_z"));
  EXPECT_EQ(2u, tables.at("reducao_z").size());
}

// The same options through the generator and the simulator give report
// databases equal row for row, apart from times, signatures and what the
// generator never makes. The printer's own records the generator journals
// too (the business day's status, the CF-e signatures, the month's reading
// and the storing of the new month) and those only the live printer
// journals (the month stored at its first idle turn, the next business day
// opened after the Z) make no rows. Returns the generator's tables.
Tables ExpectTheSameDatabase(SimulatedDays* days, const velqara_sim::DayOptions& day_options) {
  const std::vector<LeftOut> left_out = {
      {"*", "assinatura_documento", "each printer signs with keys of its own"},
      {"reducao_z", "tempo_operacional", "the printer's own running time"},
      {"reducao_z", "tempo_emitindo_doc", "the printer's own printing time"},
      {"posicao_totalizadores_contadores", "cont_cdc",
       "the final position is taken at the download: the live printer has opened the next "
       "business day (its voucher counter starts again), the generator's files end at the Z"},
  };
  // The generator's own program, so that this process's devices stay
  // untouched.
  TempDir generated;
  EXPECT_TRUE(generated.ok());
  const velqara_sample::SampleOptions& options = day_options.sample;
  EXPECT_EQ(0, Shell(velqara_loop::ProgramLine(VELQARA_SAMPLE) + " '" + generated.path() +
                     "' --days " +
                     std::to_string(options.days) + " --receipts " +
                     std::to_string(options.receiptsPerDay) + " --items " +
                     std::to_string(options.itemsPerReceipt) + " --seed " +
                     std::to_string(options.seed) + " > /dev/null"));
  std::string error;
  const std::string from_generator = generated.File("generated.sqlite");
  const std::string from_simulator = days->printer().File("simulated.sqlite");
  EXPECT_EQ(0, VelqGeraSqliteDBTotal(generated.File("sample.tdm").c_str(),
                                     generated.File("sample.mf").c_str(),
                                     from_generator.c_str()));
  EXPECT_EQ(0, VelqGeraSqliteDBTotal(days->printer().File("sample.tdm").c_str(),
                                     days->printer().File("sample.mf").c_str(),
                                     from_simulator.c_str()));
  const Tables generator = ReadTables(from_generator, left_out, &error);
  const Tables simulator = ReadTables(from_simulator, left_out, &error);
  EXPECT_EQ("", error);
  EXPECT_FALSE(generator.empty());
  EXPECT_EQ(generator.size(), simulator.size());
  for (const auto& table : generator) {
    SCOPED_TRACE(table.first);
    auto other = simulator.find(table.first);
    if (other == simulator.end()) {
      ADD_FAILURE() << "not in the simulator's database";
      continue;
    }
    EXPECT_EQ(table.second.size(), other->second.size());
    for (size_t i = 0; i < table.second.size() && i < other->second.size(); ++i) {
      EXPECT_EQ(table.second[i], other->second[i]) << "row " << i + 1;
    }
  }
  return generator;
}

TEST_F(ClosedLoopTest, GeneratorAndSimulatorGiveTheSameDatabase) {
  const Tables generator = ExpectTheSameDatabase(days_, TwoDays(false));
  ASSERT_EQ(1u, generator.count("cupom_fiscal"));
  EXPECT_GE(generator.at("cupom_fiscal").size(), 20u);
  ASSERT_EQ(1u, generator.count("reducao_z"));
  EXPECT_EQ(2u, generator.at("reducao_z").size());
}

// Forty days from 2 March: the printer prints the reading of March by
// itself on 1 April, before the day's first document, and takes every
// command of the script after it (the documents the script names by their
// COO counted from it). The generator's journal holds the same reading:
// the library's database of its files equals the printer's, the reading's
// row included.
TEST_F(MonthChangeTest, TheMonthsReadingIsInThePrinterAndInTheSample) {
  const Tables generator = ExpectTheSameDatabase(days_, FortyDays());
  ASSERT_EQ(1u, generator.count("reducao_z"));
  EXPECT_EQ(40u, generator.at("reducao_z").size());
  int readings = 0;
  for (const std::string& row : generator.at("outros_documentos")) {
    if (row.find("id_tipo_documento=MF ") != std::string::npos) ++readings;
  }
  EXPECT_EQ(1, readings);

  const std::string paper = ReadWholeFile(days_->printer().File("paper.txt"));
  const size_t reading = paper.find("LEITURA MEM\xD3RIA FISCAL");
  ASSERT_NE(std::string::npos, reading);
  EXPECT_EQ(std::string::npos, paper.find("LEITURA MEM\xD3RIA FISCAL", reading + 1));
  EXPECT_NE(std::string::npos, paper.find("01/03/2026", reading));
  EXPECT_NE(std::string::npos, paper.rfind("01/04/2026", reading));
}

}  // namespace
