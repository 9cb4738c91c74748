// What the executor's start finds of the journal, on the logger's threads
// over a host journal volume: a damaged file taken up, or a volume that
// lost the journal of a printer with a past, raises the journal read error
// and keeps it; the memory test and every record then fail; a new printer
// starts as ever.
//
// The logger's own tests (logger_monitor_test.cc, registered first) start
// its threads; this test starts them only when it runs alone.
#include "firmware/journal_at_start.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/fiscal_commands.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/programmed_printer.h"
#include "gtest/gtest.h"
#include "journal_volume/mfd_service.h"
#include "logger_threads/live_day.h"
#include "modes/mode_record.h"
#include "modes/recording_mode_requests.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/memory_file_system.h"
#include "platform/os/kernel_thread_runner.h"
#include "storage/journal_readback.h"
#include "storage/logger_service.h"
#include "storage/mf_manager.h"

namespace {

using velqara_test::RunOnKernelThread;

// A programmed printer's live model on a host fiscal memory, the logger's
// threads running, the mode MO.
class JournalAtStartTest : public ::testing::Test {
 protected:
  JournalAtStartTest() : use_memory_(&memory_) {}

  void SetUp() override {
    velqara_test::StartLoggerThreads();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("journal-at-start"));
    model_.reset(new FiscalDataModel());
    model_->Init(1);
    controller_.Init(model_.get());
    ASSERT_TRUE(velqara::test::ProgramPrinter(&controller_, 1, 2, 2024));
    saved_mode_ = ModeManagerRecord();
    ModeManagerRecord().m_Mode = MODE_MO;
    requests_.Clear();
  }
  void TearDown() override {
    RunOnKernelThread([] { CloseLogFile(); });
    velqara::HoldJournalReadError(false);
    ModeManagerRecord() = saved_mode_;
    m_MFManager.MFFree();
  }

  // The writer takes up what the volume left open, then the start checks.
  velqara::JournalAtStart PowerOn(velqara_test::ScopedVolume* volume, bool model_sound = true) {
    volume->Restart();
    velqara::JournalAtStart found = velqara::kJournalAtStartSound;
    EXPECT_TRUE(RunOnKernelThread([&] {
      EXPECT_EQ(0, InitLogger());
      found = velqara::CheckJournalAtStart(&controller_, model_sound);
    }));
    return found;
  }

  // The journal read test the blocked printer's mode manager queues.
  int JournalReadTest() {
    CmdTestMfMfdReadWrite test(2, 1);
    test.SetInstanceType(IT_EXEC_NORMAL);
    test.SetFDController(&controller_);
    int result = -1;
    EXPECT_TRUE(RunOnKernelThread([&] {
      OwnModel own;  // the test plays the executor
      result = test.Fiscal();
    }));
    return result;
  }

  // An X reading run live: its journal step's answer, its error in *error.
  int JournalAReading(EErrorType* error) {
    int logged = -1;
    EXPECT_TRUE(RunOnKernelThread([&] {
      OwnModel own;  // the test plays the executor
      velqara_test::ReplayBuffer slot;
      CommandDataFisco frame = velqara_test::BuildFrame(CMD_LEITURA_X, "0|");
      Command* command = slot.Dispatch(&frame, 1);
      velqara_test::GiveReceivedFrame(command, CMD_LEITURA_X, "0|");
      command->SetInstanceType(IT_EXEC_NORMAL);
      command->SetFDController(&controller_);
      RtcAbsoluteTime start;
      start.Set(2, 2, 2024, 9, 0, 0);
      command->SetExecStart(start);
      command->SetExecEnd(start);
      command->SetError(ERR_NO_ERROR);
      logged = command->Log();
      *error = command->GetError();
      command->Free();
    }));
    return logged;
  }

  velqara::MemoryFileSystem memory_;
  velqara::ScopedMemoryFileSystem use_memory_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController controller_;
  ModeManagerDataStruct saved_mode_;
  velqara_test::ScopedFirmwareServices services_;
  velqara_test::RecordingModeRequests requests_{services_};
};

