// Mutated containers: truncations and forged length bytes must give the
// reader's failure results, never a crash, an over-read or a hang.

#include <gtest/gtest.h>

#include <random>

#include "journal/journal_payload_format.h"
#include "journal/journal_record.h"
#include "journal/mfd_file.h"
#include "command_records/command_record.h"
#include "storage/journal_builder.h"

namespace {

using velqara::JournalRecord;
using velqara::JournalRecordReader;
using velqara_test::Bytes;
using velqara_test::JournalEvent;
using velqara_test::JournalFileBuilder;
using velqara_test::MfdContainerBuilder;
using velqara_test::ScopedTempFile;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
  return bytes;
}

JournalEvent SampleEvent(uint32_t i) {
  return JournalEvent{1000 + i, 2000 + i, 3000 + i, Pattern(i % 33, 0x41),
                      Pattern(10 + i, static_cast<uint8_t>(i))};
}

const uint8_t kEventTypes[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13, 14, 17, 18};

// Four sub-files: a ".REZ" with every record type, a ".REF" with a plain
// snapshot, a ".REC" without snapshot, and a ".REZ" in the long form.
MfdContainerBuilder SampleContainer(MODELO_ECF model) {
  MfdContainerBuilder mfd(model);
  JournalFileBuilder rez;
  rez.Header(1000, 1, 10, 1).Snapshot(std::string(300, 'S'));
  for (uint8_t type : kEventTypes) rez.Event(type, SampleEvent(type));
  mfd.SubFile(rez.content(), REZ_FILE);

  JournalFileBuilder ref;
  ref.Header(2000, 2, 20, 2).Snapshot("FD|11|texto", false);
  ref.Event(BOTH_TIMES_CMD_ZLIB, SampleEvent(3));
  mfd.SubFile(ref.content(), FD_REC_FILE);

  JournalFileBuilder rec;
  rec.Header(2500, 2, 25, 2).Event(TIMELESS_CMD, SampleEvent(1));
  mfd.SubFile(rec.content(), REC_FILE);

  JournalFileBuilder long_form;
  long_form.Header(3000, 3, 30, 3)
      .LongRecord(FISCAL_DATA_ZLIB, velqara_test::Deflate(Pattern(500, 1)))
      .LongRecord(INIT_TIME_CMD, velqara_test::EventPayload(1, SampleEvent(4)));
  mfd.SubFile(long_form.content(), REZ_FILE);
  mfd.Signature("<footer>assinatura</footer>");
  return mfd;
}

// What a full walk of a container saw.
struct Walk {
  std::vector<uint8_t> sub_file_types;
  std::vector<int> records;  // records read whole, per sub-file
  std::vector<int> last_result;
  uint32_t checksum = 0;     // over every field of every record read
};

Walk WalkContainer(const char* path, MODELO_ECF model, uint32_t file_size,
                   JournalRecordReader* reader_of_records = nullptr) {
  Walk walk;
  MfdFile reader;
  reader.SetFileName(path, model);
  if (!reader.Open()) return walk;
  JournalRecordReader own_records;
  JournalRecordReader& records =
      reader_of_records != nullptr ? *reader_of_records : own_records;
  for (int sub_file = 0;; ++sub_file) {
    // Positions only move forward, so the walk ends within the file.
    EXPECT_LT(sub_file, 1000);
    if (sub_file >= 1000) break;
    walk.sub_file_types.push_back(reader.GetCurSubFileType());
    FileHeader header;
    reader.GetCurSubFileHeader(&header);
    records.BeginSubFile();
    JournalRecord record;
    int count = 0, result;
    while ((result = records.ReadNext(&reader, &record)) == velqara::kRecordRead) {
      ++count;
      EXPECT_LE(count, static_cast<int>(file_size / 3) + 1);
      EXPECT_LE(record.signature_size, velqara::kSignatureMax);
      EXPECT_GT(record.body_length, 0u);
      // Touch every byte handed out (the sanitizers catch an over-read).
      for (uint32_t i = 0; i < record.body_length; ++i) walk.checksum += record.body[i];
      for (uint32_t i = 0; i < record.signature_size; ++i) walk.checksum += record.signature[i];
      walk.checksum += record.type + record.start_time + record.finish_time +
                       record.free_space;
      if (count > static_cast<int>(file_size)) break;
    }
    walk.records.push_back(count);
    walk.last_result.push_back(result);
    EXPECT_LE(reader.GetMFDCurrentPos(), file_size);
    uint8_t next = reader.GetNextSubFileType();
    uint32_t start = reader.GetCurSubFileStartPos();
    int stepped = reader.GoToNextSubFile();
    EXPECT_EQ(stepped ? next : 255, stepped ? reader.GetCurSubFileType() : next);
    if (!stepped) break;
    EXPECT_GT(reader.GetCurSubFileStartPos(), start);
  }
  return walk;
}

