// The simulated printer's clock: on the host's monotonic clock, kept in a
// file of its own.
#include <stdio.h>

#include <string>

#include "foundation/clock_bridge.h"
#include "foundation/rtc_time.h"
#include "gtest/gtest.h"
#include "mode_manager/live_clock.h"
#include "mode_manager/mode_service.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "replay/temp_dir.h"
#include "simulator/day_script.h"
#include "simulator/loop_harness.h"
#include "simulator/simulator_devices.h"

namespace {

// The host's clocks as a test moves them.
int64_t g_wall = 0;
int64_t g_monotonic_ns = 0;
std::string g_boot = "boot-1";
const velqara_sim::HostClocks kTestClocks = {
    [] { return g_wall; }, [] { return g_monotonic_ns; }, [] { return g_boot; }};

class PrinterClockTest : public ::testing::Test {
 protected:
  PrinterClockTest() : panel_(velqara_sim::CreateSharedPanel()) {
    g_wall = 1700000000;
    g_monotonic_ns = 5000000000;
    g_boot = "boot-1";
    velqara_sim::SetHostClocks(&kTestClocks);
  }
  ~PrinterClockTest() override { velqara_sim::SetHostClocks(nullptr); }

  TempDir dir_;
  velqara_sim::SimulatorPanel* panel_;
};

constexpr int64_t kSet = 1772370000;  // the moment the clock is set to

TEST_F(PrinterClockTest, AHostClockJumpNeverMovesThePrinterClock) {
  ASSERT_TRUE(dir_.ok());
  ASSERT_NE(nullptr, panel_);
  std::string error;
  ASSERT_TRUE(velqara_sim::KeepPrinterClockIn(panel_, dir_.File("clock"), &error)) << error;
  EXPECT_EQ(g_wall, velqara_sim::PrinterClockNow()) << "a new printer's clock is the host's";
  ASSERT_TRUE(velqara_sim::SetPrinterClock(kSet));

  g_wall += 3 * 86400;  // the host's wall clock jumps ahead three days...
  g_monotonic_ns += 7500000000;  // ...while 7.5 seconds pass
  EXPECT_EQ(kSet + 7, velqara_sim::PrinterClockNow());
  g_wall -= 10 * 86400;  // and back
  EXPECT_EQ(kSet + 7, velqara_sim::PrinterClockNow());

  // A restart of the simulator in the same boot goes on from the file.
  g_monotonic_ns += 2000000000;
  ASSERT_TRUE(velqara_sim::KeepPrinterClockIn(panel_, dir_.File("clock"), &error)) << error;
  EXPECT_EQ(kSet + 9, velqara_sim::PrinterClockNow());

  // After a restart of the host (another boot, its monotonic clock
  // starting again) the clock goes on by the wall clock from the moment
  // kept.
  g_boot = "boot-2";
  g_monotonic_ns = 1000000000;
  g_wall += 100;
  ASSERT_TRUE(velqara_sim::KeepPrinterClockIn(panel_, dir_.File("clock"), &error)) << error;
  EXPECT_EQ(kSet + 109, velqara_sim::PrinterClockNow());
}

TEST_F(PrinterClockTest, ADamagedClockFileIsRefused) {
  ASSERT_TRUE(dir_.ok());
  ASSERT_TRUE(velqara_sim::WriteWholeFile(dir_.File("clock"), "printer clock 1\nprinter_ns 12x\n"));
  std::string error;
  EXPECT_FALSE(velqara_sim::KeepPrinterClockIn(panel_, dir_.File("clock"), &error));
  EXPECT_EQ(dir_.File("clock") + ": damaged: it holds no printer clock; refused (nothing is made "
                                 "afresh over it: set the clock again after moving the file away)",
            error);
  EXPECT_EQ("printer clock 1\nprinter_ns 12x\n", velqara_loop::ReadWholeFile(dir_.File("clock")));
}

// The local seconds (RtcAbsoluteTime) of a UTC moment in the tests' TZ.
uint32_t Local(int64_t utc_seconds) {
  RtcAbsoluteTime t;
  const time_t at = static_cast<time_t>(utc_seconds);
  struct tm local;
  localtime_r(&at, &local);
  t.Set(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
        local.tm_sec);
  return t.Seconds();
}

int Bridge(uint16_t cmd, DEV_BRIDGE_CMD* request, char summer_time = 0) {
  *request = DEV_BRIDGE_CMD();
  request->cmd = cmd;
  request->summer_time = summer_time;
  return bridge_command(request);
}

// The firmware sets its system clock (SetTime); the chip keeps its time
// until the clock is copied to it (91), and keeps that and its summer-time
// byte (56) across a restart of the simulator, which starts the system
// clock from the chip; 90 sets the system clock from the chip.
TEST_F(PrinterClockTest, TheFirmwareSetsItsClockAndTheChipKeepsItWithTheSummerTime) {
  ASSERT_TRUE(dir_.ok());
  velqara::ScopedEnv restore(&velqara::Env::bridge, velqara::CurrentEnv().bridge);
  restore.Change(&velqara::Env::set_time, velqara::CurrentEnv().set_time);
  std::string error;
  ASSERT_TRUE(velqara_sim::KeepPrinterClockIn(panel_, dir_.File("clock"), &error)) << error;
  ASSERT_TRUE(velqara_sim::SetPrinterClock(kSet));
  velqara_sim::InstallClockChip();
  DEV_BRIDGE_CMD request;

  ASSERT_EQ(0, SetTime(Local(kSet) + 3600));
  EXPECT_EQ(kSet + 3600, velqara_sim::PrinterClockNow());
  EXPECT_EQ(kSet, velqara_sim::BatteryClockNow()) << "the chip keeps its time until 91";
  ASSERT_EQ(0, Bridge(BRIDGE_CMD_GET_CLOCK, &request));
  EXPECT_EQ(Local(kSet), request.sec);
  ASSERT_EQ(0, Bridge(BRIDGE_CMD_UPDATE_CLOCK_CHIP, &request));
  ASSERT_EQ(0, Bridge(BRIDGE_CMD_SET_SUMMER_TIME, &request, 1));
  EXPECT_EQ(kSet + 3600, velqara_sim::BatteryClockNow());
  ASSERT_EQ(0, Bridge(BRIDGE_CMD_GET_SUMMER_TIME, &request));
  EXPECT_EQ(1, request.summer_time);

  // Past the time type's last moment the clock is not set.
  EXPECT_EQ(-22, SetTime(kRtcMaxTime + 1u));
  EXPECT_EQ(kSet + 3600, velqara_sim::PrinterClockNow());

  // A restart of the simulator: the chip's time and byte come back.
  g_monotonic_ns += 2000000000;
  panel_->summer_time = 0;
  panel_->clock_offset_ns = 0;
  ASSERT_TRUE(velqara_sim::KeepPrinterClockIn(panel_, dir_.File("clock"), &error)) << error;
  EXPECT_TRUE(velqara_sim::PrinterSummerTime());
  EXPECT_EQ(kSet + 3602, velqara_sim::PrinterClockNow());
  EXPECT_EQ(kSet + 3602, velqara_sim::BatteryClockNow());

  // The chip set back alone; 90 brings the system clock to it.
  ASSERT_TRUE(velqara_sim::SetBatteryClock(kSet - 1800));
  EXPECT_EQ(kSet + 3602, velqara_sim::PrinterClockNow());
  ASSERT_EQ(0, Bridge(BRIDGE_CMD_SYNC_CLOCK, &request));
  EXPECT_EQ(kSet - 1800, velqara_sim::PrinterClockNow());
}

// A file of the first form (before the summer-time byte was kept) is read
// as a chip out of summer time; a byte other than 0 or 1 is damage.
TEST_F(PrinterClockTest, AFileOfTheFirstFormReadsOutOfSummerTime) {
  ASSERT_TRUE(dir_.ok());
  const std::string first = "printer clock 1\nprinter_ns " + std::to_string(kSet * 1000000000LL) +
                            "\nwall 1700000000\nboot boot-1\nmonotonic_ns 5000000000\n";
  ASSERT_TRUE(velqara_sim::WriteWholeFile(dir_.File("clock"), first));
  panel_->summer_time = 1;
  std::string error;
  ASSERT_TRUE(velqara_sim::KeepPrinterClockIn(panel_, dir_.File("clock"), &error)) << error;
  EXPECT_EQ(kSet, velqara_sim::PrinterClockNow());
  EXPECT_FALSE(velqara_sim::PrinterSummerTime());
  EXPECT_NE(std::string::npos, velqara_loop::ReadWholeFile(dir_.File("clock")).find("\nsummer_time 0\n"));

  std::string damaged = velqara_loop::ReadWholeFile(dir_.File("clock"));
  damaged.replace(damaged.find("summer_time 0"), 13, "summer_time 2");
  ASSERT_TRUE(velqara_sim::WriteWholeFile(dir_.File("clock"), damaged));
  EXPECT_FALSE(velqara_sim::KeepPrinterClockIn(panel_, dir_.File("clock"), &error));
}

// The clock's last moment is the time type's: 2099-12-31 23:59:59.
TEST(PrinterLocalTimeTest, TheClockEndsWithTheTimeType) {
  int64_t utc = 0;
  EXPECT_TRUE(velqara_sim::PrinterLocalTime(2099, 12, 31, 23, 59, 59, &utc));
  EXPECT_EQ(kRtcMaxTime, Local(utc));
  EXPECT_FALSE(velqara_sim::PrinterLocalTime(2100, 1, 1, 0, 0, 0, &utc));
  EXPECT_FALSE(velqara_sim::PrinterLocalTime(2027, 2, 29, 12, 0, 0, &utc));
  EXPECT_TRUE(velqara_sim::PrinterLocalTime(2028, 2, 29, 12, 0, 0, &utc));
}

}  // namespace
