/*
 * Runs MFDRZRetrieveCommand over journal files built in memory and written to a test volume, and
 * compares what it hands out byte for byte. The main test is a table: the stored records go behind
 * a header and a snapshot, the reader is taken through header, snapshot and commands in that
 * order, and the records it returns are held against the expected ones. The other tests cover a
 * short-form file, the choice of the file by COO, and the blanking of one text field, the
 * operation behind the first table case.
 */
#include "volume_readers/mfd_rz_retrieve_command.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "command_records/printer_journal.h"
#include "storage/component_logger.h"

namespace {

using velqara_test::Bytes;
using velqara_test::CommandEvent;
using velqara_test::CommandFrame;
using velqara_test::CommandPayload;
using velqara_test::EventPayload;
using velqara_test::JournalEvent;
using velqara_test::JournalFileBuilder;
using velqara_test::JournalPath;
using velqara_test::PrinterJournal;

const std::string kSnapshot = "SNAPSHOT|1|";

// A long-form record as stored.
Bytes LongForm(uint8_t type, const Bytes& payload) {
  // There is no Header call here, so content() is the bare record. The same bytes can then serve
  // as stored input, appended with Raw, and as expected output.
  JournalFileBuilder record;
  record.LongRecord(type, payload);
  return record.content();
}

// The long-form journal file of COO 10: header, plain snapshot, records.
JournalFileBuilder RzFile() {
  JournalFileBuilder file;
  // The snapshot goes in as a long record like those after it, so a reader that has taken the
  // header and the snapshot stands at the first record a case adds.
  file.Header(1000, 1, 10, 1).LongRecord(FISCAL_DATA, velqara_test::ToBytes(kSnapshot));
  return file;
}

// What GetNextCommand hands out until 0.
std::vector<Bytes> ReadRecords(MFDRZRetrieveCommand* reader) {
  std::vector<Bytes> records;
  PRN_BUFFER* out = AllocatePrnBuffer(MFDRZRetrieveCommand::kMaxRecordOut);
  // The cap of 20 ends the loop should the reader go on answering 1. Any answer other than 1 ends
  // it too, so a damaged record and a plain end of file look the same here: the caller sees just
  // the records that came before.
  while (records.size() < 20 && reader->GetNextCommand(out) == 1) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(out->m_Data);
    // The bytes are copied out because the next call fills the same buffer again.
    records.push_back(Bytes(data, data + out->m_Length));
  }
  ReleasePrnBuffer(out);
  return records;
}

// One row of the table. The stored records are appended in order with nothing between them, so a
// row may also hold raw bytes that form no complete record.
struct RzCase {
  const char* name;
  std::vector<Bytes> stored;    // records after the snapshot, as stored
  std::vector<Bytes> expected;  // what the reader hands out
};

TEST(MFDRZRetrieveCommandTest, RecordsComeOutInTheLongFormWithTextsBlanked) {
  const std::string item = "7891234567895|ABCDEFGHIJKLMNO|T01|UN|1000|3|199|2|A|";
  const std::string blanked = "7891234567895| |T01|UN|1000|3|199|2|A|";
  const Bytes sale = CommandPayload(CommandFrame(2, item), 3);
  const Bytes sale_blanked = CommandPayload(CommandFrame(2, blanked), 3);
  // The 15 characters of the description become one space, so the payload must shrink by 14. This
  // checks the test's own data before the reader is involved.
  ASSERT_EQ(sale.size() - 14, sale_blanked.size());
  // The text field before the first bar is already empty. Blanking must not put a space there, so
  // this record is expected back unchanged.
  const Bytes empty_line = CommandPayload(CommandFrame(9, "|2|"));
  // Both times have the top bit set and the signature has the full 32 bytes, so the byte
  // comparison also covers large values and the longest signature accepted.
  JournalEvent signed_event = CommandEvent(21, "S|", 0x80000001, 0x80000002,
                                           Bytes(32, 0xA5), 490733568);
  JournalEvent init = CommandEvent(21, "I|", 0x12345678);
  // In the hand-written rows byte 0 is the type and the next four are the length: 00 00 0F FF,
  // high byte first, is 4095 with three bytes behind it. In the last row two 4-byte times are
  // followed by the signature length 33, one above the limit. Where a good record precedes the bad
  // one, it must still come out; in the compressed-record row the good record after it must not.
  const std::vector<RzCase> cases = {
      {"a 15-character description blanked",
       {LongForm(BOTH_TIMES_CMD, EventPayload(BOTH_TIMES_CMD, {1, 2, 0, {}, sale}))},
       {LongForm(BOTH_TIMES_CMD,
                 EventPayload(BOTH_TIMES_CMD, {1, 2, 0, {}, sale_blanked}))}},
      {"an empty text line unchanged",
       {LongForm(TIMELESS_CMD, empty_line)},
       {LongForm(TIMELESS_CMD, empty_line)}},
      {"a type-6 record byte-equal",
       {LongForm(EVENT_MFDSIZE, EventPayload(EVENT_MFDSIZE, signed_event))},
       {LongForm(EVENT_MFDSIZE, EventPayload(EVENT_MFDSIZE, signed_event))}},
      {"a type-1 frame from payload byte 5",
       {LongForm(INIT_TIME_CMD, EventPayload(INIT_TIME_CMD, init))},
       {LongForm(INIT_TIME_CMD, EventPayload(INIT_TIME_CMD, init))}},
      {"a record that is not a command ends the reading",
       {LongForm(TIMELESS_CMD, empty_line),
        LongForm(TIMELESS_CMD_ZLIB, velqara_test::Deflate(empty_line)),
        LongForm(TIMELESS_CMD, empty_line)},
       {LongForm(TIMELESS_CMD, empty_line)}},
      {"a 4 GB length ends the file",
       {LongForm(TIMELESS_CMD, empty_line), {0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
       {LongForm(TIMELESS_CMD, empty_line)}},
      {"a length past the file ends it",
       {{0, 0, 0, 0x0F, 0xFF, 1, 2, 3}},
       {}},
      {"a signature above 32 is a damaged record",
       {LongForm(EVENT_WITH_SIGNATURE,
                 Bytes{0, 0, 0, 1, 0, 0, 0, 2, 33, 1, 2, 3})},
       {}},
  };
  for (const RzCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Journal and reader are made anew for each row, since the rows all write to the same path and
    // an open file or a read position must not carry over.
    PrinterJournal journal;
    JournalFileBuilder file = RzFile();
    for (const Bytes& record : c.stored) file.Raw(record);
    ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1), file.content()));
    MFDRZRetrieveCommand reader;
    reader.Init();
    ASSERT_GT(reader.OpenCurFile(10), 0);
    PRN_BUFFER* header = AllocatePrnBuffer(64);
    // The header is the first 22 bytes of the file and comes back as stored.
    EXPECT_EQ(22, reader.GetHeaderToPrint(header, 22, 0));
    EXPECT_EQ(0, memcmp(header->m_Data, file.content().data(), 22));
    ReleasePrnBuffer(header);
    ComponentLogger snapshot;
    ASSERT_EQ(1, reader.GetFiscalData(&snapshot));
    // The snapshot is expected with its type and length in front, not as bare text, and with
    // nothing blanked.
    const Bytes whole = LongForm(FISCAL_DATA, velqara_test::ToBytes(kSnapshot));
    ASSERT_EQ(whole.size(), snapshot.GetComponentBuffer()->m_Length);
    EXPECT_EQ(0, memcmp(whole.data(), snapshot.GetComponentBuffer()->m_Data,
                        whole.size()));
    snapshot.Free();
    EXPECT_EQ(c.expected, ReadRecords(&reader));
    // The reader has to close the file by itself, in the damaged rows as well; the test makes no
    // CloseCurFile call.
    EXPECT_EQ(-1, reader.GetCurrentFileHandle());  // closed at the end
  }
}

