// The journal downloads prepared with the logger's threads running: the
// search parameters each mode gives and the journal files they find, and
// the TDM, which takes the journal only once its fiscal-memory part is
// ready and saves the model's snapshot last.
//
// The logger's own tests (logger_monitor_test.cc, registered first) start
// its threads; this test starts them only when it runs alone.
#include <memory>
#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "fiscal/stored_reductions.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "gtest/gtest.h"
#include "journal_volume/logger_monitor.h"
#include "journal_volume/mfd_search.h"
#include "logger_threads/live_day.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/memory_file_system.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "storage/component_logger.h"
#include "storage/logger_service.h"
#include "storage/mf_manager.h"

namespace {

using velqara_test::FileName;
using velqara_test::OpenPeriod;
using velqara_test::RunOnKernelThread;

// Journal files of Z periods 1 to 3, opened at 12:00 on 15, 16 and 17 March
// 2014 with first COOs 1, 10 and 20; a fiscal memory with Z reductions 1
// to 3 (4 to 6 March 2024).
class JournalDownloadTest : public ::testing::Test {
 protected:
  JournalDownloadTest() : install_(&fs_), model_(new FiscalDataModel) {}

  void SetUp() override {
    velqara_test::StartLoggerThreads(false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(install_.installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    model_->Init(1);
    fdc_.Init(model_.get());
    manager_.SetInterfaceType(static_cast<EInterfaceType>(1));
    ASSERT_TRUE(velqara_test::StoreReductions(&fdc_, 3));
    const uint32_t coos[] = {1, 10, 20};
    ASSERT_TRUE(RunOnKernelThread([&] {
      for (int crz = 1; crz <= 3; ++crz) {
        files_.push_back(FileName(OpenPeriod(crz, true, crz - 1, coos[crz - 1])));
      }
      CloseLogFile();
    }));
  }
  void TearDown() override { m_MFManager.MFFree(); }

  void Attach(Command& cmd) {
    cmd.SetFDController(&fdc_);
    cmd.SetCmdManager(&manager_);
    cmd.SetInstanceType(IT_EXEC_NORMAL);
    cmd.SetError(ERR_NO_ERROR);
  }

  // The names of the period files 1..3 marked '1' in `which`.
  std::vector<std::string> Files(const char* which) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (which[i] == '1') out.push_back(files_[i]);
    }
    return out;
  }

  // Prepares the command on a kernel thread and walks the files it found.
  template <class Download>
  std::vector<std::string> Prepare(Download& cmd, int* result) {
    std::vector<std::string> found;
    EXPECT_TRUE(RunOnKernelThread([&] {
      OwnModel own;
      *result = cmd.Fiscal();
      if (cmd.m_oFilesIterator == nullptr) return;
      for (const char* f; (f = cmd.m_oFilesIterator->next()) != nullptr;) {
        found.push_back(FileName(f));
      }
    }));
    return found;
  }

  static RtcAbsoluteTime March2014(int day, int hour) {
    RtcAbsoluteTime t;
    t.Set(day, 3, 2014, hour, 0, 0);
    return t;
  }

  velqara_test::ScopedVolume volume_;
  velqara::MemoryFileSystem fs_;
  velqara::ScopedMemoryFileSystem install_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
  CommandManager manager_;
  std::vector<std::string> files_;
};

TEST_F(JournalDownloadTest, EachModeSearchesItsRange) {
  const RtcAbsoluteTime from = March2014(16, 0);
  const RtcAbsoluteTime end_of_17 = [] {
    RtcAbsoluteTime t;
    t.Set(17, 3, 2014, 23, 59, 59);
    return t;
  }();
  struct Case {
    const char* name;
    EModoParametro mode;
    int first, last;       // CRZ or COO
    uint32_t params[3];    // mode, from, to searched
    const char* found;     // period files 1..3
  } cases[] = {
      // The end moved from 10:00 to 23:59:59 takes in the 17th's file
      // (opened at 12:00); the file before the start holds its beginning.
      {"by date", DATA, 0, 0, {0, static_cast<uint32_t>(from.Seconds()), static_cast<uint32_t>(end_of_17.Seconds())}, "111"},
      {"by CRZ", CRZ, 2, 3, {1, 2, 3}, "011"},
      {"by COO", COO, 10, 15, {2, 10, 15}, "010"},
      {"total", TOTAL, 0, 0, {5, 0, 0}, "111"},
      {"CRZ past the last file", CRZ, 7, 9, {1, 7, 9}, "000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmdDownloadMFD cmd;
    Attach(cmd);
    cmd.m_eSearchMode = c.mode;
    cmd.m_iCrzCooInicial = c.first;
    cmd.m_iCrzCooFinal = c.last;
    cmd.m_DataHoraInicial = from;
    cmd.m_DataHoraFinal = March2014(17, 10);
    int result = -1;
    const std::vector<std::string> found = Prepare(cmd, &result);
    EXPECT_EQ(1, result);
    EXPECT_EQ(ERR_NO_ERROR, cmd.GetError());
    EXPECT_EQ(c.params[0], cmd.m_oSearchParameters.m_iSearchMode);
    EXPECT_EQ(c.params[1], cmd.m_oSearchParameters.m_iSearchIniValue);
    EXPECT_EQ(c.params[2], cmd.m_oSearchParameters.m_iSearchEndValue);
    EXPECT_EQ(Files(c.found), found);
    if (c.mode == DATA) {
      EXPECT_EQ(end_of_17, cmd.m_DataHoraFinal);
    }
    cmd.Destroy();
  }
}

TEST_F(JournalDownloadTest, TheTdmTakesTheJournalOnlyAfterTheFiscalMemory) {
  struct Case {
    const char* name;
    EModoParametro mode;
    int result;
    uint32_t search_mode;  // of the journal search made
    const char* found;     // nullptr: no journal search
  } cases[] = {
      {"by CRZ", CRZ, 1, 1, "011"},
      {"total", TOTAL, 1, 5, "111"},
      {"fiscal memory part fails", COO, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmdDownloadTDM cmd;
    Attach(cmd);
    cmd.m_eSearchMode = c.mode;
    cmd.m_iCRZInicial = 2;
    cmd.m_iCRZFinal = 3;
    int result = -1;
    const std::vector<std::string> found = Prepare(cmd, &result);
    EXPECT_EQ(c.result, result);
    if (c.found == nullptr) {
      EXPECT_EQ(ERR_INT_RECUPERACAO_MF, cmd.GetError());
      EXPECT_EQ(nullptr, cmd.m_MfExport);
      EXPECT_EQ(nullptr, cmd.m_oFilesIterator);
      EXPECT_EQ(nullptr, cmd.tComponent);
    } else {
      EXPECT_EQ(ERR_NO_ERROR, cmd.GetError());
      EXPECT_NE(nullptr, cmd.m_MfExport);
      EXPECT_EQ(c.search_mode, cmd.m_oSearchParameters.m_iSearchMode);
      if (c.mode == CRZ) {
        EXPECT_EQ(2u, cmd.m_oSearchParameters.m_iSearchIniValue);
        EXPECT_EQ(3u, cmd.m_oSearchParameters.m_iSearchEndValue);
      }
      EXPECT_EQ(Files(c.found), found);
      ASSERT_NE(nullptr, cmd.tComponent) << "the model's snapshot saved";
    }
    cmd.Destroy();
  }
}

}  // namespace
