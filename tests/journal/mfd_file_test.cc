#include "journal/mfd_file.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/journal_builder.h"

namespace {

using velqara_test::Bytes;
using velqara_test::JournalEvent;
using velqara_test::JournalFileBuilder;
using velqara_test::MfdContainerBuilder;
using velqara_test::ScopedTempFile;

Bytes Counting(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  return bytes;
}

// Stored bytes of the current sub-file consumed so far (framing included):
// the reader stands that far past the sub-file's 5-byte head.
uint32_t StoredBytesRead(const MfdFile& reader) {
  return reader.GetMFDCurrentPos() - reader.GetCurSubFileStartPos() - 5;
}

class OpenContainer {
 public:
  OpenContainer(const MfdContainerBuilder& mfd, MODELO_ECF model)
      : file_(mfd.bytes()) {
    reader_.SetFileName(file_.path(), model);
    opened_ = reader_.Open();
  }
  MfdFile& reader() { return reader_; }
  int opened() const { return opened_; }

 private:
  ScopedTempFile file_;
  MfdFile reader_;
  int opened_;
};

// ---- block framing ---------------------------------------------------------

TEST(MfdFileBlockFraming, FortyBytesAreTwoBlocksOf31And9) {
  const Bytes content = Counting(40);
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.SubFile(content).Signature();
  const Bytes& stored = mfd.bytes();
  // S - 1 = 64: two whole blocks with length bytes 31 and 9.
  EXPECT_EQ(Bytes({0, 0, 0, 65, REZ_FILE}), Bytes(stored.begin(), stored.begin() + 5));
  EXPECT_EQ(31, stored[5]);
  EXPECT_EQ(9, stored[5 + 32]);

  for (const std::vector<int>& calls : {std::vector<int>{40}, {1, 3, 36}}) {
    OpenContainer open(mfd, VQ7100RXSZ);
    ASSERT_EQ(1, open.opened());
    MfdFile& reader = open.reader();
    EXPECT_EQ(64u, reader.GetCurSubFileSize());
    Bytes got;
    for (int n : calls) {
      Bytes part(n);
      ASSERT_EQ(n, reader.ReadMFDFile(part.data(), n));
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(content, got);
    EXPECT_EQ(42u, StoredBytesRead(reader));
    EXPECT_EQ(0, reader.IsSubFileEnd());
    // The next read skips the last block's padding and finds the end.
    uint8_t more[8];
    EXPECT_EQ(0, reader.ReadMFDFile(more, 1));
    EXPECT_EQ(64u, StoredBytesRead(reader));
    EXPECT_EQ(1, reader.IsSubFileEnd());
  }
}

TEST(MfdFileBlockFraming, EmptyBlocksAreSkippedWhole) {
  Bytes stored(32, 0);  // a block with length byte 0
  Bytes block = velqara_test::FrameInBlocks(Counting(5));
  stored.insert(stored.end(), block.begin(), block.end());
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.StoredSubFile(stored, REZ_FILE).Signature();
  OpenContainer open(mfd, VQ7100RXSZ);
  uint8_t got[5];
  ASSERT_EQ(5, open.reader().ReadMFDFile(got, 5));
  EXPECT_EQ(Counting(5), Bytes(got, got + 5));
}

TEST(MfdFileBlockFraming, RequestPastTheSubFileEndReturnsZero) {
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  mfd.SubFile(Counting(16)).SubFile(Counting(8)).Signature();
  OpenContainer open(mfd, VQ7100RXSZ_II);
  uint8_t got[16];
  ASSERT_EQ(10, open.reader().ReadMFDFile(got, 10));
  // 10 bytes asked, 6 left: the call reports the sub-file's end.
  EXPECT_EQ(0, open.reader().ReadMFDFile(got, 10));
  EXPECT_EQ(1, open.reader().IsSubFileEnd());
}

TEST(MfdFileBlockFraming, PlainModelReturnsBytesAsStored) {
  // The same stored bytes that would be block-framed for model 1.
  const Bytes stored = velqara_test::FrameInBlocks(Counting(40));
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  mfd.StoredSubFile(stored, REZ_FILE).Signature();
  OpenContainer open(mfd, VQ7100RXSZ_II);
  MfdFile& reader = open.reader();
  Bytes got(stored.size());
  ASSERT_EQ(64, reader.ReadMFDFile(got.data(), 64));
  EXPECT_EQ(stored, got);
  EXPECT_EQ(1, reader.IsSubFileEnd());
  EXPECT_EQ(0, reader.ReadMFDFile(got.data(), 1));
}

TEST(MfdFileBlockFraming, PassingOverContentMovesAsReadingIt) {
  const Bytes content = Counting(40);
  for (MODELO_ECF model : {VQ7100RXSZ, VQ7100RXSZ_II}) {
    MfdContainerBuilder mfd(model);
    mfd.SubFile(content).SubFile(Counting(8)).Signature();
    for (const std::vector<int>& calls :
         {std::vector<int>{40, 1}, {1, 30, 9, 1}, {31, 10}, {0, 41}}) {
      OpenContainer read(mfd, model), pass(mfd, model);
      ASSERT_EQ(1, read.opened());
      ASSERT_EQ(1, pass.opened());
      for (int n : calls) {
        Bytes part(n + 1);
        EXPECT_EQ(read.reader().ReadMFDFile(part.data(), n),
                  pass.reader().PassMFDFile(n));
        EXPECT_EQ(StoredBytesRead(read.reader()), StoredBytesRead(pass.reader()));
        EXPECT_EQ(read.reader().IsSubFileEnd(), pass.reader().IsSubFileEnd());
      }
      // What follows the passed bytes reads the same.
      uint8_t a[8], b[8];
      ASSERT_EQ(1, read.reader().GoToNextSubFile());
      ASSERT_EQ(1, pass.reader().GoToNextSubFile());
      ASSERT_EQ(8, read.reader().ReadMFDFile(a, 8));
      ASSERT_EQ(8, pass.reader().ReadMFDFile(b, 8));
      EXPECT_EQ(Bytes(a, a + 8), Bytes(b, b + 8));
    }
  }
}

// Reading up to a count takes what the plain reads take and keeps, at the
// sub-file's end, what it took: 0 there only for ReadMFDFile.
TEST(MfdFileBlockFraming, ReadingUpToACountKeepsWhatTheSubFileHolds) {
  const Bytes content = Counting(40);
  struct Case {
    std::vector<int> calls;
    std::vector<int> got;    // ReadMFDFileUpTo's answers
    std::vector<bool> ended;
  };
  const Case cases[] = {
      {{100}, {40}, {true}},
      {{40, 1}, {40, 0}, {false, true}},
      {{31, 100}, {31, 9}, {false, true}},
      {{1, 30, 9, 5}, {1, 30, 9, 0}, {false, false, false, true}},
  };
  for (MODELO_ECF model : {VQ7100RXSZ, VQ7100RXSZ_II}) {
    MfdContainerBuilder mfd(model);
    mfd.SubFile(content).SubFile(Counting(8)).Signature();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "model " << model << ", first call "
                                      << c.calls[0]);
      OpenContainer up_to(mfd, model);
      ASSERT_EQ(1, up_to.opened());
      Bytes got;
      for (size_t i = 0; i < c.calls.size(); ++i) {
        Bytes part(c.calls[i]);
        bool ended = !c.ended[i];
        EXPECT_EQ(c.got[i], up_to.reader().ReadMFDFileUpTo(
                                part.data(), c.calls[i], &ended));
        EXPECT_EQ(c.ended[i], ended);
        got.insert(got.end(), part.begin(), part.begin() + c.got[i]);
      }
      EXPECT_EQ(content, got);
      EXPECT_EQ(1, up_to.reader().IsSubFileEnd());
      uint8_t next[8];
      ASSERT_EQ(1, up_to.reader().GoToNextSubFile());
      ASSERT_EQ(8, up_to.reader().ReadMFDFile(next, 8));
      EXPECT_EQ(Counting(8), Bytes(next, next + 8));
    }
  }
}

