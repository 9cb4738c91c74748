// The basic-software uploader over a file-backed serial flash and the
// software crypto chip: packet sequence, page placement on both page sizes,
// the held-back flags page and every way an upload ends.
#include "live_services/uploader.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/boot_loader_double.h"
#include "fiscal/maker_signed_image.h"
#include "foundation/clock.h"
#include "foundation/md5.h"
#include "gtest/gtest.h"
#include "mode_manager/mode_manager.h"
#include "mode_manager/sb_version.h"
#include "modes/mode_record.h"
#include "platform/host/bridge_device.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"

namespace {

using velqara::FileFlash;
using velqara::SoftwareCryptoChip;
namespace fmt = upload_format;

using velqara_test::FlashPowerCut;
using velqara_test::Started;
using velqara_test::Signer;

// A serial flash as the tests build it. Both layouts below hold 8650752 bytes, and one 1056-byte
// page covers the same bytes as four of 264, so the same image can be checked on either with page
// numbers scaled by four.
struct Geometry {
  const char* chip;
  uint32_t page_size;
  uint32_t pages;
};
const Geometry kBigPages = {"AT45DB642D", 1056, 8192};
const Geometry kSmallPages = {"AT45DB641E", 264, 32768};

// Three raw bytes, not digits: 2.0.0 is 02 00 00. The list constructor keeps the zeros, and
// whoever takes c_str() has to read three bytes instead of stopping at the first zero.
std::string Version(uint8_t major, uint8_t minor, uint8_t patch) {
  return std::string{static_cast<char>(major), static_cast<char>(minor), static_cast<char>(patch)};
}

// Bytes run 3, 10, 17 and so on, repeating every 256. Neither page size is a multiple of 256, so
// neighbouring pages differ and a page written to the wrong place is noticed.
std::string Pattern(uint32_t size) {
  std::string bytes(size, '\0');
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

// An image of `size` bytes whose last 128 are the signature of `signer`
// over the MD5 of the rest; the version at its place, the flags page's
// second word `size_word`.
std::string MakeImage(uint32_t size, const std::string& version, Signer signer,
                      uint32_t size_word = 0x12345) {
  std::string image = Pattern(size);
  // The version and the flags words go in before signing, because the MD5 that is signed covers
  // them.
  image.replace(fmt::kVersionOffset, 3, version);
  for (int i = 0; i < 4; ++i) {
    // The first flags word stays zero in the image; on the flash the completion marker takes its
    // place.
    image[fmt::kFlagsOffset + i] = 0;
    // Lowest byte first: 0x12345 is stored as 45 23 01 00.
    image[fmt::kFlagsOffset + 4 + i] = static_cast<char>(size_word >> (8 * i));
  }
  return velqara_test::SignImage(image, signer);
}


std::vector<std::string> Packets(const std::string& image) {
  std::vector<std::string> packets;
  for (size_t at = 0; at < image.size(); at += fmt::kPacketBytes) {
    // substr stops at the end of the image, so the last packet may be shorter than the others. An
    // empty image gives no packets at all.
    packets.push_back(image.substr(at, fmt::kPacketBytes));
  }
  return packets;
}

// Gives each test a software crypto chip and known global records. Tests build their own flash and
// uploader, then drive them through Send and Upload, which follow the order of calls an upload
// needs: init, then number and data for each packet, then finish.
class UploaderTest : public ::testing::Test {
 protected:
  // Set before the first test, so before any uploader here is built; the tests call
  // CancelUploadTick and RebootNow by hand, which makes the timing theirs.
  static void SetUpTestSuite() { velqara::ChangeEnv(&velqara::Env::uploader_without_threads, true); }
  // The mode and the version record are globals, so they are saved first. The record then
  // authorises 2.0.0, the version that nearly all the images carry; a test that wants another rule
  // changes the record itself.
  void SetUp() override {
    saved_mode_ = ModeManagerRecord();
    saved_version_ = nvram_Verify_Versao_SB;
    ModeManagerRecord().m_Mode = MODE_MPF;
    SetSbVersionRecord(Version(2, 0, 0).c_str());
  }
  // Puts the globals back and drops the upload flag, so an upload left unfinished by one test
  // cannot be seen by the next.
  void TearDown() override {
    ModeManagerRecord() = saved_mode_;
    nvram_Verify_Versao_SB = saved_version_;
    g_flagUploadSb = 0;
  }

  // (The tables of sequences below drive these two.)
 public:
  // Hands in one packet as the upload command does; the reply.
  std::string Send(Uploader& uploader, int number, const std::string& data, bool last = false) {
    // Packet 0 starts an upload, and init drops whatever an earlier one left, including a refusal.
    if (number == 0) uploader.init();
    // The number has to be set before the data, since writePacket judges the packet by it.
    uploader.setPackCounter(number);
    uploader.writePacket(reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<uint32_t>(data.size()));
    // finish runs even when the last packet was refused, so a test can check that this does not
    // complete the image.
    if (last) uploader.finish();
    return uploader.getReturnCommand();
  }
  // Sends a whole image; the last reply.
  std::string Upload(Uploader& uploader, const std::string& image) {
    std::vector<std::string> packets = Packets(image);
    std::string reply;
    for (size_t i = 0; i < packets.size(); ++i) {
      // Sends on after a bad reply and keeps only the last one, so a failure midway has to persist
      // to the end to be seen here.
      reply = Send(uploader, static_cast<int>(i), packets[i], i + 1 == packets.size());
    }
    return reply;
  }

 protected:
  // True when the flags page of the candidate image starts with the completion marker. The length
  // of 4 is given explicitly so that the comparison covers exactly those bytes.
  static bool FlagsPageMarked(FileFlash& flash, const Geometry& g) {
    const std::string page = flash.Peek(fmt::kCandidateStart / g.page_size +
                                        fmt::kFlagsOffset / g.page_size);
    return page.compare(0, 4, std::string("\x24\x05\x71\x19", 4)) == 0;
  }
  // True when the whole flags page is 0xFF, the erased state of flash. This asks more than a
  // missing marker: no byte of the page may have been written.
  static bool FlagsPageUnwritten(FileFlash& flash, const Geometry& g) {
    return flash.Peek(fmt::kCandidateStart / g.page_size + fmt::kFlagsOffset / g.page_size) ==
           std::string(g.page_size, '\xFF');
  }

  ModeManagerDataStruct saved_mode_;
  // Holds the whole record with its checksum, so a record that a test made invalid is restored as
  // it was.
  Verify_Versao_SB saved_version_;
  SoftwareCryptoChip chip_;
};

TEST_F(UploaderTest, PacketsAreTakenOnlyInSequence) {
  FileFlash flash(kBigPages.chip, kBigPages.page_size, kBigPages.pages);
  Uploader uploader;
  const std::string packet(fmt::kPacketBytes, 'a');
  std::vector<std::string> replies;
  // The second 1 is a repeat and 3 skips a number; both are refused. The 2 is then accepted, which
  // shows that a refused packet does not move the expected number.
  for (int number : {0, 1, 1, 3, 2}) replies.push_back(Send(uploader, number, packet));
  EXPECT_EQ((std::vector<std::string>{"WAKA|", "WAKA|", "FORA|", "FORA|", "WAKA|"}), replies);
  EXPECT_EQ(1, uploader.getFlagPrintUploadStart());
  // Reading the start flag clears it, so one upload is announced once.
  EXPECT_EQ(0, uploader.getFlagPrintUploadStart());
  EXPECT_EQ(1, g_flagUploadSb);
}

TEST_F(UploaderTest, BigPagesAreWrittenAsTheirBytesArrive) {
  FileFlash flash(kBigPages.chip, kBigPages.page_size, kBigPages.pages);
  Uploader uploader;
  const std::string image = Pattern(4 * fmt::kPacketBytes);
  std::vector<std::string> packets = Packets(image);
  Send(uploader, 0, packets[0]);
  // One packet is shorter than a 1056-byte page, so nothing can be written yet. The second packet
  // completes page 4096, the first of the candidate area, and leaves the rest of its bytes
  // waiting.
  EXPECT_EQ(0, flash.erases(4096));
  Send(uploader, 1, packets[1]);
  EXPECT_EQ(1, flash.erases(4096));
  EXPECT_EQ(0, flash.erases(4097));
  EXPECT_EQ(image.substr(0, 1056), flash.Peek(4096));
  Send(uploader, 2, packets[2]);
  EXPECT_EQ(image.substr(1056, 1056), flash.Peek(4097));
}

TEST_F(UploaderTest, SmallPagesTakePacketsEndToEnd) {
  FileFlash flash(kSmallPages.chip, kSmallPages.page_size, kSmallPages.pages);
  Uploader uploader;
  // Packets of any size, laid end to end.
  const std::string bytes = Pattern(900);
  EXPECT_EQ("WAKA|", Send(uploader, 0, bytes.substr(0, 100)));
  // Covers bytes 100 to 599 and so crosses two page ends, at 264 and 528; both pages have to be
  // put together from more than one packet.
  EXPECT_EQ("WAKA|", Send(uploader, 1, bytes.substr(100, 500)));
  EXPECT_EQ("WAKA|", Send(uploader, 2, bytes.substr(600, 300)));
  for (int page = 0; page < 3; ++page) {
    // Page 16384 is the start of the candidate area with small pages, the same byte address as
    // page 4096 with big ones.
    EXPECT_EQ(bytes.substr(page * 264, 264), flash.Peek(16384 + page)) << page;
  }
  EXPECT_EQ(0, flash.erases(16387));  // 108 bytes still wait
}

TEST_F(UploaderTest, ASignedImageIsMarkedCompleteLast) {
  // The order matters here: the flags page is looked at once before the last packet, when it must
  // still be erased, and again after finish, when it must hold the marker.
  for (const Geometry& g : {kBigPages, kSmallPages}) {
    SCOPED_TRACE(g.chip);
    FileFlash flash(g.chip, g.page_size, g.pages);
    Uploader uploader;
    const std::string image = MakeImage(12000, Version(2, 0, 0), Signer::kMaker);
    std::vector<std::string> packets = Packets(image);
    for (size_t i = 0; i + 1 < packets.size(); ++i) {
      ASSERT_EQ("WAKA|", Send(uploader, static_cast<int>(i), packets[i]));
    }
    const uint32_t first = fmt::kCandidateStart / g.page_size;
    const uint32_t flags = first + fmt::kFlagsOffset / g.page_size;
    EXPECT_EQ(flags, uploader.GetFlagsPage());
    EXPECT_TRUE(FlagsPageUnwritten(flash, g));  // held back while receiving
    EXPECT_EQ("OKOK|", Send(uploader, static_cast<int>(packets.size() - 1), packets.back(), true));
    EXPECT_EQ(1, uploader.getFlagPrintUploadEnd());
    EXPECT_EQ(0, g_flagUploadSb);
    // The last page is only partly filled: 12000 bytes are 11 big pages and 384 bytes, or 45 small
    // pages and 120 bytes. Only the bytes that belong to the image are compared.
    for (uint32_t at = 0; at < image.size(); at += g.page_size) {
      std::string expected = image.substr(at, g.page_size);
      const uint32_t page = first + at / g.page_size;
      // The flash differs from the image in these four bytes alone, where the marker replaces the
      // zero word; the rest of the flags page must arrive unchanged.
      if (page == flags) expected.replace(0, 4, std::string("\x24\x05\x71\x19", 4));
      EXPECT_EQ(expected, flash.Peek(page).substr(0, expected.size())) << page;
    }
  }
}

TEST_F(UploaderTest, AnImageWithoutTheMakersSignatureIsNeverMarked) {
  const std::string signed_image = MakeImage(12000, Version(2, 0, 0), Signer::kMaker);
  std::string changed = signed_image;
  // Byte 5000 lies in the signed part, so the MD5 no longer matches. Byte 11990 below lies in the
  // last 128 bytes, so there the signature is what changes.
  changed[5000] ^= 1;
  std::string changed_signature = signed_image;
  changed_signature[11990] ^= 1;
  struct Case {
    const char* name;
    std::string image;
  } cases[] = {
      {"unsigned", MakeImage(12000, Version(2, 0, 0), Signer::kNone)},
      {"another key", MakeImage(12000, Version(2, 0, 0), Signer::kOther)},
      {"one byte changed", changed},
      {"signature changed", changed_signature},
      {"too short to hold its flags page", MakeImage(8500, Version(2, 0, 0), Signer::kMaker)},
  };
  for (const Geometry& g : {kBigPages, kSmallPages}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(g.chip) + ": " + c.name);
      FileFlash flash(g.chip, g.page_size, g.pages);
      Uploader uploader;
      EXPECT_EQ("FAIL|", Upload(uploader, c.image));
      EXPECT_TRUE(FlagsPageUnwritten(flash, g));
      // The end of an upload is announced after a failure as well as after a success.
      EXPECT_EQ(1, uploader.getFlagPrintUploadEnd());
    }
  }
}

