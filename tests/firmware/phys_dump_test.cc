/*
 * Runs the physical dump of the fiscal memory against a simulated flash chip and compares the
 * packages it replies with. A dump is one information package, one package for each page, then a
 * last package with the closing tags and the signed footer. Most tests go through Dump, which runs
 * the fiscal step and polls with rising SPR numbers until a package is marked last; others use the
 * exporter or the command directly. They also cover failing devices, when the device is closed,
 * polls after the end and a power failure between packages.
 */
#include "firmware/phys_dump.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "firmware/executor_locks.h"
#include "firmware/reply_bench.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/signature.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"

namespace {

using velqara::FileFlash;
using velqara_test::Last;
using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

// Everything in front of this text is the signed body; the tests search for it to split a dump
// into body and footer.
const char kFooterStart[] = "\r\n<InformacoesSobreArquivo>";

void Identity(SignatureFooterIdentity* id) {
  // strcpy writes the terminator too, so both fields must have room for seven bytes.
  strcpy(id->Modelo, "VQ7100");
  strcpy(id->Tipo, "ECF-IF");
}

// The page record the dump must send for `bytes`, written out here with
// the C library's own hexadecimal.
std::string PageRecord(int number, const std::string& bytes) {
  std::string record = "<Page><Number>" + std::to_string(number) + "</Number>\n<Status>0</Status>\n" +
                       "<Content>\n<Hexadecimal>\n";
  // One line holds 16 bytes, and the last may be shorter: a page of 520 bytes gives 32 full lines
  // and one of 8 bytes.
  for (size_t at = 0; at < bytes.size(); at += 16) {
    for (size_t i = at; i < at + 16 && i < bytes.size(); ++i) {
      char digits[3];
      // Without the cast a byte from 0x80 up could be sign-extended to FFFFFF80 and cut by the
      // three-byte buffer to "FF".
      snprintf(digits, sizeof(digits), "%02X", static_cast<unsigned char>(bytes[i]));
      record += digits;
    }
    record += "\n";
  }
  return record + "</Hexadecimal></Content></Page>\n";
}

class PhysDumpTest : public ::testing::Test {
 protected:
  // The board's identity hook is global, so the destructor clears it again; the fixed clock keeps
  // the time from varying between runs.
  PhysDumpTest() : clock_(5, 3, 2024, 14, 7, 9) { velqara::ChangeBoard(&velqara::Board::footer_identity, Identity); }
  ~PhysDumpTest() override { velqara::ChangeBoard(&velqara::Board::footer_identity, nullptr); }

  // Runs the command's fiscal step, then asks for packages with SPR 0, 1...
  // until one is marked last (at most `limit`).
  std::vector<Package> Dump(size_t limit = 64) {
    OwnModel own;
    Rig<CmdPhysDownload> dump(CMD_PHYSICAL_DOWNLOAD);
    EXPECT_EQ(1, dump.Fiscal());
    std::vector<Package> got;
    // The limit ends the loop when no package is ever marked last, so a faulty dump fails on its
    // package count instead of hanging the test.
    while (got.size() < limit) {
      // The number of packages received so far is the next SPR, so the sequence starts at 0 and
      // has no gaps.
      got.push_back(bench_.Reply(dump, static_cast<BYTE>(got.size())));
      if (Last(got.back())) break;
    }
    dump.Destroy();
    return got;
  }

