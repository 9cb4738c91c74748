/*
 * Drives MFManager over in-memory volumes and over image files on disk. On a write, a register
 * puts its fields into a ComponentLogger as text, and the manager compresses that text with zlib
 * into a numbered file in the folder of the register's type; a read goes the other way. The tests
 * mount with MFLoadFromFile and call LoadFolders before they write. They cover numbering, time
 * stamps, damaged files, failed writes, and the lock that threads sharing a manager take around
 * the folders and the volume. The last test joins the store to MF_Extractor and reads the exported
 * image back.
 */
#include "storage/mf_manager.h"

#include <string.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "foundation/compression.h"
#include "modes/mode_requests.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/mf_image_builder.h"
#include "platform/scoped_firmware_services.h"
#include "storage/mf_extractor.h"
#include "storage/mf_lock.h"

namespace {

using velqara::MemoryFileSystem;
using velqara::ScopedMemoryFileSystem;

// A folder's file count and newest write time, read under the fiscal
// memory's lock.
int FileQuantity(MFManager& manager, MFRegisterType type) {
  MFLock lock;
  return manager.m_Folder[type].m_iFileQuantity;
}
RtcAbsoluteTime LastWriteTime(MFManager& manager, MFRegisterType type) {
  MFLock lock;
  return manager.m_Folder[type].m_DataLast.timeStamp;
}

// A register with the standard header and one text field of any length.
class TextRegister : public MFRegister {
 public:
  explicit TextRegister(MFRegisterType type, const std::string& text = "")
      : m_Text(text) {
    m_Type = type;
    m_Versao = MFRegisterVersion(type);
  }
  // The field order here must match GetDataToRead: first the standard header, then the text. If
  // Init fails, the record gets no fields.
  void GetDataToSave(ComponentLogger* record) override {
    if (!record->Init(m_Type, MFRegisterCapacity(m_Type))) return;
    SaveStandardHeader(record);
    record->SetField(m_Text.c_str());
  }
  void GetDataToRead(ComponentLogger* record) override {
    ReadStandardHeader(record);
    std::vector<char> text(kMaxText + 1, '\0');
    record->GetFieldString(text.data(), kMaxText, -1);
    m_Text = text.data();
  }
  // Must stay above the longest text a test reads back, 150000 characters; the read buffer has one
  // zero byte more, so the text always ends.
  static const int kMaxText = 200000;
  std::string m_Text;
};

// Leaves 1024 bytes beyond the input size, since zlib output can be larger than input that does
// not compress. A failure is reported and gives an empty string.
std::string Compress(const std::string& text) {
  std::vector<unsigned char> out(text.size() + 1024);
  int size = zlib_compress(reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<uint32_t>(text.size()), out.data(),
                           static_cast<uint32_t>(out.size()));
  EXPECT_GT(size, 0);
  return std::string(reinterpret_cast<char*>(out.data()), size > 0 ? size : 0);
}

std::string Inflate(const std::string& data) {
  std::vector<unsigned char> out(1 << 20);
  int size = zlib_decompress(reinterpret_cast<const unsigned char*>(data.data()),
                             static_cast<uint32_t>(data.size()), out.data(),
                             static_cast<uint32_t>(out.size()));
  return size > 0 ? std::string(reinterpret_cast<char*>(out.data()), size) : "";
}

// The text a register of `type` and number `index` saves.
std::string RegisterText(MFRegisterType type, int index, const std::string& text) {
  TextRegister reg(type, text);
  reg.Set_RegIndex(index);
  ComponentLogger record;
  reg.GetDataToSave(&record);
  std::string saved(record.GetComponentBuffer()->m_Data, record.GetComponentBuffer()->m_Length);
  // The text is copied out first, because Free releases the record's buffer.
  record.Free();
  return saved;
}

// Counts the file system's name lookups, to show what touches it.
class CountingFileSystem : public MemoryFileSystem {
 public:
  uint32_t FileCount() const override {
    lookups++;
    return MemoryFileSystem::FileCount();
  }
  // Mutable because FileCount is const. A test sets it to 0 after the fixture's mount, so that
  // only the calls under test are counted.
  mutable int lookups = 0;
};

// A mounted in-memory volume with a manager over it.
class MFManagerTest : public ::testing::Test {
 protected:
  MFManagerTest() : install_(&fs_) {}
  void SetUp() override {
    ASSERT_TRUE(install_.installed());
    ASSERT_EQ(manager_.MFLoadFromFile("memory"), 0);
  }
  // Places a register file straight on the volume, bypassing MFWrite, so any number can be chosen
  // and gaps can be left. Index 4 becomes the file 0004.
  void AddRegister(MFRegisterType type, int index, const std::string& text) {
    char name[40];
    snprintf(name, sizeof(name), "%s/%04d", MFRegisterFolder(type), index);
    ASSERT_TRUE(fs_.AddFile(name, Compress(RegisterText(type, index, text))));
  }