TEST_F(UploaderTest, AChipThatRefusesFailsClosed) {
  FileFlash flash(kBigPages.chip, kBigPages.page_size, kBigPages.pages);
  // With no session the signature cannot be checked, and that must count as a failure even though
  // the image itself is good.
  chip_.SetSessionRefused(true);
  Uploader uploader;
  EXPECT_EQ("FAIL|", Upload(uploader, MakeImage(12000, Version(2, 0, 0), Signer::kMaker)));
  EXPECT_TRUE(FlagsPageUnwritten(flash, kBigPages));
}

// A valid record admits only the version it names, and FF FF FF admits nothing. An invalid record
// admits an image in MPF mode but not in MO. After that the 1.0.0 and 1.0.1 rows depend on the
// chips: an old one gives INCO, a crypto version that is unknown or unreadable gives CRYP. Version
// 2.0.0 passes on the old chips too.
TEST_F(UploaderTest, VersionsDecideWhatMayBeInstalled) {
  // Recognised by its address and not by its contents, so the table must use this very array to
  // mean an invalid record.
  const char kNoVersion[] = "";
  struct Case {
    const char* name;
    const char* record;  // three bytes; kNoVersion: an invalid record
    int mode;
    // Only the chip's name varies; the flash is built with 1056-byte pages in each row, so the
    // outcome rests on the name and not on the layout.
    const char* flash_chip;
    const char* crypto_version;  // null: unreadable
    std::string image_version;
    const char* reply;
  } cases[] = {
      {"only FF FF FF", "\xFF\xFF\xFF", MODE_MPF, "AT45DB642D", "V20 ", Version(2, 0, 0), "FAIL|"},
      {"the authorised version", "\x03\x01\x00", MODE_MO, "AT45DB642D", "V20 ", Version(3, 1, 0),
       "OKOK|"},
      {"another version", "\x03\x01\x00", MODE_MO, "AT45DB642D", "V20 ", Version(3, 1, 1), "FAIL|"},
      {"invalid record in MPF", kNoVersion, MODE_MPF, "AT45DB642D", "V20 ", Version(3, 1, 0),
       "OKOK|"},
      {"invalid record in MO", kNoVersion, MODE_MO, "AT45DB642D", "V20 ", Version(3, 1, 0),
       "FAIL|"},
      {"1.0.1 on the old flash chip", kNoVersion, MODE_MPF, "AT45DB641E", "V20 ", Version(1, 0, 1),
       "INCO|"},
      {"1.0.0 on the old crypto chip", kNoVersion, MODE_MPF, "AT45DB642D", "V15 ",
       Version(1, 0, 0), "INCO|"},
      {"1.0.1 with an unknown crypto version", kNoVersion, MODE_MPF, "AT45DB642D", "unknow  ",
       Version(1, 0, 1), "CRYP|"},
      {"1.0.1 with the crypto chip unreadable", kNoVersion, MODE_MPF, "AT45DB642D", nullptr,
       Version(1, 0, 1), "CRYP|"},
      {"1.0.1 on new chips", kNoVersion, MODE_MPF, "AT45DB642D", "V20 ", Version(1, 0, 1),
       "OKOK|"},
      {"2.0.0 on the old flash chip", kNoVersion, MODE_MPF, "AT45DB641E", "V15 ",
       Version(2, 0, 0), "OKOK|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.record == kNoVersion) {
      SetSbVersionRecord(Version(1, 2, 3).c_str());
      // The record is first written as a valid 1.2.3 and then its checksum is changed, so it is
      // the checksum that makes it invalid.
      ++nvram_Verify_Versao_SB.Checksum;
    } else {
      SetSbVersionRecord(c.record);
    }
    ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(c.mode);
    chip_.SetVersion(c.crypto_version != nullptr ? c.crypto_version : "");
    FileFlash flash(c.flash_chip, 1056, 8192);
    // The chip's identification fails, the rest of it works.
    const CRYPTOCHIP_OPS* software = velqara::ChangeBoard(&velqara::Board::cryptochip, nullptr);
    // A copy of the working operations in which only GetId is replaced. It lives in this pass of
    // the loop, so the board is pointed back at the real set before the pass ends.
    CRYPTOCHIP_OPS no_id = *software;
    no_id.GetId = [](int, CRYPTOCHIP_ID*) { return -5; };
    velqara::ChangeBoard(&velqara::Board::cryptochip, c.crypto_version == nullptr ? &no_id : software);
    Uploader uploader;
    Upload(uploader, MakeImage(12000, c.image_version, Signer::kMaker));
    velqara::ChangeBoard(&velqara::Board::cryptochip, software);
    EXPECT_EQ(c.reply, std::string(uploader.getReturnCommand()));
    // The marker must be there exactly when the reply is OKOK; either one without the other fails
    // the row.
    EXPECT_EQ(strcmp(c.reply, "OKOK|") == 0, FlagsPageMarked(flash, kBigPages));
    EXPECT_EQ(1, uploader.getFlagPrintUploadEnd());
  }
}

