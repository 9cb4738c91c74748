/*
 * Mounts small images from temporary files and checks what the reader answers about names, sizes,
 * data, listings, searches and bad arguments. The mounted volume is global state: mffs_start sets
 * it, the later calls refer to it, and mffs_stop clears it, so a test that left it mounted would
 * make the next start fail with -16. Both fixtures therefore unmount in TearDown, and MffsTest
 * also mounts the sample image in SetUp. ListDir and ReadAll turn the open, read and close loops
 * into values that tests can compare. The last test runs the same calls over a writable file
 * system held in memory.
 */
#include "platform/devices/mffs.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/mffs_backend.h"
#include "platform/host/host_board.h"
#include "platform/host/memory_file_system.h"
#include "platform/mf_image_builder.h"

namespace velqara {
namespace {

// Stands after the last entry, where the walk would look for another name, and has to end the walk
// there.
const char kFooter[] =
    "<?xml version=\"1.0\"?><InfoArquivo><Assinatura>00</Assinatura>"
    "</InfoArquivo>";

// Successive characters make a read's position visible: Bytes(15, 'a') runs from a to o, so "cde"
// can only come from offset 2.
std::string Bytes(size_t n, char first) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i));
  return s;
}

// An exported image of a small volume: two rate registers, three Z
// reductions (the second 15 bytes long), an empty currency register.
std::string SampleImage() {
  // The folders are interleaved, so an entry's number follows the image and not its folder:
  // /flash/mfreducoesz/0001 is entry 2 and /flash/cfg/mfaliquotas/0001 is entry 3. Tests below
  // rely on these positions, so a new file belongs at the end.
  return MfImageBuilder("MFEX03")
      .SetSpace(2000000, 1500000)
      .AddFile("/flash/cfg/mfaliquotas/0000", "rate zero")
      .AddFile("/flash/mfreducoesz/0000", "z zero")
      .AddFile("/flash/mfreducoesz/0001", Bytes(15, 'a'))
      .AddFile("/flash/cfg/mfaliquotas/0001", "rate one")
      .AddFile("/flash/mfmoedas/0000", "")
      .AddFile("/flash/mfreducoesz/0002", "z two")
      .AddTrailer(kFooter)
      .bytes();
}

// Lists the names in the order readdir gives them, with "/" added to directories. A null handle
// yields "<null>", which keeps it apart from a directory that opens but has no entries.
std::vector<std::string> ListDir(const char* path) {
  std::vector<std::string> names;
  mffs_DIR* dir = mffs_opendir(path);
  if (dir == nullptr) return {"<null>"};
  while (mffs_dirent* entry = mffs_readdir(dir)) {
    names.push_back(std::string(entry->d_name) +
                    (entry->d_type == MFFS_DT_DIR ? "/" : ""));
  }
  EXPECT_EQ(0, mffs_closedir(dir));
  return names;
}

// Reads in steps of 7 bytes, so a 15-byte entry takes reads of 7, 7 and 1 before a 0 ends the
// loop. A failed open yields "<no open>", which cannot be mistaken for an empty entry; a read
// error just ends the data early.
std::string ReadAll(const char* path) {
  int fd = mffs_open(path, MFFS_O_READ, 0600);
  if (fd < 0) return "<no open>";
  std::string data;
  char buffer[7];
  int got;
  while ((got = mffs_read(fd, buffer, sizeof(buffer))) > 0) {
    data.append(buffer, static_cast<size_t>(got));
  }
  mffs_close(fd);
  return data;
}

// Every test leaves nothing mounted, even when it fails half-way.
class MffsMountTest : public ::testing::Test {
 protected:
  // Unmounting with nothing mounted returns 0, so this may follow a test that has already called
  // mffs_stop.
  void TearDown() override { mffs_stop(); }
};