void SearchContainer(const char* path, MODELO_ECF model) {
  const struct {
    EModoParametro type;
    uint32_t start;
  } searches[] = {{DATA, 2100}, {CRZ, 2}, {COO, 99}};
  for (const auto& s : searches) {
    MfdFile reader;
    reader.SetFileName(path, model);
    if (!reader.Open()) return;
    MfdFileSearchServices search(&reader);
    search.SetParameters(s.type, s.start, s.start + 10);
    int result = search.SearchAndSetFilePosition();
    EXPECT_TRUE(result == 0 || result == -1);
  }
}

// Every read of a container's records, in order: its result and damage,
// the type and stored length of a record read, and where the file stood
// after it.
std::vector<uint32_t> RecordTrail(const char* path, MODELO_ECF model,
                                  bool pass_items) {
  std::vector<uint32_t> trail;
  MfdFile reader;
  reader.SetFileName(path, model);
  if (!reader.Open()) return trail;
  JournalRecordReader records;
  records.PassSaleItems(pass_items);
  for (int sub_file = 0; sub_file < 1000; ++sub_file) {
    FileHeader header;
    reader.GetCurSubFileHeader(&header);
    records.BeginSubFile();
    for (int count = 0; count < 1000; ++count) {
      JournalRecord record;
      const int result = records.ReadNext(&reader, &record);
      trail.push_back(static_cast<uint32_t>(result));
      trail.push_back(static_cast<uint32_t>(records.LastDamage()));
      if (result == velqara::kRecordRead) {
        trail.push_back(record.type);
        trail.push_back(record.stored_length);
      }
      trail.push_back(reader.GetMFDCurrentPos());
      if (result != velqara::kRecordRead) break;
    }
    if (!reader.GoToNextSubFile()) break;
  }
  return trail;
}

// How a trail reads a container's records.
enum TrailWay {
  kWholeRecords,  // ReadNext
  kPrefixes,      // ReadNext while ReadPrefixes is set
  kScan           // ScanNext
};

// What a reader of the plan's kind sees of a record: its result and damage
// and, once read, its head, times, free space, signature, whole body length,
// the first bytes of its body and its control bytes (an item: its head only).
void NoteRecord(int result, const JournalRecordReader& records,
                const JournalRecord& record, std::vector<uint32_t>* trail) {
  trail->push_back(static_cast<uint32_t>(result));
  trail->push_back(static_cast<uint32_t>(records.LastDamage()));
  if (result != velqara::kRecordRead) return;
  trail->insert(trail->end(), {record.type, record.stored_length});
  if (record.type == LOG_ITEM || record.type == LOG_ITEM_COMPACTED_2) return;
  trail->insert(trail->end(),
                {record.start_time, record.finish_time, record.free_space,
                 record.signature_size, record.body_length + record.body_passed});
  trail->insert(trail->end(), record.signature,
                record.signature + record.signature_size);
  const uint32_t first = std::min<uint32_t>(
      record.body_length + record.body_passed, velqara::kPayloadParameterOffset);
  EXPECT_LE(first, record.body_length);
  if (first > record.body_length) return;
  trail->insert(trail->end(), record.body, record.body + first);
  uint8_t ctrl[host_frame::kControlBytes] = {};
  trail->push_back(velqara::CommandRecordControlBytes(record, ctrl));
  trail->insert(trail->end(), ctrl, ctrl + sizeof ctrl);
}