TEST_F(UploaderTest, FailuresNeverWriteTheFlagsPage) {
  const std::string image = MakeImage(12000, Version(2, 0, 0), Signer::kMaker);
  std::vector<std::string> packets = Packets(image);
  {
    SCOPED_TRACE("three failed writes of a waiting page");
    FileFlash flash(kBigPages.chip, 1056, 8192);
    flash.FailPage(4096);
    Uploader uploader;
    EXPECT_EQ("WAKA|", Send(uploader, 0, packets[0]));
    EXPECT_EQ("WAKA|", Send(uploader, 1, packets[1]));  // its page waits
    EXPECT_EQ("FLSH|", Send(uploader, 2, packets[2]));  // no room after three tries
    // The failure stays: later packets get the same reply, and so does the one that calls finish.
    EXPECT_EQ("FLSH|", Send(uploader, 3, packets[3]));
    EXPECT_EQ("FLSH|", Send(uploader, 4, packets[4], true));
    EXPECT_TRUE(FlagsPageUnwritten(flash, kBigPages));
  }
  {
    SCOPED_TRACE("the last page failing");
    FileFlash flash(kBigPages.chip, 1056, 8192);
    flash.FailPage(4096 + 11);  // bytes 11616 to 12000 are written at the end
    Uploader uploader;
    EXPECT_EQ("FLSH|", Upload(uploader, image));
    EXPECT_TRUE(FlagsPageUnwritten(flash, kBigPages));
  }
  {
    SCOPED_TRACE("the flash never opens");
    velqara::ScopedFixedClock clock(1, 3, 2024, 10, 0, 0);
    // Pauses move the fixed clock instead of waiting, so the time spent on opening can be checked
    // exactly: four pauses before the uploader gives up.
    velqara::ClockAdvancingSleep sleep;
    FileFlash flash(kBigPages.chip, 1056, 8192);
    flash.FailOpen(true);
    Uploader uploader;
    EXPECT_EQ("FLSH|", Send(uploader, 0, packets[0]));
    EXPECT_EQ(4u * Uploader::kOpenPauseMs, sleep.slept_ms());
    // A new upload tries to open the flash again, and fails again because the fault is still set.
    EXPECT_EQ("FLSH|", Upload(uploader, image));
  }
  {
    SCOPED_TRACE("a size word above the area");
    FileFlash flash(kBigPages.chip, 1056, 8192);
    Uploader uploader;
    EXPECT_EQ("OVFW|",
              Upload(uploader, MakeImage(12000, Version(2, 0, 0), Signer::kMaker, 0x420000)));
    EXPECT_TRUE(FlagsPageUnwritten(flash, kBigPages));
  }
  {
    SCOPED_TRACE("the last packet out of sequence");
    FileFlash flash(kBigPages.chip, 1056, 8192);
    Uploader uploader;
    for (size_t i = 0; i + 1 < packets.size(); ++i) Send(uploader, static_cast<int>(i), packets[i]);
    // The last packet carries a number one too high. It is refused, and the finish that follows
    // must neither mark the image nor end the upload, since the resend below still succeeds.
    EXPECT_EQ("FORA|", Send(uploader, static_cast<int>(packets.size()), packets.back(), true));
    EXPECT_TRUE(FlagsPageUnwritten(flash, kBigPages));
    // Sent again with its number, it ends the upload.
    EXPECT_EQ("OKOK|", Send(uploader, static_cast<int>(packets.size() - 1), packets.back(), true));
  }
}

