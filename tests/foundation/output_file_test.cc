#include "foundation/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/failing_writes.h"
#include "reports/report_fixtures.h"

namespace {

using velqara_test::ReadFile;
using velqara_test::TempDir;
using velqara_test::WriteFile;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

const std::string kText(300, 'x');

TEST(OutputFileTest, WholeFileIsKept) {
  TempDir dir;
  velqara::OutputFile out;
  ASSERT_TRUE(out.Create(dir.File("report").c_str()));
  fputs(kText.c_str(), out.get());
  EXPECT_TRUE(out.Close());
  EXPECT_FALSE(out.is_open());
  out.Discard();  // nothing open: the closed file is not touched
  EXPECT_EQ(kText, ReadFile(dir.File("report")));
  ASSERT_TRUE(out.Append(dir.File("report").c_str()));
  fputs("y", out.get());
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(kText + "y", ReadFile(dir.File("report")));
  // An output left open by a writer that stopped keeps what was written.
  {
    velqara::OutputFile left;
    ASSERT_TRUE(left.Create(dir.File("left").c_str()));
    fputs("part", left.get());
  }
  EXPECT_EQ("part", ReadFile(dir.File("left")));
  EXPECT_FALSE(out.Create(dir.File("no/such").c_str()));
  EXPECT_FALSE(out.Create(nullptr));
  EXPECT_FALSE(out.Close());
}

// A write the device refuses: Close answers false and the cut file is gone,
// however it was named; through a symbolic link the link's target is the
// file.
TEST(OutputFileTest, FileNotTakenWholeIsRemoved) {
  TempDir dir;
  const std::string file = dir.File("report");
  const std::string link = dir.File("link");
  struct Case {
    const char* name;
    std::string before;  // existing content, "-" for none
    std::string path;
    bool append;
  } cases[] = {
      {"new file", "-", file, false},
      {"over an older file", "older", file, false},
      {"appended to", "older", file, true},
      {"through a symbolic link", "older", link, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(file.c_str());
    unlink(link.c_str());
    if (c.before != "-") WriteFile(file, c.before);
    ASSERT_EQ(0, symlink(file.c_str(), link.c_str()));
    velqara_test::FailingWrites full(100);
    velqara::OutputFile out;
    ASSERT_TRUE(c.append ? out.Append(c.path.c_str())
                         : out.Create(c.path.c_str()));
    fputs(kText.c_str(), out.get());
    EXPECT_FALSE(out.Close());
    EXPECT_GT(velqara_test::FailingWrites::refused(), 0);
    EXPECT_FALSE(Exists(file));
  }
  // Discard removes a file whatever was written.
  velqara::OutputFile out;
  ASSERT_TRUE(out.Create(file.c_str()));
  fputs("whole", out.get());
  out.Discard();
  EXPECT_FALSE(Exists(file));
}

// A device is only closed: /dev/full refuses the flush, and stays.
TEST(OutputFileTest, DeviceThatRefusesWritesIsNotRemoved) {
  struct stat st;
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full here";
  velqara::OutputFile out;
  ASSERT_TRUE(out.Create("/dev/full"));
  fputs(kText.c_str(), out.get());
  EXPECT_FALSE(out.Close());
  ASSERT_EQ(0, stat("/dev/full", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
