// The journal download (MFD) over journal files on a host volume, read
// through the logger's threads: how files and their headers are packed into
// packages, the ends of the stream, and the faults that end it without a
// footer. (Registered after the logger's own tests, which start its
// threads.)
#include <unistd.h>

#include <functional>

#include <string>
#include <vector>

#include "firmware/reply_bench.h"
#include "gtest/gtest.h"
#include "journal_volume/logger_monitor.h"
#include "logger_threads/live_day.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "reports/report_fixtures.h"
#include "reports/validate_mfd_file.h"
#include "storage/logger_service.h"

namespace {

using velqara_test::Last;
using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;
using velqara_test::RunOnKernelThread;

int g_sleeps = 0;
void CountSleep(unsigned ms) {
  if (ms == 50) ++g_sleeps;
}

// A file of the volume: its path and content.
struct JournalFile {
  std::string path;
  std::string content;
};

std::string Content(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 97);
  return bytes;
}

class StreamedJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velqara_test::StartLoggerThreads(false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RunOnKernelThread([] { CloseLogFile(); }));
    g_sleeps = 0;
    previous_sleep_ = velqara::ChangeEnv(&velqara::Env::sleep, CountSleep);
  }
  void TearDown() override { velqara::ChangeEnv(&velqara::Env::sleep, previous_sleep_); }

  void Write(const std::vector<JournalFile>& files) {
    for (const JournalFile& f : files) {
      ASSERT_TRUE(volume_.Write(f.path, std::vector<uint8_t>(f.content.begin(), f.content.end())))
          << f.path;
    }
  }
  // The host file behind a volume path.
  std::string Host(std::string path) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return volume_.root() + "/" + path;
  }

  // Prepares a download of every journal file and pulls its packages from
  // SPR 0 until the last one; `between(spr)` runs before each later package.
  template <class Download>
  std::vector<Package> Pull(Download* download,
                            const std::function<void(int)>& between = nullptr) {
    std::vector<Package> packages;
    EXPECT_TRUE(RunOnKernelThread([&] {
      OwnModel own;
      download->m_eSearchMode = TOTAL;
      ASSERT_EQ(1, download->Fiscal());
      for (int spr = 0; spr < 64; ++spr) {
        if (spr > 0 && between) between(spr);
        packages.push_back(bench_.Reply(*download, static_cast<BYTE>(spr)));
        if (Last(packages.back()) || packages.back().cat != 0) break;
      }
      download->Destroy();
    }));
    return packages;
  }

  // The MFD stream's journal files, as (size field, type, bytes), read
  // back from the joined packages up to the end block.
  struct SubFile {
    uint32_t size_field;
    int type;
    std::string bytes;
  };
  static std::vector<SubFile> SubFiles(const std::string& stream, size_t* end_at) {
    std::vector<SubFile> files;
    size_t at = 0;
    while (at + 5 <= stream.size()) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(stream.data()) + at;
      uint32_t size = (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
      if (size == 0) break;
      if (at + 5 + size - 1 > stream.size()) {
        ADD_FAILURE() << "file cut short at " << at;
        break;
      }
      files.push_back({size, p[4], stream.substr(at + 5, size - 1)});
      at += 5 + size - 1;
    }
    *end_at = at;
    return files;
  }
  static std::string Joined(const std::vector<Package>& packages) {
    std::string all;
    for (const Package& p : packages) all += p.text;
    return all;
  }

  velqara_test::ScopedVolume volume_;
  velqara::SoftwareCryptoChip chip_;
  ReplyBench bench_;
  decltype(velqara::Env::sleep) previous_sleep_ = nullptr;
};

TEST_F(StreamedJournalTest, HeadersCutAtAPackageEndGoOnInTheNext) {
  // The first file leaves `room` bytes of package 0 for the next header.
  for (int room = 0; room <= 4; ++room) {
    SCOPED_TRACE(room);
    velqara_test::ScopedVolume volume;
    const std::vector<JournalFile> files = {
        {"2024\\02\\01020000.REC", Content(4096 - 5 - room, 'a')},
        {"2024\\02\\01020001.REF", Content(300, 'b')},
    };
    for (const JournalFile& f : files) {
      ASSERT_TRUE(volume.Write(f.path, std::vector<uint8_t>(f.content.begin(), f.content.end())));
    }
    Rig<CmdDownloadMFD> mfd(CMD_DOWNLOAD_MFD);
    std::vector<Package> packages = Pull(&mfd);
    ASSERT_EQ(3u, packages.size());
    ASSERT_EQ(4096u, packages[0].text.size());
    EXPECT_EQ(static_cast<size_t>(5 - room + 300), packages[1].text.size());
    const std::string header("\0\0\x01\x2D\x03", 5);  // 300 + 1, type REF
    EXPECT_EQ(header.substr(0, room), packages[0].text.substr(4096 - room));
    EXPECT_EQ(header.substr(room), packages[1].text.substr(0, 5 - room));
    EXPECT_EQ(std::string("\0\0\0\0\x01", 5), packages[2].text.substr(0, 5));
    EXPECT_TRUE(Last(packages[2]));
    size_t end_at = 0;
    std::vector<SubFile> read = SubFiles(Joined(packages), &end_at);
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(0, read[0].type);  // the first file, whatever its name
    EXPECT_EQ(3, read[1].type);
    EXPECT_EQ(files[0].content, read[0].bytes);
    EXPECT_EQ(files[1].content, read[1].bytes);
  }
}