TEST_F(UploaderTest, AnImageLargerThanTheCandidateHalfOverflows) {
  FileFlash flash(kBigPages.chip, 1056, 8192);
  Uploader uploader;
  const std::string packet(fmt::kPacketBytes, '\x5A');
  const int fitting = static_cast<int>(fmt::kAreaSize / fmt::kPacketBytes);  // 4236 packets
  std::string reply;
  // Runs one packet past the number that fits: 0 to 4235 are taken, and 4236 gets the refusal
  // checked below.
  for (int i = 0; i <= fitting; ++i) reply = Send(uploader, i, packet);
  // The packet that would pass the area's end is refused; the area's last
  // page is not yet full.
  EXPECT_EQ("OVFW|", reply);
  EXPECT_EQ(1, flash.erases(8190));
  EXPECT_EQ(0, flash.erases(8191));
  // Once over the end, the upload stays refused for further packets and through finish.
  EXPECT_EQ("OVFW|", Send(uploader, fitting + 1, packet));
  EXPECT_EQ("OVFW|", Send(uploader, fitting + 2, packet, true));
  EXPECT_TRUE(FlagsPageUnwritten(flash, kBigPages));
  // A new upload starts afresh.
  EXPECT_EQ("WAKA|", Send(uploader, 0, packet));
}

