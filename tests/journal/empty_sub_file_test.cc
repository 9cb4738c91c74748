// Journal sub-files that hold what a power cut at a journal file's creation
// leaves (nothing stored, or the first bytes of the header the writer was
// writing, in its form) are passed over by every step of the container
// reader, so that every reader of the journal reads it as if the container
// did not hold them; a listing of the container still sees them. A
// sub-file with a whole header, or anything else, is read as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/mfd_file.h"
#include "storage/journal_builder.h"

// A namespace of its own: other files of the suite have helpers of the
// same names.
namespace empty_sub_file_test {
namespace {

using velqara_test::Bytes;
using velqara_test::JournalFileBuilder;
using velqara_test::MfdContainerBuilder;
using velqara_test::ScopedTempFile;

const MODELO_ECF kModels[] = {VQ7100RXSZ, VQ7100RXSZ_II};
const uint32_t kDay = 1779000000;

// A movement's file: its header and one record's bytes.
Bytes Movement(uint32_t crz) {
  JournalFileBuilder file;
  file.Header(kDay + crz * 86400, crz, crz * 10, crz).Raw({4, 0, 1, 0x5A});
  return file.content();
}

Bytes HeaderAlone(uint32_t crz) {
  JournalFileBuilder file;
  file.Header(kDay + crz * 86400, crz, crz * 10, crz);
  return file.content();
}

// The first bytes of a header, the rest cut off.
Bytes CutHeader(uint32_t crz) {
  Bytes header = HeaderAlone(crz);
  header.resize(7);
  return header;
}

// The starts of the sub-files the reader stands on, from Open through every
// forward step, and the type of the sub-file where the steps end.
std::vector<uint32_t> Walk(const MfdContainerBuilder& mfd, MODELO_ECF model,
                           bool every, uint8_t* last_type) {
  ScopedTempFile file(mfd.bytes());
  MfdFile reader;
  reader.SetFileName(file.path(), model);
  reader.ListEverySubFile(every);
  std::vector<uint32_t> starts;
  if (!reader.Open()) return starts;
  do {
    starts.push_back(reader.GetCurSubFileStartPos());
  } while (reader.GoToNextSubFile());
  *last_type = reader.GetCurSubFileType();
  return starts;
}

TEST(EmptySubFileTest, StepsPassOverSubFilesThatHoldNoRecord) {
  for (MODELO_ECF model : kModels) {
    SCOPED_TRACE(model);
    MfdContainerBuilder mfd(model);
    mfd.SubFile(Bytes(), REZ_FILE)            // 0: first, empty
        .SubFile(Movement(1), REZ_FILE)       // 1
        .SubFile(Bytes(), REZ_FILE)           // 2: empty
        .SubFile(CutHeader(2), REZ_FILE)      // 3: header cut short
        .SubFile(Bytes(), REC_FILE)           // 4: empty REC
        .SubFile(Movement(2), REZ_FILE)       // 5
        .SubFile(Bytes(), FD_REC_FILE)        // 6: empty REF, last
        .Signature();
    const std::vector<uint32_t>& at = mfd.sub_file_starts();
    uint8_t last = 0;
    EXPECT_EQ(std::vector<uint32_t>({at[1], at[5]}), Walk(mfd, model, false, &last));
    EXPECT_EQ(SIGNATURE_FILE, last);
    // The container's listing sees every one.
    EXPECT_EQ(std::vector<uint32_t>(at.begin(), at.end() - 1),
              Walk(mfd, model, true, &last));
    EXPECT_EQ(SIGNATURE_FILE, last);

    ScopedTempFile file(mfd.bytes());
    MfdFile reader;
    reader.SetFileName(file.path(), model);
    ASSERT_EQ(1, reader.Open());
    EXPECT_EQ(REZ_FILE, reader.GetNextSubFileType());
    EXPECT_EQ(at[1], reader.GetCurSubFileStartPos());
    ASSERT_EQ(1, reader.GoToNextSubFile());
    EXPECT_EQ(255, reader.GetNextSubFileType());  // the signature comes next
    ASSERT_EQ(1, reader.BackToPreviousSubFile());
    EXPECT_EQ(at[1], reader.GetCurSubFileStartPos());
  }
}

// The searches stand where they stand on the journal without those
// sub-files: a range that begins in either movement, or after both.
TEST(EmptySubFileTest, SearchesPassOverThem) {
  for (MODELO_ECF model : kModels) {
    SCOPED_TRACE(model);
    MfdContainerBuilder with(model), without(model);
    with.SubFile(Movement(1)).SubFile(Bytes()).SubFile(CutHeader(2))
        .SubFile(Movement(2)).SubFile(Bytes()).Signature();
    without.SubFile(Movement(1)).SubFile(Movement(2)).Signature();
    struct Case {
      EModoParametro type;
      uint32_t start;
    };
    const Case cases[] = {{CRZ, 1}, {CRZ, 2}, {CRZ, 3}, {COO, 15},
                          {COO, 20}, {DATA, kDay + 2 * 86400 + 1}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.type << " " << c.start);
      std::vector<std::string> found;
      for (const MfdContainerBuilder* mfd : {&with, &without}) {
        ScopedTempFile file(mfd->bytes());
        MfdFile reader;
        reader.SetFileName(file.path(), model);
        ASSERT_EQ(1, reader.Open());
        MfdFileSearchServices search(&reader);
        search.SetParameters(c.type, c.start, c.start);
        const int result = search.SearchAndSetFilePosition();
        FileHeader header;
        const int type = reader.GetCurSubFileType();
        std::string where = std::to_string(result) + " type " + std::to_string(type);
        if (type == REZ_FILE && reader.GetCurSubFileHeader(&header)) {
          where += " CRZ " + std::to_string(header.GetFromType(hCRZ)->m_oHeaderInfoValue);
        }
        found.push_back(where);
      }
      EXPECT_EQ(found[1], found[0]);
      EXPECT_EQ('0', found[0][0]);
    }
  }
}

// A whole header without a record, a block whose length byte is past its
// block, and content that does not begin with a header length are read as
// before: the reader stands on them.
TEST(EmptySubFileTest, WholeHeadersAndDamageAreNotPassedOver) {
  for (MODELO_ECF model : kModels) {
    SCOPED_TRACE(model);
    MfdContainerBuilder mfd(model);
    mfd.SubFile(Movement(1))
        .SubFile(HeaderAlone(2))
        .SubFile({3, 1, 2}, REZ_FILE);  // 3 is no header's length
    if (model == VQ7100RXSZ) {
      Bytes block(32, 0);
      block[0] = 40;  // more than a block holds
      mfd.StoredSubFile(block, REZ_FILE);
    }
    mfd.SubFile(Movement(3)).Signature();
    const std::vector<uint32_t>& at = mfd.sub_file_starts();
    uint8_t last = 0;
    EXPECT_EQ(std::vector<uint32_t>(at.begin(), at.end() - 1),
              Walk(mfd, model, false, &last));
    EXPECT_EQ(SIGNATURE_FILE, last);
  }
}

const uint8_t kJournalKinds[] = {REZ_FILE, REC_FILE, FD_REC_FILE};

// The writer's header, with values whose bytes look like lengths, element
// types and EOH.
Bytes WritersHeader() {
  JournalFileBuilder file;
  file.Header(0x16FF0001u, 0x02030416u, 0xFFFFFFFFu, 0x80808080u);
  return file.content();
}

Bytes FirstBytes(const Bytes& bytes, size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + n);
}