// Every sub-file's records up to the first that is not read, as `way` reads
// them; with positions, where the file stood after each (a scan takes the
// content ahead in pieces: it has none to compare).
std::vector<uint32_t> PlanTrail(const char* path, MODELO_ECF model,
                                TrailWay way, bool positions) {
  std::vector<uint32_t> trail;
  MfdFile reader;
  reader.SetFileName(path, model);
  if (!reader.Open()) return trail;
  JournalRecordReader records;
  records.ReadPrefixes(way == kPrefixes);
  for (int sub_file = 0; sub_file < 1000; ++sub_file) {
    trail.push_back(reader.GetCurSubFileStartPos());
    FileHeader header;
    trail.push_back(static_cast<uint32_t>(reader.GetCurSubFileHeader(&header)));
    records.BeginSubFile();
    for (int count = 0; count < 100000; ++count) {
      JournalRecord record;
      const int result = way == kScan ? records.ScanNext(&reader, &record)
                                      : records.ReadNext(&reader, &record);
      NoteRecord(result, records, record, &trail);
      if (positions) trail.push_back(reader.GetMFDCurrentPos());
      if (result != velqara::kRecordRead) break;
    }
    if (!reader.GoToNextSubFile()) break;
  }
  return trail;
}

// The readers of the plan's kind against the whole reader: on the
// container, every truncation of it (one in `step`), its sub-files ending a
// few bytes early or late (inside a record), its blocks' length bytes forged
// and `damaged` copies with bytes replaced, some cut as well.
void ExpectPlanReadersAgree(const MfdContainerBuilder& mfd, MODELO_ECF model,
                            size_t step, int damaged) {
  const Bytes& original = mfd.bytes();
  std::vector<Bytes> mutations(1, original);
  for (size_t size = 0; size < original.size(); size += step) {
    mutations.push_back(Bytes(original.begin(), original.begin() + size));
  }
  for (uint32_t start : mfd.sub_file_starts()) {
    const uint32_t size = velqara::ReadBigEndian32(&original[start]);
    for (int delta = -40; delta <= 3; ++delta) {
      Bytes mutated = original;
      velqara::WriteBigEndian32(size + static_cast<uint32_t>(delta), &mutated[start]);
      mutations.push_back(mutated);
    }
    for (size_t block = start + 5;
         model == VQ7100RXSZ && block < original.size() && block < start + 5 + 32 * 60;
         block += 32) {
      for (uint8_t length : {0, 5, 31, 32}) {
        Bytes mutated = original;
        mutated[block] = length;
        mutations.push_back(mutated);
      }
    }
  }
  std::mt19937 random(20261216);
  for (int round = 0; round < damaged; ++round) {
    Bytes mutated = original;
    mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
    if (random() % 3 == 0) mutated.resize(random() % mutated.size());
    mutations.push_back(mutated);
  }
  ScopedTempFile file(original);
  for (const Bytes& mutated : mutations) {
    ASSERT_TRUE(file.Rewrite(mutated));
    SCOPED_TRACE(testing::Message() << "container of " << mutated.size()
                                    << " bytes");
    ASSERT_EQ(PlanTrail(file.path(), model, kWholeRecords, true),
              PlanTrail(file.path(), model, kPrefixes, true));
    ASSERT_EQ(PlanTrail(file.path(), model, kWholeRecords, false),
              PlanTrail(file.path(), model, kScan, false));
  }
}

class MfdFileFuzz : public ::testing::TestWithParam<MODELO_ECF> {};

TEST_P(MfdFileFuzz, PassingSaleItemsJudgesEveryRecordAlike) {
  const MODELO_ECF model = GetParam();
  MfdContainerBuilder mfd = SampleContainer(model);
  const Bytes& original = mfd.bytes();
  ScopedTempFile file(original);
  const std::vector<uint32_t> whole = RecordTrail(file.path(), model, false);
  EXPECT_EQ(whole, RecordTrail(file.path(), model, true));

  // Cuts and damage anywhere, an item's payload included.
  std::vector<Bytes> mutations;
  for (size_t size = 0; size < original.size(); ++size) {
    mutations.push_back(Bytes(original.begin(), original.begin() + size));
  }
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    Bytes mutated = original;
    mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
    if (random() % 3 == 0) mutated.resize(random() % mutated.size());
    mutations.push_back(mutated);
  }
  for (const Bytes& mutated : mutations) {
    ASSERT_TRUE(file.Rewrite(mutated));
    ASSERT_EQ(RecordTrail(file.path(), model, false),
              RecordTrail(file.path(), model, true))
        << "container of " << mutated.size() << " bytes";
  }
}