TEST_F(UploaderTest, TheRestartComesAfterItsDelay) {
  velqara::ScopedFixedClock clock(1, 3, 2024, 10, 0, 0);
  velqara::ClockAdvancingSleep sleep;
  velqara::BridgeDevice bridge;
  Uploader uploader;
  g_flagUploadSb = 1;
  // The delay given here is served before the restart is asked for; the total slept is checked
  // after RebootNow and must be exactly 4000 ms, so the repeated requests add no pauses.
  uploader.reboot(4000);
  bridge.SetAnswer(BRIDGE_CMD_RESTART, -5);
  // The bridge refuses each request, so RebootNow asks three times and answers 0. The upload flag
  // drops all the same.
  EXPECT_EQ(0, uploader.RebootNow());
  EXPECT_EQ(3, bridge.CountOf(BRIDGE_CMD_RESTART));
  EXPECT_EQ(4000u, sleep.slept_ms());
  EXPECT_EQ(0, g_flagUploadSb);
  bridge.SetAnswer(BRIDGE_CMD_RESTART, 0);
  // Forgets the three refused requests, so the count below is of the second call only.
  bridge.ClearCalls();
  EXPECT_EQ(1, uploader.RebootNow());
  EXPECT_EQ(1, bridge.CountOf(BRIDGE_CMD_RESTART));
}