// Runs each test on a mounted SampleImage. The temporary file is a member, so it exists before
// SetUp mounts it and is destroyed only after TearDown has unmounted.
class MffsTest : public ::testing::Test {
 protected:
  MffsTest() : image_(SampleImage()) {}
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs against a missing
    // volume.
    ASSERT_EQ(0, mffs_start(MffsConfigFor(image_.path())));
  }
  void TearDown() override { mffs_stop(); }

  TempImageFile image_;
};

TEST_F(MffsMountTest, NameWidthFollowsExporterVersion) {
  struct Case {
    const char* version;
    size_t width;
  };
  // Versions 00 to 02 have 32-byte name fields and the tested ones from 03 on have 31. With the
  // wrong width, the size would be read one byte off and the second entry would not be found where
  // it lies.
  const Case cases[] = {{"MFEX00", 32}, {"MFEX01", 32}, {"MFEX02", 32},
                        {"MFEX03", 31}, {"MFEX04", 31}, {"MFEX12", 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Entries laid out by hand with the width the version implies.
    std::string image(c.version);
    // Six version characters and 28 zero bytes make up the 34-byte header that comes before the
    // first entry.
    image.append(28, '\0');
    for (const char* name : {"/flash/mfreducoesz/0000", "/flash/x"}) {
      std::string field(name);
      field.resize(c.width, '\0');
      // An entry is the padded name, a two-byte size with the high byte first, and the data: 36
      // bytes here for a width of 31, 37 for 32.
      image += field + BigEndian16(3) + "abc";
    }
    TempImageFile file(image);
    ASSERT_EQ(0, mffs_start(MffsConfigFor(file.path())));
    struct mffs_stat st;
    EXPECT_EQ(0, mffs_stat("/flash/x", &st));
    // Entry numbers count from 0 in image order, so the second entry is 1.
    EXPECT_EQ(1u, st.st_ino);
    EXPECT_EQ(3u, st.st_size);
    EXPECT_EQ("abc", ReadAll("/flash/x"));
    EXPECT_EQ(2, mffs_get_file_count("/flash"));
    EXPECT_EQ(0, mffs_stop());
  }
}

TEST_F(MffsMountTest, BadImagesMountNothing) {
  // Skipping the 34 header bytes leaves a bare entry of 31 + 2 + 4 = 37 bytes that can be cut or
  // repeated.
  std::string valid_entry =
      MfImageBuilder().AddFile("/flash/a/0000", "data").bytes().substr(34);
  std::string header = MfImageBuilder().bytes();
  struct Case {
    const char* what;
    std::string image;
    uint32_t max_files;
    int expected;
  };
  // The cut lengths follow from that layout: 32 bytes keep the name and half of the size, 35 keep
  // the size and two of the four data bytes. Three entries against a table of two refuse the whole
  // mount; the surplus is not just dropped.
  const Case cases[] = {
      {"empty file", "", 10240, -5},
      {"33-byte header", header.substr(0, 33), 10240, -5},
      {"header only", header, 10240, -5},
      {"first name with a dot", MfImageBuilder().AddFile("/flash/a.b", "x").bytes(),
       10240, -5},
      {"first name with two slashes",
       MfImageBuilder().AddFile("/flash//a", "x").bytes(), 10240, -5},
      {"trailer first", MfImageBuilder().AddTrailer(kFooter).bytes(), 10240, -5},
      {"first entry without its size", header + valid_entry.substr(0, 32),
       10240, -5},
      {"first entry's data cut short", header + valid_entry.substr(0, 35), 10240,
       -5},
      {"chip type above the table",
       MfImageBuilder().SetChipType(4).AddFile("/flash/a", "x").bytes(), 10240,
       -5},
      {"more entries than the table",
       header + valid_entry + valid_entry + valid_entry, 2, -5},
      {"32-character name in a 32-byte field",
       MfImageBuilder("MFEX02").AddFile(std::string(32, 'a'), "x").bytes(),
       10240, -5},
  };
  TempImageFile good(SampleImage());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempImageFile file(c.image);
    EXPECT_EQ(c.expected, mffs_start(MffsConfigFor(file.path(), c.max_files)));
    struct mffs_stat st;
    // Both lookups must fail even in the cases whose image held a /flash/a/0000 entry, so no
    // partly read table stays visible.
    EXPECT_EQ(-1, mffs_stat("/flash/a/0000", &st));
    EXPECT_EQ(-1, mffs_open("/flash", MFFS_O_READ, 0));
    // Nothing was left mounted: another image mounts at once.
    EXPECT_EQ(0, mffs_start(MffsConfigFor(good.path())));
    EXPECT_EQ(0, mffs_stop());
  }
}

