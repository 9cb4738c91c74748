// The closed loop: business days made from the sample generator's options,
// run by the point of sale's driver on the printer simulator, and the
// library's reports on what the printer stored.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "gtest/gtest.h"
#include "simulator/day_maker.h"
#include "simulator/loop_harness.h"
#include "velqara.h"

namespace {

using velqara_loop::LoopHarness;
using velqara_loop::ReadWholeFile;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The harness gives a private directory, names the line that failed, and
// leaves nothing behind, the simulator stopped or not.
TEST(LoopHarnessTest, RunsAScriptAndRemovesItsDirectoryOnEveryPath) {
  std::string dir, error;
  {
    LoopHarness printer;
    ASSERT_TRUE(printer.Start(&error)) << error;
    dir = printer.dir();
    struct stat st;
    ASSERT_EQ(0, stat(dir.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    EXPECT_TRUE(printer.Run("! clock 2026-03-02 07:50:00\n! power on\nsync\nstatus\n", &error))
        << error << printer.Log();
    EXPECT_FALSE(printer.Run("# a comment\nstatus\n999 |\n", &error));
    EXPECT_EQ(0u, error.find("script line 3: ")) << error;
    EXPECT_TRUE(Exists(printer.File("sample_key.txt")));
  }
  EXPECT_FALSE(Exists(dir));
  {
    LoopHarness printer;
    ASSERT_TRUE(printer.Start(&error)) << error;
    dir = printer.dir();
    printer.Stop();
    EXPECT_FALSE(printer.Run("status\n", &error));
    EXPECT_TRUE(Exists(printer.File("nvram.bin")));
  }
  EXPECT_FALSE(Exists(dir));
}

}  // namespace
