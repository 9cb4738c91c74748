// The downloads of a printer killed in a Z reduction or in the next
// morning's opening that follows it (a forward clock), then powered on: a
// day of sales, its Z, the next morning's sales and their Z, then the fiscal
// memory, journal and TDM downloads and every export of the library on
// them. Each export answers 0 and agrees with the same days run uncut: the
// report database's tables, the type-E, SPED and Sintegra records, the CF-e
// documents and the CRZ dates (each printer signs with a key of its own:
// what it signed is compared without its signature; every time to the
// minute, and the Zs' operating times to within a minute, as what a kill or
// a cut interrupts is taken again seconds later, the printer is off for a
// moment, and a slow build moves the clock on). The text
// copy, which also holds the power failure's notice, only answers 0.
//
// It runs on demand: VELQARA_DOWNLOAD_KILLS=N runs, each on a new printer,
// the kills drawn from VELQARA_SWEEP_SEED (else the time) over the span from
// the first Z's frame to the answer of the clock after it, as the uncut run
// took it; with VELQARA_DOWNLOAD_KEEP=DIR the reports of a run that
// disagrees are kept there.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "compared_output.h"
#include "gtest/gtest.h"
#include "simulator/day_script.h"
#include "simulator/loop_checks.h"
#include "simulator/loop_harness.h"
#include "velqara.h"

