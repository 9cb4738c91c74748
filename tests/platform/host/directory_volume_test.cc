/*
 * Checks the directory-backed volume through the fatfs_ calls, together with the calendar
 * conversions that work while it is installed. Each ScopedVolume constructor takes over the one
 * global board pointer, so a test with two of them points the board back at the first. Faults such
 * as short writes, failed reads and power cuts are injected on the volume object, and their
 * effects are then read through the ordinary calls. List and Names turn the find calls into
 * vectors, so listing order is compared as well as content.
 */
#include "platform/host/directory_volume.h"

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/fatfs_backend.h"
#include "platform/devices/hardware.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/host_board.h"

namespace {

using velqara_test::ScopedVolume;
typedef std::vector<uint8_t> Bytes;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One entry as the find calls report it. The equality operator lets gtest compare whole listings,
// order included.
struct Listed {
  std::string name;
  int attributes;
  bool operator==(const Listed& o) const {
    return name == o.name && attributes == o.attributes;
  }
};

// The two find calls signal success in opposite ways: 0 from the first, nonzero from the next. The
// first name arrives in the caller's buffer, later ones through m_FileName. A search that does not
// start gives an empty list and is not closed.
std::vector<Listed> List(const char* path) {
  std::vector<Listed> out;
  FS_FIND_DATA find;
  memset(&find, 0, sizeof(find));
  char name[257] = "";
  if (fatfs_FindFirstFile(&find, path, name, sizeof(name)) != 0) return out;
  out.push_back(Listed{name, find.m_Attributes});
  while (fatfs_FindNextFile(&find) != 0) {
    out.push_back(Listed{find.m_FileName, find.m_Attributes});
  }
  fatfs_FindClose(&find);
  return out;
}

std::vector<std::string> Names(const char* path) {
  std::vector<std::string> names;
  for (const Listed& entry : List(path)) names.push_back(entry.name);
  return names;
}

TEST(DirectoryVolumeTest, PathsMatchWhateverTheSeparatorsAndCase) {
  ScopedVolume v;
  ASSERT_TRUE(v.Write("2014\\03/15030123.REZ", B("journal")));
  struct Case {
    const char* path;
    bool opens;
  } cases[] = {
      {"2014\\03/15030123.REZ", true},   {"\\2014\\03\\15030123.rez", true},
      {"/2014/03/15030123.Rez", true},   {"\\\\2014\\.\\03\\15030123.REZ", true},
      {"\\2014\\03\\15030124.REZ", false}, {"\\2014\\03\\..\\03\\15030123.REZ", false},
      {"\\2014\\03", false},             {"\\.volume-order", false},
  };
  for (const Case& c : cases) {
    // Read gives no bytes for a file that does not open, so an empty vector stands for a refused
    // path here. Doubled separators and "." are skipped, while "..", a directory and
    // ".volume-order" do not open.
    EXPECT_EQ(c.opens ? B("journal") : Bytes(), v.Read(c.path)) << c.path;
  }
  // A name created in another case is the same file, keeping its first case.
  ASSERT_TRUE(v.Write("\\2014\\03\\15030123.rez", B("again")));
  EXPECT_EQ((std::vector<std::string>{".", "..", "15030123.REZ"}),
            Names("\\2014\\03"));
}

TEST(DirectoryVolumeTest, DirectoriesListInCreationOrderWithTheirAttribute) {
  ScopedVolume v;
  // Created in this order; name order would differ in every pair.
  ASSERT_TRUE(v.Write("2014\\03\\15039999.REZ", B("a")));
  ASSERT_TRUE(v.Write("2014\\03\\150310000.REZ", B("b")));
  ASSERT_TRUE(v.Write("2014\\03\\160310001.REZ", B("c")));
  ASSERT_TRUE(v.Write("2014\\03\\160310001.REF", B("d")));
  ASSERT_TRUE(v.Write("2013\\12\\31129998.REZ", B("e")));
  ASSERT_TRUE(v.Write("MODE.DAT", B("f")));

  // The root lists no "." or "..", unlike the subdirectory below. 0x10 marks a directory, and
  // plain files have 0.
  EXPECT_EQ((std::vector<Listed>{{"2014", 0x10}, {"2013", 0x10}, {"MODE.DAT", 0}}),
            List("\\"));
  EXPECT_EQ((std::vector<Listed>{{".", 0x10},
                                 {"..", 0x10},
                                 {"15039999.REZ", 0},
                                 {"150310000.REZ", 0},
                                 {"160310001.REZ", 0},
                                 {"160310001.REF", 0}}),
            List("2014/03"));
  // The order survives a restart; a file put there by the host comes last.
  v.Restart();
  FILE* host = fopen((v.root() + "/2014/03/00000001.REZ").c_str(), "w");
  ASSERT_NE(nullptr, host);
  fclose(host);
  std::vector<std::string> names = Names("\\2014\\03");
  // Seven is ".", "..", the four files written above and the host's own. Index 2 is thus the first
  // file created, and index 6 the host's, though its name would sort first among the files.
  ASSERT_EQ(7u, names.size());
  EXPECT_EQ("15039999.REZ", names[2]);
  EXPECT_EQ("00000001.REZ", names[6]);
  EXPECT_TRUE(List("\\2015").empty());
}

TEST(DirectoryVolumeTest, InjectedShortZeroWritesAndReadErrors) {
  ScopedVolume v;
  FS_FILE* file = fatfs_FOpen("A.REZ", "w+");
  ASSERT_NE(nullptr, file);
  // Each limit applies to one write in turn: the first takes 3 bytes, the second none, and the
  // third is unlimited again. That makes 3 + 0 + 7 = 10 bytes in the file.
  v.volume().LimitWrites({3, 0});
  const char data[] = "0123456789";
  EXPECT_EQ(3u, fatfs_FWrite(data, 1, 10, file));
  EXPECT_EQ(0u, fatfs_FWrite(data + 3, 1, 7, file));
  EXPECT_EQ(7u, fatfs_FWrite(data + 3, 1, 7, file));
  EXPECT_EQ(10u, fatfs_GetFileSize(file));
  EXPECT_EQ(10u, fatfs_GetAbsFileSize(file));  // stored form = content

  ASSERT_EQ(0, fatfs_SetFilePos(file, 0, 0));
  char back[11] = "";
  // Just one read fails, and it must not move the position, so the next read still gets all ten
  // bytes from offset 0.
  v.volume().FailReads(1);
  EXPECT_EQ(-1, fatfs_FRead(back, 1, 10, file));
  EXPECT_EQ(0, fatfs_GetFilePos(file));
  EXPECT_EQ(10, fatfs_FReadAbs(back, 1, 10, file));
  EXPECT_STREQ("0123456789", back);
  EXPECT_EQ(1, fatfs_EOF(file));
  EXPECT_EQ(0, fatfs_FClose(file));
}

// A file removed under the open volume (alone, or with its directory)
// takes no more writes; a file still there goes on taking them.
TEST(DirectoryVolumeTest, AFileRemovedUnderTheVolumeTakesNoMoreWrites) {
  ScopedVolume v;
  ASSERT_EQ(0, fatfs_MkDir("2024"));
  FS_FILE* kept = fatfs_FOpen("KEPT.REZ", "a+");
  FS_FILE* removed = fatfs_FOpen("2024\\GONE.REZ", "a+");
  ASSERT_NE(nullptr, kept);
  ASSERT_NE(nullptr, removed);
  EXPECT_EQ(4u, fatfs_FWrite("abcd", 1, 4, removed));
  std::error_code error;
  // The removal goes through the host, behind the volume's back, while the handle is still open.
  std::filesystem::remove_all(v.root() + "/2024", error);
  ASSERT_FALSE(std::filesystem::exists(v.root() + "/2024"));
  // POSIX lets a descriptor outlive the file's name, so a plain write to an already open file
  // would not answer 0 here.
  EXPECT_EQ(0u, fatfs_FWrite("efgh", 1, 4, removed));
  EXPECT_EQ(nullptr, fatfs_FOpen("2024\\NEW.REZ", "a+"));
  EXPECT_EQ(4u, fatfs_FWrite("ijkl", 1, 4, kept));
  EXPECT_EQ(0, fatfs_FClose(removed));
  EXPECT_EQ(0, fatfs_FClose(kept));
}

// The host's disk full while the volume records the files open for
// writing: the record of them before stays, and the files open then are
// still known at the next power-on (the journal file taken up again).
TEST(DirectoryVolumeTest, ARecordOfOpenFilesNotWrittenWholeLeavesTheOneBefore) {
  ScopedVolume v;
  FS_FILE* journal = fatfs_FOpen("15030123.REZ", "w");
  ASSERT_NE(nullptr, journal);
  // The child keeps the size limit and the ignored signal to itself. It leaves with _exit so that
  // no destructor runs, since ~ScopedVolume would delete the directory the parent still uses.
  const pid_t pid = fork();
  if (pid == 0) {
    // Writes past the record's first bytes fail, as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    // No file may grow past 10 bytes. With SIGXFSZ ignored, a write beyond that fails or comes up
    // short instead of killing the child. Either file name alone is 12 characters, so a record
    // naming one cannot fit.
    struct rlimit limit = {10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(fatfs_FOpen("M0000001.MOD", "a+") != nullptr ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status)) << "the file opens; only its record fails";
  // The child worked on a copy of the volume object but on the same directory, so the new volume
  // sees whatever the child's failed record left there.
  v.volume().PowerCut();
  v.Restart();
  ASSERT_EQ(1, fatfs_GetNumberOfOpenedFiles("\\"));
  char path[256] = "";
  fatfs_GetPathNameOfOpenedFile("\\", path, 1);
  EXPECT_STREQ("15030123.REZ", path);
}

TEST(DirectoryVolumeTest, PowerCutLeavesTheOpenFilesRecordedAndTearsTheLastWrite) {
  ScopedVolume v;
  FS_FILE* journal = fatfs_FOpen("2014\\03/15030123.REZ", "w");
  FS_FILE* other = fatfs_FOpen("\\MODE.DAT", "a+");
  FS_FILE* reader = fatfs_FOpen("\\MODE.DAT", "r");
  ASSERT_TRUE(journal == nullptr);  // no month directory yet
  ASSERT_EQ(0, fatfs_MkDir("2014"));
  ASSERT_EQ(0, fatfs_MkDir("2014\\03"));
  EXPECT_EQ(-1, fatfs_MkDir("2014\\03"));
  journal = fatfs_FOpen("2014\\03/15030123.REZ", "w");
  ASSERT_NE(nullptr, journal);
  ASSERT_NE(nullptr, other);
  ASSERT_NE(nullptr, reader);
  // Two, not three: the handle opened with "r" is not counted.
  EXPECT_EQ(2, fatfs_GetNumberOfOpenedFiles("\\"));
  ASSERT_EQ(6u, fatfs_FWrite("header", 1, 6, journal));
  ASSERT_EQ(2u, fatfs_FWrite("ok", 1, 2, other));
  ASSERT_EQ(6u, fatfs_FWrite("record", 1, 6, journal));

  // The cut applies to the last write made on the volume, whichever handle made it. "header" and
  // "ok" stay whole, and "record" shrinks to "re", which gives "headerre" below.
  v.volume().PowerCut(2);  // the last write keeps "re"
  EXPECT_EQ(0u, fatfs_FWrite("x", 1, 1, journal));
  char byte;
  EXPECT_EQ(-1, fatfs_FRead(&byte, 1, 1, reader));
  v.Restart();

  ASSERT_EQ(2, fatfs_GetNumberOfOpenedFiles("\\"));
  char path[256];
  // The filler would show up in the comparison if the path came back without its terminator.
  memset(path, 'q', sizeof(path));
  // Numbering starts at 1 and follows the order of opening: MODE.DAT was opened before the
  // journal's second, successful attempt. Each path comes back as it was spelled when opened,
  // mixed separators included.
  fatfs_GetPathNameOfOpenedFile("\\", path, 1);
  EXPECT_STREQ("\\MODE.DAT", path);
  fatfs_GetPathNameOfOpenedFile("\\", path, 2);
  EXPECT_STREQ("2014\\03/15030123.REZ", path);
  // Number 3 is past the end, and the buffer must then stay as it was.
  strcpy(path, "kept");
  fatfs_GetPathNameOfOpenedFile("\\", path, 3);
  EXPECT_STREQ("kept", path);
  EXPECT_EQ(B("headerre"), v.Read("\\2014\\03\\15030123.REZ"));
  EXPECT_EQ(B("ok"), v.Read("MODE.DAT"));

  // Re-opening a recorded file for writing replaces its record; closing it
  // removes it.
  FS_FILE* again = fatfs_FOpen("\\MODE.DAT", "r+");
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(2, fatfs_GetNumberOfOpenedFiles("\\"));
  EXPECT_EQ(0, fatfs_FClose(again));
  EXPECT_EQ(1, fatfs_GetNumberOfOpenedFiles("\\"));
}

TEST(DirectoryVolumeTest, FilesOpenForWritingCanBeLeftOutOfListings) {
  ScopedVolume v;
  ASSERT_TRUE(v.Write("A.REZ", B("a")));
  FS_FILE* open = fatfs_FOpen("B.REZ", "w");
  ASSERT_NE(nullptr, open);
  EXPECT_EQ((std::vector<std::string>{"A.REZ", "B.REZ"}), Names("\\"));
  // Hiding depends on the file being open at the moment of listing, so B.REZ is back, in its old
  // place, once it is closed.
  v.volume().ListFilesOpenForWriting(false);
  EXPECT_EQ((std::vector<std::string>{"A.REZ"}), Names("\\"));
  fatfs_FClose(open);
  EXPECT_EQ((std::vector<std::string>{"A.REZ", "B.REZ"}), Names("\\"));
}

TEST(DirectoryVolumeTest, VolumesSizesAndOtherVolumeNames) {
  ScopedVolume v;
  ScopedVolume usb_root;  // only its directory is used
  // usb_root was constructed last and so installed its own volume; this puts v back behind the
  // fatfs_ calls.
  velqara::ChangeBoard(&velqara::Board::fatfs, &v.volume());
  v.volume().MapVolume("tum:0:", usb_root.root());
  ASSERT_TRUE(v.Write("tum:0:\\export.mfd", B("usb")));
  ASSERT_TRUE(v.Write("\\A.REZ", Bytes(4096, 1)));
  // The volume name matches in any case, and each volume lists only its own files.
  EXPECT_EQ((std::vector<std::string>{"export.mfd"}), Names("TUM:0:\\"));
  EXPECT_EQ((std::vector<std::string>{"A.REZ"}), Names("\\"));

  EXPECT_EQ(1, fatfs_IsVolumeMounted("\\"));
  EXPECT_EQ(1, fatfs_IsVolumeMounted("tum:0:"));
  EXPECT_EQ(0, fatfs_IsVolumeMounted("sd:1:"));
  EXPECT_EQ(kVolumeSizeBytes, fatfs_GetVolumeSize("\\"));
  // Only A.REZ's 4096 bytes are taken off; the file on the mapped volume does not count against
  // this one.
  EXPECT_EQ(kVolumeSizeBytes - 4096, fatfs_GetVolumeFreeSpace("\\"));
  v.volume().SetVolumeSize(1 << 20);
  v.volume().SetFreeSpace(8192);
  FS_VOLUME_INFO info = {0, 0, 0, 0};
  ASSERT_EQ(0, fatfs_GetVolumeInfo("\\", &info));
  // A cluster is 8 * 512 = 4096 bytes, so 1048576 / 4096 = 256 in total and 8192 / 4096 = 2 free.
  EXPECT_EQ(256u, info.NumTotalClusters);
  EXPECT_EQ(2u, info.NumFreeClusters);
  EXPECT_EQ(8u, info.SectorsPerCluster);
  EXPECT_EQ(512u, info.BytesPerSector);
  // Free space set without a volume name holds for the mapped volume too.
  EXPECT_EQ(8192u, fatfs_GetVolumeFreeSpace("tum:0:"));
}

TEST(DirectoryVolumeTest, TheUsbVolumeIsMountedWhileItsDirectoryExists) {
  ScopedVolume v;
  ScopedVolume usb;  // only its directory is used
  velqara::ChangeBoard(&velqara::Board::fatfs, &v.volume());
  const std::string stick = usb.root() + "/stick";
  // The directory does not exist yet. Mapping it is accepted, and the mounted state follows the
  // directory from call to call.
  v.volume().MapVolume("tum:0:", stick);
  EXPECT_EQ(0, fatfs_IsVolumeMounted("tum:0:"));
  EXPECT_EQ(0u, fatfs_GetVolumeFreeSpace("tum:0:"));
  EXPECT_EQ(nullptr, fatfs_FOpen("tum:0:A.MF", "a+"));

  ASSERT_EQ(0, mkdir(stick.c_str(), 0700));
  EXPECT_EQ(1, fatfs_IsVolumeMounted("tum:0:"));
  // Its own free space leaves the journal volume's as it was.
  v.volume().SetFreeSpace("TUM:0:", 12345);
  EXPECT_EQ(12345u, fatfs_GetVolumeFreeSpace("tum:0:"));
  EXPECT_EQ(kVolumeSizeBytes, fatfs_GetVolumeFreeSpace("\\"));
  // rmdir removes only an empty directory, so this also shows that the volume left no file of its
  // own there.
  ASSERT_EQ(0, rmdir(stick.c_str()));
  EXPECT_EQ(0, fatfs_IsVolumeMounted("tum:0:"));
  EXPECT_EQ(1, fatfs_IsVolumeMounted("\\"));
}

TEST(DirectoryVolumeTest, RenameGivesANewNameInTheSameDirectory) {
  ScopedVolume v;
  ASSERT_TRUE(v.Write("\\2014\\image.bin", B("sb")));
  ASSERT_TRUE(v.Write("\\2014\\taken.bin", B("x")));
  // Refused are a missing source, a name already taken in another case, names with a separator or
  // a leading dot, an empty name, and a directory as the source.
  struct Case {
    const char* path;
    const char* new_name;
    int result;
  } refused[] = {
      {"\\2014\\missing.bin", "a.bin", -1},
      {"\\2014\\image.bin", "TAKEN.BIN", -1},
      {"\\2014\\image.bin", "..\\up.bin", -1},
      {"\\2014\\image.bin", "sub/a.bin", -1},
      {"\\2014\\image.bin", ".hidden", -1},
      {"\\2014\\image.bin", "", -1},
      {"\\2014", "dir", -1},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.path) + " -> " + c.new_name);
    EXPECT_EQ(c.result, v.volume().Rename(c.path, c.new_name));
  }
  fatfs_Rename("\\2014\\IMAGE.BIN", "upload.bin");
  EXPECT_TRUE(v.Read("\\2014\\image.bin").empty());
  EXPECT_EQ(B("sb"), v.Read("\\2014\\upload.bin"));
  // image.bin was created before taken.bin, yet the renamed file comes last: a rename gives it a
  // new place in the order.
  EXPECT_EQ((std::vector<std::string>{".", "..", "taken.bin", "upload.bin"}), Names("\\2014"));
}