  // The order matters on teardown: manager_ goes first and unmounts, then install_, and fs_ last,
  // so the file system outlives its users.
  CountingFileSystem fs_;
  ScopedMemoryFileSystem install_;
  MFManager manager_;
};

// The two calls report success differently: MFWrite answers 1 when the register was stored and 0
// when not, while MFRead answers 0 on success and another value on failure.
TEST_F(MFManagerTest, WrittenRegistersLandInTheirNumberedFilesAndReadBack) {
  velqara::ScopedFixedClock clock(1400000000);
  ASSERT_EQ(manager_.LoadFolders(), 1);
  for (int i = 0; i < 13; ++i) {
    TextRegister reg(MFALIQUOTAS, "T" + std::to_string(i));
    reg.Set_CRZ(100 + i);
    ASSERT_EQ(manager_.MFWrite(&reg), 1);
    EXPECT_EQ(reg.Get_RegIndex(), i);
  }
  std::string data;
  ASSERT_TRUE(fs_.GetFile("/flash/cfg/mfaliquotas/0012", &data));
  const std::string text = Inflate(data);
  EXPECT_EQ(text.substr(0, 2), "9|");
  // These are the header's closing fields and the text: number 12 in field 8 counted from 0, then
  // a 0, the CRZ 100 + 12 = 112 in field 10, and the type 9 again in field 11. The type also opens
  // the record, as the check above shows.
  EXPECT_NE(text.find("|12|0|112|9|T12|"), std::string::npos);
  EXPECT_EQ(manager_.GetFolderInfo(MFALIQUOTAS), 13);

  TextRegister read(MFALIQUOTAS);
  read.Set_RegIndex(12);
  ASSERT_EQ(manager_.MFRead(&read), 0);
  EXPECT_EQ(read.m_Text, "T12");
  EXPECT_EQ(read.Get_CRZ(), 112);
  EXPECT_EQ(read.Get_RegIndex(), 12);
  EXPECT_NE(read.Get_timeStamp().timeStamp.Seconds(), 0u);

  // The same number again is refused and the first file stays.
  {
    // MFWrite takes the next number from the folder's file count. Setting it back from 13 to 12
    // aims the next write at 0012, which already exists.
    MFLock lock;
    manager_.m_Folder[MFALIQUOTAS].m_iFileQuantity = 12;
  }
  TextRegister again(MFALIQUOTAS, "other");
  EXPECT_EQ(manager_.MFWrite(&again), 0);
  std::string after;
  ASSERT_TRUE(fs_.GetFile("/flash/cfg/mfaliquotas/0012", &after));
  EXPECT_EQ(after, data);
  EXPECT_EQ(FileQuantity(manager_, MFALIQUOTAS), 12);
}

// The count is the highest file number plus one, not the number of files: a lone 0004 gives 5. It
// is read from the volume, as LoadFolders was not called here. The type values 18 and -1 give 0.
TEST_F(MFManagerTest, FolderCountsComeFromTheNewestFileNumber) {
  AddRegister(MFMOEDAS, 4, "R$");
  EXPECT_EQ(manager_.GetFolderInfo(MFMOEDAS), 5);
  EXPECT_EQ(manager_.GetFolderInfo(MFREDUCOESZ), 0);
  EXPECT_EQ(manager_.GetFolderInfo(static_cast<MFRegisterType>(18)), 0);
  EXPECT_EQ(manager_.GetFolderInfo(static_cast<MFRegisterType>(-1)), 0);
}

TEST_F(MFManagerTest, LoadFoldersKeepsTheNewestWriteTime) {
  {
    velqara::ScopedFixedClock clock(1300000000);
    ASSERT_EQ(manager_.LoadFolders(), 1);
    TextRegister first(MFMOEDAS, "R$");
    ASSERT_EQ(manager_.MFWrite(&first), 1);
  }
  velqara::ScopedFixedClock clock(1300005000);
  TextRegister second(MFMOEDAS, "US$");
  ASSERT_EQ(manager_.MFWrite(&second), 1);
  // A second manager over the same mounted volume has no counts of its own yet, so its values come
  // from the files and not from the writes above.
  MFManager other;
  ASSERT_EQ(other.LoadFolders(), 1);
  EXPECT_EQ(FileQuantity(other, MFMOEDAS), 2);
  EXPECT_EQ(LastWriteTime(other, MFMOEDAS),
            second.Get_timeStamp().timeStamp);
  EXPECT_EQ(other.GetInit(), 1);
}

// A register written at a named instant carries it, whatever the clock
// reads; without one it carries the clock's date and time. Read back, the
// stamp is the written one.
TEST_F(MFManagerTest, ARegisterCarriesTheInstantItIsWrittenAtOrTheClocks) {
  // The clock stands one second after the named instant, so the stamp shows which of the two it
  // came from.
  velqara::ScopedFixedClock clock(1, 3, 2024, 10, 0, 1);
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  RtcAbsoluteTime named;
  named.Set(1, 3, 2024, 10, 0, 0);
  ASSERT_EQ(manager_.LoadFolders(), 1);
  const struct {
    RtcAbsoluteTime at;
    // A default RtcAbsoluteTime stands for no named instant, so the second case expects the
    // clock's time.
    RtcAbsoluteTime stamp;
  } cases[] = {{named, named}, {RtcAbsoluteTime(), now}};
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.Seconds());
    TextRegister written(MFMOEDAS, "R$");
    ASSERT_EQ(manager_.MFWrite(&written, c.at), 1);
    EXPECT_EQ(c.stamp, written.Get_timeStamp().timeStamp);
    TextRegister read(MFMOEDAS);
    read.Set_RegIndex(number++);
    ASSERT_EQ(manager_.MFRead(&read), 0);
    EXPECT_EQ(c.stamp, read.Get_timeStamp().timeStamp);
  }
}

