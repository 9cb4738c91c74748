// The journal logger's service threads, reached through their wrappers.
// They start once and run until the process ends, so they live in a test
// binary of their own: the wrappers' answers without the threads are shown
// in the storage tests, which never start them.
#include "journal_volume/logger_monitor.h"

#include <string.h>

#include <string>
#include <vector>

#include "firmware/command_journal.h"
#include "gtest/gtest.h"
#include "journal/journal_record.h"
#include "journal_volume/mfd_service.h"
#include "logger_threads/live_day.h"
#include "logger_threads/no_sleep.h"
#include "modes/mode_record.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/scoped_firmware_services.h"
#include "storage/journal_readback.h"
#include "storage/logger_service.h"

namespace {

using velqara_test::Bytes;
using velqara_test::kOpenTime;
using velqara_test::NoSleep;
using velqara_test::ReadBackFile;
using velqara_test::ReadJournalFiles;
using velqara_test::RunOnKernelThread;
using velqara_test::ScopedVolume;

// Matches the hook's signature, which takes an EMfdErrorCause, and passes the cause on to the
// logger's error service.
int ReportReadError(EMfdErrorCause cause) { return SetLoggerReadError(cause); }

// Shares one set of logger threads among its tests but gives each test its own volume and firmware
// services. Calls to the logger go through RunOnKernelThread, and results are carried out in
// captured locals, which works because the lambda has finished when that call returns.
class LoggerThreadsTest : public ::testing::Test {
 protected:
  // The first start must answer 0 and the second -17, so this suite has to be the first in the
  // binary to start the threads. A suite registered earlier that started them would turn the first
  // answer into -17.
  static void SetUpTestSuite() {
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
    ASSERT_EQ(0, StartLogMonitor());
    EXPECT_EQ(-17, StartLogMonitor());
  }
  void SetUp() override {
    // The volume layer's read errors go to the error thread; no retry
    // sleeps.
    static const velqara::MfdServiceHooks hooks = {
        NoSleep, ReportReadError, GetLoggerReadError, ClearLoggerReadError};
    // The hooks are static because the services keep their address beyond SetUp.
    services_->journal_volume = &hooks;
    // The writer may hold a file of an earlier test's volume.
    ASSERT_TRUE(RunOnKernelThread([] { CloseLogFile(); }));
  }
  // The mode record outlives the test. Causes left set would make GetLoggerReadError, which is
  // also a hook of the volume layer, report an error in later tests.
  void TearDown() override {
    ModeManagerRecord().m_Causes = 0;
    ModeManagerRecord().m_ExtCauses = 0;
  }

