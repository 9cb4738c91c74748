// Decoding of journal record payloads: record heads and size widths, command
// payloads of every type, compact sale items and hostile records.

#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "journal/journal_payload_format.h"
#include "replay/journal_fixture.h"
#include "replay/mfd_file_retrieve_command.h"
#include "replay/replay_shorthands.h"
#include "storage/component_logger.h"

namespace {

using velqara_test::Bytes;
using velqara_test::CommandEvent;
using velqara_test::CommandFrame;
using velqara_test::CommandPayload;
using velqara_test::CompactItem;
using velqara_test::CompactItemBody;
using velqara_test::CompactItemPayload;
using velqara_test::JournalEvent;
using velqara_test::JournalFileBuilder;
using velqara_test::kOpen;
using velqara_test::MfdContainerBuilder;
using velqara_test::RecordProbe;
using velqara_test::ScopedTempFile;
using velqara_test::ToBytes;


std::string Parameters(const CommandDataFisco& frame) {
  return std::string(reinterpret_cast<const char*>(frame.m_CmdBuffer),
                     frame.m_CmdLength);
}

// One REZ sub-file holding records (no snapshot) in a block-framed journal.
struct OneSubFile {
  explicit OneSubFile(const JournalFileBuilder& records) {
    JournalFileBuilder journal;
    journal.Header(kOpen, 1, 1, 1).Raw(records.content());
    MfdContainerBuilder mfd(VQ7100RXSZ);
    mfd.SubFile(journal.content()).Signature();
    file.reset(new ScopedTempFile(mfd.bytes()));
    opened = probe.OpenJournal(file->path(), VQ7100RXSZ);
  }
  int Read(CommandDataFisco* frame) {
    *frame = CommandDataFisco();
    return probe.MfdFiscoGetBuffer(frame);
  }
  std::unique_ptr<ScopedTempFile> file;
  RecordProbe probe;
  bool opened;
};

CompactItem Coffee() {
  return CompactItem{"789", "CAFE", "UN", 1000, 250, "T", 1, 3, 2, 'A'};
}

TEST(JournalPayloadTest, EveryCommandTypeGivesItsVersionTimesSignatureAndFreeSpace) {
  const Bytes signature(32, 0xA5);
  struct Case {
    uint8_t type;
    uint32_t start, finish, free_space;
    bool signed_type;
    size_t version_offset;  // in the uncompressed payload
  };
  const Case cases[] = {
      {TIMELESS_CMD, 0, 0, 0, false, 0},
      {INIT_TIME_CMD, 11, 0, 0, false, 4},
      {FINISH_TIME_CMD, 0, 12, 0, false, 4},
      {BOTH_TIMES_CMD, 11, 12, 0, false, 8},
      {EVENT_WITH_SIGNATURE, 11, 12, 0, true, 41},
      {EVENT_MFDSIZE, 11, 12, 490733568, true, 45},
      {TIMELESS_CMD_ZLIB, 0, 0, 0, false, 0},
      {INIT_TIME_CMD_ZLIB, 11, 0, 0, false, 4},
      {FINISH_TIME_CMD_ZLIB, 0, 12, 0, false, 4},
      {BOTH_TIMES_CMD_ZLIB, 11, 12, 0, false, 8},
      {EVENT_WITH_SIGNATURE_ZLIB, 11, 12, 0, true, 41},
      {EVENT_MFDSIZE_ZLIB, 11, 12, 7, true, 45},
      // A start time and no end time.
      {EVENT_WITH_INIT_SIG_ZLIB, 11, 0, 0, true, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    JournalEvent event = CommandEvent(280, "12|AB|", 11, 12,
                                      c.signed_type ? signature : Bytes(), 7);
    event.free_space = c.free_space;
    event.body[0] = 9;  // layout version
    // The version byte sits where the layout puts it.
    Bytes payload = velqara_test::EventPayload(c.type, event);
    ASSERT_EQ(9, payload[c.version_offset]);
    EXPECT_EQ(0x01, payload[c.version_offset + 1]);

    JournalFileBuilder records;
    records.Event(c.type, event);
    OneSubFile journal(records);
    ASSERT_TRUE(journal.opened);
    CommandDataFisco frame;
    ASSERT_EQ(0, journal.Read(&frame));
    EXPECT_EQ(9, journal.probe.version());
    EXPECT_EQ(c.start, journal.probe.start_time());
    EXPECT_EQ(c.finish, journal.probe.finish_time());
    EXPECT_EQ(c.free_space, journal.probe.free_space());
    EXPECT_EQ(c.signed_type ? signature : Bytes(32, 0),
              journal.probe.signature());
    // Code 280 travels as 0xFF and 25.
    EXPECT_EQ(0xFF, frame.m_CtrlBuffer[2]);
    EXPECT_EQ(25, frame.m_CtrlBuffer[3]);
    EXPECT_EQ(280, frame.m_Cmd);
    EXPECT_EQ("12|AB|", Parameters(frame));
    frame.Validate();
    EXPECT_EQ(1, frame.m_CmdIsOK);
    EXPECT_EQ(-1, journal.Read(&frame));
  }
}

TEST(JournalPayloadTest, FreeSpaceKeepsItsValueAcrossLaterRecords) {
  JournalFileBuilder records;
  records.Event(EVENT_MFDSIZE, CommandEvent(5, "", 1, 2, Bytes(32, 1), 1234))
      .Event(EVENT_WITH_SIGNATURE, CommandEvent(5, "", 1, 2, Bytes(32, 1)))
      .Event(TIMELESS_CMD, CommandEvent(5, ""));
  OneSubFile journal(records);
  ASSERT_TRUE(journal.opened);
  CommandDataFisco frame;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, journal.Read(&frame));
    EXPECT_EQ(1234u, journal.probe.free_space());
  }
  // The record without a signature leaves zeros.
  EXPECT_EQ(Bytes(32, 0), journal.probe.signature());
}

