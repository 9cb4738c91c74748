#include <string.h>

#include <string>
#include <vector>

#include "commands/scripted_channel.h"
#include "firmware/executor_locks.h"
#include "firmware/reply_bench.h"
#include "foundation/md5.h"
#include "gtest/gtest.h"
#include "platform/devices/mffs.h"
#include "platform/host/file_flash.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/mf_image_builder.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/firmware_services.h"
#include "reports/report_fixtures.h"
#include "reports/validate_mfd_file.h"
#include "storage/component_logger.h"
#include "storage/mf_extractor.h"

namespace {

using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

bool LastOfStream(const Package& p) { return (p.ret[0] & 1) != 0 && p.cat == 0; }

// Where the footer begins in a file: its CR LF.
size_t FooterAt(const std::string& file) { return file.rfind("\r\n<"); }

// A download bench: the reply bench, the software crypto chip and a key to
// check footers with.
class DownloadStreamTest : public ::testing::Test {
 protected:
  // Pulls the stream package by package, from SPR 0, until the package
  // marked last (at most `limit` packages).
  template <class C>
  std::vector<Package> Pull(C& download, int limit = 64) {
    std::vector<Package> packages;
    for (int spr = 0; spr < limit; ++spr) {
      packages.push_back(bench_.Reply(download, static_cast<BYTE>(spr)));
      if ((packages.back().ret[0] & 1) != 0 || packages.back().cat != 0) break;
    }
    return packages;
  }
  static std::string Joined(const std::vector<Package>& packages) {
    std::string file;
    for (const Package& p : packages) file += p.text;
    return file;
  }
  bool Valid(const std::string& file) {
    const std::string path = dir_.File("download");
    velqara_test::WriteFile(path, file);
    ValidateMFDFile validator;
    return validator.validateMFD(path.c_str(), key_.c_str()) == 1;
  }