  velqara::ScopedFixedClock clock_;
  ReplyBench bench_;
};

TEST_F(PhysDumpTest, SendsTheInformationEveryPageThenTheClosingAndFooter) {
  FileFlash mf(FileFlash::kFiscalMemory, "K9F1208U0C", 528, 3, 16);
  ASSERT_TRUE(mf.ok());
  std::string image;
  // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats, so the image holds
  // bytes on both sides of 0x80.
  for (int i = 0; i < 3 * 528; ++i) image += static_cast<char>((i * 7 + 0x80) & 0xFF);
  // Page 1 begins at offset 528. Its first 128 bytes become 0x80 to 0xFF in order, so its first
  // and eighth hexadecimal lines are known by heart and can be checked without PageRecord.
  for (int i = 0; i < 128; ++i) image[528 + i] = static_cast<char>(0x80 + i);  // page 1
  ASSERT_TRUE(mf.Load(image));

  std::vector<Package> got = Dump();
  // One information package, three pages and the closing with its footer make five. The sizes in
  // the first follow from the chip: 3 * 528 = 1584 physical and 3 * (528 - 16) = 1536 logical.
  ASSERT_EQ(5u, got.size());
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><PhysicalImage>\n<MF>\n<Information>\n"
      "<FirmwareVersion>0</FirmwareVersion><FlashName>K9F1208U0C</FlashName>\n"
      "<PhysicalSize>1584</PhysicalSize>\n<LogicalSize>1536</LogicalSize>\n"
      "<PageSize>528</PageSize>\n<SpareAreaSize>16</SpareAreaSize>\n<PageCount>3</PageCount>\n"
      "</Information>\n",
      got[0].text);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(PageRecord(page, image.substr(static_cast<size_t>(page) * 528, 528)),
              got[static_cast<size_t>(page) + 1].text);
  }
  const std::string& page1 = got[2].text;
  EXPECT_NE(std::string::npos, page1.find("\n808182838485868788898A8B8C8D8E8F\n"));
  EXPECT_NE(std::string::npos, page1.find("\nF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF\n"));
  size_t lines = 0;
  // The 14 skips "<Hexadecimal>" and its line end; the walk stops at the closing tag. 528 bytes at
  // 16 a line make 33 lines of 32 digits.
  for (size_t at = page1.find("<Hexadecimal>\n") + 14; page1.compare(at, 2, "</") != 0;
       at = page1.find('\n', at) + 1) {
    EXPECT_EQ(32u, page1.find('\n', at) - at);
    ++lines;
  }
  EXPECT_EQ(33u, lines);

  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_FALSE(Last(got[i])) << i;
  const std::string footer_package = got.back().text;
  EXPECT_EQ(0u, footer_package.find(std::string("</MF>\n</PhysicalImage>\n") + kFooterStart));
  EXPECT_NE(std::string::npos, footer_package.find("<Conteudo>PHYS_MF</Conteudo>"));
  // Dump has called Destroy by now, so a count of one also shows that Destroy does not close the
  // device a second time.
  EXPECT_EQ(1, mf.closes()) << "closed once the last page was read";
  EXPECT_EQ(0, mf.reads(3)) << "no page past the last is read";
  for (int page = 0; page < 3; ++page) EXPECT_EQ(1, mf.reads(static_cast<uint32_t>(page)));
}

// The dump written to a private file, read back by xmllint up to its
// footer; the footer's signature recovers the MD5 of those bytes.
TEST_F(PhysDumpTest, SignedTextIsWellFormedXmlAndItsDigestIsSigned) {
  velqara::SoftwareCryptoChip chip;
  // The page size is no multiple of 16 on purpose: 520 = 32 * 16 + 8, so each page ends in a half
  // line.
  FileFlash mf(FileFlash::kFiscalMemory, "K9F1208U0C", 520, 2, 8);  // 32.5 lines a page
  ASSERT_TRUE(mf.ok());
  // Two pages of '<', a character that would break the XML if it were sent as it is; as
  // hexadecimal it is 3C.
  mf.Load(std::string(1040, '<'));
  std::string dump;
  for (const Package& p : Dump()) dump += p.text;
  const size_t footer = dump.find(kFooterStart);
  ASSERT_NE(std::string::npos, footer);
  const std::string body = dump.substr(0, footer);
  EXPECT_NE(std::string::npos, body.find("\n3C3C3C3C3C3C3C3C\n</Hexadecimal>")) << "a short last line";

  // -1 stands for a check that was not run, and is also what system() returns when it cannot start
  // a process.
  int status = -1;
  {
    velqara_test::TempDir dir;
    velqara_test::WriteFile(dir.File("dump.xml"), body);
    if (access("/usr/bin/xmllint", X_OK) == 0) {
      status = system(("/usr/bin/xmllint --noout '" + dir.File("dump.xml") + "' 2>/dev/null").c_str());
    }
  }
  if (status == -1) GTEST_SKIP() << "no xmllint";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The 12 is the length of "<Assinatura>", so the text between the tags is taken. Its 256
  // hexadecimal digits are the 128 bytes of the signature.
  const size_t open = dump.find("<Assinatura>") + 12;
  const std::string hex = dump.substr(open, dump.find("</Assinatura>") - open);
  ASSERT_EQ(256u, hex.size());
  unsigned char signature[128], block[128];
  CSignature::StreamASCIItoHex(hex.c_str(), signature, 256);
  ASSERT_TRUE(velqara::SoftwareCryptoChip::FilePublicOperation(signature, block));
  unsigned char md5[16];
  velqara_test::Md5Of(body, md5);
  // The public operation gives back the signed block, in which the 16 bytes of the digest start at
  // offset 2.
  EXPECT_EQ(0, memcmp(md5, block + 2, 16));
}

