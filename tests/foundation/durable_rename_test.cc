#include "foundation/durable_rename.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "reports/report_fixtures.h"

namespace {

using velqara_test::ReadFile;
using velqara_test::TempDir;
using velqara_test::WriteFile;

// The new file takes the final name, through its own descriptor or one the
// call opens; a move that cannot happen leaves both names as they were.
TEST(DurableRenameTest, MovesTheWholeFileOrLeavesBothNamesAlone) {
  TempDir dir;
  const std::string from = dir.File("new");
  const std::string to = dir.File("report");
  for (const bool own_descriptor : {false, true}) {
    SCOPED_TRACE(own_descriptor);
    WriteFile(to, "old");
    WriteFile(from, "whole new report");
    const int fd = own_descriptor ? open(from.c_str(), O_RDWR) : -1;
    EXPECT_TRUE(velqara::RenameDurably(from, to, fd));
    if (fd >= 0) close(fd);
    EXPECT_EQ("whole new report", ReadFile(to));
    EXPECT_NE(0, access(from.c_str(), F_OK)) << "moved, not copied";
  }
  // Nothing to move: the final name keeps its file.
  EXPECT_FALSE(velqara::RenameDurably(from, to));
  EXPECT_EQ("whole new report", ReadFile(to));
  // A folder that is not there: the staged file stays the caller's.
  WriteFile(from, "staged");
  EXPECT_FALSE(velqara::RenameDurably(from, dir.File("gone/report")));
  EXPECT_EQ("staged", ReadFile(from));
}

TEST(DurableRenameTest, FolderOfAPath) {
  const char* cases[][2] = {{"report", "."},       {"/report", "/"},      {"a/report", "a"},
                            {"/a/b/report", "/a/b"}, {"./report", "."}};
  for (const auto& c : cases) EXPECT_EQ(c[1], velqara::FolderOf(c[0])) << c[0];
}

}  // namespace