TEST_P(MfdFileFuzz, ReadersOfPrefixesJudgeEveryRecordAsTheWholeReader) {
  ExpectPlanReadersAgree(SampleContainer(GetParam()), GetParam(), 1, 300);
}

// A day far longer than a scan's piece and the file's buffer: records lie
// across both, the framing's blocks across the buffer's refills.
TEST_P(MfdFileFuzz, ReadersOfPrefixesJudgeALongDayAsTheWholeReader) {
  const MODELO_ECF model = GetParam();
  MfdContainerBuilder mfd(model);
  JournalFileBuilder day;
  day.Header(1000, 1, 10, 1).Snapshot(std::string(700, 'S'), false);
  for (uint32_t i = 0; i < 2500; ++i) {
    const uint8_t type = kEventTypes[i % sizeof kEventTypes];
    JournalEvent event = SampleEvent(i % 40);
    event.body = Pattern(5 + (i * 37) % 260, static_cast<uint8_t>(i));
    day.Event(type, event);
  }
  mfd.SubFile(day.content(), REZ_FILE);
  JournalFileBuilder next;
  next.Header(2000, 2, 20, 2).Event(BOTH_TIMES_CMD, SampleEvent(3));
  mfd.SubFile(next.content(), REC_FILE).Signature();
  ASSERT_GT(mfd.bytes().size(), 3u * 65536);
  ExpectPlanReadersAgree(mfd, model, 4099, 40);
}

TEST_P(MfdFileFuzz, SampleContainerReadsWhole) {
  MfdContainerBuilder mfd = SampleContainer(GetParam());
  ScopedTempFile file(mfd.bytes());
  Walk walk = WalkContainer(file.path(), GetParam(),
                            static_cast<uint32_t>(mfd.bytes().size()));
  EXPECT_EQ(std::vector<uint8_t>({REZ_FILE, FD_REC_FILE, REC_FILE, REZ_FILE}),
            walk.sub_file_types);
  EXPECT_EQ(std::vector<int>({16, 2, 1, 2}), walk.records);
  EXPECT_EQ(std::vector<int>(4, velqara::kNoMoreRecords), walk.last_result);

  // Fields come back as written, the zlib types' as their plain twins'.
  MfdFile reader;
  reader.SetFileName(file.path(), GetParam());
  ASSERT_EQ(1, reader.Open());
  FileHeader header;
  ASSERT_EQ(1, reader.GetCurSubFileHeader(&header));
  JournalRecordReader records;
  JournalRecord record;
  ASSERT_EQ(velqara::kRecordRead, records.ReadNext(&reader, &record));
  EXPECT_EQ(FISCAL_DATA_ZLIB, record.type);
  EXPECT_EQ(velqara_test::ToBytes(std::string(300, 'S')),
            Bytes(record.body, record.body + record.body_length));
  for (uint8_t type : kEventTypes) {
    ASSERT_EQ(velqara::kRecordRead, records.ReadNext(&reader, &record));
    JournalEvent event = SampleEvent(type);
    EXPECT_EQ(type, record.type);
    EXPECT_EQ(event.body, Bytes(record.body, record.body + record.body_length));
    Bytes payload = velqara_test::EventPayload(type, event);
    EXPECT_EQ(payload, Bytes(record.payload, record.payload + record.payload_length));
    if (type == 6 || type == 13) {
      EXPECT_EQ(event.free_space, record.free_space);
    }
    if (type == 5 || type == 6 || type == 12 || type == 13 || type == 14) {
      EXPECT_EQ(event.signature,
                Bytes(record.signature, record.signature + record.signature_size));
    }
  }
  // The long-form sub-file.
  reader.GoToNextSubFile();
  reader.GoToNextSubFile();
  ASSERT_EQ(1, reader.GoToNextSubFile());
  ASSERT_EQ(1, reader.GetCurSubFileHeader(&header));
  records.BeginSubFile();
  ASSERT_EQ(velqara::kRecordRead, records.ReadNext(&reader, &record));
  EXPECT_TRUE(records.IsLongForm());
  EXPECT_EQ(Pattern(500, 1), Bytes(record.body, record.body + record.body_length));
  ASSERT_EQ(velqara::kRecordRead, records.ReadNext(&reader, &record));
  EXPECT_EQ(1004u, record.start_time);
}

