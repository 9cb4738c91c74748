/*
 * Keeps two file-backed flash chips alive at once and checks that the handle from dev_open decides
 * which chip a page call reaches. Bytes go in through the doubles with Poke and Load and come back
 * through the platform's SerialFlash calls. With no double alive, opening answers 0 and the chip
 * ID stays as the caller zeroed it.
 */
#include <string.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/devices/hardware.h"
#include "platform/devices/mffs.h"
#include "platform/host/file_flash.h"

namespace velqara {
namespace {

std::string ReadPage(int handle, uint32_t page, uint32_t size) {
  std::string bytes(size, '\0');
  int got = SerialFlashReadPage(handle, page, &bytes[0], size);
  // A refused read and an empty one both come back as an empty string.
  return got < 0 ? std::string() : bytes.substr(0, static_cast<size_t>(got));
}

TEST(FileFlashChipsTest, BothChipsAnswerOnTheirOwnHandles) {
  FileFlash serial("AT45DB642D", 1056, 16);
  FileFlash mf(FileFlash::kFiscalMemory, "K9F1208U0C", 528, 4, 16);
  ASSERT_TRUE(serial.ok());
  ASSERT_TRUE(mf.ok());
  ASSERT_TRUE(serial.Poke(1, 0, "serial"));
  ASSERT_TRUE(mf.Load(std::string(528, 'a') + "mf"));

  const int s = dev_open("spiflash0", 3);
  const int m = dev_open("mfflash0", 1);
  ASSERT_GE(s, 0);
  ASSERT_GE(m, 0);
  ASSERT_NE(s, m);
  SERIAL_FLASH_ID id;
  memset(&id, 0, sizeof(id));
  ASSERT_EQ(0, SerialFlashGetId(m, &id));
  EXPECT_STREQ("K9F1208U0C", id.m_ChipName);
  EXPECT_EQ(528u, id.m_PageSize);
  EXPECT_EQ(16u, id.m_PageSpareSize);
  EXPECT_EQ(4u, id.m_PageCount);
  // 528 bytes times 4 pages; the 16 spare bytes are not added again.
  EXPECT_EQ(2112u, id.m_ChipSize);
  ASSERT_EQ(0, SerialFlashGetId(s, &id));
  EXPECT_EQ(1056u, id.m_PageSize);

  EXPECT_EQ("serial", ReadPage(s, 1, 1056).substr(0, 6));
  EXPECT_EQ("mf" + std::string(526, '\xFF'), ReadPage(m, 1, 528)) << "the image's last page padded";
  EXPECT_EQ(std::string(), ReadPage(m, 4, 528)) << "past the chip";
  // The refused read past the chip is counted too.
  EXPECT_EQ(1, mf.reads(4));
  // One byte more than the chip's 2112.
  EXPECT_FALSE(mf.Load(std::string(2113, 'x')));

  EXPECT_EQ(0, dev_close(m));
  EXPECT_EQ(1, mf.closes());
  EXPECT_EQ(0, dev_close(s));
  // Closing the serial chip leaves this chip's count alone.
  EXPECT_EQ(1, mf.closes());
}

TEST(FileFlashChipsTest, WithoutADoubleTheFiscalMemoryChipIsInert) {
  EXPECT_EQ(0, dev_open("mfflash0", 1));
  SERIAL_FLASH_ID id;
  memset(&id, 0, sizeof(id));
  EXPECT_EQ(0, SerialFlashGetId(0, &id));
  EXPECT_EQ(0u, id.m_PageSize);
}

}  // namespace
}  // namespace velqara
