// The morning after a Z reduction on the simulator: a clock moved to the
// next morning answers once the printer has lived that time (the Z's day
// ended, the new day opened, the mode followed), so that the morning's
// first frames are never refused as blocked by yesterday's Z; after a
// power-on the port takes frames once the start-up's checks and an idle
// turn have run. A frame that comes while the day is still the Z's is
// refused as before.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "simulator/loop_checks.h"
#include "simulator/loop_harness.h"

namespace {

using velqara_loop::LoopHarness;
using velqara_loop::Tail;

// "YYYY-MM-DD" of the day `days` after 2026-03-02.
std::string Day(int days) { return velqara_loop::DayAfter(2026, 3, 2, days); }

const char kStart[] =
    "! clock 2026-03-02 07:50:00\n! power on\nsync\n23 1|20000|TROCO INICIAL|\n";

// Day `d`'s sale, then its Z at 18:00, `before_z` (control lines) just
// before it.
std::string SaleAndZ(int d, const std::string& before_z = "") {
  return "! clock " + Day(d) + " 09:00:00\n"
         "1 |||\n2 790|PAO|T02|UN|3|0|75|2|A|\n4 1|1000|1||01|\n5 0|0|OBRIGADO|\n"
         "! clock " + Day(d) + " 18:00:00\n" + before_z + "21 ||0|\n";
}

// The next morning's first frames at 07:58, `before` (control lines) just
// before them, none of them expecting a refusal: a paper cut (refused in a
// blocked day) and a change fund.
std::string NextMorning(int d, const std::string& before = "") {
  return "! clock " + Day(d + 1) + " 07:58:00\n" + before + "11\n23 1|20000|TROCO INICIAL|\n";
}

// Days with the clock moved to the next morning on the running printer,
// then days with the printer off overnight and powered on in the morning.
TEST(MorningAfterTest, TheMorningsFirstFramesAreNeverRefusedAsBlockedByTheZ) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  std::string script = kStart;
  int d = 0;
  for (; d < 4; ++d) script += SaleAndZ(d) + NextMorning(d);
  for (; d < 7; ++d) script += SaleAndZ(d) + "! cut\n" + NextMorning(d, "! power on\n");
  EXPECT_TRUE(printer.Run(script, &error)) << error << "\n" << Tail(printer.Log());
}

// While the Z's day lasts, the printer is blocked: a frame before
// midnight is refused as the printer refuses it.
TEST(MorningAfterTest, AFrameWhileTheZsDayLastsIsStillRefused) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  const std::string script = std::string(kStart) + SaleAndZ(0) + "! clock " + Day(0) +
                             " 23:50:00\n-11\n-23 1|20000|TROCO INICIAL|\n" + NextMorning(0);
  EXPECT_TRUE(printer.Run(script, &error)) << error << "\n" << Tail(printer.Log());
  const std::string log = printer.Log();
  size_t refusals = 0;
  // Detail 20: "RZ já emitida, ECF bloqueado até 23:59:59h".
  for (size_t at = 0; (at = log.find("CAT 8 RET0 1", at)) != std::string::npos; ++at) {
    ++refusals;
  }
  EXPECT_EQ(2u, refusals) << Tail(log);
  EXPECT_NE(std::string::npos, log.find("detail 20: RZ j")) << Tail(log);
}

// The driver's log of `script` run after kStart on a new printer (a
// failure when a line fails or is refused unexpectedly).
std::string RunOnANewPrinter(const std::string& script) {
  LoopHarness printer;
  std::string error;
  if (!printer.Start(&error)) {
    ADD_FAILURE() << error;
    return "";
  }
  EXPECT_TRUE(printer.Run(std::string(kStart) + script, &error))
      << error << "\n" << Tail(printer.Log()) << "\npaper:\n"
      << Tail(velqara_loop::ReadWholeFile(printer.File("paper.txt")), 1500);
  return printer.Log();
}

