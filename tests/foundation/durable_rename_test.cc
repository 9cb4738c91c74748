#include "foundation/durable_rename.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "foundation/flush_faults.h"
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

// What each injected fault of the flushes answers and leaves: a folder the
// process may not open (a drop box) counts as flushed; a folder the disk
// fails to flush answers false after the rename, the new file under its
// name; a file the disk fails to flush is never renamed.
TEST(DurableRenameTest, FlushFaultsBeforeAndAfterTheRename) {
  const struct {
    const char* fault;
    int open_folder, folder_flush, file_flush;
    bool answer, moved;
  } cases[] = {
      {"none", 0, 0, 0, true, true},
      {"folder not readable (EACCES)", EACCES, 0, 0, true, true},
      {"folder not readable (EPERM)", EPERM, 0, 0, true, true},
      {"folder flush without support (EINVAL)", 0, EINVAL, 0, true, true},
      {"folder not opened (ENOMEM)", ENOMEM, 0, 0, false, true},
      {"folder flush failed (EIO)", 0, EIO, 0, false, true},
      {"file flush failed (EIO)", 0, 0, EIO, false, false},
      {"file flush failed (ENOSPC)", 0, 0, ENOSPC, false, false},
  };
  TempDir dir;
  const std::string from = dir.File("new");
  const std::string to = dir.File("report");
  for (const auto& c : cases) {
    for (const bool own_descriptor : {false, true}) {
      SCOPED_TRACE(std::string(c.fault) + (own_descriptor ? ", own fd" : ""));
      WriteFile(to, "old");
      WriteFile(from, "whole new report");
      const int fd = own_descriptor ? open(from.c_str(), O_RDWR) : -1;
      bool moved = !c.moved;
      {
        velqara_test::FlushFaults faults(c.open_folder, c.folder_flush,
                                         c.file_flush);
        EXPECT_EQ(c.answer, velqara::RenameDurably(from, to, fd, &moved));
        EXPECT_EQ(c.moved ? 1 : 0, velqara_test::FlushFaults::folder_opens());
      }
      if (fd >= 0) close(fd);
      EXPECT_EQ(c.moved, moved);
      EXPECT_EQ(c.moved ? "whole new report" : "old", ReadFile(to));
      // Not moved: the staged file stays the caller's.
      EXPECT_EQ(!c.moved, access(from.c_str(), F_OK) == 0);
      unlink(from.c_str());
    }
  }
}

TEST(DurableRenameTest, FolderOfAPath) {
  const char* cases[][2] = {{"report", "."},       {"/report", "/"},      {"a/report", "a"},
                            {"/a/b/report", "/a/b"}, {"./report", "."}};
  for (const auto& c : cases) EXPECT_EQ(c[1], velqara::FolderOf(c[0])) << c[0];
}

}  // namespace