// A byte of the writer's form (the length byte, and each element's type)
// and other values it could hold: another header's length, another
// element's type, a type no header holds.
struct FormByte {
  size_t at;
  std::vector<uint8_t> others;
};

std::vector<FormByte> FormBytes() {
  using velqara::kJournalHeaderElements;
  std::vector<FormByte> form = {{0, {17, 27}}};
  for (uint32_t i = 0; i < kJournalHeaderElements; ++i) {
    const uint8_t next = velqara::kJournalHeaderTypes[(i + 1) % kJournalHeaderElements];
    form.push_back({1 + i * velqara::kHeaderElementSize, {next, hCB_CFE}});
  }
  return form;
}

// Whether the steps pass over `bytes` (content, or the stored form as it is
// when `stored`) as a sub-file of `type` between two movements: true when
// they stand on the movements alone, false when on all three (any other
// walk fails the test).
bool PassedOver(MODELO_ECF model, uint8_t type, const Bytes& bytes,
                bool stored) {
  MfdContainerBuilder mfd(model);
  mfd.SubFile(Movement(1));
  if (stored) {
    mfd.StoredSubFile(bytes, type);
  } else {
    mfd.SubFile(bytes, type);
  }
  mfd.SubFile(Movement(2)).Signature();
  const std::vector<uint32_t>& at = mfd.sub_file_starts();
  uint8_t last = 0;
  const std::vector<uint32_t> walk = Walk(mfd, model, false, &last);
  EXPECT_EQ(SIGNATURE_FILE, last);
  if (walk == std::vector<uint32_t>({at[0], at[2]})) return true;
  EXPECT_EQ(std::vector<uint32_t>({at[0], at[1], at[2]}), walk);
  return false;
}

