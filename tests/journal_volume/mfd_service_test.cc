/*
 * Exercises the journal file service against a test volume, checking return values and also how
 * many driver calls, pauses and error reports a request costs. The fixture hands the service hook
 * functions that only count and keep a held-error flag, so retries take no real time. One test
 * runs a table of transfers in which the held error carries over from row to row, so the order of
 * the rows matters. Others check positions and sizes, a board without a volume, and recovery,
 * where files stay open across a power cut and the service has to find the journal among them.
 */
#include "journal_volume/mfd_service.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/host_board.h"
#include "platform/scoped_firmware_services.h"

namespace {

using velqara_test::ScopedVolume;
typedef std::vector<uint8_t> Bytes;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Counts what the volume layer asks of its surroundings; never sleeps.
struct Calls {
  int sleeps = 0;
  unsigned slept_ms = 0;
  // Counts only LOGGER_READ_ERROR; another cause still sets error_held but leaves this count
  // alone.
  int errors_set = 0;
  int errors_cleared = 0;
  bool error_held = false;
};
// The hooks are plain functions without a context argument, so what they record has to live in a
// global; SetUp clears it before each test.
Calls g_calls;

void CountSleep(unsigned ms) {
  ++g_calls.sleeps;
  g_calls.slept_ms += ms;
}
int SetError(EMfdErrorCause cause) {
  if (cause == LOGGER_READ_ERROR) ++g_calls.errors_set;
  g_calls.error_held = true;
  return 0;
}
int GetError() { return g_calls.error_held ? 1 : 0; }
// Counts even when no error is held, so a needless clear would show up in the table test as a
// count other than 0.
int ClearError() {
  ++g_calls.errors_cleared;
  g_calls.error_held = false;
  return 0;
}

class MfdServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls();
    // Static because the services keep a pointer to it, which must stay valid after SetUp returns.
    static const velqara::MfdServiceHooks hooks = {CountSleep, SetError,
                                                   GetError, ClearError};
    services_->journal_volume = &hooks;
  }

  // Declared first, so it is built before the volume and the service and destroyed after them.
  velqara_test::ScopedFirmwareServices services_;
  ScopedVolume volume_;
  MFDService mfd_;
};

