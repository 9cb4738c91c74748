// The day's edges on the simulator, crossed by the printer's own clock
// while the point of sale streams frames as fast as the printer answers:
// 02:00:00 of a started movement, midnight after a Z, the month's end
// after a Z. A receipt is opened (1) and cancelled (31) again and again
// from two seconds before the edge. No receipt carries a time past its
// movement's end, none is refused for a block the clock has left, and the
// device's own answers stand: detail 19 once 02:00:00 has passed, detail
// 20 while the Z's day lasts, the month's reading before June's first
// receipt. VELQARA_EDGE_RUNS=N runs each edge N times (default once).
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "simulator/loop_checks.h"
#include "simulator/loop_harness.h"

namespace day_edges {

using velqara_loop::LoopHarness;
using velqara_loop::Tail;

const char kSale[] =
    "1 |||\n2 790|PAO|T02|UN|3|0|75|2|A|\n4 1|1000|1||01|\n5 0|0|OBRIGADO|\n";

int Runs() {
  const char* asked = getenv("VELQARA_EDGE_RUNS");
  const int runs = asked != nullptr ? atoi(asked) : 1;
  return runs > 0 ? runs : 1;
}

// "YYYYMMDDhhmmss" of a reply's "ddmmyyyyhhmmss", for comparing.
std::string Sortable(const std::string& ddmmyyyyhhmmss) {
  return ddmmyyyyhhmmss.substr(4, 4) + ddmmyyyyhhmmss.substr(2, 2) +
         ddmmyyyyhhmmss.substr(0, 2) + ddmmyyyyhhmmss.substr(8, 6);
}

// The times ("YYYYMMDDhhmmss") the replies of the receipts opened in `log`
// name, in order.
std::vector<std::string> OpeningStamps(const std::string& log) {
  std::vector<std::string> stamps;
  const std::string head = "<- package seq=";
  for (size_t at = 0; (at = log.find(head, at)) != std::string::npos; ++at) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? end : end - at);
    if (line.find(" cmd=1 cat=0 ") == std::string::npos) continue;
    // "... tbr=N COO|ddmmyyyyhhmmss |VB|serial|"
    const size_t bar = line.find('|', line.find("tbr="));
    if (bar == std::string::npos || line.size() < bar + 15) continue;
    stamps.push_back(Sortable(line.substr(bar + 1, 14)));
  }
  return stamps;
}