// A namespace of its own: other files of the suite have helpers of the
// same names.
namespace downloads_after_kills_test {
namespace {

using velqara_loop::LoopHarness;
using velqara_loop::ReadWholeFile;
using velqara_loop::Tail;

const char kReceipts[] =
    "1 |||\n2 790|PAO|T02|UN|3|0|75|2|A|\n2 7891000100103|LEITE|T02|UN|2|0|459|2|A|\n"
    "4 1|2000|1||01|\n5 0|0|OBRIGADO|\n"
    "1 |||\n2 123|CAFE|T02|UN|1|0|1890|2|A|\n4 1|1890|1||01|\n5 0|0|VOLTE SEMPRE|\n";

const char kFirstDay[] =
    "! clock 2026-05-19 07:50:00\n! power on\nsync\n23 1|20000|TROCO INICIAL|\n"
    "! clock 2026-05-19 09:00:00\n";
const char kFirstZ[] = "! clock 2026-05-19 18:00:00\n";
const char kZAndMorning[] = "21 ||0|\n! clock 2026-05-20 07:58:00\n";
const char kSecondDay[] =
    "11\n23 1|20000|TROCO INICIAL|\n! clock 2026-05-20 09:00:00\n";
const char kSecondZ[] =
    "! clock 2026-05-20 18:00:00\n21 ||0|\n! clock 2026-05-20 18:10:00\n"
    "download mf 3|||\ndownload mfd 4|||\ndownload tdm 3|||\n";

// The reports of one run, by name.
typedef std::map<std::string, std::string> Reports;

// A report as the comparison takes it: without the lines that hold one of
// `drop` (the report's signature, or its moment) and the moment a type-E
// report was made, and with what each
// printer signs with its own key (a document's signature, a CF-e's) made
// the same.
std::string Comparable(const std::string& text, const std::vector<std::string>& drop) {
  std::string kept;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    // The type-E record of the fiscal memory closes with the moment the
    // report was made.
    if (line.compare(0, 3, "E11") == 0) {
      const size_t body = line.find_last_not_of("\r\n") + 1;
      if (body >= 14) line.erase(body - 14, 14);
    }
    bool dropped = false;
    for (const std::string& d : drop) dropped = dropped || line.find(d) != std::string::npos;
    if (!dropped) kept += line;
    at = end;
  }
  static const std::regex kSigned("[A-Za-z0-9+/]{43}=|<Assinatura>[^<]*</Assinatura>");
  // Every time to the minute ("hh:mm:ss", a type-E moment "yyyymmddhhmmss",
  // and the Zs' and the next morning's first moments in any form): the
  // documents are stamped by the printer's running clock, which a kill, a
  // cut's restart or a slow build moves on by seconds (a Z killed before its
  // answer is taken again once the printer is back).
  static const std::regex kSeconds(
      "([0-2][0-9]:[0-5][0-9]:|20[0-9]{2}[01][0-9][0-3][0-9][0-2][0-9][0-5][0-9]|"
      "18:?00:?|07:?58:?)[0-5][0-9]");
  return std::regex_replace(std::regex_replace(kept, kSigned, "(signed)"), kSeconds, "$1ss");
}

// The report database as text, as Comparable makes it, with the operating
// time of each Z and its time spent issuing documents (reducao_z's last two
// columns) taken out into *durations, in seconds, one "operating issuing"
// pair a Z: both are the printer's running time, which a cut's restart and a
// slow build move by seconds either way (the printer is off for a moment,
// commands take longer), so they are compared to within a minute
// (SameDurations), not as text.
std::string ComparableDatabase(const std::string& path, std::string* durations) {
  std::string text = Comparable(velqara_test::DatabaseText(path), {});
  durations->clear();
  const size_t table = text.find("[reducao_z]\n");
  if (table == std::string::npos) return text;
  size_t at = table + strlen("[reducao_z]\n");
  while (at < text.size() && text[at] != '[') {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    // ...|tempo_operacional|tempo_emitindo_doc|: the last field first, so
    // that the other's place stays where it was found.
    std::string pair;
    size_t right = end - 1;  // the row's closing '|'
    for (int field = 0; field < 2 && right != std::string::npos && right > at; ++field) {
      const size_t left = text.rfind('|', right - 1);
      if (left == std::string::npos || left < at) break;
      const long seconds = strtol(text.c_str() + left + 1, nullptr, 10);
      pair = std::to_string(seconds) + (pair.empty() ? "" : " ") + pair;
      text.replace(left + 1, right - left - 1, "(time)");
      right = left;
    }
    *durations += pair + "\n";
    at = text.find('\n', at) + 1;
  }
  return text;
}

// Whether two lists of durations (ComparableDatabase) hold as many numbers,
// each within a minute of the other's.
bool SameDurations(const std::string& a, const std::string& b) {
  std::vector<long> x, y;
  for (const auto& [text, numbers] : {std::make_pair(&a, &x), std::make_pair(&b, &y)}) {
    const char* p = text->c_str();
    for (char* end = nullptr;; p = end) {
      const long n = strtol(p, &end, 10);
      if (end == p) break;
      numbers->push_back(n);
    }
  }
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (labs(x[i] - y[i]) > 60) return false;
  }
  return true;
}

bool IsDurations(const std::string& name) {
  return name.size() > 10 && name.compare(name.size() - 10, 10, " durations") == 0;
}