// A cut at every byte of the writer's header, as a movement's file and as
// either twin, in both stored forms: passed over. Whole, it is read.
TEST(EmptySubFileTest, EveryCutOfTheWritersHeaderIsPassedOver) {
  const Bytes header = WritersHeader();
  ASSERT_EQ(velqara::kJournalHeaderLength, header.size());
  for (MODELO_ECF model : kModels) {
    for (uint8_t kind : kJournalKinds) {
      for (size_t n = 0; n < header.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "model " << model << ", type "
                                        << int(kind) << ", " << n << " bytes");
        EXPECT_TRUE(PassedOver(model, kind, FirstBytes(header, n), false));
      }
      EXPECT_FALSE(PassedOver(model, kind, header, false));
    }
  }
}

// What no cut at a file's creation leaves is read as it is, damage and all:
// the writer's header cut short with a byte of its form changed (the length
// byte to a shorter or a longer header's, an element type to another's); a
// small twin whose first byte is a longer header's length; blocks that hold
// nothing; a cut header in more than one block, or in a block cut short.
TEST(EmptySubFileTest, WhatNoCutLeavesIsReadAsItIs) {
  const Bytes header = WritersHeader();
  for (MODELO_ECF model : kModels) {
    for (size_t n = 1; n < header.size(); ++n) {
      for (const FormByte& form : FormBytes()) {
        for (uint8_t other : form.others) {
          if (form.at >= n) continue;
          SCOPED_TRACE(testing::Message() << "model " << model << ", " << n << " bytes, byte "
                                          << form.at << " " << int(other));
          Bytes cut = FirstBytes(header, n);
          cut[form.at] = other;
          EXPECT_FALSE(PassedOver(model, kJournalKinds[n % 3], cut, false));
        }
      }
    }
  }

  Bytes twin = header;
  JournalFileBuilder record;
  record.RawRecord(TIMELESS_CMD, Bytes(40, 0x31));
  twin.insert(twin.end(), record.content().begin(), record.content().end());
  twin[0] = 127;  // the length of a header of 25 elements
  const Bytes cut = FirstBytes(header, 7);
  Bytes split = velqara_test::FrameInBlocks(FirstBytes(cut, 3));
  const Bytes rest = velqara_test::FrameInBlocks(Bytes(cut.begin() + 3, cut.end()));
  split.insert(split.end(), rest.begin(), rest.end());
  Bytes then_empty = velqara_test::FrameInBlocks(cut);
  then_empty.resize(then_empty.size() + velqara::kBlockSize, 0);
  Bytes short_block = velqara_test::FrameInBlocks(cut);
  short_block.resize(1 + cut.size());
  struct Case {
    const char* what;
    MODELO_ECF model;
    uint8_t type;
    Bytes stored;
  };
  const Case cases[] = {
      {"a small twin, its first byte damaged", VQ7100RXSZ_II, REC_FILE, twin},
      {"a small twin, its first byte damaged, in blocks", VQ7100RXSZ, REC_FILE,
       velqara_test::FrameInBlocks(twin)},
      {"a zero-length block", VQ7100RXSZ, REZ_FILE, Bytes(velqara::kBlockSize, 0)},
      {"two zero-length blocks", VQ7100RXSZ, REC_FILE,
       Bytes(2 * velqara::kBlockSize, 0)},
      {"a cut header, then a zero-length block", VQ7100RXSZ, FD_REC_FILE, then_empty},
      {"a cut header in two blocks", VQ7100RXSZ, REZ_FILE, split},
      {"a cut header in a block cut short", VQ7100RXSZ, REZ_FILE, short_block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(PassedOver(c.model, c.type, c.stored, true));
  }
}

}  // namespace
}  // namespace empty_sub_file_test