// The printer's clock as "YYYYMMDDhhmmss" ("" when it cannot be read).
std::string PrinterClock(LoopHarness* printer) {
  const std::string answer = printer->Control("clock");
  if (answer.size() < 22 || answer.compare(0, 3, "ok ") != 0) return "";
  std::string digits;
  for (char c : answer.substr(3, 19)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// What one run over an edge saw.
struct Crossing {
  std::vector<std::string> stamps;  // the receipts opened, as stamped
  int refused_after_edge = 0;       // refused though the clock read past the block
  int refused = 0;                  // every refusal of a receipt
  std::string refusal;              // the first refusal's answer
  std::string log;
};

// On `printer`, from `from` ("YYYY-MM-DD hh:mm:ss"): receipts opened and
// cancelled, each opening preceded by a reading of the printer's clock,
// up to the first opening sent after the clock read past `until`
// ("YYYYMMDDhhmmss"), at most 5000 (a pair takes milliseconds on the fast
// simulator, seconds on a loaded machine).
// A refusal counts against the edge when the clock read before it was at
// `open_from` or later (the block it cites had ended).
Crossing Cross(LoopHarness* printer, const std::string& from, const std::string& until,
               const std::string& open_from) {
  Crossing seen;
  std::string error;
  EXPECT_TRUE(printer->Run("! clock " + from + "\n", &error)) << error;
  const size_t start = printer->Log().size();
  for (int n = 0; n < 5000; ++n) {
    const std::string clock = PrinterClock(printer);
    if (clock.empty()) break;
    error.clear();
    if (printer->Run("1 |||\n", &error)) {
      EXPECT_TRUE(printer->Run("31\n", &error)) << error;
    } else {
      ++seen.refused;
      if (seen.refusal.empty()) seen.refusal = error;
      if (clock >= open_from) ++seen.refused_after_edge;
    }
    if (clock > until) break;
  }
  seen.log = printer->Log().substr(start);
  seen.stamps = OpeningStamps(seen.log);
  return seen;
}

// A new printer with the day's sale at 09:00 on `day` and, when asked, its
// Z at 23:40.
bool NewPrinterWithASale(LoopHarness* printer, const std::string& day, bool z) {
  std::string error;
  if (!printer->Start(&error)) {
    ADD_FAILURE() << error;
    return false;
  }
  std::string script = "! clock " + day + " 07:50:00\n! power on\nsync\n"
                       "23 1|20000|TROCO INICIAL|\n! clock " + day + " 09:00:00\n" + kSale;
  if (z) script += "! clock " + day + " 23:40:00\n21 ||0|\n";
  const bool ok = printer->Run(script, &error);
  EXPECT_TRUE(ok) << error << "\n" << Tail(printer->Log());
  return ok;
}

// 02:00:00 of the movement of 19/05 still belongs to it; from 02:00:01 a
// receipt waits for the Z (detail 19). No receipt opens stamped later.
TEST(DayEdgesTest, AtTwoOClockNoReceiptOpensPastItsMovementsEnd) {
  for (int run = 0; run < Runs(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    LoopHarness printer;
    ASSERT_TRUE(NewPrinterWithASale(&printer, "2026-05-19", false));
    const Crossing seen = Cross(&printer, "2026-05-20 01:59:58", "20260520020001", "99");
    int past = 0;
    for (const std::string& stamp : seen.stamps) past += stamp > "20260520020000" ? 1 : 0;
    EXPECT_EQ(0, past) << "receipts stamped past 02:00:00 of the movement\n" << Tail(seen.log);
    EXPECT_GT(seen.refused, 0) << Tail(seen.log);
    EXPECT_NE(std::string::npos, seen.refusal.find("detail 19: Aguardando RZ")) << seen.refusal;
  }
}

// After a Z at 23:40 the day is blocked through 23:59:59 (detail 20); a
// receipt sent after the clock read 00:00:00 opens, stamped on the new
// day. Over the month's end, the month's reading prints first.
TEST(DayEdgesTest, AfterAZMidnightEndsTheBlockForTheNextFrame) {
  const struct {
    const char* name;
    const char* day;
    const char* from;
    const char* midnight;
    const char* until;
  } cases[] = {
      {"midnight", "2026-05-19", "2026-05-19 23:59:58", "20260520000000", "20260520000000"},
      {"the month's end", "2026-05-31", "2026-05-31 23:59:58", "20260601000000",
       "20260601000000"},
  };
  for (const auto& c : cases) {
    for (int run = 0; run < Runs(); ++run) {
      SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
      LoopHarness printer;
      ASSERT_TRUE(NewPrinterWithASale(&printer, c.day, true));
      const Crossing seen = Cross(&printer, c.from, c.until, c.midnight);
      EXPECT_EQ(0, seen.refused_after_edge)
          << "refused after the clock read " << c.midnight << "\n" << Tail(seen.log);
      ASSERT_FALSE(seen.stamps.empty()) << Tail(seen.log);
      for (const std::string& stamp : seen.stamps) EXPECT_GE(stamp, c.midnight);
      if (seen.refused > 0) {
        EXPECT_NE(std::string::npos, seen.refusal.find("detail 20: RZ j")) << seen.refusal;
      }
      if (strcmp(c.name, "the month's end") == 0) {
        // The Z's own paper ends at its cut; what follows is June's.
        const std::string paper = velqara_loop::ReadWholeFile(printer.File("paper.txt"));
        const size_t reading = paper.find("LEITURA MEM\xD3RIA FISCAL");
        ASSERT_NE(std::string::npos, reading) << Tail(paper, 1500);
        const size_t first_receipt = paper.find("CUPOM FISCAL", paper.rfind("REDU\xC7\xC3O Z"));
        EXPECT_LT(reading, first_receipt) << Tail(paper, 3000);
      }
    }
  }
}

}  // namespace day_edges