TEST(MFDRZRetrieveCommandTest, AShortFormFileEndsAsDamaged) {
  PrinterJournal journal;
  JournalFileBuilder file;
  file.Header(1000, 1, 10, 1)
      .Snapshot(kSnapshot, false)
      .Event(TIMELESS_CMD, CommandEvent(21, "A|"));
  ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1), file.content()));
  MFDRZRetrieveCommand reader;
  reader.Init();
  ASSERT_GT(reader.OpenCurFile(10), 0);
  // Position 22 is just behind the header, so the reader meets the short-form snapshot as its
  // first record.
  ASSERT_EQ(0, reader.SetFileHandlePosition(22));
  EXPECT_TRUE(ReadRecords(&reader).empty());
  ComponentLogger snapshot;
  EXPECT_EQ(0, reader.GetFiscalData(&snapshot));
}

TEST(MFDRZRetrieveCommandTest, FindsTheFileOfTheCooAndRefusesLongPaths) {
  PrinterJournal journal;
  ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1), RzFile().content()));
  JournalFileBuilder later;
  later.Header(2000, 2, 20, 1);
  ASSERT_TRUE(journal.volume().Write("2014\\04\\LONGNAME\\02040002.REZ",
                                     later.content()));
  MFDRZRetrieveCommand reader;
  reader.Init();
  EXPECT_GT(reader.OpenCurFile(15), 0);
  // The size tells which file was opened: COO 15 lies between the starts 10 and 20, so the first
  // file is the right one, and the later file is shorter, being a header alone.
  EXPECT_EQ(RzFile().content().size(), static_cast<size_t>(reader.GetFileSize()));
  reader.CloseCurFile();
  EXPECT_EQ(-1, reader.OpenCurFile(25));  // a path of 28 characters
  EXPECT_EQ(-1, reader.OpenCurFile(5));   // before the journal
  PRN_BUFFER* buffer = AllocatePrnBuffer(8);
  // No file is open by now: the first was closed and both later opens were refused. The buffer has
  // room for the 4 bytes asked for, so -2 is not about its size.
  EXPECT_EQ(-2, reader.GetHeaderToPrint(buffer, 4, 0));
  ReleasePrnBuffer(buffer);
}

TEST(MFDRZRetrieveCommandTest, RemoveFieldBlanksOneField) {
  // The index counts from 1 and the result is the number of characters lost: "bcd" becomes one
  // space, so 2. An empty field stays empty and an index past the last field copies the text as it
  // is, both with 0.
  struct Case { const char* src; int index; const char* dest; int removed; };
  const Case cases[] = {{"a|bcd|e|", 2, "a| |e|", 2},
                        {"|x|", 1, "|x|", 0},
                        {"abc|", 1, " |", 2},
                        {"a|b|", 5, "a|b|", 0}};
  for (const Case& c : cases) {
    char dest[32];
    EXPECT_EQ(c.removed, MFDRZRetrieveCommand::RemoveField(dest, c.src, c.index)) << c.src;
    EXPECT_STREQ(c.dest, dest) << c.src;
  }
}

}  // namespace