// ---- sub-file steps --------------------------------------------------------

class MfdFileSteps : public ::testing::TestWithParam<MODELO_ECF> {
 protected:
  // Two events sub-files of 100 content bytes each, then the signature.
  MfdContainerBuilder TwoSubFiles() {
    MfdContainerBuilder mfd(GetParam());
    for (uint32_t crz = 1; crz <= 2; ++crz) {
      JournalFileBuilder journal;
      journal.Header(1000 * crz, crz, 10 * crz, 5 * crz)
          .Snapshot("snapshot", false)
          .Event(TIMELESS_CMD, JournalEvent{0, 0, 0, {}, Counting(70)});
      mfd.SubFile(journal.content(), crz == 1 ? REZ_FILE : FD_REC_FILE);
    }
    mfd.Signature();
    return mfd;
  }
};

TEST_P(MfdFileSteps, NextSubFileTypeLooksAheadWithoutMoving) {
  MfdContainerBuilder mfd = TwoSubFiles();
  Bytes content(22 + 3 + 8 + 3 + 70);
  OpenContainer open(mfd, GetParam());
  MfdFile& reader = open.reader();
  // Read into the middle of a block, look ahead, read on.
  ASSERT_EQ(40, reader.ReadMFDFile(content.data(), 40));
  uint32_t position = reader.GetMFDCurrentPos();
  EXPECT_EQ(FD_REC_FILE, reader.GetNextSubFileType());
  EXPECT_EQ(position, reader.GetMFDCurrentPos());
  EXPECT_EQ(REZ_FILE, reader.GetCurSubFileType());
  ASSERT_EQ(66, reader.ReadMFDFile(content.data() + 40, 66));
  JournalFileBuilder expected;
  expected.Header(1000, 1, 10, 5).Snapshot("snapshot", false).Event(
      TIMELESS_CMD, JournalEvent{0, 0, 0, {}, Counting(70)});
  EXPECT_EQ(expected.content(), content);

  // On the last events sub-file there is no valid next one: 255, not 1.
  ASSERT_EQ(1, reader.GoToNextSubFile());
  EXPECT_EQ(mfd.sub_file_starts()[1], reader.GetCurSubFileStartPos());
  EXPECT_EQ(255, reader.GetNextSubFileType());
  EXPECT_EQ(FD_REC_FILE, reader.GetCurSubFileType());
  FileHeader header;
  ASSERT_EQ(1, reader.GetCurSubFileHeader(&header));
  EXPECT_EQ(2u, header.GetFromType(hCRZ)->m_oHeaderInfoValue);
}

