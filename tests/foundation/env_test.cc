/*
 * Checks how replaceable clock and console functions are installed, defaulted and restored.
 * InstallEnv swaps the whole set and returns the previous pointer, which each test passes back at
 * its end so that later tests are not affected; the scoped helpers change one field each.
 */
#include "foundation/env.h"

#include <string>

#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"

#include "gtest/gtest.h"

namespace {

int64_t Noon() { return 43200; }
int64_t Midnight() { return 0; }
std::string g_console;
void Capture(const char* text) { g_console += text; }

TEST(EnvTest, InstallAnswersTheEnvItReplacesAndNullPutsTheDefaultsBack) {
  velqara::Env noon = {};
  noon.now = Noon;
  velqara::Env midnight = {};
  midnight.now = Midnight;
  const velqara::Env* before = velqara::InstallEnv(&noon);
  EXPECT_EQ(43200, velqara::ClockNow());
  EXPECT_EQ(&noon, velqara::InstallEnv(&midnight));
  EXPECT_EQ(0, velqara::ClockNow());
  EXPECT_EQ(&midnight, velqara::InstallEnv(nullptr));
  EXPECT_EQ(nullptr, velqara::CurrentEnv().now);
  // Two seconds of tolerance cover the time between the two clock readings.
  EXPECT_NEAR(static_cast<double>(time(nullptr)), static_cast<double>(velqara::ClockNow()), 2);
  velqara::InstallEnv(before);
}

// A field left null is the default, whatever the others hold.
TEST(EnvTest, EachNullFieldIsTheDefault) {
  velqara::Env console_only = {};
  console_only.console_write = Capture;
  const velqara::Env* before = velqara::InstallEnv(&console_only);
  g_console.clear();
  CPUTS("on the console");
  EXPECT_EQ("on the console", g_console);
  EXPECT_NEAR(static_cast<double>(time(nullptr)), static_cast<double>(velqara::ClockNow()), 2);
  // With its field null, the default RegisterCommand answers 0.
  EXPECT_EQ(0, RegisterCommand("x", nullptr, "y"));
  velqara::InstallEnv(nullptr);
  CPUTS("nowhere");
  EXPECT_EQ("on the console", g_console);
  velqara::InstallEnv(before);
}

// Changes of different fields undo only their own field, in any order, as
// separate settings did.
TEST(EnvTest, ScopedChangesPutBackOnlyTheirOwnField) {
  // Allocated with new so that it can end before the console change made after it, an order that
  // nested scopes cannot give.
  auto* clock = new velqara::ScopedFixedClock(1000);
  {
    velqara::ScopedEnv console(&velqara::Env::console_write, Capture);
    delete clock;  // ends before the console's scope
    // Removing the clock must work at once, without waiting for the console's scope or undoing it.
    EXPECT_NE(1000, velqara::ClockNow());
    g_console.clear();
    CPUTS("still captured");
    EXPECT_EQ("still captured", g_console);
  }
  EXPECT_EQ(nullptr, velqara::CurrentEnv().console_write);
  EXPECT_EQ(nullptr, velqara::CurrentEnv().now);
}

}  // namespace
