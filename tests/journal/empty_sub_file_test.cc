// Journal sub-files that hold no record (nothing stored, or a header cut
// short, as a power cut at a journal file's creation leaves it) are passed
// over by every step of the container reader, so that every reader of the
// journal reads it as if the container did not hold them; a listing of the
// container still sees them. A sub-file with a whole header, or damaged,
// is read as before.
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

}  // namespace
}  // namespace empty_sub_file_test