TEST_F(PhysDumpTest, AFailedPageReadKeepsItsStatusAndTheDumpGoesOn) {
  FileFlash mf(FileFlash::kFiscalMemory, "K9F1208U0C", 528, 3, 16);
  ASSERT_TRUE(mf.ok());
  // Only page 1 fails: its record carries the status -5 and no hexadecimal lines, and page 2 must
  // still follow as package 3. No image was loaded, so page 2 reads as 0xFF throughout.
  mf.FailPage(1);
  std::vector<Package> got = Dump();
  ASSERT_EQ(5u, got.size());
  EXPECT_EQ(
      "<Page><Number>1</Number>\n<Status>-5</Status>\n<Content>\n<Hexadecimal>\n"
      "</Hexadecimal></Content></Page>\n",
      got[2].text);
  EXPECT_EQ(PageRecord(2, std::string(528, '\xFF')), got[3].text);
}

TEST_F(PhysDumpTest, InitRefusesWhatCannotBeDumped) {
  // Init judges the page size before a page is read. 1920 bytes are exactly 120 lines; byte 1921
  // would open another line, and the record would no longer fit the reply buffer.
  struct Case {
    const char* name;
    uint32_t page_size;
    bool fail_open, fail_id;
    int want;
  } const cases[] = {
      {"page of 0 bytes", 0, false, false, -5},
      {"largest page whose record fits", 1920, false, false, 0},
      {"one byte more", 1921, false, false, -5},
      {"a device that does not open", 528, true, false, -5},
      {"a description that cannot be read", 528, false, true, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFlash mf(FileFlash::kFiscalMemory, "K9F", c.page_size, 2, 0);
    mf.FailOpen(c.fail_open);
    mf.FailGetId(c.fail_id);
    MF_PhysExport exporter;
    EXPECT_EQ(c.want, exporter.Init());
    char record[MF_PhysExport::REPLY_BUFFER_SIZE];
    int first = exporter.GetData(record, sizeof(record));
    if (c.want != 0) {
      // After a refused Init, GetData answers -1 and not an empty record.
      EXPECT_EQ(-1, first);
      EXPECT_EQ(mf.opens(), mf.closes()) << "a refused device is closed again";
    } else {
      EXPECT_LT(0, first);
      // The second call gives the record of page 0, the long one, which has to stay within the
      // buffer at the largest page size accepted.
      EXPECT_GE(static_cast<int>(sizeof(record)), exporter.GetData(record, sizeof(record)));
    }
  }
  // The simulated chips of the loop are gone at this point, so the device name has nothing behind
  // it.
  MF_PhysExport without_chip;  // nothing answers for "mfflash0"
  EXPECT_EQ(-5, without_chip.Init());
}

TEST_F(PhysDumpTest, WithoutTheDeviceTheDumpIsTheFooterAlone) {
  FileFlash mf(FileFlash::kFiscalMemory, "K9F1208U0C", 528, 3, 16);
  mf.FailOpen(true);
  std::vector<Package> got = Dump();
  // The fiscal step still succeeds without the device, as Dump checks, and the reply carries no
  // error category: the host gets one last package holding a footer.
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0u, got[0].text.find(kFooterStart));
  EXPECT_TRUE(Last(got[0]));
  EXPECT_EQ(0, got[0].cat);
}