  ReplyBench bench_;
  velqara::SoftwareCryptoChip chip_;
  velqara_test::TempDir dir_;
  std::string key_ = velqara_test::FileKeyText();
};

// --- SB --------------------------------------------------------------------

constexpr uint32_t kPage = 528;

class SbStreamTest : public DownloadStreamTest {
 protected:
  SbStreamTest() : flash_("AT45DB321D", kPage, 64) {
    for (uint32_t page = 0; page < 64; ++page) {
      std::string bytes(kPage, '\0');
      for (uint32_t i = 0; i < kPage; ++i) bytes[i] = static_cast<char>((page * 7 + i) & 0xFF);
      flash_.Poke(page, 0, bytes);
      image_ += bytes;
    }
  }
  // A download prepared as its fiscal step leaves it.
  void Prepare(CmdDownloadSB* sb, int size, int page_size = kPage) {
    sb->dev_handle = dev_open("spiflash0", 3);
    sb->m_DataFlashPageSize = page_size;
    sb->size = size;
    MD5Init(&sb->context);
  }
  velqara::FileFlash flash_;
  std::string image_;
};

TEST_F(SbStreamTest, ImageInFullPackagesThenTheFooterAlone) {
  // The image ends 100 bytes into the second package, inside a page whose
  // first bytes closed the first package.
  const int size = 4096 + 100;
  Rig<CmdDownloadSB> sb(CMD_DOWNLOAD_SB);
  Prepare(&sb, size);
  std::vector<Package> packages = Pull(sb);
  ASSERT_EQ(3u, packages.size());
  EXPECT_EQ(4096u, packages[0].text.size());
  EXPECT_EQ(100u, packages[1].text.size());
  EXPECT_FALSE(LastOfStream(packages[0]));
  EXPECT_FALSE(LastOfStream(packages[1]));
  EXPECT_TRUE(LastOfStream(packages[2]));
  EXPECT_EQ(0u, FooterAt(packages[2].text));
  const std::string file = Joined(packages);
  EXPECT_EQ(image_.substr(0, size), file.substr(0, size));
  EXPECT_TRUE(Valid(file));
  // Polls after the end get an empty last package.
  Package after = bench_.Reply(sb, 3);
  EXPECT_TRUE(LastOfStream(after));
  EXPECT_EQ("", after.text);
  sb.Destroy();
}

TEST_F(SbStreamTest, TwoStreamsEachSignTheirOwnImage) {
  Rig<CmdDownloadSB> first(CMD_DOWNLOAD_SB), second(CMD_DOWNLOAD_SB);
  Prepare(&first, 5000);
  Prepare(&second, 9000);
  // Both images end before either footer goes out.
  std::string a, b;
  for (BYTE spr = 0; spr < 2; ++spr) a += bench_.Reply(first, spr).text;
  for (BYTE spr = 0; spr < 3; ++spr) b += bench_.Reply(second, spr).text;
  a += bench_.Reply(first, 2).text;
  b += bench_.Reply(second, 3).text;
  EXPECT_EQ(image_.substr(0, 5000), a.substr(0, FooterAt(a)));
  EXPECT_EQ(image_.substr(0, 9000), b.substr(0, FooterAt(b)));
  EXPECT_TRUE(Valid(a));
  EXPECT_TRUE(Valid(b));
  first.Destroy();
  second.Destroy();
}

TEST_F(SbStreamTest, GeometryOutsideTheBufferOrAFailingPageEndsWithAHardwareFailure) {
  struct Case {
    const char* name;
    int size, page_size;
    bool failing_page;
    size_t packages;  // the last one carries the failure
  } cases[] = {
      {"page larger than the page buffer", 4096, 2048, false, 1},
      {"image larger than 4 MiB", 4 * 1024 * 1024 + 1, kPage, false, 1},
      {"negative size", -1, kPage, false, 1},
      {"page 9 unreadable", 3 * 4096, kPage, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failing_page) flash_.FailPage(9);
    Rig<CmdDownloadSB> sb(CMD_DOWNLOAD_SB);
    Prepare(&sb, c.size, c.page_size);
    std::vector<Package> packages = Pull(sb);
    ASSERT_EQ(c.packages, packages.size());
    const Package& end = packages.back();
    EXPECT_EQ(16, end.cat);
    EXPECT_EQ(5, end.ret[0]);  // ERR_FALHA_HARDWARE
    EXPECT_EQ("", end.text);
    EXPECT_EQ(-1, sb.dev_handle);
  }
}

// --- MF --------------------------------------------------------------------

// A fiscal memory whose first exported file has `first_size` bytes.
class MfStreamTest : public DownloadStreamTest {
 protected:
  void Mount(size_t first_size) {
    use_.reset(new velqara::ScopedMemoryFileSystem(&fs_));
    ASSERT_TRUE(use_->installed());
    fs_.AddFile("/flash/cfg/mfaliquotas/0000", std::string(first_size, 'A'));
    for (int z = 0; z < 3; ++z) {
      fs_.AddFile("/flash/mfreducoesz/000" + std::to_string(z), std::string(900, 'Z' - z));
    }
    ASSERT_EQ(0, mffs_start(velqara::MffsConfigFor("volume")));
  }
  void Prepare(CmdDownloadMF* mf) {
    mf->m_MfExport = new MF_Extractor;
    ASSERT_EQ(0, mf->m_MfExport->Init());
    ASSERT_EQ(0, mf->m_MfExport->Start(-1, -1));
    MD5Init(&mf->m_Md5Context);
  }
  // The whole image as the exporter gives it, and its chunks' sizes.
  std::string Image(std::vector<int>* chunks) {
    MF_Extractor exporter;
    EXPECT_EQ(0, exporter.Init());
    EXPECT_EQ(0, exporter.Start(-1, -1));
    std::string image(exporter.GetInfo(), 34);
    std::vector<char> buffer(70000);
    int got;
    while ((got = exporter.GetData(buffer.data(), 70000)) > 0) {
      image.append(buffer.data(), static_cast<size_t>(got));
      chunks->push_back(got);
    }
    exporter.Close();
    return image;
  }
  velqara::MemoryFileSystem fs_;
  std::unique_ptr<velqara::ScopedMemoryFileSystem> use_;
};

TEST_F(MfStreamTest, PackageZeroTakesTheFirstChunkOnlyWhenItFits) {
  for (size_t first : {size_t(4062 - 33), size_t(4062 - 32)}) {
    SCOPED_TRACE(first);
    fs_ = velqara::MemoryFileSystem();
    Mount(first);
    std::vector<int> chunks;
    const std::string image = Image(&chunks);
    Rig<CmdDownloadMF> mf(CMD_DOWNLOAD_MF);
    Prepare(&mf);
    std::vector<Package> packages = Pull(mf);
    const bool fits = first + 33 <= 4062;
    // Package 0, then one package per chunk (the first one's own when it
    // did not fit), then the closing package.
    ASSERT_EQ(chunks.size() + (fits ? 1 : 2), packages.size());
    EXPECT_EQ(fits ? 34 + chunks[0] : 34, static_cast<int>(packages[0].text.size()));
    for (size_t i = 0; i + 1 < packages.size(); ++i) EXPECT_FALSE(LastOfStream(packages[i])) << i;
    const std::string closing = packages.back().text;
    EXPECT_TRUE(LastOfStream(packages.back()));
    EXPECT_EQ(velqara::MfTrailer(""), closing.substr(0, 33));
    EXPECT_EQ(33u, FooterAt(closing));
    const std::string file = Joined(packages);
    EXPECT_EQ(image, file.substr(0, image.size()));
    EXPECT_TRUE(Valid(file));
    use_.reset();
  }
}

// --- TDM without a journal -----------------------------------------------

TEST_F(MfStreamTest, TdmWithAnEmptyJournalAndASnapshotOfTwoFullPackages) {
  Mount(100);
  std::vector<int> chunks;
  const std::string image = Image(&chunks);
  Rig<CmdDownloadTDM> tdm(CMD_DOWNLOAD_TDM);
  tdm.m_MfExport = new MF_Extractor;
  ASSERT_EQ(0, tdm.m_MfExport->Init());
  ASSERT_EQ(0, tdm.m_MfExport->Start(-1, -1));
  MD5Init(&tdm.m_Md5Context);
  // The snapshot saved when the download was accepted: 8192 bytes of text.
  tdm.tComponent = new ComponentLogger;
  ASSERT_EQ(1, tdm.tComponent->Init(7, 9000));
  const std::string snapshot = "7|" + std::string(8190, 'S');
  tdm.tComponent->SetField(snapshot.substr(2).c_str());
  ASSERT_EQ(8192u, tdm.tComponent->GetComponentBuffer()->m_Length - 1);  // its '|'
  tdm.tComponent->GetComponentBuffer()->m_Length = 8192;

  std::vector<Package> packages = Pull(tdm);
  // "<MF>" with the information block and the first chunk, one package per
  // further chunk, the tag, an empty journal package, the tag, two
  // snapshot packages, then "</MT>" and the footer.
  const size_t mf_packages = chunks.size();
  ASSERT_EQ(mf_packages + 6, packages.size());
  EXPECT_EQ("<MF>", packages[0].text.substr(0, 4));
  EXPECT_EQ("</MF><MFD>", packages[mf_packages].text);
  EXPECT_EQ("", packages[mf_packages + 1].text);
  EXPECT_EQ("</MFD><MT>", packages[mf_packages + 2].text);
  EXPECT_EQ(4096u, packages[mf_packages + 3].text.size());
  EXPECT_EQ(4096u, packages[mf_packages + 4].text.size());
  const std::string& end = packages.back().text;
  EXPECT_EQ("</MT>\r\n<", end.substr(0, 8));
  for (size_t i = 0; i + 1 < packages.size(); ++i) EXPECT_FALSE(LastOfStream(packages[i])) << i;
  EXPECT_TRUE(LastOfStream(packages.back()));
  const std::string file = Joined(packages);
  EXPECT_EQ("<MF>" + image + "</MF><MFD></MFD><MT>" + snapshot + "</MT>",
            file.substr(0, FooterAt(file)));
  EXPECT_TRUE(Valid(file));
  tdm.Destroy();
}

// --- Interruptions and polls -------------------------------------------------

TEST_F(MfStreamTest, ARepeatedPollResendsAndACancelEndsTheStream) {
  velqara_test::ScopedFirmwareServices services;
  Mount(3000);
  services->executor_locks = &ExecutorLocks();
  velqara_test::ScriptedChannel channel;
  bench_.manager.SetCommInterface(&channel);
  // As the executor leaves it: package 0 built and ready, the command in
  // the reply slot.
  Rig<CmdDownloadMF> mf(CMD_DOWNLOAD_MF);
  Prepare(&mf);
  mf.SetCmdManager(&bench_.manager);
  ASSERT_EQ(1, mf.FillReply(0));
  bench_.manager.SetReplyReady();
  bench_.manager.CopyToReply(&mf);
  auto poll = [&](BYTE spr) {
    channel.sent.clear();
    CmdSolicitaStatus status(spr);
    status.SetCmdManager(&bench_.manager);
    EXPECT_EQ(1, status.FillReply(0));
    return channel.sent;
  };
  const std::string one = poll(1);
  EXPECT_EQ(one, poll(1));  // resent, the stream did not move
  const std::string two = poll(2);
  EXPECT_NE(one, two);
  EXPECT_EQ(2, static_cast<BYTE>(two[7]));
  EXPECT_EQ(0, two[5] & 1);
  // The host interrupts the readings: the next package is empty, last,
  // and tells the download was cancelled.
  SetUserCancel(0);
  const std::string cancelled = poll(3);
  ClearUserCancel(0);
  ASSERT_EQ(12u, cancelled.size());
  EXPECT_EQ(16, cancelled[4]);
  EXPECT_EQ(4, cancelled[5]);  // ERR_COMANDO_CANCELADO_USUARIO
  bench_.manager.GetToReply()->Destroy();
  services->executor_locks = nullptr;
}

// A power failure in the middle of a stream: after the power-on the reply
// slot's download is marked as rebuilt, and the next poll answers the
// stream's own error, never an error-free last package that would pass the
// bytes sent so far off as the whole file. A stream that had ended answers
// an empty last package as before.
TEST_F(MfStreamTest, AStreamCutByAPowerFailureEndsWithItsErrorNotAsWhole) {
  velqara_test::ScopedFirmwareServices services;
  Mount(3000);
  services->executor_locks = &ExecutorLocks();
  struct Case {
    const char* name;
    bool tdm;
    bool ended;  // the last package went out before the cut
    int cat, ret0;
  } cases[] = {
      {"MF cut", false, false, 9, 15},  // ERR_INT_RECUPERACAO_MF
      {"TDM cut in its fiscal-memory part", true, false, 9, 15},
      {"MF that had ended", false, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velqara_test::StreamPolls polls;
    Rig<CmdDownloadMF> mf(CMD_DOWNLOAD_MF);
    Rig<CmdDownloadTDM> tdm(CMD_DOWNLOAD_TDM);
    Command* download = &mf;
    if (c.tdm) {
      tdm.m_MfExport = new MF_Extractor;
      ASSERT_EQ(0, tdm.m_MfExport->Init());
      ASSERT_EQ(0, tdm.m_MfExport->Start(-1, -1));
      MD5Init(&tdm.m_Md5Context);
      download = &tdm;
    } else {
      Prepare(&mf);
    }
    polls.Start(download);
    BYTE spr = 1;
    std::string package = polls.Poll(spr);
    while (c.ended && !polls.MarkedLast(package) && spr < 20) package = polls.Poll(++spr);
    ASSERT_EQ(c.ended, polls.MarkedLast(package));
    // The power-on: the reply slot's command is a reply rebuilt after it.
    polls.PowerOn();
    const std::string after = polls.Poll(static_cast<BYTE>(spr + 1));
    ASSERT_EQ(12u, after.size());
    EXPECT_EQ(c.cat, polls.Cat(after));
    EXPECT_EQ(c.ret0, polls.Ret0(after));
    polls.manager.GetToReply()->Destroy();
  }
  services->executor_locks = nullptr;
}

}  // namespace