TEST_F(UploaderTest, TheGlobalFlagDropsOneQuietPeriodAfterTheLastPacket) {
  FileFlash flash(kBigPages.chip, 1056, 8192);
  Uploader uploader;
  Send(uploader, 0, std::string(10, 'x'));
  // This tick only notices that a packet came since the last one and keeps the flag. The next tick
  // finds nothing new and drops it, so a host may be quiet for one full period at least.
  uploader.CancelUploadTick();
  EXPECT_EQ(1, g_flagUploadSb);
  uploader.CancelUploadTick();
  EXPECT_EQ(0, g_flagUploadSb);
}

// The second upload of each sequence, as the host drives it, on the
// uploader that took the first; its last reply.
struct SecondUpload {
  const char* name;
  // Takes the fixture as an argument because the sequences are built outside it; this is why Send
  // and Upload are public.
  std::function<std::string(UploaderTest&, Uploader&)> run;
  const char* reply;
  bool marked;  // the boot loader then starts the second image
};

// The bad images a hostile host may send after a good one.
std::vector<SecondUpload> BadImages() {
  // Longer than the 12288-byte first image used with these sequences, so the two differ in length
  // and contents. Each changed copy below alters this one in a single place.
  const std::string good = MakeImage(14000, Version(2, 0, 0), Signer::kMaker);
  std::string body_changed = good;
  body_changed[5000] ^= 1;
  std::string flags_changed = good;
  // Past the two words at the start of the flags page, in a part that the marker does not replace.
  flags_changed[fmt::kFlagsOffset + 100] ^= 1;
  std::string signature_changed = good;
  signature_changed[good.size() - 60] ^= 1;
  std::string without_signature = Pattern(14000);
  // The version and the flags words are made right, so that the missing signature is the only
  // reason left for refusing it.
  without_signature.replace(fmt::kVersionOffset, 3, Version(2, 0, 0));
  without_signature.replace(fmt::kFlagsOffset, 8, std::string(8, '\0'));
  std::string all_ff_signature = good;
  all_ff_signature.replace(good.size() - 128, 128, std::string(128, '\xFF'));
  // Keeps its own copy of the bytes, because the sequences run after this function has returned,
  // once for each page size.
  auto image = [](std::string bytes) {
    return [bytes](UploaderTest& test, Uploader& uploader) {
      return test.Upload(uploader, bytes);
    };
  };
  // The replies tell the reasons apart only in part: a signature, length or version fault gives
  // FAIL, and a size word out of range gives OVFW. The 2.0.1 image is properly signed and fails
  // only because the record authorises 2.0.0.
  return {
      {"without a signature", image(without_signature), "FAIL|", false},
      {"an all-zero signature", image(MakeImage(14000, Version(2, 0, 0), Signer::kNone)), "FAIL|",
       false},
      {"an all-0xFF signature", image(all_ff_signature), "FAIL|", false},
      {"signed with another key", image(MakeImage(14000, Version(2, 0, 0), Signer::kOther)),
       "FAIL|", false},
      {"a byte of the body changed", image(body_changed), "FAIL|", false},
      {"a byte of the flags page changed", image(flags_changed), "FAIL|", false},
      {"a byte of the signature changed", image(signature_changed), "FAIL|", false},
      {"a maker-signed PKCS#1 v1.5 block",
       image(MakeImage(14000, Version(2, 0, 0), Signer::kMakerPkcs1)), "FAIL|", false},
      {"truncated", image(good.substr(0, 10000)), "FAIL|", false},
      {"too short to hold its flags page", image(MakeImage(8500, Version(2, 0, 0), Signer::kMaker)),
       "FAIL|", false},
      {"another version than authorised",
       image(MakeImage(14000, Version(2, 0, 1), Signer::kMaker)), "FAIL|", false},
      {"a size word above the area",
       image(MakeImage(14000, Version(2, 0, 0), Signer::kMaker, 0x420000)), "OVFW|", false},
  };
}

