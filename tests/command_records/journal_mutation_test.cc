// Mutated journal files on the volume: both printer-side readers read each
// to its end without a crash, an endless loop or a read outside their
// buffers (the sanitizer build checks the last).
#include <stdint.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "command_records/printer_journal.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "volume_readers/mfd_rz_retrieve_command.h"
#include "storage/component_logger.h"

namespace {

using velqara_test::Bytes;
using velqara_test::CommandEvent;
using velqara_test::CompactItem;
using velqara_test::CompactItemPayload;
using velqara_test::EventPayload;
using velqara_test::JournalFileBuilder;
using velqara_test::JournalPath;
using velqara_test::PrinterJournal;

// Seeds 0 to 299 are tried in each test. The same seed damages the same bytes again, so the seed
// in a failing trace is enough to rebuild the file.
const int kMutations = 300;
const int kMostCommands = 5000;  // far more than any file holds

// A small deterministic generator (xorshift32).
class Random {
 public:
  // Xorshift never leaves a zero state. The + 1 keeps seed 0 away from it (its state becomes 1),
  // and the multiplier spreads neighbouring seeds far apart.
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // An n of 0 gives 0, which avoids a division by zero and draws no number.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }

 private:
  uint32_t state_;
};

// Flips, overwrites, cuts or inserts a few bytes after the header.
Bytes Mutate(const Bytes& original, Random* random) {
  Bytes bytes = original;
  // The first 22 bytes stay as built, so the damage falls on the records. The Z-period test places
  // its reader at this same offset.
  const uint32_t header = 22;
  int changes = 1 + static_cast<int>(random->Below(4));
  // A cut can leave just the 22 header bytes. The loop must stop then, because Below(0) gives 0
  // and bytes[22] would lie one past the end.
  for (int i = 0; i < changes && bytes.size() > header; ++i) {
    uint32_t at = header + random->Below(static_cast<uint32_t>(bytes.size()) - header);
    switch (random->Below(4)) {
      case 0: bytes[at] ^= static_cast<uint8_t>(1u << random->Below(8)); break;
      // The drawn value may be the one already there, so a mutated file can now and then equal its
      // original.
      case 1: bytes[at] = static_cast<uint8_t>(random->Next()); break;
      // Position at is 22 or more, so a cut keeps the whole header.
      case 2: bytes.resize(at); break;
      default: bytes.insert(bytes.begin() + at, static_cast<uint8_t>(random->Next())); break;
    }
  }
  return bytes;
}

// The header's first COO is 10, the number the test searches for. Command records and compact
// items alternate so that damage can hit either kind.
Bytes PrinterJournalFile() {
  JournalFileBuilder file = velqara_test::JournalFile(1, 1, 10);
  file.Event(BOTH_TIMES_CMD_ZLIB, CommandEvent(21, "A|", 1, 2))
      .Event(EVENT_MFDSIZE, CommandEvent(21, "B|", 3, 4, Bytes(32, 9), 1000))
      .Event(EVENT_WITH_INIT_SIG_ZLIB, CommandEvent(21, "C|", 5, 0, Bytes(8, 1)))
      .RawRecord(LOG_ITEM_COMPACTED_2,
                 CompactItemPayload(CompactItem{"7891234567895", "ARROZ", "KG",
                                                2500, 1999, "IS", 3, 3, 2, 'T'}))
      .RawRecord(LOG_ITEM, CompactItemPayload(CompactItem{"12", "X", "UN", 1, 1,
                                                          "T", 1, 0, 2, 'A'}))
      .Event(TIMELESS_CMD, CommandEvent(21, "D|"));
  return file.content();
}

// The first COO is again 10, which the test passes to OpenCurFile. The snapshot record comes first
// because GetFiscalData is called before the commands are read.
Bytes RzJournalFile() {
  JournalFileBuilder file;
  file.Header(1000, 1, 10, 1)
      .LongRecord(FISCAL_DATA, velqara_test::ToBytes("SNAPSHOT|1|"))
      .LongRecord(BOTH_TIMES_CMD,
                  EventPayload(BOTH_TIMES_CMD, CommandEvent(2, "1|ABC|T01|UN|1|0|1|2|A|", 1, 2)))
      .LongRecord(EVENT_MFDSIZE,
                  EventPayload(EVENT_MFDSIZE, CommandEvent(9, "LINE|", 3, 4, Bytes(32, 7), 9)))
      .LongRecord(INIT_TIME_CMD, EventPayload(INIT_TIME_CMD, CommandEvent(21, "I|", 5)));
  return file.content();
}

TEST(JournalMutationTest, ThePrinterReaderSurvivesMutatedFilesAndTwins) {
  const Bytes original = PrinterJournalFile();
  for (uint32_t seed = 0; seed < kMutations; ++seed) {
    SCOPED_TRACE(seed);
    Random random(seed);
    PrinterJournal journal;
    ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1), Mutate(original, &random)));
    // The generator runs on from the file before, so the journal and its two twins are damaged
    // independently.
    ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1, "REC"), Mutate(original, &random)));
    ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1, "REF"), Mutate(original, &random)));
    MfdFiscoPrinterRetrieveCommand retriever;
    ASSERT_EQ(1, retriever.Init());
    retriever.SetDispatch(velqara_test::ProbeDispatch);
    // A failed search is an acceptable answer to a damaged file, so reading is tested just after a
    // successful one.
    if (retriever.FindByCOO(10, 10) == 1) {
      // ReadAll stops at a null command or at the limit. A size below the limit therefore proves
      // that the reader reached an end by itself.
      EXPECT_LT(velqara_test::ReadAll(&retriever, kMostCommands).size(),
                static_cast<size_t>(kMostCommands));
    }
    retriever.Free();
  }
}

TEST(JournalMutationTest, TheZPeriodReaderSurvivesMutatedFiles) {
  const Bytes original = RzJournalFile();
  PRN_BUFFER* out = AllocatePrnBuffer(MFDRZRetrieveCommand::kMaxRecordOut);
  for (uint32_t seed = 0; seed < kMutations; ++seed) {
    SCOPED_TRACE(seed);
    Random random(seed);
    PrinterJournal journal;
    ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1), Mutate(original, &random)));
    MFDRZRetrieveCommand reader;
    reader.Init();
    // A file refused at opening ends the case for this seed.
    if (reader.OpenCurFile(10) <= 0) continue;
    ASSERT_EQ(0, reader.SetFileHandlePosition(22));
    ComponentLogger snapshot;
    reader.GetFiscalData(&snapshot);
    snapshot.Free();
    int records = 0;
    while (records < kMostCommands && reader.GetNextCommand(out) == 1) {
      // The buffer was allocated for kMaxRecordOut bytes and is reused by every record, so a
      // longer length would point past it.
      ASSERT_LE(out->m_Length, MFDRZRetrieveCommand::kMaxRecordOut);
      ++records;
    }
    EXPECT_LT(records, kMostCommands);
  }
  ReleasePrnBuffer(out);
}

}  // namespace
