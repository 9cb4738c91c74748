// The simulated printer's clock: on the host's monotonic clock, kept in a
// file of its own.
#include <stdio.h>

#include <string>

#include "gtest/gtest.h"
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

}  // namespace