// Both reads answer 1, so only the lookup count separates a number refused up front from a file
// that was searched for and not found.
TEST_F(MFManagerTest, NegativeNumberFailsWithoutTouchingTheFileSystem) {
  TextRegister reg(MFMOEDAS);
  reg.Set_RegIndex(-1);
  fs_.lookups = 0;
  EXPECT_EQ(manager_.MFRead(&reg), 1);
  EXPECT_EQ(fs_.lookups, 0);
  reg.Set_RegIndex(0);
  EXPECT_EQ(manager_.MFRead(&reg), 1);
  EXPECT_GT(fs_.lookups, 0);
}

// MFRead answers 2 for an empty file and 1 for the other failures. The type is checked twice: file
// 2 opens with another kind, while file 3 opens with the right 6 but carries 7 in field 11, and
// both are refused.
TEST_F(MFManagerTest, ReadResultsForBadFiles) {
  ASSERT_TRUE(fs_.AddFile("/flash/mfmoedas/0000", ""));
  ASSERT_TRUE(fs_.AddFile("/flash/mfmoedas/0001", "these bytes are not a zlib stream"));
  ASSERT_TRUE(fs_.AddFile("/flash/mfmoedas/0002", Compress(RegisterText(MFREDUCOESZ, 2, "Z"))));
  ASSERT_TRUE(fs_.AddFile("/flash/mfmoedas/0003", Compress("6|0|0|0|0|0|0|0|3|0|0|7|x|")));
  ASSERT_TRUE(fs_.AddFile("/flash/mfmoedas/0004", Compress(RegisterText(MFMOEDAS, 4, "R$")).substr(0, 9)));
  struct Case {
    int index;
    int result;
  };
  const Case cases[] = {
      {0, 2},  // empty file
      {1, 1},  // not zlib
      {2, 1},  // a text of another kind
      {3, 1},  // header field 11 names another kind
      {5, 1},  // missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TextRegister reg(MFMOEDAS);
    reg.Set_RegIndex(c.index);
    EXPECT_EQ(manager_.MFRead(&reg), c.result);
  }
  // A stream cut short inflates to what it holds; the reader parses that.
  TextRegister cut(MFMOEDAS);
  // Nine bytes are left of the stream, so the file is not empty and 2 would be wrong. Whether the
  // parse ends in 0 or 1 is left open.
  cut.Set_RegIndex(4);
  EXPECT_NE(manager_.MFRead(&cut), 2);
}