TEST_F(MffsMountTest, FullTableStillMounts) {
  std::string image = MfImageBuilder()
                          .AddFile("/flash/a/0000", "1")
                          .AddFile("/flash/a/0001", "2")
                          .AddTrailer(kFooter)
                          .bytes();
  TempImageFile file(image);
  // Two entries exactly fill the table. The trailer must not count as a third, or this would fail
  // like the three-entry case above.
  ASSERT_EQ(0, mffs_start(MffsConfigFor(file.path(), 2)));
  EXPECT_EQ(2, mffs_get_file_count("/flash"));
  mffs_stop();
}

TEST_F(MffsMountTest, EntryWithAnEmptyNameIsKept) {
  TempImageFile file(MfImageBuilder()
                         .AddFile("", "nameless")
                         .AddFile("/flash/a/0000", "named")
                         .bytes());
  ASSERT_EQ(0, mffs_start(MffsConfigFor(file.path())));
  struct mffs_stat st;
  // The exact lookup accepts an empty name and finds entry 0, whose data "nameless" is 8 bytes
  // long.
  ASSERT_EQ(0, mffs_stat("", &st));
  EXPECT_EQ(0u, st.st_ino);
  EXPECT_EQ(8u, st.st_size);
  // The nameless entry does not lie under /flash, so just one of the two is counted.
  EXPECT_EQ(1, mffs_get_file_count("/flash"));
  EXPECT_EQ("named", ReadAll("/flash/a"));
}

TEST_F(MffsMountTest, MissingHostFileIsInvalidArgument) {
  EXPECT_EQ(-22, mffs_start(MffsConfigFor("/nonexistent/dir/image.mf")));
  MFFS_CONFIG config = MffsConfigFor("x");
  // Fills the whole field and leaves no terminating zero, so the path has no end within it; the
  // start must refuse it.
  memset(config.m_FlashDevice, 'a', sizeof(config.m_FlashDevice));
  EXPECT_EQ(-22, mffs_start(config));
}

TEST_F(MffsMountTest, EntryCutShortEndsTheWalk) {
  std::string complete = MfImageBuilder()
                             .AddFile("/flash/a/0000", "one")
                             .AddFile("/flash/a/0001", "two")
                             .bytes();
  std::string third =
      MfImageBuilder().AddFile("/flash/a/0002", "three").bytes().substr(34);
  // The cuts fall inside the name (1), after it (31), inside the size (32), after the size (33)
  // and inside the five data bytes (36). A first entry cut short refuses the image, but here two
  // whole entries come before it, so the mount succeeds and drops the third.
  for (size_t keep : {size_t{1}, size_t{31}, size_t{32}, size_t{33},
                      size_t{36}}) {
    SCOPED_TRACE(keep);
    TempImageFile file(complete + third.substr(0, keep));
    ASSERT_EQ(0, mffs_start(MffsConfigFor(file.path())));
    EXPECT_EQ(2, mffs_get_file_count("/flash/a"));
    EXPECT_EQ("two", ReadAll("/flash/a/0001"));
    mffs_stop();
  }
}