TEST_P(MfdFileSteps, HeaderOnlyAtTheSubFileStart) {
  MfdContainerBuilder mfd = TwoSubFiles();
  OpenContainer open(mfd, GetParam());
  MfdFile& reader = open.reader();
  FileHeader header;
  ASSERT_EQ(1, reader.GetCurSubFileHeader(&header));
  uint8_t record[3 + 8];
  ASSERT_EQ(11, reader.ReadMFDFile(record, 11));
  FileHeader again;
  EXPECT_EQ(0, reader.GetCurSubFileHeader(&again));
  EXPECT_EQ(0u, again.Count());
  // Going back to the start makes it readable again.
  ASSERT_EQ(1, reader.BackToCurSubFileBegin());
  EXPECT_EQ(1, reader.GetCurSubFileHeader(&again));
  EXPECT_EQ(4u, again.Count());
}

TEST_P(MfdFileSteps, SignatureSubFileIsNeverValid) {
  MfdContainerBuilder mfd = TwoSubFiles();
  OpenContainer open(mfd, GetParam());
  MfdFile& reader = open.reader();
  ASSERT_EQ(1, reader.GoToNextSubFile());
  // The step onto the signature sub-file fails with its head loaded.
  EXPECT_EQ(0, reader.GoToNextSubFile());
  EXPECT_EQ(SIGNATURE_FILE, reader.GetCurSubFileType());
  EXPECT_EQ(mfd.sub_file_starts()[2], reader.GetCurSubFileStartPos());
  EXPECT_EQ(0, reader.BackToCurSubFileBegin());
  EXPECT_EQ(0, reader.GoToNextSubFile());
  EXPECT_EQ(1, reader.IsMFDFileEnd());
  // The step back returns to the sub-file left by the last forward step (the
  // signature sub-file), then, with none remembered, to the first one.
  EXPECT_EQ(0, reader.BackToPreviousSubFile());
  EXPECT_EQ(mfd.sub_file_starts()[2], reader.GetCurSubFileStartPos());
  EXPECT_EQ(SIGNATURE_FILE, reader.GetCurSubFileType());
  EXPECT_EQ(1, reader.BackToPreviousSubFile());
  EXPECT_EQ(mfd.sub_file_starts()[0], reader.GetCurSubFileStartPos());
}

