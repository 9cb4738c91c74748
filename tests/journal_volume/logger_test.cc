// The journal writer on a host journal volume; what it writes is read back
// by the library's own container and record readers.
#include "journal_volume/logger.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "journal/journal_record.h"
#include "platform/devices/volume_fixture.h"
#include "platform/scoped_firmware_services.h"
#include "storage/journal_readback.h"

namespace {

using velqara_test::Bytes;
using velqara_test::ReadBackFile;
using velqara_test::ReadBackRecord;
using velqara_test::ReadJournalFiles;
using velqara_test::ScopedVolume;
using velqara_test::ToBytes;

// The four hooks do nothing and answer 0, so no test waits or reports through them.
void NoSleep(unsigned) {}
int NoReport(EMfdErrorCause) { return 0; }
int NoneHeld() { return 0; }
int NoClear() { return 0; }
// The initializers go by position, and NoneHeld and NoClear have the same signature, so the
// compiler would not notice a swap. The object has static storage because SetUp hands out its
// address.
const velqara::MfdServiceHooks kQuietHooks = {NoSleep, NoReport, NoneHeld,
                                              NoClear};

// 15 March 2014, 12:00 in the tests' time zone (three hours behind UTC).
const uint32_t kOpenTime = 1394895600;
// The name after the month is the day, 15, and the CRZ padded to four digits, 0123. These paths
// therefore hold only for files created at kOpenTime with CRZ 123; the twins differ from the
// period's file in the extension alone.
const char kRezPath[] = "2014\\03/15030123.REZ";
const char kRecPath[] = "2014\\03/15030123.REC";
const char kRefPath[] = "2014\\03/15030123.REF";

// Only the CRZ varies. The date stays kOpenTime, which the read-back test compares with the
// header's hDATE element.
FileHeader PeriodHeader(uint32_t crz) {
  return velqara_test::PeriodHeader(kOpenTime, crz, 41, 7);
}

// The run of 600 equal characters lets deflate shrink this text of 622 bytes to far less than the
// 4096 bytes a compressed snapshot may take. It also keeps the power-cut test short, since that
// test makes one round for each stored byte.
const std::string kSnapshot =
    "FD|11|" + std::string(600, '0') + "|ECF VQ7100RXSZ|";
// A logged command: version, control bytes, parameters, checksum.
const Bytes kCommand = {0x01, 0x01, 0x01, 0x05, 0x00, 0x04, 0x00,
                        'a',  'b',  'c',  '|',  0x9C};
// Some calls below pass the length 4 as a literal, and the expected record length 23 counts these
// 4 bytes. A signature of another length needs those numbers changed too.
const Bytes kSignature = ToBytes("SIGN");

// Gives each test a volume of its own and short calls that write the standard file, twin, snapshot
// and command. Each helper takes its own Serving, also where the test already holds one for the
// same logger, so the tests rely on servings being nestable.
class LoggerTest : public ::testing::Test {
 protected:
  // The hooks must be in place before a test makes its first Logger call; gtest runs SetUp before
  // each test body.
  void SetUp() override { services_->journal_volume = &kQuietHooks; }

  // Passes on CreateLogFile's answer: 0 when the file was made, but also when one was already open
  // and nothing was done. The tests below also meet -2 for a file that must not be overwritten, -5
  // for a header written short and -11 when the directories cannot be made.
  static int Create(Logger& logger, uint32_t crz = 123) {
    Logger::Serving serving(logger);
    TIME open = {kOpenTime, 0};
    FileHeader header = PeriodHeader(crz);
    return logger.CreateLogFile(&open, static_cast<int>(crz), &header, 4);
  }
  // The twin is named after kRezPath whatever file the logger has open, so the period's file may
  // already be closed. The header repeats the period's own, with CRZ 123.
  static int Twin(Logger& logger, int type) {
    Logger::Serving serving(logger);
    FileHeader header = PeriodHeader(123);
    return logger.CreateRecoverLogFile(123, &header, 4, type, kRezPath);
  }
  // Answers the stored payload's length without the 3 envelope bytes, unlike Command, which
  // answers the whole record's length. Sums over the file's size must add 3 for a snapshot and
  // nothing for a command.
  static int Snapshot(Logger& logger, const std::string& text = kSnapshot) {
    Logger::Serving serving(logger);
    return logger.LogFiscalDataZlib(static_cast<int>(text.size()),
                                    text.c_str());
  }
  // On success this answers 23: 3 envelope bytes, two times of 4 bytes each and the 12 bytes of
  // kCommand.
  static int Command(Logger& logger) {
    Logger::Serving serving(logger);
    return logger.LogEventWithTimes(kOpenTime + 60, kOpenTime + 61,
                                    static_cast<int>(kCommand.size()),
                                    kCommand.data());
  }