TEST_F(MffsMountTest, StartWhileMountedFailsAndKeepsTheFirstVolume) {
  TempImageFile first(MfImageBuilder().AddFile("/flash/a/0000", "first").bytes());
  TempImageFile second(
      MfImageBuilder().AddFile("/flash/a/0000", "second").bytes());
  ASSERT_EQ(0, mffs_start(MffsConfigFor(first.path())));
  // A refused start must not disturb the volume in use, as the read on the next line confirms.
  EXPECT_EQ(-16, mffs_start(MffsConfigFor(second.path())));
  EXPECT_EQ("first", ReadAll("/flash/a/0000"));
  EXPECT_EQ(0, mffs_stop());
  ASSERT_EQ(0, mffs_start(MffsConfigFor(second.path())));
  EXPECT_EQ("second", ReadAll("/flash/a/0000"));
  EXPECT_EQ(0, mffs_stop());
  EXPECT_EQ(0, mffs_stop());  // unmounting twice is harmless
}

TEST_F(MffsMountTest, GuardUnmountsOnScopeExit) {
  TempImageFile image(SampleImage());
  {
    // The guard takes the result of mffs_start and holds the mount for as long as it is in scope.
    MffsMountGuard mount(mffs_start(MffsConfigFor(image.path())));
    ASSERT_TRUE(mount.mounted());
    EXPECT_EQ(-16, mffs_start(MffsConfigFor(image.path())));
  }
  {
    // A guard over a failed start keeps the error code for the caller to look at.
    MffsMountGuard mount(mffs_start(MffsConfigFor("/nonexistent.mf")));
    EXPECT_FALSE(mount.mounted());
    EXPECT_EQ(-22, mount.result());
  }
  // This can succeed only if the first guard has unmounted on leaving its scope; otherwise the
  // start would give -16.
  MffsMountGuard again(mffs_start(MffsConfigFor(image.path())));
  EXPECT_TRUE(again.mounted());
}

TEST_F(MffsTest, WalkStopsAtTheTrailer) {
  MFFS_INFO info;
  ASSERT_EQ(0, mffs_get_info(&info));
  // The empty currency register counts as an entry and the trailer does not.
  EXPECT_EQ(6, info.m_RootFileEntries);
  EXPECT_EQ(0, memcmp(info.m_MffsVersion, "MF01", 4));
  EXPECT_EQ(44, info.m_FileEntrySize);
  EXPECT_EQ(2000000u, info.m_TotalSpace);
  EXPECT_EQ(1500000u, info.m_FreeSpace);
  // The space figures are those that SetSpace put into the image; they are not worked out from the
  // entries.
  EXPECT_EQ(1500000, mffs_freespace("/"));
  EXPECT_EQ(2000000, mffs_totalspace("/"));
}

TEST_F(MffsTest, OpenMatchesPrefixStatMatchesExactName) {
  struct mffs_stat st;
  EXPECT_EQ(-1, mffs_stat("/flash/mfreducoesz/000", &st));
  // The prefix fits three entries, and open takes the first in image order, 0000. The same string
  // is no entry's full name, so the stat above fails.
  int fd = mffs_open("/flash/mfreducoesz/000", MFFS_O_READ, 0600);
  ASSERT_EQ(0, fd);
  char buffer[16] = {};
  // Six bytes go into a zeroed 16-byte buffer, which leaves it terminated for the string
  // comparison.
  EXPECT_EQ(6, mffs_read(fd, buffer, sizeof(buffer)));
  EXPECT_STREQ("z zero", buffer);
  EXPECT_EQ(0, mffs_close(fd));

  ASSERT_EQ(0, mffs_stat("/flash/mfreducoesz/0001", &st));
  EXPECT_EQ(2u, st.st_ino);
  EXPECT_EQ(15u, st.st_size);
  EXPECT_EQ(unsigned{MFFS_S_IFREG}, st.st_mode);
  EXPECT_EQ(0u, st.st_nlink);
}