// A sale on day 0 and no Z; the next night, the day is blocked at 02:00.
// At 03:00 a receipt is refused (detail 19: "Aguardando RZ"); the Z of
// day 0 is taken, and the receipt the point of sale then opens is taken
// at once, whatever the next frame after the Z: the printer left on over
// the night, switched off and on at 03:00, or the Z with its transmission
// and the transmission's text after it.
TEST(MorningAfterTest, AfterAPendingZTheNextFrameIsTakenAtOnce) {
  const std::string sale = "! clock " + Day(0) + " 08:00:00\n"
                           "1 |||\n2 790|PAO|T02|UN|3|0|75|2|A|\n4 1|1000|1||01|\n"
                           "5 0|0|OBRIGADO|\n";
  const std::string receipt = "1 |||\n2 790|PAO|T02|UN|3|0|75|2|A|\n4 1|1000|1||01|\n"
                              "5 0|0|OBRIGADO|\n";
  const std::string night = "! clock " + Day(1) + " 03:00:00\n";
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"left on", sale + night + "-1 |||\n21 ||0|\n" + receipt},
      {"off over the night", sale + "! cut\n" + night + "! power on\n-1 |||\n21 ||0|\n" + receipt},
      {"the Z transmitted, then its text",
       sale + night + "-1 |||\n21 ||1|\n35 TRANSMITIDA|\n" + receipt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = RunOnANewPrinter(c.script);
    EXPECT_EQ(1u, velqara_loop::Count(log, "refused")) << Tail(log);
    EXPECT_EQ(1u, velqara_loop::Count(log, "detail 19: Aguardando RZ")) << Tail(log);
  }
}