  velqara_test::ScopedFirmwareServices services_;
  // Built after services_ and destroyed before it, as members follow their declaration order.
  // Tests that need a fresh volume for each case declare a local ScopedVolume, and the loggers
  // made after it write there.
  ScopedVolume volume_;
};

// The steps share one logger and run in table order, each starting from the status the step before
// it left. A step moved or inserted changes what the later ones must expect.
TEST_F(LoggerTest, StatusFollowsTheFileFromCreationToItsTwins) {
  Logger logger;
  Logger::Serving serving(logger);
  // One byte over the limit. The refusal comes after a good snapshot and must leave the status at
  // LOGGER_READY, since nothing in the file has changed.
  const std::string oversized(velqara::kSnapshotInflatedMax + 1, 'x');
  struct Step {
    const char* what;
    std::function<int(Logger&)> act;
    int result;
    // What IsLoggerReady answers once the step has run. It is checked after failing steps too,
    // because a refused call must not move the status.
    int ready;
  } steps[] = {
      {"constructed", [](Logger&) { return 0; }, 0, LOGGER_NO_FILE},
      {"created", [](Logger& l) { return Create(l); }, 0, LOGGER_SNAPSHOT_MISSING},
      {"snapshot refused",
       [](Logger& l) {
         // An empty text is refused, so the status still asks for the snapshot. The command in the
         // next step is nevertheless written in full, 23 bytes: a snapshot need not come first.
         Logger::Serving serving(l);
         return l.LogFiscalDataZlib(0, "");
       },
       -22, LOGGER_SNAPSHOT_MISSING},
      {"command before the snapshot", [](Logger& l) { return Command(l); }, 23,
       LOGGER_SNAPSHOT_MISSING},
      {"snapshot written", [](Logger& l) { return Snapshot(l) > 0 ? 0 : -1; }, 0, LOGGER_READY},
      {"oversized snapshot refused", [&](Logger& l) { return Snapshot(l, oversized); }, -22,
       LOGGER_READY},
      {"second create does nothing", [](Logger& l) { return Create(l, 124); }, 0, LOGGER_READY},
      {"closed",
       [](Logger& l) {
         Logger::Serving serving(l);
         return l.CloseLogFile();
       },
       0, LOGGER_NO_FILE},
      {"close again",
       [](Logger& l) {
         // Closing with nothing open is no error, so callers need not check for an open file
         // first.
         Logger::Serving serving(l);
         return l.CloseLogFile();
       },
       0, LOGGER_NO_FILE},
      {"REF twin", [](Logger& l) { return Twin(l, FD_REC_FILE); }, 0, LOGGER_READY},
      {"REC twin over the open REF", [](Logger& l) { return Twin(l, REC_FILE); }, 0,
       LOGGER_RECOVERY_FILE},
      {"closed twin",
       [](Logger& l) {
         Logger::Serving serving(l);
         return l.CloseLogFile();
       },
       0, LOGGER_NO_FILE},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.result, step.act(logger)) << step.what;
    EXPECT_EQ(step.ready, logger.IsLoggerReady()) << step.what;
  }
  // With no file open there is no CRZ to answer, and -1 cannot be mistaken for one.
  EXPECT_EQ(-1, logger.GetCRZ());
  // The period's file kept its CRZ until closed; the twins took theirs.
  for (const char* path : {kRezPath, kRefPath, kRecPath}) {
    EXPECT_FALSE(volume_.Read(path).empty()) << path;
  }
}

TEST_F(LoggerTest, RecordsHoldTheEnvelopeBytes) {
  Logger logger;
  Logger::Serving serving(logger);
  ASSERT_EQ(0, Create(logger));
  const Bytes ten = ToBytes("0123456789");
  // 13 is 1 type byte, 2 length bytes and the 10 bytes of the command.
  ASSERT_EQ(13, logger.LogEvent(10, ten.data()));
  // The payload is 4 + 4 bytes of times, 1 byte for the signature's length, 4 bytes of signature
  // and 10 of command, 23 in all; with the envelope, 26.
  ASSERT_EQ(26, logger.LogEventWithSignature(1, 2, 4, kSignature.data(), 10,
                                             ten.data()));
  // The snapshot is the third record here, and the status still becomes LOGGER_READY: it depends
  // on the snapshot being written, not on its place in the file.
  const int snapshot = Snapshot(logger);
  EXPECT_EQ(LOGGER_READY, logger.IsLoggerReady());

  Bytes file = volume_.Read(kRezPath);
  ASSERT_EQ(22u + 13u + 26u + 3u + static_cast<uint32_t>(snapshot),
            file.size());
  Bytes plain(file.begin() + 22, file.begin() + 35);
  // Type 0, then the length 10 as two bytes, high byte first.
  Bytes expected = {0x00, 0x00, 0x0A};
  expected.insert(expected.end(), ten.begin(), ten.end());
  EXPECT_EQ(expected, plain);
  // Offset 35 is 22 header bytes plus the first record's 13, so this is the second record's type
  // byte, followed by its two length bytes.
  EXPECT_EQ(5, file[35]);
  EXPECT_EQ(0x00, file[36]);
  EXPECT_EQ(23, file[37]);  // 4 + 4 + 1 + 4 + 10

  std::vector<ReadBackFile> read = ReadJournalFiles({file});
  ASSERT_EQ(1u, read.size());
  ASSERT_EQ(3u, read[0].records.size());
  const ReadBackRecord& last = read[0].records[2];
  EXPECT_EQ(FISCAL_DATA_ZLIB, last.type);
  // stored_length is the compressed size, while body is the inflated text, so the two checks cover
  // both sides of the compression.
  EXPECT_EQ(static_cast<uint32_t>(snapshot), last.stored_length);
  EXPECT_EQ(ToBytes(kSnapshot), last.body);
  EXPECT_EQ(velqara::kNoMoreRecords, read[0].end);
}