TEST_F(MffsTest, ReadsStopAtTheEndOfTheEntry) {
  int fd = mffs_open("/flash/mfreducoesz/0001", MFFS_O_READ, 0600);
  ASSERT_EQ(0, fd);
  char buffer[10];
  EXPECT_EQ(10, mffs_read(fd, buffer, 10));
  EXPECT_EQ(0, memcmp(buffer, Bytes(10, 'a').data(), 10));
  // Of 15 bytes, 10 are gone, so the second read is short with 5. At the end a read gives 0, not
  // an error and not bytes of the next entry.
  EXPECT_EQ(5, mffs_read(fd, buffer, 10));
  EXPECT_EQ(0, memcmp(buffer, Bytes(15, 'a').data() + 10, 5));
  EXPECT_EQ(0, mffs_read(fd, buffer, 10));
  EXPECT_EQ(0, mffs_close(fd));
}

TEST_F(MffsTest, OneFileOpenAtATime) {
  // A failed open does not take the single handle: the open that follows still gets it.
  EXPECT_EQ(-1, mffs_open("/flash/none", MFFS_O_READ, 0));
  int fd = mffs_open("/flash/cfg/mfaliquotas/0000", MFFS_O_READ, 0);
  ASSERT_EQ(0, fd);
  EXPECT_EQ(-1, mffs_open("/flash/mfreducoesz/0000", MFFS_O_READ, 0));
  EXPECT_EQ(0, mffs_close(fd));
  // Once closed, handle 0 is refused by close and read alike until the next open.
  EXPECT_EQ(-1, mffs_close(fd));
  char buffer[4];
  EXPECT_EQ(-1, mffs_read(fd, buffer, sizeof(buffer)));
  EXPECT_EQ(-1, mffs_read(1, buffer, sizeof(buffer)));
  // A name of 32 characters is refused for its length with -12. One of 31 is short enough to be
  // looked up and merely matches nothing, hence -1.
  EXPECT_EQ(-12, mffs_open(std::string(32, 'a').c_str(), MFFS_O_READ, 0));
  EXPECT_EQ(-1, mffs_open(std::string(31, 'a').c_str(), MFFS_O_READ, 0));
}

TEST_F(MffsTest, SeekMovesWithinTheEntry) {
  int fd = mffs_open("/flash/mfreducoesz/0001", MFFS_O_READ, 0);
  ASSERT_EQ(0, fd);
  struct Case {
    int32_t offset;
    int whence;
    int expected;  // the new position, or -1
  };
  // The cases share one handle, so each starts where the last accepted seek stopped: 4, then 4 + 3
  // = 7, then 15 - 2 = 13, then 15. From there -16 would land at -1 and is refused. Position 15,
  // just after the last byte, is allowed, but 16 is not. The order of the rows matters.
  const Case cases[] = {
      {4, MFFS_SEEK_SET, 4},   {3, MFFS_SEEK_CUR, 7},  {-2, MFFS_SEEK_END, 13},
      {0, MFFS_SEEK_END, 15},  {1, MFFS_SEEK_END, -1}, {-1, MFFS_SEEK_SET, -1},
      {-16, MFFS_SEEK_CUR, -1}, {0, 3, -1},            {2, MFFS_SEEK_SET, 2},
      {INT32_MAX, MFFS_SEEK_CUR, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, mffs_lseek(fd, c.offset, c.whence))
        << c.offset << " " << c.whence;
  }
  char buffer[3];
  ASSERT_EQ(3, mffs_read(fd, buffer, 3));
  // The last accepted seek went to 2. Reading "cde" shows that the refused INT32_MAX seek after it
  // neither wrapped round nor moved the position.
  EXPECT_EQ(0, memcmp(buffer, "cde", 3));
  EXPECT_EQ(-1, mffs_lseek(1, 0, MFFS_SEEK_SET));
  mffs_close(fd);
}