  velqara_test::ScopedFirmwareServices services_;
  ScopedVolume volume_;
};

// The free answer is the capped total minus the used bytes, or 0 when used reaches it. With total
// 0x40000000 and free 0x10000000, used is 0x30000000 and the answer is 0x3A800000 - 0x30000000 =
// 0x0A800000. In the last row 0x1000 - 0x2000 wraps to 0xFFFFF000, far above the total, so the
// answer is 0.
TEST_F(LoggerThreadsTest, FreeSpaceAndSizeAreCappedAtTheVolumeSize) {
  struct Case {
    uint32_t total;
    uint32_t free_bytes;
    int free_answer;
    int total_answer;
  } cases[] = {
      {0x3A800000, 0x10000000, 0x10000000, 0x3A800000},
      {0x40000000, 0x10000000, 0x3A800000 - 0x30000000, 0x3A800000},
      {0x40000000, 0, 0, 0x3A800000},
      {0x40000000, 0x05800000, 0, 0x3A800000},  // used exactly the cap
      {0x20000000, 0x08000000, 0x08000000, 0x20000000},
      {0x1000, 0x2000, 0, 0x1000},  // more free than total: used wraps
  };
  for (const Case& c : cases) {
    volume_.volume().SetVolumeSize(c.total);
    volume_.volume().SetFreeSpace(c.free_bytes);
    int free_answer = 0, total_answer = 0;
    ASSERT_TRUE(RunOnKernelThread([&] {
      free_answer = GetMFDFreeSpace();
      total_answer = GetMFDTotalSize();
    }));
    EXPECT_EQ(c.free_answer, free_answer) << std::hex << c.total << " "
                                          << c.free_bytes;
    EXPECT_EQ(c.total_answer, total_answer) << std::hex << c.total;
  }
}

// Sends raw messages past the wrappers, to show that each thread replies to a code it has no row
// for instead of leaving the sender waiting.
TEST_F(LoggerThreadsTest, UnknownCodesAreAnsweredMinus40) {
  struct Case {
    const std::atomic<int>* thread;
    uint32_t code;
  } cases[] = {{&logger_tid, 42},       {&logger_tid, 47},
               {&logger_tid, 53},       {&logger_tid, 63},
               {&logger_tid, 65},       {&logger_error_tid, 3},
               {&logger_error_tid, 15}, {&logger_error_tid, 17}};
  for (const Case& c : cases) {
    VYR_MSG msg;
    // Zeroing the message means that a -40 found in param[0] afterwards was put there by the
    // receiving thread.
    memset(&msg, 0, sizeof(msg));
    msg.command = c.code;
    int sent = -1;
    ASSERT_TRUE(RunOnKernelThread([&] {
      sent = VyrSendMessage(static_cast<TID>(c.thread->load()), &msg);
    }));
    // The send's own result only tells that the message was delivered and answered; the service's
    // verdict travels in param[0].
    EXPECT_EQ(0, sent);
    // Narrowing the message word to int recovers the negative answer whatever the word's width.
    EXPECT_EQ(-40, static_cast<int>(static_cast<intptr_t>(msg.param[0])))
        << c.code;
  }
}

// The answer is 1 only when the read-error bit is set in both words. The mixed rows pair a read
// bit with a write bit and must give 0, and the last row sets many other bits to show that they
// don't disturb the test.
TEST_F(LoggerThreadsTest, ReadErrorNeedsBothCauses) {
  struct Case {
    uint32_t causes;
    uint32_t extended;
    int answer;
  } cases[] = {
      {0, 0, 0},
      {MC_MBD_MF_MFD_READ_ERROR, 0, 0},
      {0, EMC_CMBD_MFD_READ_ERROR, 0},
      {MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MFD_READ_ERROR, 0},
      {MC_MBD_MF_MFD_READ_ERROR, EMC_CMBD_MFD_WRITE_ERROR, 0},
      {MC_MBD_MF_MFD_READ_ERROR, EMC_CMBD_MFD_READ_ERROR, 1},
      {0xFFFFFFFFu & ~0xC0000000u, 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    // The causes are written straight into the record, since no mode manager runs here to raise
    // them.
    ModeManagerRecord().m_Causes = c.causes;
    ModeManagerRecord().m_ExtCauses = c.extended;
    int answer = -1;
    ASSERT_TRUE(RunOnKernelThread([&] { answer = GetLoggerReadError(); }));
    EXPECT_EQ(c.answer, answer) << std::hex << c.causes << " " << c.extended;
  }
  // Raising and clearing go on to the mode manager, absent here (-3).
  int set = 0, cleared = 0;
  ASSERT_TRUE(RunOnKernelThread([&] {
    set = SetLoggerReadError(LOGGER_READ_ERROR);
    cleared = ClearLoggerReadError();
  }));
  EXPECT_EQ(-3, set);
  EXPECT_EQ(-3, cleared);
}

// Fixes the opening time and the COO, so the tests below vary the CRZ alone.
FileHeader PeriodHeader(uint32_t crz) {
  return velqara_test::PeriodHeader(kOpenTime, crz, 1, 1);
}

// The CRZ in the header of a file opened through the service; -1 when the
// header cannot be read.
int64_t HeaderCrz(int handle) {
  // The wide return type keeps -1 apart from a valid CRZ, and 0 is a valid one. A header that
  // reads well but has no hCRZ element gives -1 too.
  FileHeader header;
  if (GetHeader(handle, &header) != 0) return -1;
  const FileHeaderElement* crz = header.GetFromType(hCRZ);
  return crz != nullptr ? crz->m_oHeaderInfoValue : -1;
}

// Writes one period through the service, checks the closed file's bytes from the volume, then
// opens the same file again through the service's reading calls.
TEST_F(LoggerThreadsTest, APeriodJournaledAndReadThroughTheService) {
  const std::string snapshot = "FD|11|" + std::string(300, '7') + "|";
  // The command contains a zero byte, so it survives only if its length is passed along and it is
  // never handled as a C string.
  const Bytes command = {0x01, 0x01, 0x01, 0x05, 0x00, 0x01, 0x00, '|', 0x07};
  const Bytes signature = {0xAB, 0xCD, 0xEF};
  TIME open = {kOpenTime, 0};
  char path[256] = "";
  std::vector<int> answers;
  int crz = 0, ready_before = 0, ready_after = 0, last_time = 0;
  ASSERT_TRUE(RunOnKernelThread([&] {
    FileHeader header = PeriodHeader(123);
    EXPECT_EQ(0, CreateLogFile(&open, 123, &header, 4));
    // Sampled between creating the file and journaling the snapshot, the one moment when the
    // logger reports the snapshot missing.
    ready_before = IsLoggerReady();
    const int n = static_cast<int>(command.size());
    // A braced list is evaluated from left to right, so the five records are journaled in the
    // order written here; the check of the types below relies on it.
    answers = {
        LogFiscalData(static_cast<int>(snapshot.size()), snapshot.c_str()),
        LogEventWithSignature(kOpenTime + 1, kOpenTime + 2, 3,
                              signature.data(), n, command.data()),
        LogEventMFDInfoZlib(kOpenTime + 3, kOpenTime + 4, 0x00ABCDEF, 3,
                            signature.data(), n, command.data()),
        LogEventWithInitTimeSignatureZlib(kOpenTime + 5, 3, signature.data(),
                                          n, command.data()),
        LogEventItem(n, command.data()),
    };
    ready_after = IsLoggerReady();
    crz = GetLoggerCRZ();
    last_time = GetLastLogTime();
    EXPECT_EQ(0, GetOpenLoggerFullPath(path));
    EXPECT_EQ(0, CloseLogFile());
  }));
  EXPECT_EQ(LOGGER_SNAPSHOT_MISSING, ready_before);
  EXPECT_EQ(LOGGER_READY, ready_after);
  EXPECT_EQ(123, crz);
  // The latest time journaled is the fourth record's kOpenTime + 5; LogEventItem carries no time
  // and leaves it unchanged.
  EXPECT_EQ(static_cast<int>(kOpenTime + 5), last_time);
  // The name joins day 15, month 03 and CRZ 0123. While the file is open the path mixes both
  // separators.
  EXPECT_STREQ("2014\\03/15030123.REZ", path);
  for (int answer : answers) EXPECT_GT(answer, 0);

  std::vector<ReadBackFile> read = ReadJournalFiles({volume_.Read(path)});
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ(velqara::kNoMoreRecords, read[0].end);
  std::vector<uint8_t> types;
  for (const auto& record : read[0].records) types.push_back(record.type);
  // The snapshot always goes compressed.
  EXPECT_EQ((std::vector<uint8_t>{11, 5, 13, 14, 18}), types);
  ASSERT_EQ(5u, read[0].records.size());
  EXPECT_EQ(signature, read[0].records[1].signature);
  EXPECT_EQ(0x00ABCDEFu, read[0].records[2].free_space);
  EXPECT_EQ(signature, read[0].records[3].signature);

  // Reading it back through the service: by time and CRZ, and by path.
  ASSERT_TRUE(RunOnKernelThread([&] {
    int handle = OpenReadFile(&open, 123);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(123, HeaderCrz(handle));
    // The first record starts at offset 22, right behind the header, so the next byte read is that
    // record's type.
    EXPECT_EQ(22, GetFilePos(handle));
    unsigned char head[3];
    EXPECT_EQ(3, VyrReadFile(handle, head, 3));
    EXPECT_EQ(FISCAL_DATA_ZLIB, head[0]);
    EXPECT_EQ(static_cast<int>(volume_.Read(path).size()),
              GetReadFileSize(handle));
    EXPECT_EQ(0, CloseReadFile(handle));
    handle = OpenReadFile(path);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(0, CloseReadFile(handle));
    // The time matches but no file carries CRZ 124, so the CRZ takes part in finding the file.
    EXPECT_EQ(-2, OpenReadFile(&open, 124));

    SearchParameters params;
    EXPECT_EQ(0, SetSearchParam(hCRZ, 123, 123, &params));
    EXPECT_EQ(0, ValidateRZFile(path, &params));
    EXPECT_EQ(REZ_FILE, DetectLogExtensiontype(path));
  }));
}

// Zero must be taken as a real CRZ, not as "none given": the name ends in 0000 and the header
// reads back 0.
TEST_F(LoggerThreadsTest, OpeningByTimeWithCrzZeroOpensTheFirstPeriodsFile) {
  TIME open = {kOpenTime, 0};
  ASSERT_TRUE(RunOnKernelThread([&] {
    FileHeader header = PeriodHeader(0);
    // An ASSERT in the lambda leaves only the lambda, so the checks after it still run.
    ASSERT_EQ(0, CreateLogFile(&open, 0, &header, 4));
    ASSERT_EQ(0, CloseLogFile());
    int handle = OpenReadFile(&open, 0);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(0, HeaderCrz(handle));
    EXPECT_EQ(0, CloseReadFile(handle));
  }));
  EXPECT_FALSE(volume_.Read("2014\\03\\15030000.REZ").empty());
}

// The second round opens a file that already exists. VyrCreateFile must keep its content and write
// at the end, so two rounds of 5 bytes leave 10.
TEST_F(LoggerThreadsTest, PlainFilesAreAppendedTo) {
  const Bytes part = {'m', 'o', 'd', 'e', 0x00};
  std::vector<int> written;
  ASSERT_TRUE(RunOnKernelThread([&] {
    EXPECT_EQ(0, VyrCreateDir("MODES"));
    EXPECT_EQ(0, VyrCreateBigDir("MODES\\OLD"));
    for (int round = 0; round < 2; ++round) {
      int handle = VyrCreateFile("MODES\\STATE.DAT");
      ASSERT_GT(handle, 0);
      written.push_back(VyrWriteFile(handle, part.data(), 5, "STATE.DAT"));
      // A null buffer is refused with -22 and must add nothing, which the final comparison of the
      // content confirms.
      written.push_back(VyrWriteFile(handle, nullptr, 5, "STATE.DAT"));
      EXPECT_EQ(0, VyrCloseFile(handle));
    }
    EXPECT_EQ(1, IsMounted("\\"));
  }));
  EXPECT_EQ((std::vector<int>{5, -22, 5, -22}), written);
  Bytes twice = part;
  twice.insert(twice.end(), part.begin(), part.end());
  EXPECT_EQ(twice, volume_.Read("MODES\\STATE.DAT"));
}

// Each command-record writer, reached as a command reaches it (by the record
// type CommandLogger is given), travels through the service's message words
// and the monitor's row to the writer of that type: the record holds the
// times, free space and signature its type keeps, and the command whole.
TEST_F(LoggerThreadsTest, EveryCommandRecordTypeReachesItsWriterThroughTheService) {
  // The flags name the fields that a record type keeps. A field not flagged must read back as zero
  // or empty, even though the writer was given a value for it.
  struct Case {
    int type;
    bool start, finish, free_space, signature;
  } const cases[] = {
      {TIMELESS_CMD, false, false, false, false},
      {INIT_TIME_CMD, true, false, false, false},
      {FINISH_TIME_CMD, false, true, false, false},
      {BOTH_TIMES_CMD, true, true, false, false},
      {EVENT_WITH_SIGNATURE, true, true, false, true},
      {EVENT_MFDSIZE, true, true, true, true},
      {TIMELESS_CMD_ZLIB, false, false, false, false},
      {INIT_TIME_CMD_ZLIB, true, false, false, false},
      {FINISH_TIME_CMD_ZLIB, false, true, false, false},
      {BOTH_TIMES_CMD_ZLIB, true, true, false, false},
      {EVENT_WITH_SIGNATURE_ZLIB, true, true, false, true},
      {EVENT_MFDSIZE_ZLIB, true, true, true, true},
      {EVENT_WITH_INIT_SIG_ZLIB, true, false, false, true},
  };
  const Bytes command = {0x01, 0x01, 0x01, 0x05, 0x00, 0x01, 0x00, '|', 0x07};
  Bytes signature(velqara::kSignatureMax);
  // Consecutive byte values at the full signature length make a shortened or shifted copy show up.
  for (size_t i = 0; i < signature.size(); ++i) signature[i] = static_cast<uint8_t>(0xA0 + i);
  // The three values differ, so message words swapped on the way to a writer would be noticed.
  const uint32_t start = kOpenTime + 10, finish = kOpenTime + 20, free_space = 0x00123456;
  TIME open = {kOpenTime, 0};
  char path[256] = "";
  ASSERT_TRUE(RunOnKernelThread([&] {
    FileHeader header = PeriodHeader(7);
    ASSERT_EQ(0, CreateLogFile(&open, 7, &header, 4));
    const std::string snapshot = "FD|11|";
    // The snapshot goes in first and becomes record 0, which is why case i is compared with record
    // i + 1 below.
    ASSERT_GT(LogFiscalData(static_cast<int>(snapshot.size()), snapshot.c_str()), 0);
    for (const Case& c : cases) {
      // Each type gets the same full set of arguments; which of them end up in the record depends
      // on the type alone.
      EXPECT_GT(velqara::WriteCommandRecord(c.type, start, finish, free_space, signature.data(),
                                   static_cast<int>(command.size()), command.data()),
                0)
          << c.type;
    }
    EXPECT_EQ(0, GetOpenLoggerFullPath(path));
    EXPECT_EQ(0, CloseLogFile());
  }));

  std::vector<ReadBackFile> read = ReadJournalFiles({volume_.Read(path)});
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ(velqara::kNoMoreRecords, read[0].end);
  // One snapshot and 13 cases make 14 records. The count is asserted before the loop indexes into
  // them.
  ASSERT_EQ(1 + sizeof(cases) / sizeof(cases[0]), read[0].records.size());
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    const velqara_test::ReadBackRecord& record = read[0].records[i + 1];
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.type, record.type);
    EXPECT_EQ(c.start ? start : 0u, record.start_time);
    EXPECT_EQ(c.finish ? finish : 0u, record.finish_time);
    EXPECT_EQ(c.free_space ? free_space : 0u, record.free_space);
    EXPECT_EQ(c.signature ? signature : Bytes(), record.signature);
    // The compressed types must give back the same bytes as the plain ones, so the body compared
    // here is the unpacked one.
    EXPECT_EQ(command, record.body);
  }
}

}  // namespace