// The day moves as the printer moves it, and no further: a Z at 23:50
// blocks the day until 23:59:59 (a frame at 23:55 refused with detail 20,
// one at 00:00:30 taken); between midnight and 02:00 the day's movement
// goes on, and its Z opens the next day at once.
TEST(MorningAfterTest, TheDayIsBlockedUntilMidnightAfterAZAndNoLonger) {
  const std::string sale = "1 |||\n2 790|PAO|T02|UN|3|0|75|2|A|\n4 1|1000|1||01|\n"
                           "5 0|0|OBRIGADO|\n";
  const struct {
    const char* name;
    std::string script;
    size_t refused;  // each with detail 20
    std::string z_day;  // the movement date the Z answers
  } cases[] = {
      {"a Z at 23:50", "! clock " + Day(0) + " 09:00:00\n" + sale + "! clock " + Day(0) +
                           " 23:50:00\n21 ||0|\n! clock " + Day(0) +
                           " 23:55:00\n-11\n-23 1|20000|TROCO INICIAL|\n! clock " + Day(1) +
                           " 00:00:30\n11\n23 1|20000|TROCO INICIAL|\n" + sale,
       2, Day(0)},
      {"a Z at 01:30", "! clock " + Day(0) + " 20:00:00\n" + sale + "! clock " + Day(1) +
                           " 01:00:00\n" + sale + "! clock " + Day(1) + " 01:30:00\n21 ||0|\n" +
                           "! clock " + Day(1) + " 01:31:00\n11\n" + sale,
       0, Day(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = RunOnANewPrinter(c.script);
    EXPECT_EQ(c.refused, velqara_loop::Count(log, "refused")) << Tail(log);
    EXPECT_EQ(c.refused, velqara_loop::Count(log, "detail 20: RZ j")) << Tail(log);
    // The Z's answer: the movement date it closed, ddmmyyyy.
    const std::string ddmmyyyy = c.z_day.substr(8, 2) + c.z_day.substr(5, 2) + c.z_day.substr(0, 4);
    EXPECT_NE(std::string::npos, log.find("cmd=21 cat=0 ret=1,0,0,0 tbr=9 " + ddmmyyyy + "|"))
        << Tail(log);
  }
}

// Right after a power-on the clock chip set back: the answer comes once
// the watchdog compared the clocks (its thread is up by then), and the
// printer, whose chip is now behind its last document, sells nothing.
TEST(MorningAfterTest, AClockSetBackRightAfterAStartIsComparedBeforeTheAnswer) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  ASSERT_TRUE(printer.Run(std::string(kStart) + "! clock 2026-03-02 09:00:00\n"
                          "1 |||\n2 790|PAO|T02|UN|3|0|75|2|A|\n4 1|1000|1||01|\n"
                          "5 0|0|OBRIGADO|\n! cut\n",
                          &error))
      << error << "\n" << Tail(printer.Log());
  ASSERT_EQ("ok on", printer.Control("power on"));
  EXPECT_EQ("ok the clock chip set back", printer.Control("clock 2026-03-02 08:00:00"));
  ASSERT_TRUE(printer.Run("-1 |||\n", &error)) << error;
  EXPECT_EQ(1u, velqara_loop::ClockFailureRefusals(printer.Log())) << Tail(printer.Log());
  const std::string paper = velqara_loop::ReadWholeFile(printer.File("paper.txt"));
  EXPECT_NE(std::string::npos, paper.find(" O Rel\xF3gio est\xE1 inferior ao \xFAltimo documento"))
      << Tail(paper, 1500);
}

// The kills so far.
unsigned long Kills(LoopHarness* printer) {
  const std::string answer = printer->Control("kills");
  return answer.compare(0, 3, "ok ") == 0 ? strtoul(answer.c_str() + 3, nullptr, 10) : 0;
}

// The processes a cut ended so far.
unsigned long CutsSoFar(LoopHarness* printer) {
  const std::string answer = printer->Control("last cut");
  return answer.compare(0, 3, "ok ") == 0 ? strtoul(answer.c_str() + 3, nullptr, 10) : 0;
}

// A power cut at each checkpoint of a Z reduction's print, the printer
// powered on again: the resume completes the Z, and the next morning's
// first frames are taken. Aimed at the pieces of text the roll takes and
// at each pass of the executor's checkpoints and its model's seal, one day
// each, until a cut armed before the Z no longer comes in it. By default
// every 650th piece of its text (it hands the roll some two thousand),
// every third pass of the executor's checkpoints and every seal;
// VELQARA_SWEEP=full every tenth piece and every pass.
TEST(MorningAfterTest, APowerCutAnywhereInTheZsPrintLeavesTheNextMorningOpen) {
  const char* sweep = getenv("VELQARA_SWEEP");
  const bool full = sweep != nullptr && strcmp(sweep, "full") == 0;
  const struct {
    const char* name;
    unsigned step;
  } kAims[] = {{"paper:", full ? 10u : 650u}, {"MainManager", full ? 1u : 3u}, {"Seal", 1u}};
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  ASSERT_TRUE(printer.Run(kStart, &error)) << error << "\n" << Tail(printer.Log());
  int d = 0;
  for (const auto& aim : kAims) {
    const std::string name = aim.name;
    unsigned cut = 0;
    bool in_the_z = true;
    for (unsigned n = 1; in_the_z && n <= 4000; n += aim.step, ++d) {
      const std::string armed = "cut at " + name + " " + std::to_string(n) + " restart";
      SCOPED_TRACE(armed + " before the Z of " + Day(d));
      const unsigned long before = CutsSoFar(&printer);
      // The Z's print goes on after its answer: the clock's answer comes
      // once it ended.
      ASSERT_TRUE(printer.Run(SaleAndZ(d, "! " + armed + "\n") + "! clock " + Day(d) +
                                  " 18:30:00\n",
                              &error))
          << error << "\n" << Tail(printer.Log());
      in_the_z = CutsSoFar(&printer) > before;
      // Past the Z's print the cut is still armed: a power cycle drops it.
      if (in_the_z) {
        ++cut;
      } else {
        ASSERT_TRUE(printer.Run("! cut\n! power on\n", &error)) << error;
      }
      ASSERT_TRUE(printer.Run(NextMorning(d), &error)) << error << "\n" << Tail(printer.Log());
    }
    EXPECT_FALSE(in_the_z) << name << ": 4000 passes did not reach past the Z";
    EXPECT_GT(cut, 0u) << name;
    printf("the Z cut at %u passes of %s\n", cut, name.c_str());
  }
}

// Milliseconds of the monotonic clock.
int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Kills of the firmware at moments drawn over a Z reduction's print and
// the forward clock to the next morning that follows it (the clock's
// answer waits for the print, then for the morning's first idle turns):
// VELQARA_MORNING_KILLS=N days, each with one kill (with the sweep asked
// for, CI's, four), drawn from VELQARA_SWEEP_SEED, else the time. The
// printer comes back at once each time. The next morning's first frames
// are never refused, and no start asks for the technician over the clock.
TEST(MorningAfterTest, AKillInTheZOrTheClockAfterItLeavesTheNextMorningOpen) {
  const char* asked = getenv("VELQARA_MORNING_KILLS");
  const bool sweep = getenv("VELQARA_SWEEP") != nullptr || getenv("VELQARA_SWEEP_SEED") != nullptr;
  const unsigned days = asked != nullptr ? static_cast<unsigned>(strtoul(asked, nullptr, 10))
                                         : sweep ? 4u : 0u;
  if (days == 0) GTEST_SKIP() << "VELQARA_MORNING_KILLS=N (or the sweep) runs the kills";
  const char* seed_text = getenv("VELQARA_SWEEP_SEED");
  const uint32_t seed = seed_text != nullptr ? static_cast<uint32_t>(strtoul(seed_text, nullptr, 10))
                                             : static_cast<uint32_t>(time(nullptr));
  std::mt19937 random(seed);
  const unsigned kDaysPerPrinter = 20;  // a new printer now and then: journals stay short
  unsigned killed = 0;
  for (unsigned done = 0; done < days;) {
    LoopHarness printer;
    std::string error;
    ASSERT_TRUE(printer.Start(&error)) << error;
    ASSERT_TRUE(printer.Run(kStart, &error)) << error << "\n" << Tail(printer.Log());
    // The span the kills are drawn over, from the Z's frame to the answer
    // of the clock that follows it, as this printer takes it uncut.
    ASSERT_TRUE(printer.Run(SaleAndZ(0).substr(0, SaleAndZ(0).rfind("21 ")), &error)) << error;
    const int64_t start = NowMs();
    ASSERT_TRUE(printer.Run("21 ||0|\n! clock " + Day(1) + " 07:58:00\n", &error)) << error;
    const int64_t span = NowMs() - start;
    ASSERT_TRUE(printer.Run("11\n23 1|20000|TROCO INICIAL|\n", &error)) << error;
    for (unsigned d = 1; d < kDaysPerPrinter && done < days; ++d, ++done) {
      const int64_t ms = static_cast<int64_t>(random() % static_cast<uint32_t>(span + 1));
      const std::string kill = "! kill after " + std::to_string(ms) + " restart\n";
      SCOPED_TRACE("seed " + std::to_string(seed) + ", day " + Day(d) + ", kill after " +
                   std::to_string(ms) + " ms of " + std::to_string(span));
      const unsigned long before = Kills(&printer);
      ASSERT_TRUE(printer.Run(SaleAndZ(d, kill) + NextMorning(d), &error))
          << error << "\n" << Tail(printer.Log());
      // A kill that came after the morning's frames (a loaded host) lands
      // before the next day's first.
      killed += Kills(&printer) > before ? 1 : 0;
      const std::string paper = velqara_loop::ReadWholeFile(printer.File("paper.txt"));
      // "... Informar ao Credenciado ...", "... aguardando credenciado".
      ASSERT_EQ(std::string::npos, paper.find("redenciado")) << "the technician asked for";
    }
  }
  printf("seed %u: %u days, %u kills landed within their day\n", seed, days, killed);
  EXPECT_GT(killed, 0u);
}

}  // namespace