// The open period's file, its snapshot then three commands, damaged while
// the printer is off: the second record's length runs past the file's end.
TEST_F(JournalAtStartTest, ADamagedFileTakenUpBlocksThePrinterAndKeepsItsRecords) {
  velqara_test::ScopedVolume volume;
  std::string path;
  const unsigned char command[] = {0x01, 0x01, 0x01, 0x05, 0x00, 0x04, 0x00, 'a', 'b', 'c', '|', 0x9C};
  ASSERT_TRUE(RunOnKernelThread([&] {
    path = velqara_test::OpenPeriod(5, true);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GT(LogEventWithTimes(velqara_test::kOpenTime + 60, velqara_test::kOpenTime + 61,
                                  sizeof(command), command),
                0);
    }
  }));
  volume.volume().PowerCut();
  std::vector<uint8_t> file = volume.ReadHost(path);
  ASSERT_GT(file.size(), 100u);
  const size_t second = file.size() - 2 * 23;  // each command record is 23 bytes
  file[second + 1] = 0x01;                      // 256 + 20: past the end
  ASSERT_TRUE(volume.WriteHost(path, file));

  EXPECT_EQ(velqara::kJournalAtStartUnreadable, PowerOn(&volume));
  EXPECT_EQ(1, requests_.Count(MODE_REQUEST_MFD_READ_ERROR));
  int status = -1;
  ASSERT_TRUE(RunOnKernelThread([&] { status = IsLoggerReady(); }));
  EXPECT_EQ(4, status);
  EXPECT_EQ(0, JournalReadTest()) << "the memory test keeps the block";
  EXPECT_TRUE(velqara::JournalReadErrorHeld());
  EErrorType error = ERR_UNKNOWN;
  EXPECT_EQ(0, JournalAReading(&error)) << "nothing is journaled";
  EXPECT_EQ(ERR_INT_GRAVACAO_MFD, error);
  EXPECT_EQ(2, requests_.Count(MODE_REQUEST_MFD_READ_ERROR));
  EXPECT_EQ(file, volume.ReadHost(path)) << "every byte kept, nothing added";
}

// A volume without any journal file: a printer with a past is blocked and
// begins no journal afresh; a printer without one (or not yet fiscal)
// starts as ever and journals.
TEST_F(JournalAtStartTest, AnEmptyJournalIsNoNewJournalForAPrinterWithAPast) {
  struct Case {
    const char* what;
    EFiscalMode mode;
    int coo;
    int crz;
    bool model_sound;
    bool z_in_fiscal_memory;
    velqara::JournalAtStart found;
  } cases[] = {
      {"documents in the model", MODE_MO, 12, 0, true, false, velqara::kJournalAtStartLost},
      {"reductions in the model", MODE_MBT, 0, 3, true, false, velqara::kJournalAtStartLost},
      {"a reduction in the fiscal memory", MODE_MO, 0, 0, false, true,
       velqara::kJournalAtStartLost},
      {"a new printer", MODE_MO, 0, 0, true, false, velqara::kJournalAtStartSound},
      {"counters of a model not sound", MODE_MO, 12, 3, false, false,
       velqara::kJournalAtStartSound},
      {"not yet fiscal", MODE_MNI, 12, 0, true, false, velqara::kJournalAtStartSound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velqara::MemoryFileSystem fresh;
    velqara::ScopedMemoryFileSystem use_fresh(&fresh);
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("journal-at-start"));
    controller_.LoadMF();
    if (c.z_in_fiscal_memory) {
      RtcAbsoluteTime z;
      z.Set(1, 2, 2024, 23, 0, 0);
      ASSERT_EQ(1, controller_.ReducaoZ_MFStore(z, 0));
    }
    OwnModel own;  // no firmware thread runs yet
    controller_.Contador_Set(COUNTER_COO, c.coo);
    controller_.Contador_Set(COUNTER_CRZ, c.crz);
    ModeManagerRecord().m_Mode = c.mode;
    requests_.Clear();
    velqara_test::ScopedVolume volume;
    ASSERT_TRUE(RunOnKernelThread([] { CloseLogFile(); }));

    EXPECT_EQ(c.found, PowerOn(&volume, c.model_sound));
    const bool lost = c.found == velqara::kJournalAtStartLost;
    EXPECT_EQ(lost ? 1 : 0, requests_.Count(MODE_REQUEST_MFD_READ_ERROR));
    EXPECT_EQ(lost, velqara::JournalReadErrorHeld());
    if (lost) {
      EXPECT_EQ(0, JournalReadTest());
      EErrorType error = ERR_UNKNOWN;
      EXPECT_EQ(0, JournalAReading(&error));
      EXPECT_EQ(ERR_INT_GRAVACAO_MFD, error);
      char path[256] = "";
      int found = 0;
      ASSERT_TRUE(RunOnKernelThread([&] { found = GetLoggerFullPath(path); }));
      EXPECT_NE(0, found) << "no journal begun afresh: " << path;
    } else if (c.mode == MODE_MO) {
      EErrorType error = ERR_UNKNOWN;
      EXPECT_EQ(1, JournalAReading(&error)) << "the first period's file begins";
    }
    m_MFManager.MFFree();
  }
}

}  // namespace
