/*
 * Checks that an installed Env clock overrides a fixed one until the previous Env returns.
 */
#include "foundation/clock.h"
#include "foundation/env.h"
#include "platform/host/host_env.h"

#include "gtest/gtest.h"

namespace {

int64_t printer_time = 0;
int64_t PrinterTime() { return printer_time; }

TEST(ClockTest, AHostClockSourceTakesPrecedenceUntilRemoved) {
  velqara::ScopedFixedClock fixed(1000);
  printer_time = 5000;
  // Copying the current Env keeps its other fields.
  velqara::Env printer = velqara::CurrentEnv();
  printer.now = PrinterTime;
  const velqara::Env* previous = velqara::InstallEnv(&printer);
  EXPECT_EQ(5000, velqara::ClockNow());
  printer_time = 5007;
  struct tm local;
  ASSERT_TRUE(velqara::ClockLocalNow(&local));
  // Assumes zone offsets of whole minutes, so the seconds stay 27.
  EXPECT_EQ(5007 % 60, local.tm_sec);
  velqara::InstallEnv(previous);
  EXPECT_EQ(1000, velqara::ClockNow());
}

}  // namespace