TEST(JournalPayloadTest, RecordSizesOfTheLargestAndOneTooLargeCommand) {
  // A command of 1024 parameter bytes padded to the largest stored size.
  Bytes largest = CommandPayload(CommandFrame(9, std::string(1023, 'x') + "|"));
  ASSERT_EQ(1032u, largest.size());
  largest.resize(velqara::kCommandPayloadMax, 0);
  Bytes too_large = largest;
  too_large.push_back(0);
  struct Case {
    const char* what;
    Bytes payload;
    int result;
  };
  const Case cases[] = {
      {"4096 bytes", largest, 0},
      {"4097 bytes", too_large, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JournalFileBuilder records;
    records.RawRecord(TIMELESS_CMD, c.payload);
    OneSubFile journal(records);
    ASSERT_TRUE(journal.opened);
    CommandDataFisco frame;
    EXPECT_EQ(c.result, journal.Read(&frame));
    if (c.result == 0) {
      EXPECT_EQ(1024u, frame.m_CmdLength);
    }
  }
}

TEST(JournalPayloadTest, SnapshotSizeWidthCarriesIntoLaterRecordsAndRecSubFiles) {
  const std::string snapshot = velqara_test::SnapshotWithCounter(COUNTER_COO, 41);
  // An uncompressed snapshot record of 0x1234 bytes in the long form:
  // 00 00 12 34 (read here, not loaded).
  Bytes long_snapshot(0x1234, 's');
  Bytes command = CommandPayload(CommandFrame(5, "1|"));
  JournalFileBuilder rez;
  rez.Header(kOpen, 1, 1, 1)
      .Raw({FISCAL_DATA, 0, 0, 0x12, 0x34})
      .Raw(long_snapshot)
      .LongRecord(TIMELESS_CMD, command);
  JournalFileBuilder rec1, rec2, next_rez;
  rec1.Header(kOpen, 1, 1, 1).LongRecord(TIMELESS_CMD, command);
  rec2.Header(kOpen, 1, 1, 1).LongRecord(TIMELESS_CMD, command)
      .LongRecord(TIMELESS_CMD, command);
  // The next snapshot in the short form brings 2-byte sizes back.
  next_rez.Header(kOpen, 2, 1, 1).Snapshot(snapshot).RawRecord(TIMELESS_CMD,
                                                               command);
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.SubFile(rez.content())
      .SubFile(rec1.content(), REC_FILE)
      .SubFile(rec2.content(), REC_FILE)
      .SubFile(next_rez.content())
      .Signature();
  ScopedTempFile file(mfd.bytes());

  RecordProbe probe;
  ASSERT_TRUE(probe.OpenJournal(file.path(), VQ7100RXSZ));
  ComponentLogger record;
  ASSERT_EQ(1, probe.MfdFiscoGetComponentFiscalData(&record));
  EXPECT_EQ(0x1234u, record.GetComponentBuffer()->m_Length);
  EXPECT_EQ(4, probe.GetEventSizeBytes());
  record.Free();
  CommandDataFisco frame;
  // Records per sub-file after the snapshot: 1, 1, 2, then 1 in the new REZ.
  const int records_in[] = {1, 1, 2, 1};
  const int widths[] = {4, 4, 4, 2};
  for (int sub_file = 0; sub_file < 4; ++sub_file) {
    SCOPED_TRACE(sub_file);
    if (sub_file > 0) {
      ASSERT_TRUE(probe.EnterNextSubFile());
    }
    EXPECT_EQ(widths[sub_file], probe.GetEventSizeBytes());
    for (int i = 0; i < records_in[sub_file]; ++i) {
      frame = CommandDataFisco();
      ASSERT_EQ(0, probe.MfdFiscoGetBuffer(&frame));
      EXPECT_EQ("1|", Parameters(frame));
    }
    EXPECT_EQ(-1, probe.MfdFiscoGetBuffer(&frame));
  }
}

TEST(JournalPayloadTest, SnapshotRecordsOfBothFormsAndRefusedOnes) {
  const std::string text = velqara_test::SnapshotWithCounter(COUNTER_COO, 7);
  struct Case {
    const char* what;
    JournalFileBuilder records;
    int result;
  };
  Case cases[] = {
      {"compressed", JournalFileBuilder(), 1},
      {"plain", JournalFileBuilder(), 1},
      {"long form of size 0", JournalFileBuilder(), 0},
      {"a command first", JournalFileBuilder(), 0},
      {"stream that does not inflate", JournalFileBuilder(), 0},
  };
  cases[0].records.Snapshot(text);
  cases[1].records.Snapshot(text, false);
  cases[2].records.Raw({FISCAL_DATA, 0, 0, 0, 0});
  cases[3].records.Event(TIMELESS_CMD, CommandEvent(5, ""));
  cases[4].records.RawRecord(FISCAL_DATA_ZLIB, Bytes(40, 0x55));
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneSubFile journal(c.records);
    ASSERT_TRUE(journal.opened);
    ComponentLogger record;
    ASSERT_EQ(c.result, journal.probe.MfdFiscoGetComponentFiscalData(&record));
    if (c.result == 1) {
      PRN_BUFFER* buffer = record.GetComponentBuffer();
      EXPECT_EQ(text, std::string(buffer->m_Data, buffer->m_Length));
      record.Free();
    }
  }
}