TEST_F(MFManagerTest, LongRegisterTextsReadBackWhole) {
  for (size_t length : {4097u, 8192u, 20000u, 150000u}) {
    SCOPED_TRACE(length);
    std::string text(length, 'x');
    // Every seventh character becomes a digit that depends on its position, such as '7' at 7 and
    // '4' at 14, so a lost or repeated stretch shows up in the comparison.
    for (size_t i = 0; i < length; i += 7) text[i] = static_cast<char>('0' + i % 10);
    fs_.AddFile("/flash/mfreducoesz/0000", Compress(RegisterText(MFREDUCOESZ, 0, text)));
    TextRegister reg(MFREDUCOESZ);
    reg.Set_RegIndex(0);
    ASSERT_EQ(manager_.MFRead(&reg), 0);
    EXPECT_EQ(reg.m_Text, text);
  }
}

TEST_F(MFManagerTest, MutatedRegisterFilesNeverBreakTheReader) {
  const std::string text = RegisterText(MFMOEDAS, 0, "R$|12|1.234,56|0AFF|abc");
  const std::string packed = Compress(text);
  // A fixed seed repeats the same edits on each run, so the round number in a failure message can
  // be replayed.
  uint32_t seed = 2024;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // before callers take a remainder.
    return seed >> 8;
  };
  for (int round = 0; round < 2000; ++round) {
    // Half the rounds corrupt the compressed bytes, half forge the text.
    std::string source = round % 2 ? packed : text;
    int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = next() % source.size();
      switch (next() % 3) {
        case 0: source[at] = static_cast<char>(next()); break;
        case 1: source.erase(at, 1 + next() % 8); break;
        default: source.insert(at, std::string(1 + next() % 40, "|9-,.A"[next() % 6])); break;
      }
      // An erase can remove everything. The next edit would then take a remainder by zero, and an
      // empty file would read as 2, which the checks below do not accept.
      if (source.empty()) source = "x";
    }
    fs_.AddFile("/flash/mfmoedas/0000", round % 2 ? source : Compress(source));
    TextRegister reg(MFMOEDAS);
    reg.Set_RegIndex(0);
    int result = manager_.MFRead(&reg);
    ASSERT_TRUE(result == 0 || result == 1) << "round " << round;
    // Reads the same damaged file through the base class's own parser, which does not expect the
    // extra text field.
    MFRegister base;
    base.Set_Type(MFMOEDAS);
    base.Set_RegIndex(0);
    int base_result = manager_.MFRead(&base);
    ASSERT_TRUE(base_result == 0 || base_result == 1) << "round " << round;
  }
}

