/*
 * The file calls are made with no volume installed by the test, and they behave as an unmounted,
 * empty disk: opens give null, transfers and searches give 0, and the caller's buffers keep their
 * contents.
 */
#include "platform/devices/fatfs.h"

#include <string.h>

#include "gtest/gtest.h"

namespace {

TEST(FatfsStubsTest, EveryVolumeIsEmptyAndOfTheFixedSize) {
  // This is 0x3A800000, or 936 times 1048576 bytes.
  EXPECT_EQ(981467136u, kVolumeSizeBytes);
  for (const char* volume : {"\\", "tum:0:", "any", ""}) {
    EXPECT_EQ(0x3A800000u, fatfs_GetVolumeSize(volume));
    EXPECT_EQ(0x3A800000u, fatfs_GetVolumeFreeSpace(volume));
    EXPECT_EQ(0, fatfs_IsVolumeMounted(volume));
  }
  // The distinct starting values show that a 0 answer leaves the structure unfilled.
  FS_VOLUME_INFO info = {1, 2, 3, 4};
  EXPECT_EQ(0, fatfs_GetVolumeInfo("\\", &info));
  EXPECT_EQ(1u, info.NumTotalClusters);
  EXPECT_EQ(4, info.BytesPerSector);
}

TEST(FatfsStubsTest, NoFileOrDirectoryOpensAndNothingIsFound) {
  EXPECT_EQ(nullptr, fatfs_FOpen("\\MFD\\0001.REZ", "w"));
  EXPECT_EQ(nullptr, FS_FOpen("tum:0:\\export.mfd", "r"));
  EXPECT_EQ(nullptr, fatfs_OpenDir("\\MFD"));
  EXPECT_EQ(nullptr, FS_OpenDir("\\"));

  char data[4] = "abc";
  EXPECT_EQ(0u, fatfs_FWrite(data, 1, 3, nullptr));
  EXPECT_EQ(0, fatfs_FRead(data, 1, 3, nullptr));
  EXPECT_EQ(0, FS_FReadAbs(data, 1, 3, nullptr));
  EXPECT_STREQ("abc", data);

  FS_FIND_DATA find;
  // The fill byte would reveal a search that wrote a name despite finding nothing.
  memset(&find, 'q', sizeof(find));
  char name[16] = "old";
  EXPECT_EQ(0, fatfs_FindFirstFile(&find, "\\MFD", name, sizeof(name)));
  EXPECT_EQ(0, FS_FindNextFile(&find));
  EXPECT_STREQ("old", name);
  EXPECT_EQ('q', find.m_FileName[0]);
}

// Only the text after the last slash counts: "dir/.x/file" is judged by "file", and "/a/.b/" by an
// empty name, so neither is hidden.
TEST(FatfsStubsTest, IsHiddenLooksAtTheLastPathComponent) {
  struct Case {
    const char* name;
    int hidden;
  } cases[] = {
      {".hidden", 1},        {"/a/b/.profile", 1},   {"/.", 1},
      {"dir/.x/file", 0},    {"visible.txt", 0},     {"/a/b/c", 0},
      {"/a/.b/", 0},         {"", 0},                {"/", 0},
      {"a.b", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.hidden, isHidden(c.name)) << c.name;
  EXPECT_EQ(0, isHidden(nullptr));
}

}  // namespace