TEST(JournalPayloadTest, CompactItemBodyBytes) {
  struct Case {
    const char* what;
    CompactItem item;
    Bytes expected;
  };
  const Case cases[] = {
      // Numeric code 0001234: descriptor 0x17 and the 48-bit value 1234;
      // quantity 2500 (2,500) in two bytes A9 C4; tax F2 is 0x62; 'T' with
      // 3 and 2 decimals is 0x5A.
      {"numeric code",
       CompactItem{"0001234", "AB", "KG", 2500, 5, "F", 2, 3, 2, 'T'},
       {0x17, 0, 0, 0, 0, 0x04, 0xD2, 2, 'A', 'B', 'K', 'G', 0, 0xA9, 0xC4, 5,
        0x62, 0x5A}},
      // 15 characters: text of the first 14; NS1 is 0xE1, T3 is 0x03.
      {"long text code",
       CompactItem{"ABCDEFGHIJKLMNO", "", "UN", 1, 0, "NS", 1, 0, 0, 'A'},
       {0x0E, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
        'N', 0, 'U', 'N', 0, 1, 0, 0xE1, 0x00}},
      // Quantity of 3,000,000 needs the 4-byte form.
      {"four-byte quantity",
       CompactItem{"A", "", "", 3000000, 0, "T", 3, 0, 0, 'A'},
       {0x01, 'A', 0, 0, 0, 0, 0xE0, 0x2D, 0xC6, 0xC0, 0, 0x03, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, CompactItemBody(c.item));
  }
}

TEST(JournalPayloadTest, TaxAndDecimalsBytesDecode) {
  const char* kinds[] = {"T", "S", "I", "F", "N", "IS", "FS", "NS"};
  for (int kind = 0; kind < 8; ++kind) {
    for (int index : {0, 1, 31}) {
      SCOPED_TRACE(std::string(kinds[kind]) + std::to_string(index));
      uint8_t byte = velqara_test::TaxByte(kinds[kind], index);
      EXPECT_EQ(kind << 5 | index, byte);
      SSitTributaria tax = MfdFileFiscoRetrieveCommand::GetSituacaoTrib(byte);
      EXPECT_STREQ(kinds[kind], tax.m_cTipo);
      EXPECT_EQ(index, tax.m_iIndice);
    }
  }
  int item_type = -1, quantity = -1, value = -1;
  char calculation = 0;
  MfdFileFiscoRetrieveCommand::GetCasas(0x5A, &item_type, &calculation,
                                        &quantity, &value);
  EXPECT_EQ(0, item_type);
  EXPECT_EQ('T', calculation);
  EXPECT_EQ(3, quantity);
  EXPECT_EQ(2, value);
  MfdFileFiscoRetrieveCommand::GetCasas(0x80 | 0x3F, &item_type, &calculation,
                                        &quantity, &value);
  EXPECT_EQ(1, item_type);
  EXPECT_EQ('A', calculation);
  EXPECT_EQ(7, quantity);
  EXPECT_EQ(7, value);
}

TEST(JournalPayloadTest, CompactItemsRebuildIntoSaleItemFrames) {
  CompactItem big_quantity = Coffee();
  big_quantity.quantity = 3000000;
  CompactItem long_code = Coffee();
  long_code.code = "0001234";
  CompactItem widest_code = Coffee();
  widest_code.code = "99999999999999";
  CompactItem text_code = Coffee();
  text_code.code = "ABCDEFGHIJKLMNOP";
  struct Case {
    const char* what;
    uint8_t type;
    CompactItem item;
    std::string parameters;
  };
  const Case cases[] = {
      {"sale item", LOG_ITEM_COMPACTED_2, Coffee(),
       "789|CAFE|T01|UN|1000|3|250|2|A|"},
      {"checked sale item", LOG_ITEM, Coffee(),
       "789|CAFE|T01|UN|1000|3|250|2|A|"},
      {"padded numeric code", LOG_ITEM_COMPACTED_2, long_code,
       "0001234|CAFE|T01|UN|1000|3|250|2|A|"},
      {"widest numeric code", LOG_ITEM_COMPACTED_2, widest_code,
       "99999999999999|CAFE|T01|UN|1000|3|250|2|A|"},
      {"text code cut to 14", LOG_ITEM_COMPACTED_2, text_code,
       "ABCDEFGHIJKLMN|CAFE|T01|UN|1000|3|250|2|A|"},
      {"four-byte quantity", LOG_ITEM_COMPACTED_2, big_quantity,
       "789|CAFE|T01|UN|3000000|3|250|2|A|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JournalFileBuilder records;
    records.RawRecord(c.type, CompactItemPayload(c.item, 3));
    OneSubFile journal(records);
    ASSERT_TRUE(journal.opened);
    CommandDataFisco frame;
    ASSERT_EQ(0, journal.Read(&frame));
    EXPECT_EQ(c.parameters, Parameters(frame));
    EXPECT_EQ(c.parameters.size(), frame.m_CtrlBuffer[4]);
    EXPECT_EQ(0, frame.m_CtrlBuffer[5]);
    EXPECT_EQ(2, frame.m_Cmd);
    EXPECT_EQ(3, journal.probe.version());
    EXPECT_EQ(0u, journal.probe.start_time());
    frame.Validate();
    EXPECT_EQ(1, frame.m_CmdIsOK);
  }
}

TEST(JournalPayloadTest, ForgedNumericCodeAbove14DigitsKeepsItsFirst14) {
  // 0xFFFFFFFFFFFF = 281474976710655 (15 digits) with L = 15 capped to 14.
  Bytes body = {0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 'U', 'N', 0,
                1, 1, 0x00, 0x00};
  Bytes payload = CommandPayload(velqara_test::CommandFrame(2, ""));
  payload.resize(velqara::kPayloadParameterOffset);
  payload[5] = static_cast<uint8_t>(body.size());
  payload.insert(payload.end(), body.begin(), body.end());
  payload.push_back(0);  // checksum, not verified for type 18
  uint8_t out[velqara::kItemRebuildBufferSize];
  int length = MfdFileFiscoRetrieveCommand::ReconstructVendeItemBuffer2(
      payload.data(), static_cast<uint32_t>(payload.size()), out, sizeof(out));
  ASSERT_GT(length, 7);
  EXPECT_EQ("28147497671065||T00|UN|1|0|1|0|A|",
            std::string(reinterpret_cast<char*>(out) + 7, length - 7));
}

TEST(JournalPayloadTest, QuantityTooWideForACheckedItemReadsAsZero) {
  // Type 17 decodes at most 3 quantity bytes: the 4-byte form is refused,
  // read as 0, and the unit value is read from the quantity's bytes.
  CompactItem item = Coffee();
  item.quantity = 3000000;
  uint8_t out[velqara::kItemRebuildBufferSize];
  Bytes payload = CompactItemPayload(item);
  int length = MfdFileFiscoRetrieveCommand::ReconstructVendeItemBuffer(
      payload.data(), static_cast<uint32_t>(payload.size()), out, sizeof(out));
  ASSERT_GT(length, 7);
  std::string parameters(reinterpret_cast<char*>(out) + 7, length - 7);
  EXPECT_EQ(0u, parameters.find("789|CAFE|"));
  EXPECT_NE(std::string::npos, parameters.find("|UN|0|"));
}

TEST(JournalPayloadTest, ItemChecksumIsVerifiedOnlyForCheckedItems) {
  Bytes payload = CompactItemPayload(Coffee());
  ASSERT_EQ(1, MfdFileFiscoRetrieveCommand::VerifyLogItemCheckSum(
                   payload.data(), static_cast<uint32_t>(payload.size())));
  payload.back() ^= 1;
  EXPECT_EQ(0, MfdFileFiscoRetrieveCommand::VerifyLogItemCheckSum(
                   payload.data(), static_cast<uint32_t>(payload.size())));
  EXPECT_EQ(0, MfdFileFiscoRetrieveCommand::VerifyLogItemCheckSum(nullptr, 9));
  struct Case {
    uint8_t type;
    int result;
  };
  for (const Case& c : {Case{LOG_ITEM, -4}, Case{LOG_ITEM_COMPACTED_2, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    JournalFileBuilder records;
    records.RawRecord(c.type, payload);
    OneSubFile journal(records);
    ASSERT_TRUE(journal.opened);
    CommandDataFisco frame;
    EXPECT_EQ(c.result, journal.Read(&frame));
  }
}

// A payload with the length bytes of the frame set to `length`.
Bytes WithLength(Bytes payload, uint32_t length) {
  payload[5] = static_cast<uint8_t>(length & 0xFF);
  payload[6] = static_cast<uint8_t>(length >> 8);
  return payload;
}

TEST(JournalPayloadTest, HostileRecordsAreRefusedWithoutReadingPastThem) {
  Bytes command = CommandPayload(CommandFrame(5, "12|"));
  Bytes item = CompactItemPayload(Coffee());
  // A description of 234 characters.
  Bytes long_description = item;
  long_description[7 + 7] = 234;
  long_description.insert(long_description.begin() + 7 + 7 + 1 + 4,
                          230, 'd');
  // A compact item cut inside its unit (checksum byte kept last).
  Bytes cut_item(item.begin(), item.begin() + 7 + 7 + 1 + 4 + 1);
  cut_item.push_back(0);
  // A numeric code whose six bytes are not all there.
  Bytes cut_code = CommandPayload(CommandFrame(2, ""));
  cut_code.insert(cut_code.end() - 1, {0x13, 0, 0});
  Bytes bad_stream = velqara_test::Deflate(command);
  bad_stream[bad_stream.size() / 2] ^= 0xFF;
  bad_stream[2] = 0xFF;  // an invalid block type right after the header
  JournalEvent long_signature = CommandEvent(5, "12|", 1, 2, Bytes(33, 's'));
  JournalEvent empty_body = CommandEvent(5, "", 1, 2, Bytes(32, 's'));
  empty_body.body.clear();

  struct Case {
    const char* what;
    JournalFileBuilder records;
    int result;
  };
  Case cases[] = {
      {"size 0", JournalFileBuilder(), -2},
      {"shorter than a frame", JournalFileBuilder(), -2},
      {"LEN past the payload", JournalFileBuilder(), -2},
      {"LEN past the inflated payload", JournalFileBuilder(), -2},
      {"checksum missing", JournalFileBuilder(), -2},
      {"LEN above 1024", JournalFileBuilder(), -2},
      {"signature length 33", JournalFileBuilder(), -2},
      {"signature length past the payload", JournalFileBuilder(), -2},
      {"nothing after the signature", JournalFileBuilder(), -2},
      {"snapshot in mid sub-file", JournalFileBuilder(), -2},
      {"compressed snapshot in mid sub-file", JournalFileBuilder(), -2},
      {"hash record", JournalFileBuilder(), -2},
      {"hash record D", JournalFileBuilder(), -2},
      {"unknown type", JournalFileBuilder(), -2},
      {"stream that does not inflate", JournalFileBuilder(), -3},
      {"description above 233", JournalFileBuilder(), -3},
      {"compact item cut short", JournalFileBuilder(), -3},
      {"numeric code cut short", JournalFileBuilder(), -3},
  };
  int i = 0;
  cases[i++].records.RawRecord(TIMELESS_CMD, Bytes());
  cases[i++].records.RawRecord(TIMELESS_CMD, Bytes(command.begin(), command.begin() + 6));
  cases[i++].records.RawRecord(TIMELESS_CMD, WithLength(command, 40));
  cases[i++].records.RawRecord(TIMELESS_CMD_ZLIB,
                               velqara_test::Deflate(WithLength(command, 900)));
  cases[i++].records.RawRecord(TIMELESS_CMD, Bytes(command.begin(), command.end() - 1));
  Bytes over = CommandPayload(CommandFrame(5, std::string(1025, 'x')));
  cases[i++].records.RawRecord(TIMELESS_CMD, over);
  cases[i++].records.Event(EVENT_WITH_SIGNATURE, long_signature);
  cases[i++].records.RawRecord(EVENT_WITH_SIGNATURE,
                               {0, 0, 0, 1, 0, 0, 0, 2, 32, 1, 2, 3});
  cases[i++].records.Event(EVENT_WITH_SIGNATURE, empty_body);
  cases[i++].records.Snapshot("0|11|", false);
  cases[i++].records.Snapshot("0|11|");
  cases[i++].records.RawRecord(EVENT_WITH_HASH, command);
  cases[i++].records.RawRecord(EVENT_WITH_HASH_D, command);
  cases[i++].records.RawRecord(19, command);
  cases[i++].records.RawRecord(TIMELESS_CMD_ZLIB, bad_stream);
  cases[i++].records.RawRecord(LOG_ITEM_COMPACTED_2, long_description);
  cases[i++].records.RawRecord(LOG_ITEM_COMPACTED_2, cut_item);
  cases[i++].records.RawRecord(LOG_ITEM_COMPACTED_2, cut_code);
  ASSERT_EQ(static_cast<int>(sizeof(cases) / sizeof(cases[0])), i);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneSubFile journal(c.records);
    ASSERT_TRUE(journal.opened);
    CommandDataFisco frame;
    EXPECT_EQ(c.result, journal.Read(&frame));
  }
}

TEST(JournalPayloadTest, RecordHeadCutByTheSubFileEndEndsTheSubFile) {
  JournalFileBuilder journal;
  journal.Header(kOpen, 1, 1, 1).Raw({TIMELESS_CMD, 0});
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  mfd.SubFile(journal.content());
  ScopedTempFile file(mfd.bytes());
  RecordProbe probe;
  ASSERT_TRUE(probe.OpenJournal(file.path(), VQ7100RXSZ_II));
  CommandDataFisco frame;
  EXPECT_EQ(-1, probe.MfdFiscoGetBuffer(&frame));
}

}  // namespace
