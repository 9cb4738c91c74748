// The printer's clock on the simulated printer: summer time and the Z's
// clock setting move it, a clock chip set back under a running printer is
// caught by its watchdog, and no document is dated before the one printed
// before it; all across power cuts.
#include <stdlib.h>
#include <time.h>

#include <regex>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "simulator/loop_checks.h"
#include "simulator/loop_harness.h"
#include "velqara.h"

namespace {

using velqara_loop::Count;
using velqara_loop::LoopHarness;
using velqara_loop::ReadWholeFile;

// A printer opened on 2026-03-02 07:50:30 with a cash supply in its day.
const char kOpening[] =
    "! clock 2026-03-02 07:50:00\n! power on\nsync\n"
    "! clock 2026-03-02 07:50:30\n-11\n"
    "23 1|20000|TROCO INICIAL|\n";

const char kPowerCycle[] = "! cut\n! power on\nsync\n";

// The documents on the paper roll, by the line of their header that holds
// their date, time and COO: every COO one more than the one before, every
// date and time at or after the one before, and `count` of them. "" when
// so, else the fault.
std::string DocumentsOutOfOrder(const std::string& paper, int count) {
  static const std::regex kHeader(
      "^(\\d\\d)/(\\d\\d)/(\\d{4}) (\\d\\d):(\\d\\d):(\\d\\d)V? .*COO:(\\d{9})$");
  std::istringstream lines(paper);
  std::string line, last_line;
  std::string last_moment;
  long last_coo = 0;
  int documents = 0;
  for (std::smatch m; std::getline(lines, line);) {
    if (!std::regex_match(line, m, kHeader)) continue;
    const std::string moment = m[3].str() + m[2].str() + m[1].str() + m[4].str() + m[5].str() +
                               m[6].str();
    const long coo = atol(m[7].str().c_str());
    if (documents > 0 && (coo != last_coo + 1 || moment < last_moment)) {
      return "\"" + line + "\" after \"" + last_line + "\"";
    }
    last_moment = moment;
    last_coo = coo;
    last_line = line;
    ++documents;
  }
  return documents == count ? "" : std::to_string(documents) + " documents on the paper";
}

size_t DocumentsOn(const std::string& paper) { return Count(paper, " COO:0"); }

class ClockSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(printer_.Start(&error_)) << error_; }
  // Runs a script; false with the log's end in the failure.
  void Run(const std::string& script) {
    ASSERT_TRUE(printer_.Run(script, &error_)) << error_ << "\n" << printer_.Log();
  }
  std::string Clock() { return printer_.Control("clock"); }
  // The paper roll once it holds `documents` documents and `text` (the
  // printer answers a command before its print engine is done with the
  // paper); what it holds after two minutes otherwise.
  std::string PaperWith(size_t documents, const std::string& text = "") {
    std::string paper;
    for (int waited = 0; waited < 1200; ++waited) {
      paper = ReadWholeFile(printer_.File("paper.txt"));
      if (DocumentsOn(paper) >= documents && paper.find(text) != std::string::npos) break;
      const struct timespec pause = {0, 100000000};
      nanosleep(&pause, nullptr);
    }
    return paper;
  }
  // The seconds the printer's clock is past `at` (YYYY-MM-DD HH:MM:SS,
  // local time); a large negative number when it cannot be read.
  long ClockPast(const std::string& at) {
    const std::string answer = Clock();
    struct tm clock = {}, mark = {};
    if (answer.compare(0, 3, "ok ") != 0 ||
        strptime(answer.c_str() + 3, "%Y-%m-%d %H:%M:%S", &clock) == nullptr ||
        strptime(at.c_str(), "%Y-%m-%d %H:%M:%S", &mark) == nullptr) {
      return -1000000;
    }
    clock.tm_isdst = mark.tm_isdst = -1;
    return static_cast<long>(mktime(&clock) - mktime(&mark));
  }
  // The printer's clock at `at` or a little after (the time the steps
  // since took, however slow the machine: at most ten minutes here).
  void ExpectClockAt(const std::string& at, const char* why = "") {
    const long past = ClockPast(at);
    EXPECT_TRUE(past >= 0 && past < 600) << Clock() << " for " << at << " " << why;
  }

  LoopHarness printer_;
  std::string error_;
};

// Entering summer time moves the clock an hour on and a second entry is
// refused, also after a power cut; leaving moves it an hour back and may be
// done again.
TEST_F(ClockSettingsTest, SummerTimeMovesTheClockAndIsKeptAcrossAPowerCut) {
  Run(std::string(kOpening) + "21 ||0|\n80 1|\n");
  ExpectClockAt("2026-03-02 08:50:30");
  Run("-80 1|\n");
  EXPECT_EQ(1u, Count(printer_.Log(), "CAT 13 RET0 2"));
  Run(kPowerCycle);
  ExpectClockAt("2026-03-02 08:50:30", "the clock chip kept it");
  Run("-80 1|\n");
  EXPECT_EQ(2u, Count(printer_.Log(), "CAT 13 RET0 2")) << "still in summer time";
  Run("! clock 2026-03-02 11:00:00\n80 0|\n");
  ExpectClockAt("2026-03-02 10:00:00");
  Run(std::string(kPowerCycle) + "-80 0|\n");
  EXPECT_EQ(3u, Count(printer_.Log(), "CAT 13 RET0 2")) << "out of summer time after the cut";
  Run("80 1|\n");
  ExpectClockAt("2026-03-02 11:00:00");
  const std::string paper = PaperWith(2);
  EXPECT_EQ("", DocumentsOutOfOrder(paper, 2)) << paper;
}