// Every other way a second upload can go.
std::vector<SecondUpload> OtherEndings() {
  const std::string good = MakeImage(14000, Version(2, 0, 0), Signer::kMaker);
  const std::vector<std::string> packets = Packets(good);
  const size_t half = packets.size() / 2;
  // Sends packets 0 to half - 1 and never calls finish, which leaves the upload open for whatever
  // the sequence does next. The captures are copies, since the sequences outlive this function.
  auto send_half = [packets, half](UploaderTest& test, Uploader& uploader) {
    std::string reply;
    for (size_t i = 0; i < half; ++i) reply = test.Send(uploader, static_cast<int>(i), packets[i]);
    return reply;
  };
  return {
      {"a packet refused halfway, then nothing more",
       [send_half, packets, half](UploaderTest& test, Uploader& uploader) {
         send_half(test, uploader);
         // The uploader expects number half, so half + 1 is out of sequence. Nothing follows, and
         // the first image must already be unmarked.
         return test.Send(uploader, static_cast<int>(half + 1), packets[half + 1]);
       },
       "FORA|", false},
      {"cancelled halfway: the host goes quiet",
       [send_half](UploaderTest& test, Uploader& uploader) {
         const std::string reply = send_half(test, uploader);
         // Two ticks are needed: the first still sees the packets just sent, the second finds none
         // and ends the upload. The reply returned is the one from the last packet, which was
         // accepted.
         uploader.CancelUploadTick();
         uploader.CancelUploadTick();
         EXPECT_EQ(0, g_flagUploadSb);
         return reply;
       },
       "WAKA|", false},
      {"started again midway with an unsigned image",
       [send_half](UploaderTest& test, Uploader& uploader) {
         send_half(test, uploader);
         return test.Upload(uploader, MakeImage(14000, Version(2, 0, 0), Signer::kNone));
       },
       "FAIL|", false},
      {"cut by the power halfway",
       [send_half](UploaderTest& test, Uploader& uploader) {
         const std::string reply = send_half(test, uploader);
         // Built and dropped without receiving anything: a fresh uploader must not by itself
         // complete or mark the half-written image.
         Uploader after_restart;  // the uploader of the next start knows nothing of it
         return reply;
       },
       "WAKA|", false},
      {"larger than the area",
       [](UploaderTest& test, Uploader& uploader) {
         const std::string packet(fmt::kPacketBytes, '\x5A');
         std::string reply;
         // Goes two packets past the number that fits, so the overflow reply has to hold for a
         // further packet and then through the finish below.
         for (int i = 0; i <= static_cast<int>(fmt::kAreaSize / fmt::kPacketBytes) + 1; ++i) {
           reply = test.Send(uploader, i, packet);
         }
         uploader.finish();
         return std::string(uploader.getReturnCommand());
       },
       "OVFW|", false},
      {"started again midway with a good image",
       [send_half, good](UploaderTest& test, Uploader& uploader) {
         // The second upload begins while this one is still open. Its packet 0 calls init, so none
         // of the earlier bytes or numbers may count towards the new image.
         send_half(test, uploader);
         return test.Upload(uploader, good);
       },
       "OKOK|", true},
      {"a good image", [good](UploaderTest& test, Uploader& uploader) {
         return test.Upload(uploader, good);
       },
       "OKOK|", true},
  };
}

// Each sequence starts on a printer whose candidate area holds a complete,
// verified image. Whatever way the second upload fails, the first image's
// marker is gone and the boot loader starts nothing; a second good image
// is marked and started.
TEST_F(UploaderTest, AfterAGoodImageOnlyAnotherGoodImageIsMarked) {
  const std::string first = MakeImage(12288, Version(2, 0, 0), Signer::kMaker);
  const std::string second = MakeImage(14000, Version(2, 0, 0), Signer::kMaker);
  std::vector<SecondUpload> sequences = BadImages();
  for (SecondUpload& other : OtherEndings()) sequences.push_back(other);
  for (const Geometry& g : {kBigPages, kSmallPages}) {
    for (const SecondUpload& s : sequences) {
      SCOPED_TRACE(std::string(g.chip) + ": good, then " + s.name);
      // A fresh flash for each sequence, so that the only marker it can hold is the one from the
      // first upload below.
      FileFlash flash(g.chip, g.page_size, g.pages);
      Uploader uploader;
      ASSERT_EQ("OKOK|", Upload(uploader, first));
      // Confirms the starting point: without a startable first image, the check for nothing at the
      // end would prove little.
      ASSERT_EQ("the first image", Started(flash, first, second));
      EXPECT_EQ(s.reply, s.run(*this, uploader));
      EXPECT_EQ(s.marked ? "the second image" : "nothing", Started(flash, first, second));
    }
  }
}