TEST_F(MfdServiceTest, TransfersRetryShortWritesStopAtTheEndAndReportReadErrors) {
  ASSERT_TRUE(volume_.Write("EIGHT.REZ", B("12345678")));
  const Bytes data(25, 'x');
  struct Case {
    const char* what;
    std::function<void(velqara::DirectoryVolume&)> fault;
    // Receives the handle opened for writing and the one opened for reading; a row uses whichever
    // it needs, or passes 0 for a refused handle.
    std::function<int(MFDService&, int write, int read)> call;
    int result;
    // Reads and writes that reach the volume, added together. Requests with handle 0 or no buffer
    // expect 0, so they must be turned away before the driver is asked.
    int driver_calls;
    // One pause falls between two tries: 10 then 15 bytes make 25 in two writes with 1 pause, and
    // a write that never moves a byte gives up after 6 tries with 5 pauses.
    int sleeps;
    int errors_set;
    int errors_cleared;
  } cases[] = {
      {"10 then 15 bytes written",
       [](velqara::DirectoryVolume& v) { v.LimitWrites({10, 15}); },
       [&](MFDService& m, int w, int) { return m.mfdWrite(w, "x", data.data(), 25); },
       25, 2, 1, 0, 0},
      {"nothing ever written",
       [](velqara::DirectoryVolume& v) { v.LimitWrites({0, 0, 0, 0, 0, 0, 0}); },
       [&](MFDService& m, int w, int) { return m.mfdWrite(w, "x", data.data(), 25); },
       -1, 6, 5, 0, 0},
      {"20 asked with 8 left",
       [](velqara::DirectoryVolume&) {},
       [](MFDService& m, int, int r) { char b[20]; return m.mfdRead(r, b, 20); },
       8, 1, 0, 0, 0},
      {"read error",
       [](velqara::DirectoryVolume& v) { v.FailReads(1); },
       [](MFDService& m, int, int r) { char b[4]; return m.mfdRead(r, b, 4); },
       -1, 1, 0, 1, 0},
      {"read error again",
       [](velqara::DirectoryVolume& v) { v.FailReads(1); },
       [](MFDService& m, int, int r) { char b[4]; return m.mfdRead(r, b, 4); },
       -1, 1, 0, 1, 0},
      // The writer holds it (a journal it cannot read): a good read of
      // another file leaves it.
      {"good read while the error is held",
       [](velqara::DirectoryVolume&) { velqara::HoldJournalReadError(true); },
       [](MFDService& m, int, int r) { char b[4]; return m.mfdRead(r, b, 4); },
       4, 1, 0, 0, 0},
      {"good read after the error",
       [](velqara::DirectoryVolume&) { velqara::HoldJournalReadError(false); },
       [](MFDService& m, int, int r) { char b[4]; return m.mfdReadAbs(r, b, 4); },
       4, 1, 0, 0, 1},
      {"write to handle 0",
       [](velqara::DirectoryVolume&) {},
       [&](MFDService& m, int, int) { return m.mfdWrite(0, "x", data.data(), 25); },
       -1, 0, 0, 0, 0},
      {"read from handle 0",
       [](velqara::DirectoryVolume&) {},
       [](MFDService& m, int, int) { char b[4]; return m.mfdRead(0, b, 4); },
       -1, 0, 0, 0, 0},
      {"read into no buffer",
       [](velqara::DirectoryVolume&) {},
       [](MFDService& m, int, int r) { return m.mfdRead(r, nullptr, 4); },
       0, 0, 0, 0, 0},
      {"close handle 0",
       [](velqara::DirectoryVolume&) {},
       [](MFDService& m, int, int) { return m.mfdClose(0); }, -1, 0, 0, 0, 0},
      {"end of file of handle 0",
       [](velqara::DirectoryVolume&) {},
       [](MFDService& m, int, int) { return m.mfdIsEndOfFileReached(0); },
       0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int w = mfd_.mfdOpen("OUT.REZ", "w");
    // Opened anew for each row, so reading starts at position 0 with 8 bytes left. The lower-case
    // name must find the file stored as EIGHT.REZ.
    int r = mfd_.mfdOpen("eight.rez", "r");
    ASSERT_NE(0, w);
    ASSERT_NE(0, r);
    // The fault is set after both opens, so it meets only the call under test, and before the
    // counters are noted, so its own effects are not counted.
    c.fault(volume_.volume());
    int calls_before = volume_.volume().write_calls() + volume_.volume().read_calls();
    // The counters run on through the whole table, so each row is judged by the difference from
    // this copy.
    Calls before = g_calls;
    EXPECT_EQ(c.result, c.call(mfd_, w, r)) << c.what;
    EXPECT_EQ(c.driver_calls, volume_.volume().write_calls() +
                                  volume_.volume().read_calls() - calls_before)
        << c.what;
    EXPECT_EQ(c.sleeps, g_calls.sleeps - before.sleeps) << c.what;
    EXPECT_EQ(c.errors_set, g_calls.errors_set - before.errors_set) << c.what;
    EXPECT_EQ(c.errors_cleared, g_calls.errors_cleared - before.errors_cleared)
        << c.what;
    EXPECT_EQ(0, mfd_.mfdClose(w)) << c.what;
    EXPECT_EQ(0, mfd_.mfdClose(r)) << c.what;
    EXPECT_EQ(-1, mfd_.mfdClose(r)) << c.what;  // a closed handle is refused
  }
  // Only the first two rows pause, 1 and 5 times; six pauses averaging 20 ms make 120 ms in all.
  EXPECT_EQ(20u, g_calls.slept_ms / static_cast<unsigned>(g_calls.sleeps));
}

TEST_F(MfdServiceTest, SizesPositionsAndVolumeQueries) {
  int h = mfd_.mfdOpen("\\A.REZ", "w+");
  ASSERT_NE(0, h);
  EXPECT_EQ(10, mfd_.mfdWrite(h, nullptr, "0123456789", 10));
  EXPECT_EQ(10, mfd_.mfdGetFileSize(h));
  EXPECT_EQ(10, mfd_.mfdGetAbsFileSize(h));
  // Ten bytes were just written, so the position is 10, equal to the size, and that counts as the
  // end.
  EXPECT_EQ(1, mfd_.mfdIsEndOfFileReached(h));
  EXPECT_EQ(0, mfd_.mfdSetFilePosition(h, 2, 0));
  // The last argument picks the origin: 0 counts from the start, 1 from the current position.
  // Position 2 plus 3 gives the 5 expected below.
  EXPECT_EQ(0, mfd_.mfdSetAbsFilePosition(h, 3, 1));
  EXPECT_EQ(5, mfd_.mfdGetFilePosition(h));
  EXPECT_EQ(5, mfd_.mfdGetAbsFilePosition(h));
  // Filled with zeros, so the five bytes read are followed by a terminator and can be compared as
  // a string.
  char got[8] = "";
  EXPECT_EQ(5, mfd_.mfdRead(h, got, 7));  // only 5 left
  EXPECT_STREQ("56789", got);
  EXPECT_EQ(0, mfd_.mfdClose(h));
  EXPECT_EQ(0, mfd_.mfdOpen("\\NONE\\A.REZ", "r"));

  volume_.volume().SetVolumeSize(1 << 20);
  volume_.volume().SetFreeSpace(4096);
  EXPECT_EQ(1u << 20, mfd_.getMFDSize());
  EXPECT_EQ(4096u, mfd_.getMFDFreeSpace());
  MFD_INFO info = {0, 0, 0, 0};
  mfd_.getMFDInfo(&info);
  // Clusters are counted as 4096 bytes each: 1048576 / 4096 is 256, and 4096 free bytes are 1
  // cluster.
  EXPECT_EQ(256u, info.m_iNumTotalClusters);
  EXPECT_EQ(1u, info.m_iNumFreeClusters);
  // Starts at 7 so that the 0 expected below proves the call wrote the field.
  MFD_STATUS status = {7, 7};
  mfd_.getVolumeStatus(&status, "other");
  EXPECT_EQ(0u, status.m_iTotalSize);  // no such volume
  EXPECT_EQ(1, mfd_.mfdIsMounted("\\"));
  EXPECT_EQ(0, mfd_.mfdDefrag("\\", 10, 5, 30));
}

TEST_F(MfdServiceTest, WithoutAVolumeNothingOpensAndTheVolumeLooksEmpty) {
  velqara::ChangeBoard(&velqara::Board::fatfs, nullptr);
  EXPECT_EQ(0, mfd_.mfdOpen("\\A.REZ", "w"));
  EXPECT_EQ(kVolumeSizeBytes, mfd_.getMFDSize());
  // Free space equal to the total size is what makes the missing volume look empty.
  EXPECT_EQ(kVolumeSizeBytes, mfd_.getMFDFreeSpace());
  char path[velqara::kMfdPathSize] = "untouched";
  EXPECT_EQ(0, mfd_.mfdRecoverMFDFileFromMemory(path));
  EXPECT_STREQ("untouched", path);
}

TEST_F(MfdServiceTest, PowerCutRecoveryReopensTheJournalWithoutTruncatingAnything) {
  const Bytes header = B("HEADER-22-BYTES-------");
  const Bytes records = B("\x0b\x00\x03snp\x07\x00\x02rc");
  ASSERT_TRUE(volume_.Write("2014\\03\\README.TXT", B("unrelated")));
  // The mode file opens first, the journal second: recovery must not pick
  // open file 1.
  int mode = mfd_.mfdOpen("\\MODE.DAT", "a+");
  int journal = mfd_.mfdOpen("2014\\03/15030123.REZ", "w");
  ASSERT_NE(0, mode);
  ASSERT_NE(0, journal);
  ASSERT_EQ(4, mfd_.mfdWrite(mode, nullptr, "mode", 4));
  ASSERT_EQ(22, mfd_.mfdWrite(journal, nullptr, header.data(), 22));
  ASSERT_EQ(static_cast<int>(records.size()),
            mfd_.mfdWrite(journal, nullptr, records.data(),
                          static_cast<int>(records.size())));
  volume_.volume().PowerCut();
  volume_.Restart();
  // A handle from before the restart must be refused, although the file it stood for is still
  // there.
  EXPECT_EQ(-1, mfd_.mfdWrite(journal, nullptr, "x", 1));  // before the restart

  char path[velqara::kMfdPathSize];
  // Filled with a letter and no terminator, so the comparison below holds only if recovery writes
  // the terminating zero itself.
  memset(path, 'q', sizeof(path));
  int recovered = mfd_.mfdRecoverMFDFileFromMemory(path);
  ASSERT_NE(0, recovered);
  // The path comes back exactly as it was given to mfdOpen, mixed separators included.
  EXPECT_STREQ("2014\\03/15030123.REZ", path);
  Bytes whole = header;
  whole.insert(whole.end(), records.begin(), records.end());
  // Asks for four bytes more than were written, so a file that came back too long would show in
  // the count.
  Bytes back(whole.size() + 4);
  EXPECT_EQ(static_cast<int>(whole.size()),
            mfd_.mfdRead(recovered, back.data(), static_cast<int>(back.size())));
  back.resize(whole.size());
  EXPECT_EQ(whole, back);
  // Recovery closes the other open file, and the bytes written to it before the power cut must
  // survive that.
  EXPECT_EQ(B("mode"), volume_.Read("MODE.DAT"));
  // Only the journal is still open, now for update: it grows at its end.
  EXPECT_EQ(1, fatfs_GetNumberOfOpenedFiles("\\"));
  // After the read, the position is set again before writing: offset mfdGetAbsFileSize from origin
  // 0 is the end, so the two bytes are added and nothing is overwritten.
  ASSERT_EQ(0, mfd_.mfdSetAbsFilePosition(recovered,
                                          mfd_.mfdGetAbsFileSize(recovered), 0));
  EXPECT_EQ(2, mfd_.mfdWrite(recovered, nullptr, "++", 2));
  EXPECT_EQ(0, mfd_.mfdClose(recovered));
  EXPECT_EQ(whole.size() + 2, volume_.Read("2014\\03\\15030123.REZ").size());

  // Nothing open now: 0 and the buffer as it was.
  strcpy(path, "untouched");
  EXPECT_EQ(0, mfd_.mfdRecoverMFDFileFromMemory(path));
  EXPECT_STREQ("untouched", path);
  EXPECT_EQ(0, mfd_.mfdRecoverMFDFileFromBkp(path));
}

// The only open file is the mode file, so there is no journal to hand back; it must still be
// closed with its three bytes kept, and the caller's buffer left alone.
TEST_F(MfdServiceTest, RecoveryWithoutAnOpenJournalFileClosesTheRestAndAnswersNone) {
  int mode = mfd_.mfdOpen("\\MODE.DAT", "w");
  ASSERT_NE(0, mode);
  ASSERT_EQ(3, mfd_.mfdWrite(mode, nullptr, "abc", 3));
  volume_.volume().PowerCut();
  volume_.Restart();
  char path[velqara::kMfdPathSize] = "untouched";
  EXPECT_EQ(0, mfd_.mfdRecoverMFDFileFromMemory(path));
  EXPECT_STREQ("untouched", path);
  EXPECT_EQ(B("abc"), volume_.Read("MODE.DAT"));
  EXPECT_EQ(0, fatfs_GetNumberOfOpenedFiles("\\"));
}

}  // namespace