// Every export over the downloads in `dir`: each one's answer and what it
// wrote, as comparable text.
Reports Exports(const std::string& dir) {
  std::string key = ReadWholeFile(dir + "/sample_key.txt");
  key = key.substr(0, key.find_first_of("\r\n"));
  const std::string tdm = dir + "/sample.tdm", mfd = dir + "/sample.mfd",
                    mf = dir + "/sample.mf", out = dir + "/report";
  const char *k = key.c_str(), *first = "19/05/2026", *last = "20/05/2026";
  Reports reports;
  // The answer of each export, and what it wrote unless it is only to
  // answer 0 (the text copy also holds the power failure's notice).
  auto run = [&](const std::string& name, int code, const std::vector<std::string>& drop,
                 bool compared = true) {
    reports[name + " answer"] = std::to_string(code);
    if (compared) reports[name] = Comparable(ReadWholeFile(out), drop);
    unlink(out.c_str());
  };
  const std::vector<std::string> signature = {"EAD"};
  for (const std::string& in : {tdm, mfd}) {
    const std::string kind = in == tdm ? "TDM" : "MFD";
    const char* memory = in == tdm ? nullptr : mf.c_str();
    run(kind + " type-E",
        VelqGeraRegistrosTipoE(in.c_str(), memory, out.c_str(), first, last, kind.c_str(), k),
        {"EAD"});
    run(kind + " text copy", VelqGeraTxtTotal(in.c_str(), out.c_str(), k), signature, false);
    run(kind + " SPED",
        VelqGeraSpedFiscalECF(in.c_str(), out.c_str(), first, last, "A", "5102", "", "65",
                              "300", k),
        {"EAD", "|0000|"});
    const std::string db = dir + "/reports.db";
    const int code = VelqGeraSqliteDBTotal(in.c_str(), nullptr, db.c_str());
    reports[kind + " database answer"] = std::to_string(code);
    reports[kind + " database"] = ComparableDatabase(db, &reports[kind + " database durations"]);
    unlink(db.c_str());
    std::string input = in, output = out;
    char name[] = "Loja", street[] = "Rua", none[] = "", district[] = "Centro",
         zip[] = "01000-000", city[] = "Cidade", phone[] = "1100000000", contact[] = "Ana";
    run(kind + " Sintegra",
        VelqGeraSintegra(&input[0], &output[0], 2026, 5, name, street, 10, none, district, zip,
                         city, phone, none, contact, 0x3F),
        {});
    char from[32] = "", to[32] = "";
    reports[kind + " CRZ dates"] =
        std::to_string(VelqFindDateDownloadCRZ(in.c_str(), "1", "2", from, to)) + " " + from +
        " " + to;
    const std::string folder = dir + "/cfe " + kind;
    mkdir(folder.c_str(), 0700);
    reports[kind + " CF-e answer"] =
        std::to_string(VelqGeraXmlCfePorData(in.c_str(), folder.c_str(), first, last, k));
    DIR* documents = opendir(folder.c_str());
    std::vector<std::string> names;
    while (documents != nullptr) {
      dirent* entry = readdir(documents);
      if (entry == nullptr) break;
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    if (documents != nullptr) closedir(documents);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      reports[kind + " CF-e " + n] = Comparable(ReadWholeFile(folder + "/" + n), {});
    }
  }
  return reports;
}

bool IsAnswer(const std::string& name) {
  return name.size() > 7 && name.compare(name.size() - 7, 7, " answer") == 0;
}