TEST_F(MFManagerTest, NothingIsWrittenInTheMBDMode) {
  ASSERT_EQ(manager_.LoadFolders(), 1);
  gbMBD_mode.store(1);
  TextRegister reg(MFMOEDAS, "R$");
  EXPECT_EQ(manager_.MFWrite(&reg), 0);
  // The flag is global, so it is cleared before the checks; otherwise later tests would be unable
  // to write.
  gbMBD_mode.store(0);
  EXPECT_EQ(FileQuantity(manager_, MFMOEDAS), 0);
  EXPECT_TRUE(fs_.FileNames().empty());
}

TEST_F(MFManagerTest, AFailedWriteTryIsRetriedAndTheFileHoldsOneCopy) {
  ASSERT_EQ(manager_.LoadFolders(), 1);
  fs_.FailNextWrites(2);
  TextRegister reg(MFMOEDAS, "R$");
  ASSERT_EQ(manager_.MFWrite(&reg), 1);
  std::string data;
  ASSERT_TRUE(fs_.GetFile("/flash/mfmoedas/0000", &data));
  // The register keeps the number and stamp MFWrite gave it, so saving it again yields the stored
  // text. The file must equal one compressed copy of it, which shows that the two failed tries
  // left no bytes behind.
  ComponentLogger saved;
  reg.GetDataToSave(&saved);
  const std::string text(saved.GetComponentBuffer()->m_Data, saved.GetComponentBuffer()->m_Length);
  saved.Free();
  EXPECT_EQ(data, Compress(text));
  TextRegister read(MFMOEDAS);
  read.Set_RegIndex(0);
  ASSERT_EQ(manager_.MFRead(&read), 0);
  EXPECT_EQ(read.m_Text, "R$");
}

TEST_F(MFManagerTest, AWriteThatNeverSucceedsReportsFailure) {
  ASSERT_EQ(manager_.LoadFolders(), 1);
  // Uses up every try, so the write fails for good. The count then stays at 0 and the number
  // remains free for the next register.
  fs_.FailNextWrites(MF_IO_TRIES);
  TextRegister reg(MFMOEDAS, "R$");
  EXPECT_EQ(manager_.MFWrite(&reg), 0);
  EXPECT_EQ(FileQuantity(manager_, MFMOEDAS), 0);
}

TEST_F(MFManagerTest, AWriteNeedsMoreFreeSpaceThanTheCompressedText) {
  MemoryFileSystem tiny(8);
  // Swap volumes: the fixture's one is unmounted, the tiny one mounted.
  manager_.MFFree();
  {
    // The inner scope ends small, and with it the mount on tiny, before the board is pointed back
    // at the fixture's file system.
    velqara::ChangeBoard(&velqara::Board::mffs, &tiny);
    MFManager small;
    ASSERT_EQ(small.MFLoadFromFile("memory"), 0);
    ASSERT_EQ(small.LoadFolders(), 1);
    TextRegister reg(MFMOEDAS, "R$");
    EXPECT_EQ(small.MFWrite(&reg), 0);
    EXPECT_TRUE(tiny.FileNames().empty());
  }
  velqara::ChangeBoard(&velqara::Board::mffs, &fs_);
}