TEST_F(StreamedJournalTest, WholeStreamValidatesAndTheLastFileMayFillAPackage) {
  const std::vector<JournalFile> files = {
      {"2024\\02\\01020000.REZ", Content(5000, 'a')},
      {"2024\\02\\01020001.REC", Content(0, 'b')},
      {"2024\\03\\01030001.REZ", Content(9000 - 5000 - 5 - 5 - 5, 'c')},
  };
  Write(files);
  Rig<CmdDownloadMFD> mfd(CMD_DOWNLOAD_MFD);
  std::vector<Package> packages = Pull(&mfd);
  // 5 + 5000 + 5 + 5 + 3985 = 9000 bytes: packages of 4096, 4096 and 808,
  // then the end block and the footer.
  ASSERT_EQ(4u, packages.size());
  EXPECT_EQ(808u, packages[2].text.size());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Last(packages[i])) << i;
  const std::string stream = Joined(packages);
  size_t end_at = 0;
  std::vector<SubFile> read = SubFiles(stream, &end_at);
  ASSERT_EQ(3u, read.size());
  const int types[] = {0, 2, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(files[i].content.size() + 1, read[i].size_field) << i;
    EXPECT_EQ(types[i], read[i].type) << i;
    EXPECT_EQ(files[i].content, read[i].bytes) << i;
  }
  EXPECT_EQ(std::string("\0\0\0\0\x01\r\n<", 8), stream.substr(end_at, 8));
  velqara_test::TempDir dir;
  velqara_test::WriteFile(dir.File("j.mfd"), stream);
  ValidateMFDFile validator;
  EXPECT_EQ(1, validator.validateMFD(dir.File("j.mfd").c_str(),
                                     velqara_test::FileKeyText().c_str()));
  EXPECT_EQ(0, CmdDownloadMFD::stillDownloading);

  // A single file that ends exactly at byte 4096: that package is full
  // and the next one holds the end block and the footer.
  velqara_test::ScopedVolume alone;
  const std::string exact = Content(4091, 'x');
  ASSERT_TRUE(alone.Write("2024\\02\\01020000.REZ", std::vector<uint8_t>(exact.begin(), exact.end())));
  Rig<CmdDownloadMFD> single(CMD_DOWNLOAD_MFD);
  packages = Pull(&single);
  ASSERT_EQ(2u, packages.size());
  EXPECT_EQ(4096u, packages[0].text.size());
  EXPECT_EQ(std::string("\0\0\0\0\x01", 5), packages[1].text.substr(0, 5));
}

TEST_F(StreamedJournalTest, AnEmptySelectionAnswers119) {
  Rig<CmdDownloadMFD> mfd(CMD_DOWNLOAD_MFD);
  std::vector<Package> packages = Pull(&mfd);
  ASSERT_EQ(1u, packages.size());
  EXPECT_EQ("", packages[0].text);
  EXPECT_EQ(16, packages[0].cat);
  EXPECT_EQ(34, packages[0].ret[0]);  // ERR_SEM_DOCTOS_NO_PARAM_INFORMADO
}

TEST_F(StreamedJournalTest, AFileThatCannotBeReadOrOpenedEndsWithoutFooter) {
  const std::vector<JournalFile> files = {
      {"2024\\02\\01020000.REZ", Content(6000, 'a')},
      {"2024\\02\\01020001.REZ", Content(100, 'b')},
  };
  struct Case {
    const char* name;
    bool truncate_first;  // else the second file goes away
    int sleeps;
  } cases[] = {
      {"a piece that yields nothing", true, 5},
      {"a named file that does not open", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(files);
    g_sleeps = 0;
    Rig<CmdDownloadMFD> mfd(CMD_DOWNLOAD_MFD);
    std::vector<Package> packages = Pull(&mfd, [&](int spr) {
      if (spr != 1) return;
      if (c.truncate_first) {
        ASSERT_EQ(0, truncate(Host(files[0].path).c_str(), 4091));
      } else {
        ASSERT_EQ(0, unlink(Host(files[1].path).c_str()));
      }
    });
    ASSERT_EQ(2u, packages.size());
    EXPECT_EQ(4096u, packages[0].text.size());
    EXPECT_EQ("", packages[1].text);
    EXPECT_EQ(16, packages[1].cat);
    EXPECT_EQ(20, packages[1].ret[0]);  // ERR_MBD_READ_ERROR
    EXPECT_EQ(c.sleeps, g_sleeps);
  }
}

}  // namespace