TEST_F(MffsTest, EmptyEntryIsFoundAndListed) {
  struct mffs_stat st;
  ASSERT_EQ(0, mffs_stat("/flash/mfmoedas/0000", &st));
  EXPECT_EQ(0u, st.st_size);
  // An empty entry opens and ends at once, giving "" and not "<no open>".
  EXPECT_EQ("", ReadAll("/flash/mfmoedas/0000"));
  EXPECT_EQ(std::vector<std::string>{"0000"}, ListDir("/flash/mfmoedas"));
}

TEST_F(MffsTest, DirectoriesListOneLevelOnce) {
  // Folders have no entries of their own; their names come from the file paths. cfg/ occurs in
  // entries 0 and 3 but is listed once, at the place of its first file.
  EXPECT_EQ((std::vector<std::string>{"cfg/", "mfreducoesz/", "mfmoedas/"}),
            ListDir("/flash"));
  EXPECT_EQ((std::vector<std::string>{"cfg/", "mfreducoesz/", "mfmoedas/"}),
            ListDir("/flash/"));
  EXPECT_EQ((std::vector<std::string>{"0000", "0001", "0002"}),
            ListDir("/flash/mfreducoesz"));
  EXPECT_EQ(std::vector<std::string>{"flash/"}, ListDir("/"));
  EXPECT_EQ(std::vector<std::string>{}, ListDir("/flash/missing"));
  // An empty path and one of 32 characters still open as directories and simply list nothing.
  EXPECT_EQ(std::vector<std::string>{}, ListDir(""));
  EXPECT_EQ(std::vector<std::string>{}, ListDir(std::string(32, 'f').c_str()));
  // A file's own name lists the file.
  EXPECT_EQ(std::vector<std::string>{"/flash/mfreducoesz/0002"},
            ListDir("/flash/mfreducoesz/0002"));

  mffs_DIR* dir = mffs_opendir("/flash/mfreducoesz");
  ASSERT_NE(nullptr, dir);
  ASSERT_NE(nullptr, mffs_readdir(dir));
  mffs_rewinddir(dir);  // does nothing
  // The rewind left the position alone, so this is the second file and not 0000 again.
  mffs_dirent* second = mffs_readdir(dir);
  ASSERT_NE(nullptr, second);
  EXPECT_STREQ("0001", second->d_name);
  // The number is the entry's place in the image, the same one that stat reports, not its place in
  // the folder.
  EXPECT_EQ(2u, second->d_ino);
  EXPECT_EQ(44, second->d_reclen);
  mffs_closedir(dir);
  EXPECT_EQ(nullptr, mffs_readdir(nullptr));
  EXPECT_EQ(-22, mffs_closedir(nullptr));
}

TEST_F(MffsTest, FindVisitsMatchingEntriesInImageOrder) {
  std::vector<std::string> found;
  int handle = 0;
  mffs_find_t find;
  ASSERT_EQ(0, mffs_findfirst(&handle, "/flash*"));
  // mffs_findfirst already stands on a match, so the entry is fetched before moving on; calling
  // findnext first would lose entry 0.
  do {
    ASSERT_EQ(0, mffs_findget(&handle, &find));
    found.push_back(find.name);
  } while (mffs_findnext(&handle, "/flash*") >= 0);
  EXPECT_EQ((std::vector<std::string>{
                "/flash/cfg/mfaliquotas/0000", "/flash/mfreducoesz/0000",
                "/flash/mfreducoesz/0001", "/flash/cfg/mfaliquotas/0001",
                "/flash/mfmoedas/0000", "/flash/mfreducoesz/0002"}),
            found);
  // Asking again after the end repeats -2; the search does not start over.
  EXPECT_EQ(-2, mffs_findnext(&handle, "/flash*"));

  ASSERT_EQ(0, mffs_findfirst(&handle, "/flash/mfreducoesz/0001"));
  // The handle is the entry's number in the image, which is why the tests below can set it by
  // hand.
  EXPECT_EQ(2, handle);
  ASSERT_EQ(0, mffs_findget(&handle, &find));
  EXPECT_EQ(15, find.size);
  EXPECT_EQ(-2, mffs_findnext(&handle, "/flash/mfreducoesz/0001"));
  EXPECT_EQ(-1, mffs_findfirst(&handle, "/other*"));
  EXPECT_EQ(-1, mffs_findfirst(nullptr, "/flash*"));
  EXPECT_EQ(-22, mffs_findnext(&handle, ""));
  // Entries run from 0 to 5, so 6 is the first number out of range.
  handle = 6;
  EXPECT_EQ(-22, mffs_findnext(&handle, "/flash*"));
  EXPECT_EQ(-22, mffs_findget(&handle, &find));
  handle = -1;
  EXPECT_EQ(-22, mffs_findget(&handle, &find));
}