// The executor and the mode manager share one manager. A store of one
// thread holds the volume's file while the other reads a register: the
// read waits for the store instead of finding the file slot taken and
// failing. The interleaving is scripted at the store's power-fail
// checkpoint inside the write, where the file is open.
TEST_F(MFManagerTest, AReadDuringAnotherThreadsStoreWaitsAndSucceeds) {
  AddRegister(MFMOEDAS, 0, "R$");
  ASSERT_EQ(manager_.LoadFolders(), 1);
  // The checkpoint hook is a lambda without captures, so it reaches the test's objects through
  // statics. They outlive the test and are set anew before use.
  static MFManager* shared;
  static std::future<int>* reader;
  static std::string* read_text;
  static int checkpoints;
  shared = &manager_;
  checkpoints = 0;
  std::future<int> started;
  std::string text;
  reader = &started;
  read_text = &text;
  velqara_test::ScopedFirmwareServices services;
  // The second checkpoint is the first write try's: the file is open.
  services->power_fail_checkpoint = [](const char*) {
    // Only the second checkpoint starts a reader. Later ones return here, so the future is not
    // overwritten.
    if (++checkpoints != 2) return;
    *reader = std::async(std::launch::async, [] {
      TextRegister read(MFMOEDAS);
      read.Set_RegIndex(0);
      int result = shared->MFRead(&read);
      *read_text = read.m_Text;
      return result;
    });
    // Long enough for a read that does not wait to end; a read that
    // waits ends after the store.
    reader->wait_for(std::chrono::milliseconds(100));
  };
  TextRegister reg(MFALIQUOTAS, "T0");
  EXPECT_EQ(manager_.MFWrite(&reg), 1);
  ASSERT_TRUE(started.valid());
  // The result is collected only after MFWrite has returned and freed the lock. Waiting without a
  // limit inside the checkpoint would hang, since the reader needs the lock the storing thread
  // holds.
  EXPECT_EQ(started.get(), 0);
  EXPECT_EQ(text, "R$");
  EXPECT_EQ(manager_.GetFolderInfo(MFALIQUOTAS), 1);
}

// The store's errors and their clearing reach the mode manager after the
// fiscal-memory lock is released: the mode manager stores its own record
// through the same manager when it is told.
TEST_F(MFManagerTest, TheModeManagerIsToldWithTheLockFree) {
  ASSERT_EQ(manager_.LoadFolders(), 1);
  static std::vector<ModeRequestKind>* told;
  static std::atomic<int> told_under_lock;
  std::vector<ModeRequestKind> requests;
  told = &requests;
  told_under_lock = 0;
  velqara_test::ScopedFirmwareServices services;
  services->mode_request = [](const ModeRequest& request) {
    told->push_back(request.kind);
    // Tries the lock instead of waiting for it, so a request sent while it is held is counted
    // rather than blocking the test. A lock obtained this way must be given back before the
    // request is passed on.
    if (MFMutex.TryAcquire()) {
      MFMutex.Release();
    } else {
      told_under_lock++;
    }
    return ModeManagerRequest(request);
  };
  fs_.FailNextWrites(MF_IO_TRIES);
  TextRegister failed(MFMOEDAS, "R$");
  EXPECT_EQ(manager_.MFWrite(&failed), 0);
  char name[40];
  snprintf(name, sizeof(name), "%s/0000", MFRegisterFolder(MFALIQUOTAS));
  ASSERT_TRUE(fs_.AddFile(name, "not a compressed register"));
  TextRegister unreadable(MFALIQUOTAS);
  unreadable.Set_RegIndex(0);
  EXPECT_EQ(manager_.MFRead(&unreadable), 1);

  // Only the two error kinds are kept, since other requests may arrive as well. Their order must
  // follow the calls: the failed write, then the failed read.
  std::vector<ModeRequestKind> errors;
  for (ModeRequestKind kind : requests) {
    if (kind == MODE_REQUEST_MF_WRITE_ERROR || kind == MODE_REQUEST_MF_READ_ERROR) {
      errors.push_back(kind);
    }
  }
  EXPECT_EQ(errors, (std::vector<ModeRequestKind>{MODE_REQUEST_MF_WRITE_ERROR,
                                                  MODE_REQUEST_MF_READ_ERROR}));
  EXPECT_EQ(told_under_lock.load(), 0);
}

