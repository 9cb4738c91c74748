/*
 * Checks the text store of a voucher and the watch that forces a close after two minutes. CCDInfo
 * takes text through InsertCCD_Texto into a fixed area of 20480 bytes and gives it back by
 * position or line by line, where GetCCD_Linha moves an index that lasts between calls.
 * TimeManagerCcdRg keeps a start time in seconds and compares it with the clock, which the tests
 * fix with ScopedFixedClock.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "fiscaldata/ccd_info.h"
#include "fiscaldata/time_manager_ccd_rg.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "foundation/rtc_time.h"

namespace {

// Reads every line of the voucher text with lines of `size` characters.
std::string Lines(CCDInfo* info, int size, int count) {
  std::string out;
  char line[64];
  for (int i = 0; i < count; ++i) {
    int n = info->GetCCD_Linha(line, size);
    out += "[" + std::string(line, n) + "]";
  }
  return out;
}

TEST(CCDInfoTest, GetCCD_LinhaSkipsCarriageReturnsAndEndsAfterLineFeeds) {
  CCDInfo info;
  const char text[] = "AB\r\nCD\n";
  ASSERT_EQ(info.InsertCCD_Texto(text, 7), 7);
  char line[48];
  EXPECT_EQ(info.GetCCD_Linha(line, 48), 3);
  EXPECT_EQ(std::string(line, 3), "AB\n");
  // The index counts bytes passed, not copied: A, B, the skipped carriage return and the line feed
  // make 4.
  EXPECT_EQ(info.GetCCD_LinhaIndex(), 4);
  EXPECT_EQ(info.GetCCD_Linha(line, 48), 3);
  EXPECT_EQ(std::string(line, 3), "CD\n");
  EXPECT_EQ(info.GetCCD_LinhaIndex(), 7);
}

TEST(CCDInfoTest, GetCCD_LinhaSplitsLinesLongerThanTheSize) {
  CCDInfo info;
  info.InsertCCD_Texto("ABCDE\nFG\r\r\n", 11);
  // A line feed counts towards the size and closes a piece early, so E comes with it. FG fills its
  // piece, and the skipped carriage returns leave the line feed alone in the next.
  EXPECT_EQ(Lines(&info, 2, 5), "[AB][CD][E\n][FG][\n]");
}

TEST(CCDInfoTest, GetCCD_LinhaCopiesZeroBytesPastTheTextUpToTheArea) {
  CCDInfo info;
  info.InsertCCD_Texto("X\n", 2);
  char line[48];
  info.GetCCD_Linha(line, 48);
  memset(line, '#', sizeof(line));
  // Past the text there is no line feed to stop at, so 48 zero bytes are copied. The return value
  // does not mark the end of the text; a reader has to compare the index with the stored size.
  EXPECT_EQ(info.GetCCD_Linha(line, 48), 48);
  EXPECT_EQ(line[0], '\0');
  EXPECT_EQ(line[47], '\0');
}

TEST(CCDInfoTest, GetCCD_LinhaStopsAtTheEndOfTheArea) {
  CCDInfo info;
  std::string full(CCDInfo::kTamanhoTexto, 'x');
  ASSERT_EQ(info.InsertCCD_Texto(full.data(), static_cast<int>(full.size())),
            CCDInfo::kTamanhoTexto);
  char line[64];
  int total = 0;
  for (int n; (n = info.GetCCD_Linha(line, 64)) > 0;) total += n;
  EXPECT_EQ(total, CCDInfo::kTamanhoTexto);
  EXPECT_EQ(info.GetCCD_LinhaIndex(), CCDInfo::kTamanhoTexto);
  EXPECT_EQ(info.GetCCD_Linha(line, 64), 0);
}

TEST(CCDInfoTest, InsertCCD_TextoDropsWhatExceedsTheArea) {
  CCDInfo info;
  std::string block(20000, 'a');
  EXPECT_EQ(info.InsertCCD_Texto(block.data(), 20000), 20000);
  // 20480 - 20000 leaves room for 480; the rest of the 1000 is dropped and the count stored is
  // returned.
  EXPECT_EQ(info.InsertCCD_Texto(block.data(), 1000), 480);
  EXPECT_EQ(info.InsertCCD_Texto(block.data(), 1), 0);
  int size = 0;
  info.GetCCD_Buffer(&size);
  EXPECT_EQ(size, CCDInfo::kTamanhoTexto);
  EXPECT_EQ(info.InsertCCD_Texto(block.data(), -5), 0);
  EXPECT_EQ(info.InsertCCD_Texto(nullptr, 5), 0);
}

TEST(CCDInfoTest, GetCCD_TextoCutsToTheStoredText) {
  CCDInfo info;
  info.InsertCCD_Texto("0123456789", 10);
  char out[32];
  EXPECT_EQ(info.GetCCD_Texto(out, 2, 3), 3);
  EXPECT_EQ(std::string(out, 3), "234");
  EXPECT_EQ(info.GetCCD_Texto(out, 4, 100), 6);
  EXPECT_EQ(std::string(out, 6), "456789");
  EXPECT_EQ(info.GetCCD_Texto(out, 10, 5), 0);
  EXPECT_EQ(info.GetCCD_Texto(out, 11, 5), 0);
  EXPECT_EQ(info.GetCCD_Texto(out, -1, 5), 0);
  EXPECT_EQ(info.GetCCD_Texto(out, 0, -5), 0);
  EXPECT_EQ(info.GetCCD_Texto(out, 20480, 1), 0);
  // 2 + 2147483647 does not fit in a 32-bit int, so the size has to be cut without adding it to
  // the position.
  EXPECT_EQ(info.GetCCD_Texto(out, 2, 2147483647), 8);
}

TEST(CCDInfoTest, InitClearsTheTextAndTheIndexes) {
  CCDInfo info;
  info.SetCCD_RPIndex(2);
  info.SetCCD_Parcela(5);
  info.SetCCD_NrParcelasAusente(1);
  RtcAbsoluteTime t;
  t = 1000ul;
  info.setDtExecStart(t);
  info.setDtExecEnd(t);
  info.InsertCCD_Texto("abc\n", 4);
  char line[8];
  info.GetCCD_Linha(line, 8);
  info.Init();
  EXPECT_EQ(info.GetCCD_RPIndex(), -1);
  EXPECT_EQ(info.GetCCD_Parcela(), -1);
  EXPECT_EQ(info.GetCCD_NrParcelasAusente(), 0);
  EXPECT_EQ(info.getDtExecStart().Seconds(), 0u);
  EXPECT_EQ(info.getDtExecEnd().Seconds(), 0u);
  EXPECT_EQ(info.GetCCD_LinhaIndex(), 0);
  // Starts at -1 so that the 0 checked below must have been written by the call.
  int size = -1;
  char* text = info.GetCCD_Buffer(&size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(text[0], '\0');
}

// The watch reads the library's clock in local time; the tests fix it.
uint32_t LocalSeconds(int d, int mo, int y, int h, int mi, int s) {
  RtcAbsoluteTime t;
  t.Set(d, mo, y, h, mi, s);
  return t.Seconds();
}

TEST(TimeManagerCcdRgTest, WatchClockFollowsTheFixedClock) {
  velqara::ScopedFixedClock clock(10, 3, 2024, 14, 0, 5);
  EXPECT_EQ(TimeManagerCcdRg::currentTimeSeconds(),
            LocalSeconds(10, 3, 2024, 14, 0, 5));
  // The product exceeds 32 bits, so the milliseconds are compared after wrapping modulo 2^32.
  EXPECT_EQ(TimeManagerCcdRg::currentTimeMillis(),
            LocalSeconds(10, 3, 2024, 14, 0, 5) * 1000u);
}

// Exactly 120 seconds are still allowed; 121 are enough to force the close.
TEST(TimeManagerCcdRgTest, ForcedCloseOnlyAfterMoreThanTwoMinutes) {
  const uint32_t start = LocalSeconds(10, 3, 2024, 14, 0, 0);
  TimeManagerCcdRg watch;
  EXPECT_EQ(watch.markTimeStamp(static_cast<int32_t>(start)), 0);
  struct Case {
    int minute, second, expected;
  } cases[] = {{0, 0, 0}, {1, 59, 0}, {2, 0, 0}, {2, 1, 1}, {30, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minute * 60 + c.second);
    velqara::ScopedFixedClock clock(10, 3, 2024, 14, c.minute, c.second);
    EXPECT_EQ(watch.checkTimeForCancelCcdRg(), c.expected);
  }
}

TEST(TimeManagerCcdRgTest, WatchRunsPast2038AndUpToTheEndOf2099) {
  // A start from 19/01/2038 03:14:08 on is negative in the start's 32 bits:
  // it is still a running watch.
  const struct {
    int d, mo, y, h, mi;
  } starts[] = {{19, 1, 2038, 3, 14}, {1, 6, 2060, 10, 0}, {31, 12, 2099, 23, 50}};
  for (const auto& at : starts) {
    SCOPED_TRACE(at.y);
    TimeManagerCcdRg watch;
    watch.markTimeStamp(static_cast<int32_t>(LocalSeconds(at.d, at.mo, at.y, at.h, at.mi, 8)));
    {
      // This clock has its own block so that it ends before the next one is set. The elapsed time
      // is 120 seconds here and 121 below.
      velqara::ScopedFixedClock clock(at.d, at.mo, at.y, at.h, at.mi + 2, 8);
      EXPECT_EQ(watch.checkTimeForCancelCcdRg(), 0);
    }
    velqara::ScopedFixedClock clock(at.d, at.mo, at.y, at.h, at.mi + 2, 9);
    EXPECT_EQ(watch.checkTimeForCancelCcdRg(), 1);
  }
}

TEST(TimeManagerCcdRgTest, StoppedWatchNeverForcesAClose) {
  TimeManagerCcdRg watch;
  velqara::ScopedFixedClock clock(10, 3, 2024, 14, 0, 0);
  EXPECT_EQ(watch.checkTimeForCancelCcdRg(), 0);
  watch.markTimeStamp(static_cast<int32_t>(LocalSeconds(10, 3, 2024, 13, 50, 0)));
  EXPECT_EQ(watch.checkTimeForCancelCcdRg(), 1);
  watch.stopCheck();
  EXPECT_EQ(watch.getStartTime(), 0);
  EXPECT_EQ(watch.checkTimeForCancelCcdRg(), 0);
  // Read as unsigned, -5 is 4294967291, later than the clock, so no time has elapsed.
  watch.markTimeStamp(-5);
  EXPECT_EQ(watch.checkTimeForCancelCcdRg(), 0);
}

TEST(TimeManagerCcdRgTest, AStartInTheFutureDoesNotForceAClose) {
  TimeManagerCcdRg watch;
  // One hour ahead: a plain unsigned difference would wrap to a huge value and force the close at
  // once.
  watch.markTimeStamp(static_cast<int32_t>(LocalSeconds(10, 3, 2024, 15, 0, 0)));
  velqara::ScopedFixedClock clock(10, 3, 2024, 14, 0, 0);
  EXPECT_EQ(watch.checkTimeForCancelCcdRg(), 0);
}

}  // namespace
