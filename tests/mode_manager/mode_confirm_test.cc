// The operator's confirmation by keys, with scripted keys on a fixed clock.
#include <vector>

#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "mode_manager/mode_service.h"

namespace velqara_test {
namespace {

using ModeConfirmTest = ModeManagerFixture;

constexpr int kConfirm = 2;
constexpr int kOther = 1;

TEST_F(ModeConfirmTest, KeysWithinTheWindow) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> keys;  // (seconds after the start, key)
    int answer;
  } cases[] = {
      {"five presses", {{1, kConfirm}, {2, kConfirm}, {3, kConfirm}, {4, kConfirm}, {5, kConfirm}},
       0},
      {"the other key", {{1, kConfirm}, {2, kConfirm}, {3, kOther}, {4, kConfirm}, {5, kConfirm}},
       -1},
      {"time-out", {{1, kConfirm}, {2, kConfirm}, {3, kConfirm}, {4, kConfirm}, {45, kConfirm}},
       -1},
      {"too few", {{1, kConfirm}}, -1},
  };
  for (const auto& c : cases) {
    velqara::ScriptedKeyboard keys;
    const int64_t start = velqara::ClockNow();
    for (const auto& k : c.keys) keys.PressAt(start + k.first, k.second);
    EXPECT_EQ(c.answer, ConfirmByKeyboard(5, 40)) << c.name;
    EXPECT_FALSE(keys.owned()) << c.name;
    EXPECT_EQ(1, keys.takes()) << c.name;
    // The window ends on the platform clock.
    EXPECT_LE(velqara::ClockNow() - start, 41) << c.name;
  }
}

TEST_F(ModeConfirmTest, PrinterNotReadyOrKeyboardBusy) {
  const int64_t start = velqara::ClockNow();
  printer_.status.coverOpen = 1;
  EXPECT_EQ(-14, ConfirmByKeyboard(5, 40));
  printer_.status.coverOpen = 0;
  printer_.status.paperPresent = 0;
  EXPECT_EQ(-14, ConfirmByKeyboard(5, 40));
  printer_.status.paperPresent = 1;
  EXPECT_EQ(start, velqara::ClockNow());  // at once
  EXPECT_EQ(0, keys_.takes());

  keys_.SetBusy(true);
  EXPECT_EQ(-13, ConfirmByKeyboard(5, 40));
  EXPECT_FALSE(keys_.owned());
  keys_.SetBusy(false);

  // No printer device: a bounded wait, then not ready.
  printer_installed_.reset();
  EXPECT_EQ(-14, ConfirmByKeyboard(5, 40));
  EXPECT_EQ(static_cast<int64_t>(kPrinterWaitMs / 1000), velqara::ClockNow() - start);
}

}  // namespace
}  // namespace velqara_test