// While one manager holds the mount, a second one gets -16 and the first mount stays. Leaving the
// scope unmounts through the destructor; MFFree does the same on request, after which nothing is
// mounted.
TEST(MFManagerMountTest, AManagerUnmountsItsImageAndASecondMountFails) {
  MemoryFileSystem fs;
  ScopedMemoryFileSystem install(&fs);
  {
    MFManager first;
    ASSERT_EQ(first.MFLoadFromFile("a.mf"), 0);
    MFManager second;
    EXPECT_EQ(second.MFLoadFromFile("b.mf"), -16);
    EXPECT_TRUE(fs.mounted());
  }
  EXPECT_FALSE(fs.mounted());
  MFManager third;
  EXPECT_EQ(third.MFLoadFromFile("c.mf"), 0);
  EXPECT_EQ(third.MFFree(), 0);
  EXPECT_FALSE(fs.mounted());
}

TEST(MFManagerImageTest, ReadsRegistersFromADownloadedImageAndWritesNothing) {
  velqara::MfImageBuilder image;
  image.AddFile("/flash/mfmoedas/0000", Compress(RegisterText(MFMOEDAS, 0, "R$")));
  image.AddFile("/flash/mfmoedas/0001", Compress(RegisterText(MFMOEDAS, 1, "US$")));
  image.AddFile("/flash/cfg/mfaliquotas/0000", Compress(RegisterText(MFALIQUOTAS, 0, "T1800")));
  image.AddTrailer("<footer/>");
  velqara::TempImageFile file(image.bytes());

  MFManager manager;
  ASSERT_EQ(manager.MFLoadFromFile(file.path().c_str()), 0);
  ASSERT_EQ(manager.LoadFolders(), 1);
  EXPECT_EQ(manager.GetFolderInfo(MFMOEDAS), 2);
  EXPECT_EQ(manager.GetFolderInfo(MFALIQUOTAS), 1);
  EXPECT_EQ(manager.GetFolderInfo(MFREDUCOESZ), 0);
  TextRegister reg(MFMOEDAS);
  reg.Set_RegIndex(1);
  ASSERT_EQ(manager.MFRead(&reg), 0);
  EXPECT_EQ(reg.m_Text, "US$");
  TextRegister added(MFMOEDAS, "EUR");
  // The mounted image is read-only, so the write is refused and the folder still counts two files.
  EXPECT_EQ(manager.MFWrite(&added), 0);
  EXPECT_EQ(manager.GetFolderInfo(MFMOEDAS), 2);
  EXPECT_EQ(manager.MFFree(), 0);
}

// A file that exists but is too short gives -5; a path that does not exist or is 1024 characters
// long gives -22. One manager makes all the attempts, so a failed load must leave it ready for the
// next.
TEST(MFManagerImageTest, FilesThatAreNotImagesMountNothing) {
  velqara::TempImageFile not_image("MFEX03 but far too short");
  MFManager manager;
  EXPECT_EQ(manager.MFLoadFromFile(not_image.path().c_str()), -5);
  EXPECT_EQ(manager.MFLoadFromFile("/nonexistent/velqara/mf.bin"), -22);
  EXPECT_EQ(manager.MFLoadFromFile(std::string(1024, 'a').c_str()), -22);
  // Nothing stayed mounted: a valid image mounts now.
  velqara::MfImageBuilder image;
  image.AddFile("/flash/mfmoedas/0000", Compress(RegisterText(MFMOEDAS, 0, "R$")));
  velqara::TempImageFile file(image.bytes());
  EXPECT_EQ(manager.MFLoadFromFile(file.path().c_str()), 0);
}