TEST_F(LoggerTest, EveryWriterTypeReadsBackThroughTheLibraryReader) {
  // The two times differ from each other and the free space has four different bytes, so swapped
  // fields or a wrong byte order cannot read back as equal.
  const uint32_t s = kOpenTime + 5, f = kOpenTime + 9, space = 0x01234567;
  const unsigned char* c = kCommand.data();
  const int n = static_cast<int>(kCommand.size());
  const unsigned char* g = kSignature.data();
  const int gn = static_cast<int>(kSignature.size());
  const Bytes item = {0x02, 0x01, 0x01, 0x0A, 0x00, 0x02, 0x00, 0x10, 0x2A, 0x33};
  // One writer call and what the reader must give back for it. A time, free space or signature the
  // type does not store is expected as 0 or empty, which also shows that nothing is carried over
  // from the record before.
  struct Row {
    uint8_t type;
    std::function<int(Logger&)> write;
    uint32_t start, finish, free_space;
    bool signed_;
  } rows[] = {
      {0,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEvent(n, c);
       },
       0, 0, 0, false},
      {1,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventInitTime(s, n, c);
       },
       s, 0, 0, false},
      {2,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventFinishTime(f, n, c);
       },
       0, f, 0, false},
      {3,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventWithTimes(s, f, n, c);
       },
       s, f, 0, false},
      {5,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventWithSignature(s, f, gn, g, n, c);
       },
       s, f, 0, true},
      {6,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventMFDInfo(s, f, space, gn, g, n, c);
       },
       s, f, space, true},
      {7,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventZlib(n, c);
       },
       0, 0, 0, false},
      {8,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventInitTimeZlib(s, n, c);
       },
       s, 0, 0, false},
      {9,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventFinishTimeZlib(f, n, c);
       },
       0, f, 0, false},
      {10,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventWithTimesZlib(s, f, n, c);
       },
       s, f, 0, false},
      {12,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventWithSignatureZlib(s, f, gn, g, n, c);
       },
       s, f, 0, true},
      {13,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventMFDInfoZlib(s, f, space, gn, g, n, c);
       },
       s, f, space, true},
      {14,
       [&](Logger& l) {
         Logger::Serving serving(l);
         return l.LogEventWithInitTimeSignatureZlib(s, gn, g, n, c);
       },
       s, 0, 0, true},
      {18,
       [&](Logger& l) {
         // An item has bytes of its own instead of kCommand, so the comparison of bodies at the
         // end picks its expected value by type.
         Logger::Serving serving(l);
         return l.LogItem(static_cast<int>(item.size()), item.data());
       },
       0, 0, 0, false},
  };

  // The period's file: the compressed snapshot, then every command type. Its
  // ".REF" twin: the plain snapshot. Its ".REC" twin: one command.
  Logger logger;
  Logger::Serving serving(logger);
  ASSERT_EQ(0, Create(logger));
  ASSERT_GT(Snapshot(logger), 0);
  for (const Row& row : rows) {
    // An answer above 3 means the record holds more than its envelope. The exact size is left open
    // because it varies with the layout and, for the compressed types, with what deflate produces.
    EXPECT_GT(row.write(logger), 3) << "type " << int(row.type);
  }
  ASSERT_EQ(0, logger.CloseLogFile());
  ASSERT_EQ(0, Twin(logger, FD_REC_FILE));
  ASSERT_EQ(static_cast<int>(kSnapshot.size()),
            logger.LogFiscalData(static_cast<int>(kSnapshot.size()),
                                 kSnapshot.c_str()));
  // There is no close between the two twins: opening the \".REC\" one takes the place of the open
  // \".REF\" one, whose snapshot must still read back whole.
  ASSERT_EQ(0, Twin(logger, REC_FILE));
  ASSERT_GT(Command(logger), 0);
  ASSERT_EQ(0, logger.CloseLogFile());

  std::vector<ReadBackFile> read = ReadJournalFiles(
      {volume_.Read(kRezPath), volume_.Read(kRefPath), volume_.Read(kRecPath)},
      {REZ_FILE, FD_REC_FILE, REC_FILE});
  ASSERT_EQ(3u, read.size());
  for (ReadBackFile& file : read) {
    EXPECT_TRUE(file.header_read);
    EXPECT_EQ(kOpenTime, file.header.GetFromType(hDATE)->m_oHeaderInfoValue);
    EXPECT_EQ(123u, file.header.GetFromType(hCRZ)->m_oHeaderInfoValue);
    EXPECT_EQ(velqara::kNoMoreRecords, file.end) << file.damage;
  }
  // The snapshot and the 14 rows make 15 records. Checking the count first keeps the indexing in
  // the loop below within the vector.
  ASSERT_EQ(1u + sizeof(rows) / sizeof(rows[0]), read[0].records.size());
  EXPECT_EQ(FISCAL_DATA_ZLIB, read[0].records[0].type);
  EXPECT_EQ(ToBytes(kSnapshot), read[0].records[0].body);
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    const Row& row = rows[i];
    // Record 0 is the snapshot, so row i is found at i + 1.
    const ReadBackRecord& got = read[0].records[i + 1];
    SCOPED_TRACE(testing::Message() << "type " << int(row.type));
    EXPECT_EQ(row.type, got.type);
    EXPECT_EQ(row.start, got.start_time);
    EXPECT_EQ(row.finish, got.finish_time);
    EXPECT_EQ(row.free_space, got.free_space);
    EXPECT_EQ(row.signed_ ? kSignature : Bytes(), got.signature);
    EXPECT_EQ(row.type == LOG_ITEM_COMPACTED_2 ? item : kCommand, got.body);
  }
  ASSERT_EQ(1u, read[1].records.size());
  EXPECT_EQ(FISCAL_DATA, read[1].records[0].type);
  EXPECT_EQ(ToBytes(kSnapshot), read[1].records[0].body);
  ASSERT_EQ(1u, read[2].records.size());
  EXPECT_EQ(BOTH_TIMES_CMD, read[2].records[0].type);
}

