/*
 * Checks, byte for byte, the blocks a download is assembled from: the journal file header, the end
 * and closing blocks, the fiscal-memory pieces and the signed footer. The functions write into a
 * caller's buffer and the tests compare its raw contents. Pieces come from an exporter that has to
 * be initialised and started first, on a volume kept in memory. The footer test carries an MD5
 * context over from bytes sent earlier, then lets ValidateMFDFile judge the joined file.
 */
#include "firmware/download_format.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/mffs.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/mf_image_builder.h"
#include "reports/report_fixtures.h"
#include "reports/validate_mfd_file.h"
#include "storage/mf_extractor.h"

namespace {

using download_format::CloseWithFooter;
using download_format::JournalFileType;
using download_format::NextMfPiece;
using download_format::PutEndBlock;
using download_format::PutJournalFileHeader;
using download_format::PutMfClosingBlock;
using download_format::kEndBlockSize;
using download_format::kJournalHeaderSize;
using download_format::kKindMf;
using download_format::kKindMfd;
using download_format::kMfChunkTooLarge;
using download_format::kMfClosingBlockSize;
using download_format::kMfImageEnd;
using download_format::kMfInfoSize;

// Takes the length from the caller, so zero bytes inside a block are compared instead of ending
// the string.
std::string Text(const uint8_t* bytes, int count) {
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

TEST(DownloadFormatTest, JournalFileHeaderAndType) {
  // The header is stored + 1 in four bytes, highest first, then the type: 4095 gives 00 00 10 00.
  // The first .REC has type 0 and a later one type 2, while .REZ gives 0 without being first.
  struct Case {
    uint32_t stored;
    bool first;
    const char* name;
    std::string header;
  } cases[] = {
      {0, true, "\\2024\\02\\01020000.REC", std::string("\0\0\0\x01\x00", 5)},
      {0x01020304, false, "\\2024\\02\\01020001.REC", std::string("\x01\x02\x03\x05\x02", 5)},
      {4095, false, "\\2024\\02\\01020001.REF", std::string("\0\0\x10\x00\x03", 5)},
      {7, false, "\\2024\\02\\01020001.REZ", std::string("\0\0\0\x08\x00", 5)},
      {7, false, "\\2024\\02\\NOTES.TXT", std::string("\0\0\0\x08\x04", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t header[kJournalHeaderSize];
    PutJournalFileHeader(c.stored, JournalFileType(c.first, c.name), header);
    EXPECT_EQ(c.header, Text(header, kJournalHeaderSize));
  }
}

TEST(DownloadFormatTest, EndAndClosingBlocks) {
  uint8_t end[kEndBlockSize];
  // Same five-byte shape as a journal header, but with a zero count and type 1, which none of the
  // header cases above produce.
  PutEndBlock(end);
  EXPECT_EQ(std::string("\0\0\0\0\x01", 5), Text(end, kEndBlockSize));
  uint8_t closing[kMfClosingBlockSize];
  PutMfClosingBlock(closing);
  EXPECT_EQ(velqara::MfTrailer(""), Text(closing, kMfClosingBlockSize));
}

TEST(DownloadFormatTest, InformationBlockTakesTheFirstChunkOnlyWhenItFits) {
  // Three fiscal-memory files, the middle one of `big` bytes: its chunk of
  // 33 + 4029 = 4062 bytes fits beside the information block in a package
  // of 4096 bytes; one byte more does not.
  for (size_t big : {size_t(4029), size_t(4030)}) {
    SCOPED_TRACE(big);
    velqara::MemoryFileSystem fs;
    velqara::ScopedMemoryFileSystem use(&fs);
    ASSERT_TRUE(use.installed());
    fs.AddFile("/flash/mfreducoesz/0001", std::string(big, 'Z'));
    fs.AddFile("/flash/mfmoedas/0000", "R$");
    ASSERT_EQ(0, mffs_start(velqara::MffsConfigFor("volume")));
    MF_Extractor exporter;
    ASSERT_EQ(0, exporter.Init());
    ASSERT_EQ(0, exporter.Start(-1, -1));
    std::vector<uint8_t> out(4096);
    // True while the information block is still owed; the first call places it and clears the
    // flag, so later calls return chunks alone.
    bool info = true;
    int first = NextMfPiece(&exporter, &info, out.data(), 4096);
    EXPECT_FALSE(info);
    EXPECT_EQ(0, memcmp(out.data(), "MFEX03", 6));
    if (big == 4029) {
      // 34 bytes of information block + 33 + 4029 fill the package exactly; with 4030 the sum is
      // 4097, so the block goes out alone.
      EXPECT_EQ(4096, first);
      EXPECT_EQ(std::string(big, 'Z'), Text(out.data() + kMfInfoSize + 33, static_cast<int>(big)));
    } else {
      EXPECT_EQ(kMfInfoSize, first);
      // A room smaller than the chunk keeps it for the next piece.
      EXPECT_EQ(kMfChunkTooLarge, NextMfPiece(&exporter, &info, out.data(), 4000));
      EXPECT_EQ(static_cast<int>(33 + big), NextMfPiece(&exporter, &info, out.data(), 4096));
    }
    EXPECT_EQ(33 + 2, NextMfPiece(&exporter, &info, out.data(), 4096));
    EXPECT_EQ(kMfImageEnd, NextMfPiece(&exporter, &info, out.data(), 4096));
    exporter.Close();
  }
}

TEST(DownloadFormatTest, FooterSignsTheDigestOfEverythingBeforeIt) {
  velqara::SoftwareCryptoChip chip;
  velqara_test::TempDir dir;
  const std::string data = "bytes already sent in earlier packages";
  MD5_CTX md5;
  MD5Init(&md5);
  // The digest already covers data, which is not placed in out; CloseWithFooter continues from
  // this context.
  MD5Update(&md5, reinterpret_cast<const unsigned char*>(data.data()),
            static_cast<unsigned>(data.size()));
  uint8_t end[kEndBlockSize];
  PutEndBlock(end);
  std::vector<uint8_t> out(4096, 0xAA);
  int length = CloseWithFooter(kKindMfd, end, kEndBlockSize, &md5, out.data(), 4096);
  ASSERT_GT(length, kEndBlockSize);
  const std::string tail = Text(out.data(), length);
  EXPECT_EQ(std::string("\0\0\0\0\x01\r\n<", 8), tail.substr(0, 8));
  EXPECT_NE(std::string::npos, tail.find(">MFD<"));
  // The search starts at 5 because the end block itself contains zeros; a terminator counted in
  // the length would be found.
  EXPECT_EQ(std::string::npos, tail.find('\0', kEndBlockSize));  // the footer's text alone

  const std::string key = velqara_test::FileKeyText();
  const std::string path = dir.File("file.mfd");
  ValidateMFDFile validator;
  velqara_test::WriteFile(path, data + tail);
  EXPECT_EQ(1, validator.validateMFD(path.c_str(), key.c_str()));
  std::string forged = data + tail;
  // Turns the 'e' of "bytes" into 'd', in the part known to the footer only through the digest.
  forged[3] ^= 1;
  velqara_test::WriteFile(path, forged);
  EXPECT_EQ(0, validator.validateMFD(path.c_str(), key.c_str()));

  // Too little room: nothing placed.
  MD5Init(&md5);
  EXPECT_EQ(-1, CloseWithFooter(kKindMf, end, kEndBlockSize, &md5, out.data(), 1000));
}

}  // namespace
