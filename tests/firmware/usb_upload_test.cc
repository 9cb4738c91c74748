// The image upload from the USB volume over a host directory stick, a
// file-backed serial flash and the software crypto chip: the staged pages,
// the erased sectors, the marker written last, the rename and the restart;
// every image refused before anything but the marker is erased; and what
// the boot loader would start after a good image and a second one of any
// kind, power cuts included.
#include "firmware/usb_upload.h"

#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "live_services/uploader_format.h"
#include "fiscal/boot_loader_double.h"
#include "fiscal/maker_signed_image.h"
#include "gtest/gtest.h"
#include "platform/devices/fatfs_backend.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_board.h"
#include "platform/host/software_crypto_chip.h"

namespace {

using velqara::FileFlash;
using velqara::SoftwareCryptoChip;
using velqara_test::FlashPowerCut;
using velqara_test::MarkedImage;
using velqara_test::ScopedVolume;
using velqara_test::Started;

using velqara_test::Signer;

namespace fmt = upload_format;

// `size` bytes whose last 128 are `signer`'s signature over the MD5 of the
// rest; the flags page's words (when the image reaches them) 0, or the
// marker when the file is `marked` (as an image read back from a printer),
// and `size_word`.
std::string Image(uint32_t size, Signer signer, uint32_t size_word = 0x2F00,
                  bool marked = false) {
  std::string image(size, '\0');
  for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<char>(i * 13 + 5);
  if (size >= fmt::kFlagsOffset + 8) {
    const uint32_t first_word = marked ? fmt::kMarker : 0;
    for (int i = 0; i < 4; ++i) {
      image[fmt::kFlagsOffset + i] = static_cast<char>(first_word >> (8 * i));
      image[fmt::kFlagsOffset + 4 + i] = static_cast<char>(size_word >> (8 * i));
    }
  }
  return size >= fmt::kSignatureSize ? velqara_test::SignImage(image, signer) : image;
}

int g_restarts = 0;
void CountRestart() { ++g_restarts; }

class UsbUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velqara::ChangeBoard(&velqara::Board::fatfs, &journal_.volume());
    journal_.volume().MapVolume("tum:0:", stick_.root());
    g_restarts = 0;
    previous_ = velqara::ChangeBoard(&velqara::Board::restart_after_upload, CountRestart);
  }
  void TearDown() override {
    velqara::ChangeBoard(&velqara::Board::restart_after_upload, previous_);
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
  void (*previous_)() = nullptr;
};

TEST_F(UsbUploadTest, ASignedImageIsStagedMarkedRenamedAndRestarts) {
  struct Case {
    const char* name;
    uint32_t page_size;
    uint32_t size;
    uint32_t first_page;
    std::vector<uint32_t> sectors;
  } cases[] = {
      // Twelve whole blocks, then a tail page all 0xFF.
      {"12288 bytes on 256-byte pages", 256, 12288, 16896,
       {2112, 2113, 2114, 2115, 2116, 2117, 2118}},
      // Eight blocks, two remainder pages (the flags page the second), then a
      // tail of 24 bytes and padding.
      {"9000 bytes on 264-byte pages", 264, 9000, 16384, {2048, 2049, 2050, 2051, 2052}},
      // The tail page is the flags page.
      {"8600 bytes on 256-byte pages", 256, 8600, 16896, {2112, 2113, 2114, 2115, 2116}},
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
    std::string expected =
        MarkedImage(image) + std::string(pages * c.page_size - c.size, '\xFF');
    EXPECT_EQ(expected, staged);
    EXPECT_EQ(std::string(c.page_size, '\xFF'), flash.Peek(c.first_page + pages));
    EXPECT_EQ("<none>", OnStick("sbimage.bin"));
    EXPECT_EQ(image, OnStick("sbupload.bin"));
    EXPECT_EQ(1, g_restarts);
    ASSERT_EQ(0, remove((stick_.root() + "/sbupload.bin").c_str()));
  }
}


std::string Changed(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  return bytes;
}