TEST_F(LoggerTest, PathsOfPeriodFilesAndTwins) {
  Logger logger;
  Logger::Serving serving(logger);
  char path[256];
  EXPECT_EQ(-6, logger.GetLogFileFullPath(path));  // an empty volume
  // With no current path and no file open there is nothing to name the twin after. The same null
  // path works further down, where a file is open.
  EXPECT_EQ(-22, logger.BuildRecoverFilePath(path, sizeof(path), 2, nullptr));

  // CRZ 12345 takes five digits, so the name grows by one character and no digit is cut off.
  ASSERT_EQ(0, Create(logger, 12345));
  ASSERT_EQ(0, logger.GetOpenLogFileFullPath(path));
  EXPECT_STREQ("2014\\03/150312345.REZ", path);
  EXPECT_EQ(12345, logger.GetCRZ());
  // The close is needed: creating over an open file answers 0 and does nothing, so the file for
  // CRZ 123 would never be made.
  ASSERT_EQ(0, logger.CloseLogFile());
  EXPECT_EQ(-6, logger.GetOpenLogFileFullPath(path));
  ASSERT_EQ(0, Create(logger, 123));
  ASSERT_EQ(0, logger.GetOpenLogFileFullPath(path));
  EXPECT_STREQ(kRezPath, path);

  // The twin keeps the directory and name of the given path and changes the extension: REC_FILE
  // gives \".REC\", while FD_REC_FILE and the unrelated type 7 give \".REF\". A null path or one
  // that is no journal name falls back to the file now open.
  struct Case {
    int type;
    const char* current;
    const char* twin;
  } cases[] = {
      {REC_FILE, kRezPath, kRecPath},
      {FD_REC_FILE, kRezPath, kRefPath},
      {7, kRezPath, kRefPath},
      {REC_FILE, "2014\\02/01020100.REF", "2014\\02/01020100.REC"},
      {REC_FILE, nullptr, kRecPath},         // the open file's twin
      {FD_REC_FILE, "notes.txt", kRefPath},  // not a journal name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, logger.BuildRecoverFilePath(path, sizeof(path), c.type,
                                             c.current));
    EXPECT_STREQ(c.twin, path) << (c.current ? c.current : "(null)");
  }
  // Refused although the path would fit easily: the buffer must have 256 bytes, whatever the
  // length of the name.
  EXPECT_EQ(-22, logger.BuildRecoverFilePath(path, 255, REC_FILE, kRezPath));

  // With none open: the newest ".REZ" file of the volume.
  ASSERT_EQ(0, logger.CloseLogFile());
  ASSERT_EQ(0, logger.GetLogFileFullPath(path));
  // This form begins with a backslash and has no forward slash, unlike the path of an open file.
  // The file named is the one created last, even though its CRZ is the smaller of the two.
  EXPECT_STREQ("\\2014\\03\\15030123.REZ", path);

  TIME open = {kOpenTime, 0};
  // Date and CRZ together select the file, so the older one can be read while another is the
  // newest. A CRZ with no file gives -2 below.
  int handle = logger.OpenReadFile(&open, 12345);
  ASSERT_GT(handle, 0);
  FileHeader header;
  ASSERT_EQ(0, logger.GetHeader(handle, &header));
  EXPECT_EQ(12345u, header.GetFromType(hCRZ)->m_oHeaderInfoValue);
  EXPECT_EQ(0, logger.CloseReadFile(handle));
  EXPECT_EQ(-2, logger.OpenReadFile(&open, 999));
}

TEST_F(LoggerTest, DirectoriesAreTriedFiveTimes) {
  struct Case {
    int failing;
    int result;
  } cases[] = {{4, 0}, {5, -11}};
  // With four failures the fifth try succeeds and the file is made; with five no try is left, and
  // Create answers -11.
  for (const Case& c : cases) {
    ScopedVolume volume;
    volume.volume().FailMakeDirs(c.failing);
    Logger logger;
    Logger::Serving serving(logger);
    EXPECT_EQ(c.result, Create(logger)) << c.failing;
    // The file must exist exactly when Create succeeded, so a failure leaves nothing with content
    // behind.
    EXPECT_EQ(c.result == 0, !volume.Read(kRezPath).empty()) << c.failing;
  }
}