TEST_F(MffsTest, LastFileAndCountOfAFolder) {
  char name[1024];
  EXPECT_EQ(23, mffs_get_last_file("/flash/mfreducoesz", name, sizeof(name)));
  EXPECT_STREQ("/flash/mfreducoesz/0002", name);
  EXPECT_EQ(23, mffs_get_last_file("/flash/mfreducoesz/", name, sizeof(name)));
  // The search reaches into subfolders: the last file under /flash/cfg is the one in mfaliquotas.
  EXPECT_EQ(27, mffs_get_last_file("/flash/cfg", name, sizeof(name)));
  EXPECT_STREQ("/flash/cfg/mfaliquotas/0001", name);
  EXPECT_EQ(-9, mffs_get_last_file("/flash/mfempty", name, sizeof(name)));
  // The name is given whole or not at all.
  EXPECT_EQ(-22, mffs_get_last_file("/flash/mfreducoesz", name, 23));
  // The name has 23 characters and needs 24 bytes with its terminator, so a size of 23 is refused
  // above and 24 is just enough.
  EXPECT_EQ(23, mffs_get_last_file("/flash/mfreducoesz", name, 24));
  EXPECT_EQ(-22, mffs_get_last_file(nullptr, name, sizeof(name)));
  EXPECT_EQ(-22, mffs_get_last_file("/flash", nullptr, sizeof(name)));
  EXPECT_EQ(-22, mffs_get_last_file("/flash", name, 0));

  EXPECT_EQ(3, mffs_get_file_count("/flash/mfreducoesz"));
  // Counts include files in subfolders, so /flash/cfg gives 2 although neither file lies directly
  // in it.
  EXPECT_EQ(2, mffs_get_file_count("/flash/cfg"));
  EXPECT_EQ(6, mffs_get_file_count("/flash"));
  EXPECT_EQ(0, mffs_get_file_count("/flash/mfempty"));
}

TEST_F(MffsTest, WritingAnswersFixedCodes) {
  // Asking to write does not stop an existing entry from opening; the refusal comes from
  // mffs_write.
  int fd = mffs_open("/flash/mfreducoesz/0000", MFFS_O_READ | MFFS_O_WRITE |
                                                    MFFS_O_CREATE, 0600);
  ASSERT_EQ(0, fd);
  EXPECT_EQ(-1, mffs_write(fd, "x", 1));
  mffs_close(fd);
  // The create flag adds nothing to a mounted image, so a missing name stays missing.
  EXPECT_EQ(-1, mffs_open("/flash/mfreducoesz/0009",
                          MFFS_O_READ | MFFS_O_WRITE | MFFS_O_CREATE, 0600));
  EXPECT_EQ(0, mffs_mkdir("/flash/new", 0));
  EXPECT_EQ(-1, mffs_rmdir("/flash/mfreducoesz"));
  EXPECT_EQ("z zero", ReadAll("/flash/mfreducoesz/0000"));
}