TEST_P(MfdFileFuzz, MutatedContainersNeverCrashOrHang) {
  const MODELO_ECF model = GetParam();
  MfdContainerBuilder mfd = SampleContainer(model);
  const Bytes& original = mfd.bytes();
  ScopedTempFile file(original);
  JournalRecordReader records;
  auto check = [&](const Bytes& mutated) {
    ASSERT_TRUE(file.Rewrite(mutated));
    WalkContainer(file.path(), model, static_cast<uint32_t>(mutated.size()),
                  &records);
    SearchContainer(file.path(), model);
  };

  // Truncations: every size around the sub-file heads, every third one
  // elsewhere.
  for (size_t size = 0; size < original.size(); ++size) {
    bool near_head = false;
    for (uint32_t start : mfd.sub_file_starts()) {
      near_head = near_head || (size >= start && size <= start + 40);
    }
    if (near_head || size % 3 == 0) {
      check(Bytes(original.begin(), original.begin() + size));
    }
  }

  // Length bytes forged: sub-file size fields, block length bytes, header
  // length bytes, the first bytes of every block.
  const uint8_t hostile[] = {0, 1, 2, 7, 21, 23, 31, 32, 0x7F, 0x80, 0xFE, 0xFF};
  std::vector<size_t> length_bytes;
  for (uint32_t start : mfd.sub_file_starts()) {
    for (size_t i = 0; i < 6; ++i) length_bytes.push_back(start + i);
    for (size_t at = start + 5; at + 32 <= original.size() && at < start + 5 + 64;
         at += 32) {
      length_bytes.push_back(at);
    }
  }
  for (size_t at = 5; at + 4 < original.size(); at += model == VQ7100RXSZ ? 32 : 97) {
    for (size_t i = 0; i < 4; ++i) length_bytes.push_back(at + i);
  }
  for (size_t at : length_bytes) {
    for (uint8_t value : hostile) {
      Bytes mutated = original;
      mutated[at] = value;
      check(mutated);
    }
  }

  // Random damage: a few bytes replaced, sometimes cut as well.
  std::mt19937 random(20140315);
  for (int round = 0; round < 400; ++round) {
    Bytes mutated = original;
    int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
    }
    if (random() % 4 == 0) mutated.resize(random() % mutated.size());
    check(mutated);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFramings, MfdFileFuzz,
                         ::testing::Values(VQ7100RXSZ, VQ7100RXSZ_II));