// Registers written through the store, exported as a download image with
// its trailer and footer, come back equal from the image mounted read-only.
TEST(MFStoreExportTest, RegistersWrittenAndExportedReadBackFromTheImage) {
  // What each register held after its write, including the number and stamp that MFWrite assigned,
  // for comparison with the image.
  struct Written {
    MFRegisterType type;
    int index;
    int crz;
    std::string text;
    uint32_t time;
  };
  std::vector<Written> written;
  std::string image;
  {
    // This scope ends the writer and its volume before the image is mounted, since a second mount
    // would fail while the first one lasts.
    MemoryFileSystem fs;
    ScopedMemoryFileSystem install(&fs);
    MFManager writer;
    ASSERT_EQ(writer.MFLoadFromFile("volume"), 0);
    ASSERT_EQ(writer.LoadFolders(), 1);
    velqara::ScopedFixedClock clock(1500000000);
    for (int type = 0; type < MF_REGISTER_TYPE_COUNT; ++type) {
      // Gives the folders different counts: types 0, 1 and 2 get one, two and three files, and
      // type 3 starts again at one.
      for (int i = 0; i < 1 + type % 3; ++i) {
        std::string text = "K" + std::to_string(type) + "N" + std::to_string(i);
        if (type == MFREDUCOESZ) {
          // A Z reduction whose compressed file exceeds one export chunk.
          uint32_t seed = 12345u + static_cast<uint32_t>(i);
          for (int j = 0; j < 12000; ++j) {
            seed = seed * 1103515245u + 12345u;
            text.push_back("0123456789ABCDEF"[(seed >> 16) & 0xF]);
          }
        }
        TextRegister reg(static_cast<MFRegisterType>(type), text);
        reg.Set_CRZ(type * 10 + i);
        ASSERT_EQ(writer.MFWrite(&reg), 1);
        // Recorded only after MFWrite, because the number and the time stamp are set during the
        // write.
        written.push_back({reg.Get_Type(), reg.Get_RegIndex(), reg.Get_CRZ(), text,
                           reg.Get_timeStamp().timeStamp.Seconds()});
      }
    }
    std::string z_file;
    ASSERT_TRUE(fs.GetFile("/flash/mfreducoesz/0000", &z_file));
    ASSERT_GT(z_file.size(), 4096u);

    MF_Extractor extractor;
    ASSERT_EQ(extractor.Init(), 0);
    ASSERT_EQ(extractor.Start(-1, -1), 0);
    image.assign(extractor.GetInfo(), extractor.GetInfoSize());
    std::vector<char> chunk(70000);
    int got;
    while ((got = extractor.GetData(chunk.data(), static_cast<int>(chunk.size()))) > 0) {
      image.append(chunk.data(), static_cast<size_t>(got));
    }
    extractor.Close();
  }
  // The trailer follows the last chunk and completes the image; the extractor's stream holds only
  // the information block and the chunks.
  image += velqara::MfTrailer("<InfoArquivo><Assinatura>00</Assinatura></InfoArquivo>");
  velqara::TempImageFile file(image);

  MFManager reader;
  ASSERT_EQ(reader.MFLoadFromFile(file.path().c_str()), 0);
  ASSERT_EQ(reader.LoadFolders(), 1);
  for (int type = 0; type < MF_REGISTER_TYPE_COUNT; ++type) {
    EXPECT_EQ(reader.GetFolderInfo(static_cast<MFRegisterType>(type)), 1 + type % 3);
  }
  for (const Written& w : written) {
    SCOPED_TRACE(MFRegisterFolder(w.type) + std::string("/") + std::to_string(w.index));
    TextRegister reg(w.type);
    reg.Set_RegIndex(w.index);
    ASSERT_EQ(reader.MFRead(&reg), 0);
    EXPECT_EQ(reg.m_Text, w.text);
    EXPECT_EQ(reg.Get_CRZ(), w.crz);
    EXPECT_EQ(reg.Get_RegIndex(), w.index);
    EXPECT_EQ(reg.Get_Type(), w.type);
    EXPECT_EQ(reg.Get_timeStamp().timeStamp.Seconds(), w.time);
  }
  EXPECT_EQ(reader.MFFree(), 0);
}

}  // namespace