INSTANTIATE_TEST_SUITE_P(BothFramings, MfdFileSteps,
                         ::testing::Values(VQ7100RXSZ, VQ7100RXSZ_II));

// ---- search ----------------------------------------------------------------

class MfdFileSearch : public ::testing::TestWithParam<MODELO_ECF> {};

TEST_P(MfdFileSearch, PositionsAtTheSubFileWhereTheRangeBegins) {
  // Three periods opened at 1000, 2000 and 3000 with CRZ 1-3 and first COO
  // 10, 20, 30.
  MfdContainerBuilder mfd(GetParam());
  for (uint32_t i = 1; i <= 3; ++i) {
    JournalFileBuilder journal;
    journal.Header(1000 * i, i, 10 * i, i).Snapshot("fd");
    mfd.SubFile(journal.content());
  }
  mfd.Signature();
  const std::vector<uint32_t>& starts = mfd.sub_file_starts();

  struct Case {
    EModoParametro type;
    uint32_t start;
    size_t sub_file;  // index into starts; 3 is the signature sub-file
  } cases[] = {
      {DATA, 2000, 1},  // equal to an opening time
      {DATA, 2001, 1},  // one second later: the period that holds it
      {DATA, 500, 0},   // before the first sub-file
      {DATA, 3500, 3},  // inside the last period: the signature head
      {DATA, 3000, 2},
      {CRZ, 2, 1},
      {CRZ, 9, 3},
      {COO, 25, 1},
      {COO, 10, 0},
  };
  for (const Case& c : cases) {
    OpenContainer open(mfd, GetParam());
    MfdFileSearchServices search(&open.reader());
    search.SetParameters(c.type, c.start, c.start + 100);
    SCOPED_TRACE(testing::Message() << "type " << c.type << " start " << c.start);
    EXPECT_EQ(0, search.SearchAndSetFilePosition());
    EXPECT_EQ(starts[c.sub_file], open.reader().GetCurSubFileStartPos());
    if (c.sub_file == 3) {
      EXPECT_EQ(SIGNATURE_FILE, open.reader().GetCurSubFileType());
    } else {
      FileHeader header;  // the reader stands at the sub-file's start
      ASSERT_EQ(1, open.reader().GetCurSubFileHeader(&header));
      EXPECT_EQ(1000 * (c.sub_file + 1), header.GetFromType(hDATE)->m_oHeaderInfoValue);
    }
  }
}

TEST_P(MfdFileSearch, ContainerStartingWithSignatureFails) {
  MfdContainerBuilder mfd(GetParam());
  mfd.Signature();
  OpenContainer open(mfd, GetParam());
  MfdFileSearchServices search(&open.reader());
  search.SetParameters(DATA, 0, 100);
  EXPECT_EQ(-1, search.SearchAndSetFilePosition());
}

TEST_P(MfdFileSearch, HeaderWithoutTheElementFails) {
  FileHeader dates_only;
  dates_only.Add(hDATE, 1000);
  JournalFileBuilder journal;
  journal.Header(dates_only).Snapshot("fd");
  MfdContainerBuilder mfd(GetParam());
  mfd.SubFile(journal.content()).Signature();
  for (EModoParametro type : {CRZ, COO}) {
    OpenContainer open(mfd, GetParam());
    MfdFileSearchServices search(&open.reader());
    search.SetParameters(type, 1, 2);
    EXPECT_EQ(-1, search.SearchAndSetFilePosition());
  }
}