// Each forged length counts as damage: the record or the sub-file is refused.
TEST(MfdFileHostileLengths, CountAsDamaged) {
  struct Case {
    const char* what;
    Bytes content;  // of the only events sub-file
    int header_result;
    int record_result;
  };
  FileHeader four;
  four.Add(hDATE, 1);
  four.Add(hCRZ, 1);
  four.Add(hCOO, 1);
  four.Add(hCCF, 1);
  const Bytes header = velqara_test::HeaderBytes(four);
  auto with_header = [&](const Bytes& records) {
    Bytes content = header;
    content.insert(content.end(), records.begin(), records.end());
    return content;
  };
  JournalEvent big_signature{1, 2, 0, Bytes(33, 'x'), Bytes(5, 'c')};
  JournalFileBuilder zero_length, over_limit, long_over_limit, snapshot_over;
  zero_length.RawRecord(TIMELESS_CMD, Bytes());
  over_limit.RawRecord(TIMELESS_CMD, Bytes(4097, 'c'));
  long_over_limit.Raw({FISCAL_DATA, 0, 0, 0, 8}).Raw(Bytes(8, 'f'))
      .LongRecord(TIMELESS_CMD, Bytes(4097, 'c'));
  snapshot_over.RawRecord(FISCAL_DATA_ZLIB,
                          velqara_test::Deflate(Bytes(70000, 's')));
  JournalFileBuilder signature_over, reserved;
  signature_over.Event(EVENT_WITH_SIGNATURE,
                       big_signature);
  reserved.RawRecord(EVENT_WITH_HASH, Bytes(5, 'h'));

  const Case cases[] = {
      // (the one byte left is too few for a record head: no record)
      {"header length below 2", Bytes({1, 0xFF}), 0, velqara::kNoMoreRecords},
      {"header length not count*5+2", Bytes({21, 0, 0, 0, 0, 1, 0xFF}), 0,
       velqara::kRecordDamaged},
      {"payload length 0", with_header(zero_length.content()), 1,
       velqara::kRecordDamaged},
      {"payload above 4096", with_header(over_limit.content()), 1,
       velqara::kRecordDamaged},
      {"signature above 32", with_header(signature_over.content()), 1,
       velqara::kRecordDamaged},
      {"reserved type", with_header(reserved.content()), 1,
       velqara::kRecordDamaged},
      {"snapshot inflating past 65000", with_header(snapshot_over.content()), 1,
       velqara::kRecordRead},
  };
  for (MODELO_ECF model : {VQ7100RXSZ, VQ7100RXSZ_II}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", model " << model);
      MfdContainerBuilder mfd(model);
      mfd.SubFile(c.content).Signature();
      ScopedTempFile file(mfd.bytes());
      MfdFile reader;
      reader.SetFileName(file.path(), model);
      ASSERT_EQ(1, reader.Open());
      FileHeader read_header;
      EXPECT_EQ(c.header_result, reader.GetCurSubFileHeader(&read_header));
      JournalRecordReader records;
      JournalRecord record;
      int result = records.ReadNext(&reader, &record);
      EXPECT_EQ(c.record_result, result);
      if (result == velqara::kRecordRead) {
        EXPECT_EQ(velqara::kSnapshotInflatedMax, record.body_length);
      }
    }
  }

  // A long-form length above the kind's limit.
  {
    MfdContainerBuilder mfd(VQ7100RXSZ_II);
    mfd.SubFile(with_header(long_over_limit.content())).Signature();
    ScopedTempFile file(mfd.bytes());
    MfdFile reader;
    reader.SetFileName(file.path(), VQ7100RXSZ_II);
    ASSERT_EQ(1, reader.Open());
    FileHeader read_header;
    ASSERT_EQ(1, reader.GetCurSubFileHeader(&read_header));
    JournalRecordReader records;
    JournalRecord record;
    ASSERT_EQ(velqara::kRecordRead, records.ReadNext(&reader, &record));
    EXPECT_TRUE(records.IsLongForm());
    EXPECT_EQ(velqara::kRecordDamaged, records.ReadNext(&reader, &record));
  }

  // A block length byte above 31 makes the sub-file damaged; a sub-file size
  // beyond the file makes the step onto it fail.
  {
    JournalFileBuilder journal;
    journal.Header(1, 1, 1, 1).Snapshot("fd");
    Bytes stored = velqara_test::FrameInBlocks(journal.content());
    stored[0] = 32;
    MfdContainerBuilder mfd(VQ7100RXSZ);
    mfd.SubFile(journal.content()).StoredSubFile(stored, REZ_FILE).Signature();
    Bytes bytes = mfd.bytes();
    ScopedTempFile file(bytes);
    MfdFile reader;
    reader.SetFileName(file.path(), VQ7100RXSZ);
    ASSERT_EQ(1, reader.Open());
    ASSERT_EQ(1, reader.GoToNextSubFile());
    uint8_t byte;
    EXPECT_EQ(0, reader.ReadMFDFile(&byte, 1));
    EXPECT_EQ(1, reader.IsSubFileEnd());
    EXPECT_EQ(0, reader.ReadMFDFile(&byte, 1));
    EXPECT_EQ(SIGNATURE_FILE, reader.GetNextSubFileType() == 255
                                  ? SIGNATURE_FILE : 0);

    // Size field of the second sub-file one past what the file holds.
    uint32_t start = mfd.sub_file_starts()[1];
    velqara::WriteBigEndian32(static_cast<uint32_t>(bytes.size() - start - 5 + 2),
                              &bytes[start]);
    ASSERT_TRUE(file.Rewrite(bytes));
    MfdFile again;
    again.SetFileName(file.path(), VQ7100RXSZ);
    ASSERT_EQ(1, again.Open());
    EXPECT_EQ(255, again.GetNextSubFileType());
    EXPECT_EQ(0, again.GoToNextSubFile());
  }
}

}  // namespace
