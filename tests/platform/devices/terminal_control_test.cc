#include "platform/devices/terminal_control.h"

#include <string.h>

#include "gtest/gtest.h"
#include "platform/devices/libc_terminal_probe.h"

namespace {

TEST(TerminalStubsTest, AnswerZeroAndLeaveSettingsUntouched) {
  TERMIOS settings;
  memset(&settings, 0x33, sizeof(settings));
  EXPECT_EQ(0, tcgetattr(5, &settings));
  EXPECT_EQ(0x3333, settings.c_iflag);
  EXPECT_EQ(0, tcsetattr(5, 2, &settings));
  EXPECT_EQ(0, tcflush(5, 0));
  EXPECT_EQ(0, tcflow(5, 1));
}

// The program that links the library still reaches the C library's own
// terminal functions: on a pipe they fail with ENOTTY, where the stubs would
// answer 0.
TEST(TerminalStubsTest, TheCLibraryFunctionsAreNotShadowed) {
  EXPECT_TRUE(CLibraryTerminalCallsRefuseAPipe());
}

}  // namespace