// A count of this process's reading from /proc/self/io ("syscr": read
// calls, pread included; "rchar": bytes read); -1 when the system does not
// tell.
long ReadCountSoFar(const char* field) {
  FILE* io = fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  long count = -1;
  char name[32];
  long value;
  while (fscanf(io, "%31[^:]: %ld\n", name, &value) == 2) {
    if (strcmp(name, field) == 0) count = value;
  }
  fclose(io);
  return count;
}

// Days of the given sizes (a stored snapshot each); the header of day d
// holds the date 1000 d, CRZ d, COO 10 d.
MfdContainerBuilder DaysOf(const std::vector<size_t>& sizes, MODELO_ECF model) {
  MfdContainerBuilder mfd(model);
  for (uint32_t day = 1; day <= sizes.size(); ++day) {
    JournalFileBuilder journal;
    journal.Header(1000 * day, day, 10 * day, day)
        .Snapshot(std::string(sizes[day - 1], static_cast<char>('a' + day % 26)),
                  false);
    mfd.SubFile(journal.content());
  }
  mfd.Signature();
  return mfd;
}

// Searches the last day by `type`, checks that the walk stops there having
// seen every head in order with its value, and gives the read calls and
// the bytes it read (-1 each when the system does not tell).
void WalkToTheLastDay(const MfdContainerBuilder& mfd, MODELO_ECF model,
                      EModoParametro type, long* calls, long* bytes) {
  const std::vector<uint32_t>& starts = mfd.sub_file_starts();
  const uint32_t days = static_cast<uint32_t>(starts.size() - 1);
  const uint32_t step = type == DATA ? 1000 : type == CRZ ? 1 : 10;
  OpenContainer open(mfd, model);
  MfdFileSearchServices search(&open.reader());
  search.SetParameters(type, step * days, step * days);
  std::vector<MfdFileSearchServices::VisitedHead> heads;
  const long calls_before = ReadCountSoFar("syscr");
  const long bytes_before = ReadCountSoFar("rchar");
  ASSERT_EQ(0, search.SearchAndSetFilePosition(&heads));
  *calls = calls_before < 0 ? -1 : ReadCountSoFar("syscr") - calls_before;
  *bytes = bytes_before < 0 ? -1 : ReadCountSoFar("rchar") - bytes_before;
  SCOPED_TRACE(testing::Message() << "type " << type);
  EXPECT_EQ(starts[days - 1], open.reader().GetCurSubFileStartPos());
  ASSERT_GE(heads.size(), days);
  for (uint32_t day = 1; day <= days; ++day) {
    EXPECT_EQ(starts[day - 1], heads[day - 1].start);
    EXPECT_EQ(step * day, heads[day - 1].value);
  }
}

TEST_P(MfdFileSearch, AWalkOverShortSubFilesReadsManyHeadsAtOnce) {
  // A year of short days (3 KB each), with two long ones (60 KB) among them:
  // every head is still seen, in order, and the short stretch takes far
  // fewer reads than heads.
  const uint32_t kDays = 365;
  std::vector<size_t> sizes(kDays, 3000);
  sizes[99] = sizes[100] = 60000;
  const MfdContainerBuilder mfd = DaysOf(sizes, GetParam());
  for (EModoParametro type : {DATA, CRZ, COO}) {
    long calls, bytes;
    WalkToTheLastDay(mfd, GetParam(), type, &calls, &bytes);
    if (calls >= 0) {
      EXPECT_LT(calls, static_cast<long>(kDays / 4));
    }
  }
}

TEST_P(MfdFileSearch, AWalkOverLongSubFilesReadsTheirHeadsOnly) {
  // Days of 20 KB: the walk reads a few bytes at each head, not the days.
  const uint32_t kDays = 40;
  const MfdContainerBuilder mfd =
      DaysOf(std::vector<size_t>(kDays, 20000), GetParam());
  long calls, bytes;
  WalkToTheLastDay(mfd, GetParam(), CRZ, &calls, &bytes);
  // The first read fills the buffer; each later head takes a short one.
  if (bytes >= 0) {
    EXPECT_LT(bytes, 64 * 1024 + static_cast<long>(kDays) * 1024);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFramings, MfdFileSearch,
                         ::testing::Values(VQ7100RXSZ, VQ7100RXSZ_II));

}  // namespace