// The Z's clock setting moves the clock to the time set: the reading after
// the Z, and the documents after a power cut, are dated after it.
TEST_F(ClockSettingsTest, TheZsClockSettingMovesTheClock) {
  Run(std::string(kOpening) + "! clock 2026-03-02 18:00:00\n21 02032026|180400|0|\n");
  ExpectClockAt("2026-03-02 18:04:00");
  Run("20 0|\n");
  Run(kPowerCycle);
  ExpectClockAt("2026-03-02 18:04:00", "the clock chip kept it");
  Run("! clock 2026-03-03 08:00:00\n" + std::string(kPowerCycle) + "-11\n23 1|20000|TROCO INICIAL|\n");
  const std::string paper = PaperWith(4);
  EXPECT_NE(std::string::npos, paper.find("02/03/2026 18:04:00                COO:000000002"))
      << "the Z at the time set";
  EXPECT_NE(std::string::npos, paper.find("02/03/2026 18:04:0", paper.find("COO:000000002") + 1))
      << "the X reading after it";
  EXPECT_EQ("", DocumentsOutOfOrder(paper, 4)) << paper;

  // The second copy, from the journal, dates them alike.
  Run("download mfd 4|||\n");
  printer_.Stop();
  const std::string key_text = ReadWholeFile(printer_.File("sample_key.txt"));
  const std::string key = key_text.substr(0, key_text.find('\n'));
  const std::string copy_path = printer_.File("copy.txt");
  ASSERT_EQ(0, VelqGeraTxtTotal(printer_.File("sample.mfd").c_str(), copy_path.c_str(),
                                key.c_str()));
  const std::string copy = ReadWholeFile(copy_path);
  EXPECT_NE(std::string::npos, copy.find("02/03/2026 18:04:00                COO:000000002"));
  EXPECT_EQ("", DocumentsOutOfOrder(copy, 4)) << copy;
}

// The clock chip set back half an hour under a running printer: its
// watchdog sees the chip behind the last document, the printer is blocked
// for its clock, the next document is refused, and the documents of the
// day stay in order; after a power cut it stays blocked until the clock
// passes the last document.
TEST_F(ClockSettingsTest, AClockSetBackWhileRunningIsCaughtByTheWatchdog) {
  Run(std::string(kOpening) + "! clock 2026-03-02 09:00:00\n23 1|20000|TROCO INICIAL|\n");
  // A moment a few seconds back is time already passed on the printer.
  EXPECT_EQ("ok the clock is past it", printer_.Control("clock 2026-03-02 08:59:50"));
  EXPECT_EQ("ok the clock chip set back", printer_.Control("clock 2026-03-02 08:30:00"));
  ExpectClockAt("2026-03-02 09:00:00", "the firmware's clock ran on");
  Run("-23 1|20000|TROCO INICIAL|\n");
  EXPECT_EQ(1u, velqara_loop::ClockFailureRefusals(printer_.Log())) << printer_.Log();
  const char kBehind[] = " O Rel\xF3gio est\xE1 inferior ao \xFAltimo documento";
  EXPECT_NE(std::string::npos, PaperWith(2, kBehind).find(kBehind));
  Run(std::string(kPowerCycle) + "-23 1|20000|TROCO INICIAL|\n");
  ExpectClockAt("2026-03-02 08:30:00", "the system clock from the chip");
  Run("! clock 2026-03-02 09:10:00\n" + std::string(kPowerCycle) +
      "23 1|20000|TROCO INICIAL|\n");
  EXPECT_EQ("", DocumentsOutOfOrder(PaperWith(3), 3));
}

// The clock holds up to the time type's last moment, 2099-12-31 23:59:59:
// a later one is refused and the clock left as it was.
TEST_F(ClockSettingsTest, TheClockIsNotSetPastTheLastDayOf2099) {
  ASSERT_EQ("ok", printer_.Control("clock 2099-12-31 23:00:00"));
  EXPECT_EQ("error no such time (the printer's clock holds 1970-01-01 to 2099-12-31 23:59:59)",
            printer_.Control("clock 2100-01-01 00:00:00"));
  ExpectClockAt("2099-12-31 23:00:00", "left as it was");
  Run(std::string(kOpening));
  EXPECT_EQ("error no such time (the printer's clock holds 1970-01-01 to 2099-12-31 23:59:59)",
            printer_.Control("clock 2100-01-01 00:00:00"));
  ExpectClockAt("2026-03-02 07:50:30", "left as it was");
}

}  // namespace