TEST_F(PhysDumpTest, APollAfterTheFooterGetsAnEmptyLastPackage) {
  OwnModel own;
  FileFlash mf(FileFlash::kFiscalMemory, "K9F1208U0C", 528, 3, 16);
  mf.FailOpen(true);
  Rig<CmdPhysDownload> dump(CMD_PHYSICAL_DOWNLOAD);
  ASSERT_EQ(1, dump.Fiscal());
  ASSERT_EQ(0u, bench_.Reply(dump, 0).text.find(kFooterStart));
  // The command object is kept after its end, and each further poll gets the same empty last
  // package.
  for (BYTE spr = 1; spr <= 2; ++spr) {
    Package again = bench_.Reply(dump, spr);
    EXPECT_TRUE(Last(again));
    EXPECT_EQ("", again.text) << "never a second footer";
  }
  dump.Destroy();
}

TEST_F(PhysDumpTest, ObjectsReleaseTheDeviceAndAPowerFailReplyIsEmpty) {
  OwnModel own;
  FileFlash mf(FileFlash::kFiscalMemory, "K9F1208U0C", 528, 3, 16);
  Rig<CmdPhysDownload> dump(CMD_PHYSICAL_DOWNLOAD);
  ASSERT_EQ(1, dump.Fiscal());
  EXPECT_FALSE(Last(bench_.Reply(dump, 0)));
  // In this status the reply ends the dump for the host but leaves the device open; releasing it
  // is left to Destroy.
  dump.SetStatusCmd(CMD_REPLY_ON_POWERFAIL);
  Package p = bench_.Reply(dump, 1);
  EXPECT_TRUE(Last(p));
  EXPECT_EQ("", p.text);
  EXPECT_EQ(0, mf.closes());
  dump.Destroy();
  EXPECT_EQ(1, mf.closes()) << "Destroy closes a dump left half way";
}

// A dump cut by a power failure between its packages: after the power-on
// the next poll answers the fiscal memory's error for a reading that
// cannot go on (ERR_INT_RECUPERACAO_MF: CAT 9, RET0 15) in an empty last
// package, never an error-free end that would pass the pages sent so far
// off as the whole dump; a dump that had sent its footer answers an empty
// last package without error, as before.
TEST_F(PhysDumpTest, ADumpCutByAPowerFailureEndsWithItsErrorNotAsWhole) {
  OwnModel own;
  velqara_test::ScopedFirmwareServices services;
  services->executor_locks = &ExecutorLocks();
  FileFlash mf(FileFlash::kFiscalMemory, "K9F1208U0C", 528, 3, 16);
  ASSERT_TRUE(mf.ok());
  // Package 0 is the information, 1 to 3 are the pages and 4 is the footer. Two polls after
  // package 0 therefore stop after page 1, and four have fetched the footer, the one case that
  // ends without an error.
  struct Case {
    const char* name;
    BYTE polled;  // packages taken after package 0 before the cut
    int cat, ret0;
  } cases[] = {
      {"cut after its information", 0, 9, 15},
      {"cut after a page", 2, 9, 15},
      {"cut after its footer", 4, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velqara_test::StreamPolls polls;
    Rig<CmdPhysDownload> dump(CMD_PHYSICAL_DOWNLOAD);
    ASSERT_EQ(1, dump.Fiscal());
    polls.Start(&dump);
    std::string package;
    for (BYTE spr = 1; spr <= c.polled; ++spr) package = polls.Poll(spr);
    // With no poll after package 0 the string is still empty, which must not count as marked last
    // either.
    ASSERT_EQ(c.cat == 0, polls.MarkedLast(package)) << "the footer is package 4";
    polls.PowerOn();
    // The host goes on with the next SPR as if nothing had happened; the difference has to come
    // from the command restored after the power-on.
    const std::string after = polls.Poll(static_cast<BYTE>(c.polled + 1));
    ASSERT_EQ(12u, after.size()) << "an empty package";
    EXPECT_EQ(c.cat, polls.Cat(after));
    EXPECT_EQ(c.ret0, polls.Ret0(after)) << "an error's code, or the last-package mark";
    // Destroys the command held in the manager's reply slot, the one that answered after the
    // power-on, before the next case starts its own dump.
    polls.manager.GetToReply()->Destroy();
  }
  services->executor_locks = nullptr;
}

}  // namespace
