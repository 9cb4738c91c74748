// A power cut at the creation of a period's journal file, before its header
// was whole, leaves the file empty or cut short on the volume, known as
// open or not yet. The period's file is made again later, maybe on another
// day (whose name would be another file): it is made in the file the cut
// left, so that the period has one file and no empty one stays.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "journal_volume/logger.h"
#include "platform/devices/volume_fixture.h"
#include "platform/scoped_firmware_services.h"
#include "storage/journal_readback.h"

// A namespace of its own: other files of the suite have helpers of the
// same names.
namespace headerless_file_test {
namespace {

using velqara_test::Bytes;
using velqara_test::ScopedVolume;

void NoSleep(unsigned) {}
int NoReport(EMfdErrorCause) { return 0; }
int NoneHeld() { return 0; }
int NoClear() { return 0; }
const velqara::MfdServiceHooks kQuietHooks = {NoSleep, NoReport, NoneHeld, NoClear};

// 15 March 2014, 12:00 in the tests' time zone; the next morning.
const uint32_t kEvening = 1394895600;
const uint32_t kNextMorning = kEvening + 20 * 3600;
const char kEveningPath[] = "2014\\03/15030123.REZ";
const char kMorningPath[] = "2014\\03/16030123.REZ";

int Create(Logger& logger, uint32_t at, uint32_t crz = 123) {
  Logger::Serving serving(logger);
  TIME open = {at, 0};
  FileHeader header = velqara_test::PeriodHeader(at, crz, 41, 7);
  return logger.CreateLogFile(&open, static_cast<int>(crz), &header, 4);
}

// Every file below the volume's host directory (its own hidden records
// aside), with its size: "path size" each.
void List(const std::string& root, const std::string& below, std::vector<std::string>* out) {
  DIR* dir = opendir((root + below).c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    const std::string path = below + "/" + name;
    struct stat st;
    if (stat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      List(root, path, out);
    } else {
      out->push_back(path + " " + std::to_string(st.st_size));
    }
  }
  closedir(dir);
}

class HeaderlessFileTest : public ::testing::Test {
 protected:
  void SetUp() override { services_->journal_volume = &kQuietHooks; }

  std::vector<std::string> Files() {
    std::vector<std::string> files;
    List(volume_.root(), "", &files);
    std::sort(files.begin(), files.end());
    return files;
  }

  velqara_test::ScopedFirmwareServices services_;
  ScopedVolume volume_;
};

// The cut at every byte of the header, the file known as open (taken up at
// the start) and the file created but not yet known as open (an empty file
// alone): the next morning's creation of the same period writes the file
// the cut left.
TEST_F(HeaderlessFileTest, TheNextCreationOfThePeriodWritesTheFileTheCutLeft) {
  for (int kept = -1; kept < 22; ++kept) {
    SCOPED_TRACE(testing::Message() << "header bytes kept " << kept);
    ScopedVolume volume;
    if (kept < 0) {
      ASSERT_TRUE(volume.Write(kEveningPath, Bytes()));
    } else {
      Logger before;
      ASSERT_EQ(0, Create(before, kEvening));
      volume.volume().PowerCut(static_cast<uint32_t>(kept));
    }
    volume.Restart();
    Logger after;
    Logger::Serving serving(after);
    EXPECT_EQ(0, after.Init());
    EXPECT_EQ(LOGGER_NO_FILE, after.IsLoggerReady());
    ASSERT_EQ(0, Create(after, kNextMorning));
    EXPECT_EQ(123, after.GetCRZ());
    ASSERT_EQ(0, after.CloseLogFile());
    std::vector<velqara_test::ReadBackFile> read =
        velqara_test::ReadJournalFiles({volume.Read(kEveningPath)});
    ASSERT_EQ(1u, read.size());
    ASSERT_TRUE(read[0].header_read);
    EXPECT_EQ(kNextMorning, read[0].header.GetFromType(hDATE)->m_oHeaderInfoValue);
    EXPECT_TRUE(volume.Read(kMorningPath).empty());
  }
}

// Another period's header-less file, or a newest file whose header is
// whole, is not taken: the period's own file is made.
TEST_F(HeaderlessFileTest, OnlyTheSamePeriodsFileWithoutAWholeHeaderIsTaken) {
  const char kOtherPeriod[] = "2014\\03/15030122.REZ";
  ASSERT_TRUE(volume_.Write(kOtherPeriod, Bytes()));
  Logger logger;
  Logger::Serving serving(logger);
  ASSERT_EQ(0, Create(logger, kNextMorning));
  ASSERT_EQ(0, logger.CloseLogFile());
  EXPECT_EQ(std::vector<std::string>({"/2014/03/15030122.REZ 0", "/2014/03/16030123.REZ 22"}),
            Files());

  // The newest file is whole: the next period's file goes beside it.
  ASSERT_EQ(0, Create(logger, kNextMorning + 3600, 124));
  ASSERT_EQ(0, logger.CloseLogFile());
  EXPECT_EQ(3u, Files().size());
}

}  // namespace
}  // namespace headerless_file_test
