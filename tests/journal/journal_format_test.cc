/*
 * Checks the byte form of a period's file header in both directions, and the journal names made
 * from a date and a CRZ or told apart by their extension. Writing is compared with literal bytes.
 * Reading goes once through a container file and MfdFile, under both models, and once straight
 * through AddFileHeaderElements. Each test builds its own data, so they can run in any order.
 */
#include "journal/journal_format.h"

#include <gtest/gtest.h>

#include "journal/file_header.h"
#include "journal/mfd_file.h"
#include "storage/journal_builder.h"

namespace {

using velqara_test::Bytes;

TEST(FileHeaderBytes, FourElementsMakeTwentyTwoBytes) {
  FileHeader header;
  header.Add(hDATE, 0x01020304);
  header.Add(hCRZ, 5);
  header.Add(hCOO, 6);
  header.Add(hCCF, 7);
  uint8_t out[32];
  ASSERT_EQ(22, velqara::WriteFileHeaderBytes(header, 4, out, sizeof(out)));
  // 0x16 is 22, the length of the whole header: 1 length byte, 4 elements of 5 bytes (type, then
  // the value with its high byte first) and the closing 0xFF.
  const uint8_t expected[22] = {0x16, 0, 1, 2, 3, 4, 1, 0, 0, 0, 5,
                                2,    0, 0, 0, 6, 3, 0, 0, 0, 7, 0xFF};
  EXPECT_EQ(Bytes(expected, expected + 22), Bytes(out, out + 22));
  // More elements than the header holds, or too small a buffer, is refused.
  EXPECT_EQ(-1, velqara::WriteFileHeaderBytes(header, 5, out, sizeof(out)));
  EXPECT_EQ(-1, velqara::WriteFileHeaderBytes(header, 4, out, 21));
}

// Values whose bytes are 0x80 or above (opening times, a CRZ of 128) read back
// unchanged, through the container reader as readers see them.
TEST(FileHeaderBytes, HighByteValuesReadBackUnchanged) {
  // Each value has a byte with its top bit set. Widened through a signed char, 0x80 would become
  // 0xFFFFFF80 and spoil the bytes above it.
  const uint32_t values[4] = {0xFEDCBA98u, 128, 0x80808080u, 0xFFFFFFFFu};
  velqara_test::JournalFileBuilder journal;
  journal.Header(values[0], values[1], values[2], values[3]);
  for (MODELO_ECF model : {VQ7100RXSZ, VQ7100RXSZ_II}) {
    velqara_test::MfdContainerBuilder mfd(model);
    mfd.SubFile(journal.content()).Signature();
    velqara_test::ScopedTempFile file(mfd.bytes());
    MfdFile reader;
    reader.SetFileName(file.path(), model);
    ASSERT_EQ(1, reader.Open());
    FileHeader header;
    ASSERT_EQ(1, reader.GetCurSubFileHeader(&header));
    ASSERT_EQ(4u, header.Count());
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(i, header.GetFromIndex(i)->m_oHeaderInfoType);
      EXPECT_EQ(values[i], header.GetFromIndex(i)->m_oHeaderInfoValue);
    }
  }
}

// Elements beyond the fourth are dropped when a header is decoded.
TEST(FileHeaderBytes, ElementsBeyondFourAreDropped) {
  uint8_t elements[25];
  for (int i = 0; i < 5; ++i) {
    elements[i * 5] = static_cast<uint8_t>(i);
    velqara::WriteBigEndian32(100 + i, elements + i * 5 + 1);
  }
  FileHeader header;
  EXPECT_EQ(4u, velqara::AddFileHeaderElements(&header, elements, 25));
  // The fourth element has type 3 and value 100 + 3; the fifth, of type 4, must leave no trace.
  EXPECT_EQ(103u, header.GetFromType(hCCF)->m_oHeaderInfoValue);
  EXPECT_EQ(nullptr, header.GetFromType(4));
}

TEST(JournalNames, PathFromDateAndCrz) {
  char path[64];
  ASSERT_EQ(20, velqara::FormatJournalFilePath(2014, 3, 15, 123, path,
                                               sizeof(path)));
  EXPECT_STREQ("2014\\03/15030123.REZ", path);
  velqara::FormatJournalFilePath(2014, 3, 15, 12345, path, sizeof(path));
  EXPECT_STREQ("2014\\03/150312345.REZ", path);
  velqara::FormatJournalMonthDir(2014, 3, path, sizeof(path));
  EXPECT_STREQ("2014\\03", path);
  velqara::FormatJournalYearDir(2014, path, sizeof(path));
  EXPECT_STREQ("2014", path);
  // The path has 20 characters and needs a 21st byte for its terminator. A refused call also
  // empties the buffer, so the earlier text cannot be taken for a result.
  EXPECT_EQ(-1, velqara::FormatJournalFilePath(2014, 3, 15, 123, path, 20));
  EXPECT_STREQ("", path);
}

TEST(JournalNames, DetectLogExtensiontype) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {
      {"2014\\03/15030123.REZ", REZ_FILE}, {"15030123.REC", REC_FILE},
      {"15030123.REF", FD_REC_FILE},       {".rez", UNKNOWN_FILE},
      {"15030123.rez", UNKNOWN_FILE},      {nullptr, UNKNOWN_FILE},
      {"REZ", UNKNOWN_FILE},               {"", UNKNOWN_FILE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, velqara::DetectLogExtensiontype(c.name))
        << (c.name ? c.name : "(null)");
  }
}

}  // namespace
