// The image upload from the USB volume over a host directory stick, a
// file-backed serial flash and the software crypto chip: the staged pages,
// the erased sectors, the rename and the restart, and every image refused
// before anything is erased.
#include "firmware/usb_upload.h"

#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "fiscal/maker_signed_image.h"
#include "fiscal/uploader_format.h"
#include "gtest/gtest.h"
#include "platform/fatfs_backend.h"
#include "platform/host/file_flash.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/volume_fixture.h"

namespace {

using velqara::FileFlash;
using velqara::SoftwareCryptoChip;
using velqara_test::ScopedVolume;

using velqara_test::Signer;

// `size` bytes whose last 128 are `signer`'s signature over the MD5 of the
// rest.
std::string Image(uint32_t size, Signer signer) {
  std::string image(size, '\0');
  for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<char>(i * 13 + 5);
  return velqara_test::SignImage(image, signer);
}

int g_restarts = 0;
void CountRestart() { ++g_restarts; }

class UsbUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velqara::InstallFatfsBackend(&journal_.volume());
    journal_.volume().MapVolume("tum:0:", stick_.root());
    g_restarts = 0;
    previous_ = velqara::SetUploadRestartRequest(CountRestart);
  }
  void TearDown() override {
    velqara::SetUploadRestartRequest(previous_);
    velqara::SetUsbImageName("sbimage.bin");
  }

  void PutOnStick(const std::string& name, const std::string& bytes) {
    std::ofstream(stick_.root() + "/" + name, std::ios::binary) << bytes;
  }
  std::string OnStick(const std::string& name) {
    std::ifstream in(stick_.root() + "/" + name, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  ScopedVolume stick_;    // only its directory is used: the stick
  ScopedVolume journal_;  // installed last, serves both volumes
  SoftwareCryptoChip chip_;
  velqara::UploadRestartRequest previous_ = nullptr;
};

TEST_F(UsbUploadTest, ASignedImageIsStagedRenamedAndRestarts) {
  struct Case {
    const char* name;
    uint32_t page_size;
    uint32_t size;
    uint32_t first_page;
    std::vector<uint32_t> sectors;
  } cases[] = {
      // Four whole blocks, then a tail page all 0xFF.
      {"4096 bytes on 256-byte pages", 256, 4096, 16896, {2112, 2113, 2114}},
      // One block, one remainder page, then a tail of 20 bytes and padding.
      {"1340 bytes on 264-byte pages", 264, 1340, 16384, {2048}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFlash flash("CHIP", c.page_size, 32768);
    const std::string image = Image(c.size, Signer::kMaker);
    PutOnStick("sbimage.bin", image);
    g_restarts = 0;

    UploadSB_from_Pendrive();

    EXPECT_EQ(c.sectors, flash.erased_sectors());
    std::string staged;
    const uint32_t pages = c.size / c.page_size + 1;
    for (uint32_t i = 0; i < pages; ++i) staged += flash.Peek(c.first_page + i);
    std::string expected = image + std::string(pages * c.page_size - c.size, '\xFF');
    EXPECT_EQ(expected, staged);
    EXPECT_EQ(std::string(c.page_size, '\xFF'), flash.Peek(c.first_page + pages));
    EXPECT_EQ("<none>", OnStick("sbimage.bin"));
    EXPECT_EQ(image, OnStick("sbupload.bin"));
    EXPECT_EQ(1, g_restarts);
    ASSERT_EQ(0, remove((stick_.root() + "/sbupload.bin").c_str()));
  }
}

TEST_F(UsbUploadTest, ImagesRefusedBeforeAnythingIsErased) {
  struct Case {
    const char* name;
    std::string image;
    uint32_t chip_pages;  // of 256 bytes
    int failing_reads;
  } cases[] = {
      {"unsigned", Image(4096, Signer::kNone), 32768, 0},
      {"signed with another key", Image(4096, Signer::kOther), 32768, 0},
      {"one byte changed after signing", Image(4096, Signer::kMaker).replace(10, 1, "!"), 32768,
       0},
      {"shorter than a signature", std::string(100, 'x'), 32768, 0},
      {"empty", std::string(), 32768, 0},
      {"larger than the chip leaves", Image(0x3E0000 + 256, Signer::kMaker), 32768, 0},
      {"larger than 4 MiB", Image((4u << 20) + 256, Signer::kMaker), 65536, 0},
      {"a read error", Image(4096, Signer::kMaker), 32768, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFlash flash("CHIP", 256, c.chip_pages);
    PutOnStick("sbimage.bin", c.image);
    journal_.volume().FailReads(c.failing_reads);
    UploadSB_from_Pendrive();
    EXPECT_TRUE(flash.erased_sectors().empty());
    EXPECT_EQ(c.image, OnStick("sbimage.bin"));
    EXPECT_EQ("<none>", OnStick("sbupload.bin"));
    EXPECT_EQ(0, g_restarts);
  }
}

TEST_F(UsbUploadTest, ACopyThatFailsAfterTheEraseKeepsTheNameAndDoesNotRestart) {
  const std::string image = Image(4096, Signer::kMaker);
  // The reads the check takes, seen on an image it refuses.
  int check_reads = 0;
  {
    FileFlash flash("CHIP", 256, 32768);
    PutOnStick("sbimage.bin", Image(4096, Signer::kOther));
    const int before = journal_.volume().read_calls();
    UploadSB_from_Pendrive();
    check_reads = journal_.volume().read_calls() - before;
    ASSERT_GT(check_reads, 0);
  }
  struct Case {
    const char* name;
    bool short_read;
    uint32_t failing_page;  // 0: none
    std::string taken;      // a file that already has the new name
    std::vector<uint32_t> erased;
  } cases[] = {
      {"a short read", true, 0, "", {2112, 2113, 2114}},
      {"a sector that cannot be erased", false, 16905, "", {2112}},
      {"the new name already taken", false, 0, "old", {2112, 2113, 2114}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFlash flash("CHIP", 256, 32768);
    PutOnStick("sbimage.bin", image);
    if (!c.taken.empty()) PutOnStick("sbupload.bin", c.taken);
    if (c.short_read) journal_.volume().FailReads(1, check_reads + 1);
    if (c.failing_page != 0) flash.FailPage(c.failing_page);
    UploadSB_from_Pendrive();
    EXPECT_EQ(c.erased, flash.erased_sectors());
    EXPECT_EQ(image, OnStick("sbimage.bin"));
    EXPECT_EQ(c.taken.empty() ? "<none>" : c.taken, OnStick("sbupload.bin"));
    EXPECT_EQ(0, g_restarts);
    remove((stick_.root() + "/sbupload.bin").c_str());
  }
}

TEST_F(UsbUploadTest, TheImageNameIsASetting) {
  FileFlash flash("CHIP", 256, 32768);
  const std::string image = Image(4096, Signer::kMaker);
  PutOnStick("novo.bin", image);
  EXPECT_FALSE(velqara::SetUsbImageName(std::string(64, 'a').c_str()));
  EXPECT_FALSE(velqara::SetUsbImageName("dir\\novo.bin"));
  EXPECT_FALSE(velqara::SetUsbImageName(nullptr));
  EXPECT_STREQ("sbimage.bin", velqara::UsbImageName());
  UploadSB_from_Pendrive();  // no "sbimage.bin" on the stick
  EXPECT_TRUE(flash.erased_sectors().empty());

  ASSERT_TRUE(velqara::SetUsbImageName(""));
  UploadSB_from_Pendrive();
  EXPECT_TRUE(flash.erased_sectors().empty());

  ASSERT_TRUE(velqara::SetUsbImageName(std::string(63, 'n').c_str()));
  ASSERT_TRUE(velqara::SetUsbImageName("NOVO.BIN"));
  UploadSB_from_Pendrive();
  EXPECT_EQ(image, OnStick("sbupload.bin"));
  EXPECT_EQ(1, g_restarts);
}

}  // namespace