TEST_F(LoggerTest, LastLogTimeIsTheLastRecordTime) {
  const Bytes& c = kCommand;
  const int n = static_cast<int>(c.size());
  const unsigned char* g = kSignature.data();
  // The expected time is the finish time where a record has one, otherwise its start time. Records
  // without times are passed over, and a file with no timed record gives the opening time from its
  // header.
  struct Case {
    const char* what;
    std::function<void(Logger&)> records;
    uint32_t time;
  } cases[] = {
      {"only the snapshot", [](Logger&) {}, kOpenTime},
      {"a type-3 record",
       [&](Logger& l) {
         Logger::Serving serving(l);
         l.LogEventWithTimes(kOpenTime + 1, kOpenTime + 2, n, c.data());
       },
       kOpenTime + 2},
      {"a type-6 record last",
       [&](Logger& l) {
         Logger::Serving serving(l);
         l.LogEventWithTimes(kOpenTime + 1, kOpenTime + 2, n, c.data());
         l.LogEventMFDInfo(kOpenTime + 3, kOpenTime + 4, 99, 4, g, n, c.data());
       },
       kOpenTime + 4},
      {"a compressed record with times",
       [&](Logger& l) {
         Logger::Serving serving(l);
         l.LogEventWithTimesZlib(kOpenTime + 5, kOpenTime + 6, n, c.data());
       },
       kOpenTime + 6},
      {"a start time only",
       [&](Logger& l) {
         Logger::Serving serving(l);
         l.LogEventWithInitTimeSignatureZlib(kOpenTime + 7, 4, g, n, c.data());
       },
       kOpenTime + 7},
      {"a timeless record after a timed one",
       [&](Logger& l) {
         // The last record has no time, so the answer must come from the one before it: kOpenTime
         // + 8, not the header's kOpenTime.
         Logger::Serving serving(l);
         l.LogEventFinishTime(kOpenTime + 8, n, c.data());
         l.LogEvent(n, c.data());
       },
       kOpenTime + 8},
  };
  for (const Case& test : cases) {
    ScopedVolume volume;
    Logger logger;
    Logger::Serving serving(logger);
    // 0 stands for no journal at all, so it is not a failure code here.
    EXPECT_EQ(0, logger.GetLastLogTime()) << "empty volume";
    ASSERT_EQ(0, Create(logger));
    ASSERT_GT(Snapshot(logger), 0);
    test.records(logger);
    // Asked twice, before and after the close, because the time comes first from the open file and
    // then from a file looked up on the volume. Both ways must agree.
    EXPECT_EQ(static_cast<int>(test.time), logger.GetLastLogTime()) << test.what;
    ASSERT_EQ(0, logger.CloseLogFile());
    // With the file closed: the newest ".REZ" file of the volume.
    EXPECT_EQ(static_cast<int>(test.time), logger.GetLastLogTime()) << test.what;
  }
}

TEST_F(LoggerTest, AJournalFileIsNeverEmptied) {
  // Thirty bytes are more than the 22 of a header. They form no valid header, yet the file must be
  // kept: content the logger cannot read is no reason to overwrite it.
  const Bytes whole = ToBytes(std::string(30, 'J'));
  ASSERT_TRUE(volume_.Write(kRezPath, whole));
  Logger logger;
  Logger::Serving serving(logger);
  EXPECT_EQ(-2, Create(logger));
  EXPECT_EQ(LOGGER_NO_FILE, logger.IsLoggerReady());
  EXPECT_EQ(whole, volume_.Read(kRezPath));
  ASSERT_TRUE(volume_.Write(kRefPath, whole));
  EXPECT_EQ(-2, Twin(logger, FD_REC_FILE));
  EXPECT_EQ(whole, volume_.Read(kRefPath));

  // Shorter than a header: cut at its creation, so written anew.
  ASSERT_TRUE(volume_.Write(kRezPath, Bytes{0x16, 0x00, 0x00}));
  EXPECT_EQ(0, Create(logger));
  // Exactly 22 bytes: the three old bytes were replaced. Had the header been appended to them, the
  // size would be 25.
  EXPECT_EQ(22u, volume_.Read(kRezPath).size());
}

TEST_F(LoggerTest, AHeaderWrittenShortLeavesNothingOpen) {
  Logger logger;
  Logger::Serving serving(logger);
  // The first write stores 10 of the header's 22 bytes and the following ones nothing, so trying
  // to write the rest cannot complete it.
  volume_.volume().LimitWrites({10, 0, 0, 0, 0, 0});
  EXPECT_EQ(-5, Create(logger));
  EXPECT_EQ(LOGGER_NO_FILE, logger.IsLoggerReady());
  // The 10 bytes that did arrive must be gone as well, which leaves the name free for the next
  // Create.
  EXPECT_EQ(0u, volume_.Read(kRezPath).size());
  ASSERT_EQ(0, Create(logger));
  ASSERT_GT(Snapshot(logger), 0);
  std::vector<ReadBackFile> read = ReadJournalFiles({volume_.Read(kRezPath)});
  ASSERT_EQ(1u, read.size());
  EXPECT_TRUE(read[0].header_read);
  EXPECT_EQ(1u, read[0].records.size());
}

// Which write a power cut tears.
enum CutWrite { kCutHeader, kCutSnapshot, kCutCommand };