// Runs the days on a new printer, with `kill` (a control line, or "")
// before the first Z, and answers the exports of its downloads; *span,
// when given, gets the milliseconds from the first Z's frame to the answer
// of the clock after it, and *landed whether a kill came by then.
bool RunDays(const std::string& kill, Reports* reports, std::string* error,
             int64_t* span = nullptr, bool* landed = nullptr) {
  LoopHarness printer;
  if (!printer.Start(error)) return false;
  if (!printer.Run(std::string(kFirstDay) + kReceipts + kFirstZ + kill, error)) return false;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  if (!printer.Run(kZAndMorning, error)) return false;
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (span != nullptr) {
    *span = (end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000;
  }
  if (landed != nullptr) {
    *landed = printer.Control("kills") != "ok 0" ||
              printer.Control("last cut").compare(0, 5, "ok 0 ") != 0;
  }
  if (!printer.Run(std::string(kSecondDay) + kReceipts + kSecondZ, error)) {
    *error += "\n" + Tail(printer.Log());
    return false;
  }
  *reports = Exports(printer.dir());
  return true;
}

// The reports on which `cut` and `uncut` differ, by name ("" when none):
// only the answers unless `all`. With `keep`, both sides of each are
// written there, named after `run`.
std::string Differences(const Reports& uncut, const Reports& cut, bool all, const char* keep,
                        const std::string& run) {
  std::string differences;
  for (const auto& report : uncut) {
    auto found = cut.find(report.first);
    if (!all && !IsAnswer(report.first)) continue;
    if (found != cut.end() && found->second == report.second) continue;
    if (found != cut.end() && IsDurations(report.first) &&
        SameDurations(report.second, found->second)) {
      continue;
    }
    differences += report.first + "; ";
    if (keep == nullptr) continue;
    const std::string base = std::string(keep) + "/" + run + " " + report.first;
    velqara_sim::WriteWholeFile(base + " uncut", report.second);
    if (found != cut.end()) velqara_sim::WriteWholeFile(base + " cut", found->second);
  }
  for (const auto& report : cut) {
    if (uncut.count(report.first) == 0) differences += report.first + " (not uncut); ";
  }
  return differences;
}

// The uncut days' reports, made once, and the span of their first Z and
// the clock after it.
const Reports& Uncut(int64_t* span) {
  static Reports* uncut = nullptr;
  static int64_t uncut_span = 0;
  if (uncut == nullptr) {
    Reports made;
    std::string error;
    EXPECT_TRUE(RunDays("", &made, &error, &uncut_span)) << error;
    for (const auto& report : made) {
      if (IsAnswer(report.first)) {
        EXPECT_EQ("0", report.second) << report.first << " uncut";
      }
    }
    uncut = new Reports(made);
  }
  *span = uncut_span;
  return *uncut;
}

// The cut where the next movement's journal file is made, before its
// header: the printer takes that file up, and every export agrees.
TEST(DownloadsAfterKillsTest, ACutAtTheNextMovementsFileAgreesWithTheUncutDays) {
  int64_t span = 0;
  const Reports& uncut = Uncut(&span);
  ASSERT_FALSE(uncut.empty());
  Reports cut;
  bool landed = false;
  std::string error;
  ASSERT_TRUE(RunDays("! cut at CreateLogFile 1 restart\n", &cut, &error, nullptr, &landed))
      << error;
  ASSERT_TRUE(landed);
  EXPECT_EQ("", Differences(uncut, cut, true, getenv("VELQARA_DOWNLOAD_KEEP"), "file"));
}

TEST(DownloadsAfterKillsTest, EveryExportAgreesWithTheUncutDays) {
  const char* asked = getenv("VELQARA_DOWNLOAD_KILLS");
  const unsigned runs = asked != nullptr ? static_cast<unsigned>(strtoul(asked, nullptr, 10)) : 0;
  if (runs == 0) GTEST_SKIP() << "VELQARA_DOWNLOAD_KILLS=N runs the kills";
  const char* seed_text = getenv("VELQARA_SWEEP_SEED");
  const uint32_t seed = seed_text != nullptr
                            ? static_cast<uint32_t>(strtoul(seed_text, nullptr, 10))
                            : static_cast<uint32_t>(time(nullptr));
  std::mt19937 random(seed);
  int64_t span = 0;
  const Reports& uncut = Uncut(&span);
  ASSERT_FALSE(uncut.empty());
  const char* keep = getenv("VELQARA_DOWNLOAD_KEEP");
  unsigned disagreed = 0, late = 0;
  for (unsigned i = 0; i < runs; ++i) {
    const int64_t ms = static_cast<int64_t>(random() % static_cast<uint32_t>(span + 1));
    const std::string kill = "! kill after " + std::to_string(ms) + " restart\n";
    SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(i) + ", " + kill);
    Reports cut;
    bool landed = false;
    std::string error;
    ASSERT_TRUE(RunDays(kill, &cut, &error, nullptr, &landed)) << error;
    // A kill that a loaded host let come after the window, in the second
    // day's sales, moves their times: only the answers are compared.
    late += landed ? 0 : 1;
    const std::string differences = Differences(uncut, cut, landed, keep, std::to_string(i));
    EXPECT_EQ("", differences);
    disagreed += differences.empty() ? 0 : 1;
  }
  printf("seed %u: %u runs, kills over %lld ms (%u came after it), %u disagreed\n", seed,
         runs, static_cast<long long>(span), late, disagreed);
}

}  // namespace
}  // namespace downloads_after_kills_test
