#include "replay/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Files of their own, private, and gone with the directory, subdirectories
// and links included (a link is removed, never followed).
TEST(TempDirTest, NewFilesArePrivateAndRemovedWithEverythingUnderTheDirectory) {
  TempDir outside;
  ASSERT_TRUE(outside.ok());
  const std::string kept = outside.NewFile("kept.");
  ASSERT_FALSE(kept.empty());
  std::string dir, first, second;
  {
    TempDir temp;
    ASSERT_TRUE(temp.ok());
    dir = temp.path();
    first = temp.NewFile("mf.");
    second = temp.NewFile("mf.");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(0u, first.find(dir + "/mf."));
    struct stat st;
    ASSERT_EQ(0, stat(first.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(0, st.st_size);
    ASSERT_EQ(0, mkdir(temp.File("sub").c_str(), 0700));
    ASSERT_EQ(0, symlink(kept.c_str(), temp.File("sub/link").c_str()));
  }
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(dir));
  EXPECT_TRUE(Exists(kept)) << "the link's target stays";
}

}  // namespace