TEST(DirectoryVolumeTest, CalendarConversionsUseLocalTimeOnlyWhileInstalled) {
  TIME time = {1394854200u, 0};  // 2014-03-15 03:30 UTC, 00:30 at UTC-3
  CALENDAR calendar;
  memset(&calendar, 0, sizeof(calendar));
  // With no volume installed the call still answers 0 but writes nothing, so the result alone does
  // not prove a conversion.
  EXPECT_EQ(0, Time2Cal(&time, &calendar));
  EXPECT_EQ(0, calendar.year);
  {
    ScopedVolume v;
    ASSERT_EQ(0, Time2Cal(&time, &calendar));
    EXPECT_EQ(2014, calendar.year);
    EXPECT_EQ(3, calendar.month);
    EXPECT_EQ(15, calendar.day);
    EXPECT_EQ(0, calendar.hour);
    EXPECT_EQ(30, calendar.minute);
    // 15 March 2014 was a Saturday, counted as 6 from Sunday as 0.
    EXPECT_EQ(6, calendar.day_of_week);
    TIME back = {0, 0};
    ASSERT_EQ(0, Cal2Time(&calendar, &back));
    EXPECT_EQ(time.sec, back.sec);
  }
  // The inner scope has ended and its destructor cleared the board, so the conversion back leaves
  // the time alone as well.
  TIME untouched = {7, 7};
  EXPECT_EQ(0, Cal2Time(&calendar, &untouched));
  EXPECT_EQ(7u, untouched.sec);
}