// Each sequence starts on a printer whose staging area holds a complete,
// verified image from the stick. A second file that is refused, whatever
// the reason, leaves the marker cleared and nothing else erased; the boot
// loader starts nothing. A second good file is staged and marked.
TEST_F(UsbUploadTest, AfterAGoodImageOnlyAnotherGoodImageIsMarked) {
  const std::string first = Image(12288, Signer::kMaker);
  const std::string second = Image(14000, Signer::kMaker);
  std::string without_signature = second;  // its last bytes as the rest
  for (uint32_t at = 14000 - 128; at < 14000; ++at) {
    without_signature[at] = static_cast<char>(at * 13 + 5);
  }
  std::string all_ff_signature = second;
  all_ff_signature.replace(second.size() - 128, 128, std::string(128, '\xFF'));
  struct Case {
    const char* name;
    std::string image;
    uint32_t chip_pages;  // of 256 bytes
    int failing_reads;
    const char* started;
  } cases[] = {
      {"without a signature", without_signature, 32768, 0, "nothing"},
      {"an all-zero signature", Image(14000, Signer::kNone), 32768, 0, "nothing"},
      {"an all-0xFF signature", all_ff_signature, 32768, 0, "nothing"},
      {"signed with another key", Image(14000, Signer::kOther), 32768, 0, "nothing"},
      {"a byte of the body changed", Changed(second, 10), 32768, 0, "nothing"},
      {"a byte of the flags page changed", Changed(second, fmt::kFlagsOffset + 100), 32768, 0,
       "nothing"},
      {"a byte of the signature changed", Changed(second, second.size() - 60), 32768, 0,
       "nothing"},
      {"a maker-signed PKCS#1 v1.5 block", Image(14000, Signer::kMakerPkcs1), 32768, 0, "nothing"},
      {"truncated", second.substr(0, 10000), 32768, 0, "nothing"},
      {"a size word above the area", Image(14000, Signer::kMaker, 0x420000), 32768, 0, "nothing"},
      {"empty", std::string(), 32768, 0, "nothing"},
      {"127 bytes", std::string(127, 'x'), 32768, 0, "nothing"},
      {"signed, too short to hold its flags page", Image(8583, Signer::kMaker), 32768, 0,
       "nothing"},
      {"larger than the chip leaves", Image(0x3E0000 + 256, Signer::kMaker), 32768, 0, "nothing"},
      {"4 MiB and 128 bytes", Image((4u << 20) + 128, Signer::kMaker), 65536, 0, "nothing"},
      {"a read error", second, 32768, 1, "nothing"},
      {"a good image", second, 32768, 0, "the second image"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string("good, then ") + c.name);
    FileFlash flash("CHIP", 256, c.chip_pages);
    PutOnStick("sbimage.bin", first);
    UploadSB_from_Pendrive();
    ASSERT_EQ("the first image", Started(flash, first, second));
    ASSERT_EQ(0, remove((stick_.root() + "/sbupload.bin").c_str()));
    g_restarts = 0;
    const size_t sectors_before = flash.erased_sectors().size();

    PutOnStick("sbimage.bin", c.image);
    journal_.volume().FailReads(c.failing_reads);
    UploadSB_from_Pendrive();

    EXPECT_EQ(c.started, Started(flash, first, second));
    const bool taken = strcmp(c.started, "nothing") != 0;
    EXPECT_EQ(taken, flash.erased_sectors().size() > sectors_before);
    EXPECT_EQ(taken ? "<none>" : c.image, OnStick("sbimage.bin"));
    EXPECT_EQ(taken ? c.image : "<none>", OnStick("sbupload.bin"));
    EXPECT_EQ(taken ? 1 : 0, g_restarts);
    remove((stick_.root() + "/sbupload.bin").c_str());
  }
}

// The power may go at any instant of the second copy: before its first
// change to the flash the first image stays whole and marked; then, until
// the second image's marker is written, the boot loader starts nothing,
// even when the file itself carries the marker. The file keeps its name, so
// the next start copies it again.
TEST_F(UsbUploadTest, APowerCutAnywhereInACopyLeavesNoMixedImage) {
  const std::string first = Image(12288, Signer::kMaker, 0x2F00, true);
  const std::string second = Image(14000, Signer::kMaker, 0x2F00, true);
  int changes = 0;
  {
    FileFlash flash("CHIP", 256, 32768);
    PutOnStick("sbimage.bin", first);
    UploadSB_from_Pendrive();
    PutOnStick("sbimage.bin", second);
    FlashPowerCut count;
    UploadSB_from_Pendrive();
    changes = count.changes();
    ASSERT_EQ("the second image", Started(flash, first, second));
  }
  for (int surviving = 0; surviving <= changes; ++surviving) {
    SCOPED_TRACE("changes reaching the flash: " + std::to_string(surviving) + " of " +
                 std::to_string(changes));
    FileFlash flash("CHIP", 256, 32768);
    PutOnStick("sbimage.bin", first);
    UploadSB_from_Pendrive();
    PutOnStick("sbimage.bin", second);
    {
      FlashPowerCut cut(surviving);
      UploadSB_from_Pendrive();
    }
    EXPECT_EQ(surviving == 0         ? "the first image"
              : surviving == changes ? "the second image"
                                     : "nothing",
              Started(flash, first, second));
    if (surviving < changes) {
      // The next start, with the power back.
      EXPECT_EQ(second, OnStick("sbimage.bin"));
      UploadSB_from_Pendrive();
      EXPECT_EQ("the second image", Started(flash, first, second));
    }
    remove((stick_.root() + "/sbupload.bin").c_str());
  }
}

// A copy that fails after the erase: the marker stays cleared.
TEST_F(UsbUploadTest, ACopyThatFailsAfterTheEraseKeepsTheNameAndDoesNotRestart) {
  const std::string image = Image(12288, Signer::kMaker);
  // The reads the check takes, seen on an image it refuses.
  int check_reads = 0;
  {
    FileFlash flash("CHIP", 256, 32768);
    PutOnStick("sbimage.bin", Image(12288, Signer::kOther));
    const int before = journal_.volume().read_calls();
    UploadSB_from_Pendrive();
    check_reads = journal_.volume().read_calls() - before;
    ASSERT_GT(check_reads, 0);
  }
  const std::vector<uint32_t> all = {2112, 2113, 2114, 2115, 2116, 2117, 2118};
  struct Case {
    const char* name;
    bool short_read;
    uint32_t failing_page;  // 0: none
    std::string taken;      // a file that already has the new name
    std::vector<uint32_t> erased;
    const char* started;
  } cases[] = {
      {"a short read", true, 0, "", all, "nothing"},
      {"a sector that cannot be erased", false, 16905, "", {2112}, "nothing"},
      // The image is staged and marked, but the file would be taken again.
      {"the new name already taken", false, 0, "old", all, "the first image"},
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
    EXPECT_EQ(c.started, Started(flash, image, image));
    EXPECT_EQ(image, OnStick("sbimage.bin"));
    EXPECT_EQ(c.taken.empty() ? "<none>" : c.taken, OnStick("sbupload.bin"));
    EXPECT_EQ(0, g_restarts);
    remove((stick_.root() + "/sbupload.bin").c_str());
  }
}

TEST_F(UsbUploadTest, TheImageNameIsASetting) {
  FileFlash flash("CHIP", 256, 32768);
  const std::string image = Image(12288, Signer::kMaker);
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