// Tears the header, the snapshot or the command at every possible byte, takes the file up again
// and writes on. Whatever the cut left, the file must end up as whole records in order, with the
// torn one gone.
TEST_F(LoggerTest, APowerCutAtEveryByteKeepsWholeRecordsOnly) {
  const Bytes later = {0x01, 0x02, 0x01, 0x06, 0x00, 0x01, 0x00, 'z', 0x7F};
  for (CutWrite cut : {kCutHeader, kCutSnapshot, kCutCommand}) {
    // The length is known only after the first round has written the record, hence the test for 0
    // in the loop. Both ends are tried: the header takes 23 rounds, from 0 to 22 bytes kept.
    int length = 0;
    for (int kept = 0; length == 0 || kept <= length; ++kept) {
      SCOPED_TRACE(testing::Message() << "write " << cut << ", " << kept
                                      << " bytes kept");
      ScopedVolume volume;
      {
        Logger before;
        length = 22;
        ASSERT_EQ(0, Create(before));
        // These comparisons rely on the order of the CutWrite values, which is the order of
        // writing. Each later write replaces length, so it ends as the size of the last one, the
        // one PowerCut tears.
        if (cut >= kCutSnapshot) length = 3 + Snapshot(before);
        if (cut >= kCutCommand) length = Command(before);
        // The cut comes while the logger still has the file open, so the volume restarts with a
        // file that was never closed.
        volume.volume().PowerCut(static_cast<uint32_t>(kept));
      }
      volume.Restart();

      Logger after;
      Logger::Serving serving(after);
      const bool whole = kept == length;
      // Both ways of taking the file up (the second answers the handle).
      const bool from_backup = kept % 2 == 1;
      // Even counts go through Init and odd ones through RecoverLoggerFromBkp, which covers both
      // without doubling the rounds. Init answers 0, the other a positive handle, and the checks
      // below bring the two to one value.
      int taken = from_backup ? after.RecoverLoggerFromBkp() : after.Init();
      if (cut == kCutHeader && !whole) {
        // Taken up at a start-up, the file let go is no error: the printer
        // starts and writes it anew.
        EXPECT_EQ(from_backup ? -2 : 0, taken);
        EXPECT_EQ(LOGGER_NO_FILE, after.IsLoggerReady());
        ASSERT_EQ(0, Create(after));  // the cut file is written anew
      } else {
        EXPECT_EQ(0, from_backup ? (taken > 0 ? 0 : -1) : taken);
        EXPECT_EQ(123, after.GetCRZ());
      }
      EXPECT_FALSE(velqara::JournalReadErrorHeld()) << "a torn last write is no damage";
      // True if the cut hit the command, which follows a whole snapshot, or if the snapshot itself
      // was kept to its last byte. After a header cut no snapshot had been written yet.
      bool snapshot_kept = cut > kCutSnapshot || (cut == kCutSnapshot && whole);
      EXPECT_EQ(snapshot_kept ? LOGGER_READY : LOGGER_SNAPSHOT_MISSING,
                after.IsLoggerReady());
      if (!snapshot_kept) {
        // Written again in the place of the torn one, so that the snapshot is the first record in
        // every round.
        ASSERT_GT(Snapshot(after), 0);
      }
      ASSERT_GT(after.LogEvent(static_cast<int>(later.size()), later.data()), 0);
      ASSERT_EQ(0, after.CloseLogFile());

      std::vector<ReadBackFile> read = ReadJournalFiles({volume.Read(kRezPath)});
      ASSERT_EQ(1u, read.size());
      EXPECT_TRUE(read[0].header_read);
      EXPECT_EQ(velqara::kNoMoreRecords, read[0].end) << read[0].damage;
      std::vector<uint8_t> types;
      for (const ReadBackRecord& record : read[0].records) {
        types.push_back(record.type);
      }
      // With 10 of the command's 23 bytes kept, the file holds the snapshot and the later record.
      // With all 23 kept, the command stands between them.
      std::vector<uint8_t> expected = {FISCAL_DATA_ZLIB};
      if (cut == kCutCommand && whole) expected.push_back(BOTH_TIMES_CMD);
      expected.push_back(TIMELESS_CMD);
      ASSERT_EQ(expected, types);
      EXPECT_EQ(later, read[0].records.back().body);
    }
  }
}

TEST_F(LoggerTest, AnUnreadableFirstRecordIsReportedFirst) {
  {
    Logger empty;
    Logger::Serving serving(empty);
    // On a volume with no journal the take-up succeeds with nothing open, so a first start is no
    // error.
    EXPECT_EQ(0, empty.Init());  // nothing was open
    EXPECT_EQ(LOGGER_NO_FILE, empty.IsLoggerReady());
    Logger before;
    ASSERT_EQ(0, Create(before));
    ASSERT_GT(Snapshot(before), 0);
    ASSERT_GT(Command(before), 0);
    // Called without a count, the cut tears nothing: all records written so far are still there
    // after the restart.
    volume_.volume().PowerCut();
  }
  volume_.Restart();
  volume_.volume().FailReads(1, 2);  // the header reads, then the record
  Logger logger;
  Logger::Serving serving(logger);
  // Init answers 0 even though the first record cannot be read. The trouble shows only in the
  // status, so a caller that checks just the result would miss it.
  EXPECT_EQ(0, logger.Init());
  EXPECT_EQ(LOGGER_UNREADABLE, logger.IsLoggerReady());
  EXPECT_EQ(0, Create(logger));  // a file is open: nothing done
  EXPECT_EQ(LOGGER_UNREADABLE, logger.IsLoggerReady());
  // Anything journaled still goes after the last record.
  ASSERT_GT(Command(logger), 0);
  ASSERT_EQ(0, logger.CloseLogFile());
  std::vector<ReadBackFile> read = ReadJournalFiles({volume_.Read(kRezPath)});
  ASSERT_EQ(1u, read.size());
  // The snapshot, the command from before the cut and the one just written. The failed read must
  // not have led to any record being cut off or overwritten.
  EXPECT_EQ(3u, read[0].records.size());
  EXPECT_EQ(velqara::kNoMoreRecords, read[0].end);
}