// 29 February separates the leap year 2024, accepted, from 2023, refused. A refused date must also
// leave the caller's time as it was, which the value 7 shows.
TEST(DirectoryVolumeTest, DatesOffTheCalendarAreNotConverted) {
  ScopedVolume v;
  struct Case {
    int day, month, year;
    int result;
  } cases[] = {
      {31, 2, 2024, -1}, {29, 2, 2023, -1}, {29, 2, 2024, 0},
      {31, 4, 2024, -1}, {0, 1, 2024, -1},  {1, 13, 2024, -1},
      {31, 12, 2099, 0},
  };
  for (const Case& c : cases) {
    CALENDAR calendar;
    memset(&calendar, 0, sizeof(calendar));
    calendar.day = static_cast<uint8_t>(c.day);
    calendar.month = static_cast<uint8_t>(c.month);
    calendar.year = static_cast<uint16_t>(c.year);
    TIME time = {7, 7};
    EXPECT_EQ(c.result, Cal2Time(&calendar, &time)) << c.day << "/" << c.month << "/" << c.year;
    if (c.result != 0) {
      EXPECT_EQ(7u, time.sec) << "nothing written";
    }
  }
}

TEST(DirectoryVolumeTest, ThreadsShareTheVolume) {
  ScopedVolume v;
  // If the open fails, the loop is skipped and the content check at the end reports it.
  auto writer = [](const char* name, char fill) {
    FS_FILE* file = fatfs_FOpen(name, "w");
    for (int i = 0; i < 200 && file != nullptr; ++i) {
      char record[7];
      memset(record, fill, sizeof(record));
      fatfs_FWrite(record, 1, sizeof(record), file);
      // Listing after each write makes one thread walk the directory while the other may be
      // changing its file.
      std::vector<std::string> ignored = Names("\\");
    }
    if (file != nullptr) fatfs_FClose(file);
  };
  std::thread a(writer, "A.REZ", 'a');
  std::thread b(writer, "B.REZ", 'b');
  a.join();
  b.join();
  // 200 records of 7 bytes make 1400. A lost write, or one that landed in the other file, would
  // change the length or the fill.
  EXPECT_EQ(Bytes(1400, 'a'), v.Read("A.REZ"));
  EXPECT_EQ(Bytes(1400, 'b'), v.Read("B.REZ"));
  EXPECT_EQ(0, fatfs_GetNumberOfOpenedFiles("\\"));
}

}  // namespace
