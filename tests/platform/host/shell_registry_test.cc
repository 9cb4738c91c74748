/*
 * Registers shell callbacks through RegisterCommand and runs command lines against them with
 * ShellRegistry, which splits a line into words, calls the callback and captures its console
 * output. Without a live registry, RegisterCommand answers 0 even for arguments that a registry
 * refuses with -22.
 */
#include "platform/host/shell_registry.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/os/kernel.h"

namespace {

// Shared with the test because a plain callback has no other way to hand back its words.
std::vector<std::string> seen;

int Echo(int argc, char** argv) {
  seen.assign(argv, argv + argc);
  for (int i = 1; i < argc; ++i) CPUTS(argv[i]);
  CPUTS("\n");
  return argc;
}
int Other(int, char**) { return 99; }

TEST(ShellRegistryTest, RunsRegisteredCommandsWithTheirWordsAndCapturesTheConsole) {
  EXPECT_EQ(0, RegisterCommand("echo", Echo, "before any registry: nowhere"));
  velqara::ShellRegistry shell;
  struct Case {
    const char* name;
    SHELL_FUNCTION callback;
    int answer;
  } registrations[] = {
      {"echo", Echo, 0}, {"echo", Other, 0}, {"", Echo, -22}, {nullptr, Echo, -22},
      {"none", nullptr, -22},
  };
  // A duplicate name answers 0 but changes nothing.
  for (const Case& c : registrations) EXPECT_EQ(c.answer, RegisterCommand(c.name, c.callback, "d"));
  EXPECT_EQ(std::vector<std::string>({"echo"}), shell.Names());

  std::string output = "old";
  EXPECT_EQ(3, shell.Run("  echo  fd\tcompare ", &output)) << "the first registration stays";
  EXPECT_EQ(std::vector<std::string>({"echo", "fd", "compare"}), seen);
  // The old text is replaced, not appended to.
  EXPECT_EQ("fdcompare\n", output);
  // The line has 19 words; the callback gets the first 16, its name included.
  EXPECT_EQ(16, shell.Run("echo 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18", &output));
  EXPECT_EQ(-1, shell.Run("fd compare", &output));
  // A blank line answers like an unknown command.
  EXPECT_EQ(-1, shell.Run("   ", &output));
  CPUTS("after a run the console writes nowhere again");
}

TEST(ShellRegistryTest, RegistrationsEndWithTheRegistry) {
  { velqara::ShellRegistry shell; }
  EXPECT_EQ(0, RegisterCommand("", nullptr, "no registry: 0 whatever the arguments"));
}

}  // namespace