// A record damaged while the printer was off, with records after it (or a
// file cut inside a record that was not the last write): the take-up keeps
// every byte and holds the read error; nothing is cut.
TEST_F(LoggerTest, ADamagedRecordKeepsTheWholeFileAndHoldsTheReadError) {
  const Bytes zipped(300, 'z');
  // Offsets counted from the start of the file, header included, so that a damage function can hit
  // a chosen byte of a chosen record.
  struct Layout {
    size_t first;   // the plain command after the snapshot
    size_t zlib;    // the compressed command after it
    size_t size;    // the file, a last plain command included
  };
  struct Case {
    const char* what;
    // Changes the file's bytes in place. Making the length 5 shorter turns the command's 20 into
    // 15, so the next record is looked for 5 bytes too early, inside the command. In each damaged
    // case the fault lies before the last record written.
    std::function<void(Bytes*, const Layout&)> damage;
  } cases[] = {
      {"a length running past the end",
       [](Bytes* f, const Layout& at) {
         // Counted from the record's start, its 3 envelope bytes and this length end 13 bytes past
         // the end of the file.
         const size_t length = at.size - at.first + 10;
         (*f)[at.first + 1] = static_cast<uint8_t>(length >> 8);
         (*f)[at.first + 2] = static_cast<uint8_t>(length);
       }},
      {"a length made shorter", [](Bytes* f, const Layout& at) { (*f)[at.first + 2] -= 5; }},
      {"a reserved type", [](Bytes* f, const Layout& at) { (*f)[at.first] = 15; }},
      {"a compressed payload that does not inflate",
       [](Bytes* f, const Layout& at) { (*f)[at.zlib + 12] ^= 0x5A; }},
      {"the file cut inside an earlier record",
       [](Bytes* f, const Layout& at) { f->resize(at.first + 10); }},
      {"no damage", [](Bytes*, const Layout&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedVolume volume;
    Layout at;
    {
      Logger before;
      Logger::Serving serving_before(before);
      ASSERT_EQ(0, Create(before));
      // Header, envelope and stored payload: the 3 is added because Snapshot leaves the envelope
      // out of its answer, while the sums below take the record lengths as they are.
      at.first = 22 + 3 + static_cast<size_t>(Snapshot(before));
      const int first = Command(before);
      ASSERT_GT(first, 0);
      at.zlib = at.first + static_cast<size_t>(first);
      const int zlib = before.LogEventWithTimesZlib(
          kOpenTime + 70, kOpenTime + 71, static_cast<int>(zipped.size()), zipped.data());
      ASSERT_GT(zlib, 0);
      // If this last Command failed, its negative answer would become a huge size_t; the
      // comparison with the real file size below would then stop the test.
      at.size = at.zlib + static_cast<size_t>(zlib) + static_cast<size_t>(Command(before));
      volume.volume().PowerCut();
    }
    Bytes file = volume.ReadHost(kRezPath);
    ASSERT_EQ(at.size, file.size());
    c.damage(&file, at);
    ASSERT_TRUE(volume.WriteHost(kRezPath, file));
    volume.Restart();

    Logger after;
    Logger::Serving serving_after(after);
    EXPECT_EQ(0, after.Init());
    // The undamaged case is recognised by its text, so rewording that entry means changing this
    // string too. It shows that the checks do not report damage for a good file.
    const bool damaged = strcmp(c.what, "no damage") != 0;
    EXPECT_EQ(damaged ? LOGGER_UNREADABLE : LOGGER_READY, after.IsLoggerReady());
    EXPECT_EQ(damaged, velqara::JournalReadErrorHeld());
    EXPECT_EQ(123, after.GetCRZ());
    EXPECT_EQ(0, Create(after));  // the file stays open: nothing done
    EXPECT_EQ(damaged ? LOGGER_UNREADABLE : LOGGER_READY, after.IsLoggerReady());
    // Closed with nothing journaled in between, so the comparison that follows shows what the
    // take-up and the close alone did to the file.
    ASSERT_EQ(0, after.CloseLogFile());
    EXPECT_EQ(file, volume.ReadHost(kRezPath)) << "every byte kept";

    // The next take-up (nothing open) lets the error go.
    volume.Restart();
    Logger next;
    Logger::Serving serving_next(next);
    // The damaged file is still on the volume, but it was closed before the restart. Init
    // therefore takes up nothing and has no error to hold.
    EXPECT_EQ(0, next.Init());
    EXPECT_EQ(LOGGER_NO_FILE, next.IsLoggerReady());
    EXPECT_FALSE(velqara::JournalReadErrorHeld());
  }
}

// Bytes that deflate cannot shrink.
Bytes Noise(size_t size) {
  Bytes bytes(size);
  // A fixed seed gives the same bytes on every run, so the deflated size never changes between
  // runs. The multiplication wraps modulo 2^32, which is well defined for unsigned numbers.
  uint32_t state = 12345;
  for (uint8_t& b : bytes) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, which deflate could exploit;
    // the bits from 16 upwards vary far more.
    b = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

// The cases run one after another on the same open file, and each must leave it as it was: same
// size, same status. A case that wrote something would make the ones after it fail as well.
TEST_F(LoggerTest, RefusedOrShortRecordsLeaveNothingInTheFile) {
  Logger logger;
  Logger::Serving serving(logger);
  ASSERT_EQ(0, Create(logger));
  ASSERT_GT(Snapshot(logger), 0);
  const size_t size = volume_.Read(kRezPath).size();
  const Bytes big(velqara::kCommandInflatedMax + 1, 'x');
  const Bytes sig33(33, 's');
  const Bytes noise = Noise(5000);
  // One byte more than the largest payload; 65535 is also the most the envelope's two length bytes
  // can express.
  const std::string text(velqara::kSnapshotPayloadMax + 1, 't');
  const unsigned char* c = kCommand.data();
  const int n = static_cast<int>(kCommand.size());
  velqara::DirectoryVolume& volume = volume_.volume();
  struct Case {
    const char* what;
    std::function<int()> write;
    int result;
  } cases[] = {
      {"command above 4096",
       [&] {
         Logger::Serving serving(logger);
         return logger.LogEvent(4097, big.data());
       },
       -22},
      {"payload above 4096 with its times",
       [&] {
         Logger::Serving serving(logger);
         // The command alone is within the limit, but 4089 bytes and 8 bytes of times make 4097,
         // so the limit applies to the whole payload.
         return logger.LogEventWithTimes(1, 2, 4089, big.data());
       },
       -22},
      {"signature above 32",
       [&] {
         Logger::Serving serving(logger);
         return logger.LogEventWithSignature(1, 2, 33, sig33.data(), n, c);
       },
       -22},
      {"null signature",
       [&] {
         Logger::Serving serving(logger);
         return logger.LogEventMFDInfo(1, 2, 3, 4, nullptr, n, c);
       },
       -22},
      {"null command",
       [&] {
         Logger::Serving serving(logger);
         return logger.LogEvent(n, nullptr);
       },
       -22},
      {"empty command",
       [&] {
         Logger::Serving serving(logger);
         // The pointer is good and only the length is 0: an empty command is refused for itself.
         return logger.LogEventInitTime(1, 0, c);
       },
       -22},
      {"item above 4096",
       [&] {
         Logger::Serving serving(logger);
         return logger.LogItem(4097, big.data());
       },
       -22},
      {"compressed command above 8192",
       [&] {
         Logger::Serving serving(logger);
         // These equal bytes would deflate to very little, so what is refused here is the length
         // before compression.
         return logger.LogEventZlib(8193, big.data());
       },
       -22},
      {"plain snapshot above 65535",
       [&] {
         Logger::Serving serving(logger);
         return logger.LogFiscalData(65536, text.c_str());
       },
       -22},
      {"deflate does not fit 4096 bytes",
       [&] {
         Logger::Serving serving(logger);
         // 5000 bytes are within the 8192 allowed before compression, but noise does not shrink
         // below 4096. This fails later than the length checks and so has a code of its own, -12.
         return logger.LogEventWithTimesZlib(1, 2, 5000, noise.data());
       },
       -12},
      {"compressed snapshot does not fit 4096 bytes",
       [&] {
         Logger::Serving serving(logger);
         return logger.LogFiscalDataZlib(
             5000, reinterpret_cast<const char*>(noise.data()));
       },
       -12},
      {"written short",
       [&] {
         Logger::Serving serving(logger);
         // 5 of the record's 15 bytes reach the file and no more follow. The size check after the
         // call shows that those 5 were taken off again.
         volume.LimitWrites({5, 0, 0, 0, 0, 0});
         return logger.LogEvent(n, c);
       },
       -8},
      {"nothing written",
       [&] {
         Logger::Serving serving(logger);
         // Here not even a first byte is stored, which is told apart from a short write by -1
         // instead of -8.
         volume.LimitWrites({0, 0, 0, 0, 0, 0});
         return logger.LogEventZlib(n, c);
       },
       -1},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.result, test.write()) << test.what;
    EXPECT_EQ(size, volume_.Read(kRezPath).size()) << test.what;
    EXPECT_EQ(LOGGER_READY, logger.IsLoggerReady()) << test.what;
  }

  // A snapshot written short: cut off, and the snapshot counts as missing.
  volume.LimitWrites({7, 0, 0, 0, 0, 0});
  // Unlike the oversized snapshot refused in the status test, this one failed while being written.
  // The status goes back to missing, although the first snapshot is still whole in the file.
  EXPECT_EQ(-8, Snapshot(logger));
  EXPECT_EQ(LOGGER_SNAPSHOT_MISSING, logger.IsLoggerReady());
  EXPECT_EQ(size, volume_.Read(kRezPath).size());

  // The next record follows the last whole one.
  ASSERT_GT(Command(logger), 0);
  std::vector<ReadBackFile> read = ReadJournalFiles({volume_.Read(kRezPath)});
  ASSERT_EQ(1u, read.size());
  // Only the first snapshot and this command: none of the refused or short writes left a record or
  // stray bytes between them.
  ASSERT_EQ(2u, read[0].records.size());
  EXPECT_EQ(kCommand, read[0].records[1].body);
  EXPECT_EQ(velqara::kNoMoreRecords, read[0].end);
}

}  // namespace