// Uses no fixture and no mount, so it depends on the other tests having unmounted.
TEST(MffsUnmountedTest, NothingIsVisible) {
  struct mffs_stat st;
  char name[64];
  int handle = 0;
  EXPECT_EQ(-1, mffs_open("/", MFFS_O_READ, 0));
  EXPECT_EQ(-1, mffs_stat("/flash", &st));
  EXPECT_EQ(-9, mffs_get_last_file("/flash", name, sizeof(name)));
  EXPECT_EQ(-1, mffs_findfirst(&handle, "/flash*"));
  // Even with nothing mounted, opendir gives a handle that can be read and closed; otherwise
  // ListDir would return "<null>".
  EXPECT_EQ(std::vector<std::string>{}, ListDir("/flash"));
}

TEST(MemoryFileSystemTest, CreatesWritesAndListsLikeAnImage) {
  MemoryFileSystem fs(1000);
  ScopedMemoryFileSystem use(&fs);
  ASSERT_TRUE(use.installed());
  // The start succeeds although no such host file was made, because the installed file system
  // supplies the volume.
  ASSERT_EQ(0, mffs_start(MffsConfigFor("ignored")));
  // Another backend installed while mounted waits for the next mount: the
  // writes below reach the mounted one.
  velqara::ScopedBoard unmounted(&velqara::Board::mffs, nullptr);

  const int create = MFFS_O_READ | MFFS_O_WRITE | MFFS_O_CREATE;
  // The same open fails here and succeeds further down, once the create flag has made the file.
  EXPECT_EQ(-1, mffs_open("/flash/cfg/mfaliquotas/0000", 3, 0600));
  int fd = mffs_open("/flash/cfg/mfaliquotas/0000", create, 0600);
  ASSERT_EQ(0, fd);
  EXPECT_EQ(5, mffs_write(fd, "hello", 5));
  EXPECT_EQ(6, mffs_write(fd, " world", 6));
  EXPECT_EQ(0, mffs_close(fd));
  ASSERT_EQ(0, mffs_open("/flash/cfg/mfaliquotas/0000", 3, 0600));
  mffs_close(0);

  EXPECT_EQ("hello world", ReadAll("/flash/cfg/mfaliquotas/0000"));
  // "hello world" takes 11 of the 1000 bytes.
  EXPECT_EQ(989, mffs_freespace("/"));
  EXPECT_EQ(1000, mffs_totalspace("/"));
  char name[64];
  EXPECT_EQ(27, mffs_get_last_file("/flash/cfg/mfaliquotas", name, 64));
  EXPECT_EQ(std::vector<std::string>{"cfg/"}, ListDir("/flash"));

  // Just the next write fails; the one after it stores its data as usual.
  fs.FailNextWrites(1);
  fd = mffs_open("/flash/mfreducoesz/0000", create, 0600);
  ASSERT_EQ(0, fd);
  EXPECT_EQ(-1, mffs_write(fd, "abc", 3));
  EXPECT_EQ(3, mffs_write(fd, "abc", 3));
  // With 11 + 3 bytes used, 986 are left. A write of 1000 is refused whole, and the file keeps
  // "abc".
  EXPECT_EQ(-1, mffs_write(fd, std::string(1000, 'x').data(), 1000));
  mffs_close(fd);
  std::string data;
  ASSERT_TRUE(fs.GetFile("/flash/mfreducoesz/0000", &data));
  EXPECT_EQ("abc", data);
  // Puts the memory file system back before the second mount, which uses whatever is installed at
  // that time.
  unmounted.Restore();

  // Files outlive an unmount.
  EXPECT_EQ(0, mffs_stop());
  EXPECT_EQ(-1, mffs_open("/flash", MFFS_O_READ, 0));
  ASSERT_EQ(0, mffs_start(MffsConfigFor("ignored")));
  EXPECT_EQ("abc", ReadAll("/flash/mfreducoesz/0000"));
}

}  // namespace
}  // namespace velqara