// The power may go at any instant of the second upload: before its first
// change to the flash the first image stays whole and marked; from the
// marker's erasure until the second image's marker is written, the boot
// loader starts nothing, never a mix of the two.
TEST_F(UploaderTest, APowerCutAnywhereInAnUploadLeavesNoMixedImage) {
  const std::string first = MakeImage(12288, Version(2, 0, 0), Signer::kMaker);
  const std::string second = MakeImage(14000, Version(2, 0, 0), Signer::kMaker);
  for (const Geometry& g : {kBigPages, kSmallPages}) {
    int changes = 0;
    {
      FileFlash flash(g.chip, g.page_size, g.pages);
      Uploader uploader;
      ASSERT_EQ("OKOK|", Upload(uploader, first));
      // Built after the first upload, so it counts only the changes that the second one makes.
      // That count sets the range of the loop below.
      FlashPowerCut count;
      ASSERT_EQ("OKOK|", Upload(uploader, second));
      changes = count.changes();
    }
    // Both ends are included: 0 lets no change through and the full count lets all of them
    // through, so each possible cut between two changes is tried once.
    for (int surviving = 0; surviving <= changes; ++surviving) {
      SCOPED_TRACE(std::string(g.chip) + ": changes reaching the flash " +
                   std::to_string(surviving) + " of " + std::to_string(changes));
      FileFlash flash(g.chip, g.page_size, g.pages);
      {
        Uploader uploader;
        ASSERT_EQ("OKOK|", Upload(uploader, first));
      }
      {
        // Lives only as long as the second upload, so the check below reads the flash after the
        // cut is over.
        FlashPowerCut cut(surviving);
        Uploader uploader;
        // The reply is not checked, because what counts is what reached the flash.
        Upload(uploader, second);
      }
      // Losing any one change must be enough to keep the second image from starting, so its marker
      // has to be the last change. One surviving change must already stop the first image, so
      // clearing the old marker has to be the first.
      EXPECT_EQ(surviving == 0         ? "the first image"
                : surviving == changes ? "the second image"
                                       : "nothing",
                Started(flash, first, second));
    }
  }
}

// Once an image was marked, packets that would go on after it are refused:
// nothing is written over the image its marker vouches for.
TEST_F(UploaderTest, NothingIsAddedToAMarkedImage) {
  for (const Geometry& g : {kBigPages, kSmallPages}) {
    SCOPED_TRACE(g.chip);
    FileFlash flash(g.chip, g.page_size, g.pages);
    Uploader uploader;
    const std::string image = MakeImage(12000, Version(2, 0, 0), Signer::kMaker);
    // One more than the last packet's number, so the first extra packet is numbered as if the
    // upload went on; it must be refused because the image is finished.
    const int packets = static_cast<int>(Packets(image).size());
    ASSERT_EQ("OKOK|", Upload(uploader, image));
    const std::string more(fmt::kPacketBytes, '\x33');
    // The last of the four also calls finish, which must not disturb the marked image either.
    for (int i = 0; i < 4; ++i) EXPECT_EQ("FORA|", Send(uploader, packets + i, more, i == 3));
    EXPECT_EQ("the first image", Started(flash, image, image));
    // A refused image is over too: sending on cannot make it whole.
    const std::string unsigned_image = MakeImage(12000, Version(2, 0, 0), Signer::kNone);
    ASSERT_EQ("FAIL|", Upload(uploader, unsigned_image));
    EXPECT_EQ("FORA|", Send(uploader, packets, more, true));
    EXPECT_EQ("nothing", Started(flash, image, image));
  }
}

// The marker that cannot be cleared stops the upload before any byte of it
// is written.
TEST_F(UploaderTest, AMarkerThatCannotBeClearedRefusesTheUpload) {
  FileFlash flash(kBigPages.chip, 1056, 8192);
  const std::string first = MakeImage(12288, Version(2, 0, 0), Signer::kMaker);
  Uploader uploader;
  ASSERT_EQ("OKOK|", Upload(uploader, first));
  // Page 4104 is 4096 + 8, the flags page with big pages. It is made to fail only now, so the
  // first upload could still write its marker there.
  flash.FailPage(4104);
  EXPECT_EQ("FLSH|", Upload(uploader, MakeImage(14000, Version(2, 0, 0), Signer::kNone)));
  // The one erase comes from the first upload; a second would mean that the new image had begun to
  // overwrite the old one.
  EXPECT_EQ(1, flash.erases(4096));  // the first image's pages untouched
  EXPECT_EQ("the first image", Started(flash, first, first));
}

}  // namespace
