// The fiscal-data recovery on a journal written live by the logger's
// threads: the damaged model rebuilt from the journal's last snapshot by
// the printer's own retriever, and the journal file the logger's status
// makes the recovery start from.
//
// The logger's own tests (logger_monitor_test.cc, registered first) start
// its threads; this test starts them only when it runs alone.
#include "fiscal/fiscal_recovery.h"

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/fiscal_commands.h"
#include "commands/test_command_manager.h"
#include "firmware/fiscal_data_recovery.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/programmed_printer.h"
#include "fiscaldata/snapshot_text.h"
#include "gtest/gtest.h"
#include "journal_volume/logger_monitor.h"
#include "logger_threads/live_day.h"
#include "logger_threads/no_sleep.h"
#include "modes/mode_record.h"
#include "modes/recording_mode_requests.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/services/buffer_manager.h"
#include "storage/journal_readback.h"
#include "storage/logger_service.h"
#include "storage/mf_manager.h"

namespace {

using velqara_test::DayStep;
using velqara_test::FileName;
using velqara_test::kOpenTime;
using velqara_test::NoSleep;
using velqara_test::OpenPeriod;
using velqara_test::RunOnKernelThread;

// A programmed printer's live model on a host journal volume and fiscal
// memory, the logger's threads running, the mode MO.
class LiveRecoveryTest : public ::testing::Test {
 protected:
  LiveRecoveryTest() : use_memory_(&memory_) {}

  void SetUp() override {
    velqara_test::StartLoggerThreads();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(use_memory_.installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("recovery"));
    model_.reset(new FiscalDataModel());
    model_->Init(1);
    controller_.Init(model_.get());
    ASSERT_TRUE(velqara::test::ProgramPrinter(&controller_, 1, 2, 2024));
    saved_mode_ = ModeManagerRecord();
    ModeManagerRecord().m_Mode = MODE_MO;
    previous_sleep_ = velqara::ChangeEnv(&velqara::Env::sleep, &NoSleep);
    requests_.Clear();
    ASSERT_TRUE(RunOnKernelThread([] { CloseLogFile(); }));
  }
  void TearDown() override {
    RunOnKernelThread([] { CloseLogFile(); });
    velqara::ChangeEnv(&velqara::Env::sleep, previous_sleep_);
    ModeManagerRecord() = saved_mode_;
    m_MFManager.MFFree();
  }

  // Runs the steps live, one minute apart from 09:00 on the day given for
  // each (the first `first_day_steps` on 1 February 2024, the rest on the
  // 2nd).
  void RunDay(const std::vector<DayStep>& steps, size_t first_day_steps) {
    char signature[32];
    for (int i = 0; i < 32; ++i) signature[i] = static_cast<char>(0x40 + i);
    ASSERT_TRUE(RunOnKernelThread([&] {
      for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        velqara_test::ReplayBuffer slot;
        RtcAbsoluteTime start;
        start.Set(i < first_day_steps ? 1 : 2, 2, 2024, 9, static_cast<int>(i), 0);
        Command* command =
            velqara_test::RunLiveStep(&slot, &controller_, steps[i], start, signature);
        ASSERT_NE(nullptr, command);
        command->Free();
      }
    }));
  }

  velqara::MemoryFileSystem memory_;
  velqara::ScopedMemoryFileSystem use_memory_;
  velqara::SoftwareCryptoChip chip_;
  velqara_test::ScopedVolume volume_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController controller_;
  velqara_test::TestCommandManager manager_;  // the start-file table's
  ModeManagerDataStruct saved_mode_;
  decltype(velqara::Env::sleep) previous_sleep_ = nullptr;
  velqara_test::ScopedFirmwareServices services_;
  velqara_test::RecordingModeRequests requests_{services_};
};

// A day with a receipt, a management report and its Z reduction, then the
// next period opened with a reading and a receipt whose CF-e signature
// record the journal lacks.
const std::vector<DayStep>& ProgrammedDay() {
  static const std::vector<DayStep> steps = {
      {CMD_ALTERA_STATUS_JORNADA, "2|", 1, false},
      {CMD_ABRE_CUPOM, "|||", 1, false},
      {CMD_VENDE_ITEM, "789|CAFE|T01|UN|2000|3|250|2|A|", 1, false},
      {CMD_EFETUA_PAGAMENTO, "1|1000|1||01|", 2, false},
      {CMD_FECHA_CUPOM, "0|0|OBRIGADO|", 1, true},
      {CMD_ABRE_GERENCIAL, "2|", 1, false},
      {CMD_IMPRIME_CCD_GERENCIAL, "CONFERENCIA DE CAIXA\n|", 1, false},
      {CMD_FECHA_CCD_GERENCIAL, "0|", 1, true},
      {CMD_REDUCAO_Z, "||0|", 1, true},
      {CMD_ALTERA_STATUS_JORNADA, "2|", 1, false},  // the next period
      {CMD_LEITURA_X, "0|", 1, true},
      {CMD_ABRE_CUPOM, "|||", 1, false},
      {CMD_VENDE_ITEM, "790|PAO|T02|UN|3|0|75|2|A|", 1, false},
      {CMD_EFETUA_PAGAMENTO, "1|500|1||01|", 2, false},
      {CMD_FECHA_CUPOM, "0|0||", 1, true},
  };
  return steps;
}

// What a recovery can give back of the live model: the live model passed
// through a snapshot into a model zeroed as the recovery resets it (the
// snapshot does not carry the initialisation marker, which loads back
// saturated, nor the tables' fixed sizes), with the journal volume's size
// and free space as the volume now has them (read from the volume, not
// from the journal).
std::string RecoverableState(const FiscalDataModel& live, FiscalDataModel* rebuilt) {
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel);
  memset(static_cast<void*>(model.get()), 0, sizeof(FiscalDataModel));
  FiscalDataController controller;
  controller.Init(model.get());
  EXPECT_EQ(1, velqara::test::LoadSnapshotText(&controller, velqara::test::SnapshotText(live)));
  *model->GetInfoMFD() = *rebuilt->GetInfoMFD();
  return velqara::test::SnapshotText(*model);
}

TEST_F(LiveRecoveryTest, ADamagedModelIsRebuiltFromTheLiveJournal) {
  OwnModel own;
  RunDay(ProgrammedDay(), 9);
  const int coo = controller_.Contador_Get(COUNTER_COO);
  std::unique_ptr<FiscalDataModel> live(new FiscalDataModel);
  memcpy(static_cast<void*>(live.get()), model_.get(), sizeof(FiscalDataModel));

  char digests[2][16] = {};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Damaged: a counter and the day overwritten, the seal broken.
    controller_.Contador_Set(COUNTER_COO, 5);
    model_->GetJornada()->Init();
    ASSERT_EQ(0, controller_.CheckFDModelHash());
    velqara_test::TestCommandManager manager;
    requests_.Clear();
    int result = -1, status = -1;
    ASSERT_TRUE(RunOnKernelThread([&] {
      OwnModel own;
      status = IsLoggerReady();
      result = RecuperaFiscalDataMFD(&controller_, &manager, 0);
    }));
    EXPECT_EQ(3, status) << "the next period's file open with its snapshot";
    EXPECT_EQ(1, result);
    EXPECT_EQ(1, controller_.CheckFDModelHash()) << "sealed";
    controller_.GetFDModelHash(digests[round]);
    EXPECT_EQ(RecoverableState(*live, model_.get()), velqara::test::SnapshotText(*model_));
    EXPECT_EQ(coo, controller_.Contador_Get(COUNTER_COO));
    EXPECT_EQ(0, requests_.CountInRecoveryBracket(MODE_REQUEST_NVRAM_ERROR));

    // The last receipt's signature record is owed: one record of kind 0
    // with the final COO.
    ASSERT_EQ(1, manager.GetInternalExecCount());
    auto* owed = static_cast<CmdGravaAssinaturaCfeInterno*>(manager.HeadInternalExec());
    EXPECT_EQ(CMD_GRAVA_ASSINATURA_CFE_INTERNO, owed->GetCmdType());
    EXPECT_EQ(0, owed->GetTipoXML());
    EXPECT_EQ(coo, owed->GetCOODocumento());
  }
  EXPECT_EQ(0, memcmp(digests[0], digests[1], sizeof(digests[0])))
      << "the same journal rebuilds the same model, byte for byte";
}

// A Z reduction cut after its journal record and reply, before its model
// was sealed: the start rebuilds the model from the journal, which ends
// with the Z (the next period not opened yet). The rebuilt model must be
// the one the uninterrupted Z left: its counters, the closed day and the
// day's totals zeroed, the grand total kept.
TEST_F(LiveRecoveryTest, AForcedRebuildFromAJournalEndingWithAZGivesTheModelAfterTheZ) {
  OwnModel own;
  const std::vector<DayStep> through_z(ProgrammedDay().begin(), ProgrammedDay().begin() + 9);
  ASSERT_EQ(CMD_REDUCAO_Z, through_z.back().code);
  RunDay(through_z, through_z.size());
  std::unique_ptr<FiscalDataModel> after_z(new FiscalDataModel);
  memcpy(static_cast<void*>(after_z.get()), model_.get(), sizeof(FiscalDataModel));
  const uint32_t coo = controller_.Contador_Get(COUNTER_COO);
  const uint32_t crz = controller_.Contador_Get(COUNTER_CRZ);
  const uint32_t cro = controller_.Contador_Get(COUNTER_CRO);
  const Financial gt = controller_.Totalizador_GetGT();
  ASSERT_EQ(1u, crz);
  ASSERT_FALSE(gt == Financial()) << "the day sold";
  ASSERT_TRUE(controller_.Totalizador_GetVB(0) == Financial()) << "the Z zeroed the day";
  const JORNADA_STATUS_INDEX day = model_->GetJornada()->GetStatus();

  // Taken back to before the Z (its counters and day), the seal broken.
  controller_.Contador_Set(COUNTER_COO, coo - 1);
  controller_.Contador_Set(COUNTER_CRZ, crz - 1);
  model_->GetJornada()->Init();
  ASSERT_EQ(0, controller_.CheckFDModelHash());
  velqara_test::TestCommandManager manager;
  int result = -1;
  ASSERT_TRUE(RunOnKernelThread([&] {
    OwnModel own;  // the test's model, as the executor holds it
    result = CheckRecoverFiscalData(&controller_, &manager, 1);
  }));
  EXPECT_EQ(1, result);
  EXPECT_EQ(1, controller_.CheckFDModelHash()) << "sealed";
  EXPECT_EQ(coo, controller_.Contador_Get(COUNTER_COO));
  EXPECT_EQ(crz, controller_.Contador_Get(COUNTER_CRZ)) << "the Z once";
  EXPECT_EQ(cro, controller_.Contador_Get(COUNTER_CRO));
  EXPECT_TRUE(gt == controller_.Totalizador_GetGT());
  EXPECT_TRUE(controller_.Totalizador_GetVB(0) == Financial());
  EXPECT_EQ(day, model_->GetJornada()->GetStatus());
  // The whole model as the Z left it, both passed through a snapshot: the
  // rebuild starts from the beginning of the period's file, on a model
  // reset as new, whose tables' fixed sizes differ from a zeroed one's.
  EXPECT_EQ(RecoverableState(*after_z, model_.get()), RecoverableState(*model_, model_.get()));
}

// ---- The start file by the logger's status ----

// A reader that only notes the file it was asked for, which it cannot read.
class NotingRetriever : public velqara::RecoveryRetriever {
 public:
  explicit NotingRetriever(std::string* name) : name_(name) {}
  int Init(FiscalDataController*) override { return 1; }
  int FindByName(const char* name) override {
    *name_ = name;
    return 0;
  }
  Command* GetNextCommand() override { return nullptr; }
  bool SnapshotLoaded() override { return false; }
  void Free() override {}

 private:
  std::string* name_;
};

// The printer's journal and logger, but a reader that notes the start file
// (a reader is made only once the start file was found); a status of its
// own when `status` is not -1.
class NotingJournal : public velqara::RecoveryJournal {
 public:
  velqara::RecoveryRetriever* NewRetriever() override {
    ++readers;
    return new NotingRetriever(&start);
  }
  int LoggerStatus() override {
    return status != -1 ? status : velqara::RecoveryJournal::LoggerStatus();
  }
  int status = -1;
  int readers = 0;
  std::string start;
};

TEST_F(LiveRecoveryTest, TheLoggerStatusChoosesTheStartFile) {
  struct Case {
    const char* name;
    int crz_closed;       // a closed period's file before, or -1
    int crz_open;         // the period left open, or -1
    bool open_snapshot;   // the open period's snapshot journaled
    bool rec_twin;        // a ".REC" twin of the open period opened after it
    bool unreadable;      // the open file's first record cannot be read
    int status_override;  // a status the logger never gives, or -1
    int status;           // the logger's status seen
    const char* start;    // "closed", "open" or "" (none: error 71)
  } cases[] = {
      {"1: the newest .REZ", 4, 5, true, false, false, -1, 1, "open"},
      {"1: no journal file", -1, -1, false, false, false, -1, 1, ""},
      {"2: the file of the Z period before", 4, 5, false, false, false, -1, 2, "closed"},
      {"2: CRZ 0", -1, 0, false, false, false, -1, 2, ""},
      {"3: the open file", 4, 5, true, false, false, -1, 3, "open"},
      {"4: first record unreadable", -1, 5, true, false, true, -1, 4, ""},
      {"5: a .REC twin open, the newest .REZ", -1, 5, true, true, false, -1, 5, "open"},
      {"other status", 4, 5, true, false, false, 0, 0, ""},
      {"other status", 4, 5, true, false, false, 6, 6, ""},
  };
  for (EFiscalMode mode : {MODE_MO, MODE_MPF}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == MODE_MPF ? " in MPF" : ""));
      velqara_test::ScopedVolume volume;
      std::string closed, open;
      ASSERT_TRUE(RunOnKernelThread([&] {
        if (c.crz_closed >= 0) closed = OpenPeriod(c.crz_closed, true);
        if (c.crz_open >= 0) open = OpenPeriod(c.crz_open, c.open_snapshot);
        if (c.rec_twin) {
          FileHeader header = velqara_test::PeriodHeader(kOpenTime, 5, 1, 1);
          ASSERT_EQ(0, CreateRecoverLogFile(5, &header, 4, 2, nullptr));
        }
        // The status 1 cases: the last file closed.
        if (c.status == 1) CloseLogFile();
      }));
      if (c.unreadable) volume.volume().FailReads(1, 2);  // after the header's two reads
      NotingJournal journal;
      journal.status = c.status_override;
      services_->recovery_journal = &journal;
      requests_.Clear();
      ModeManagerRecord().m_Mode = mode;
      CmdRecuperaFiscalDataInterno cmd;
      cmd.SetFDController(&controller_);
      cmd.SetCmdManager(&manager_);
      cmd.SetError(ERR_NO_ERROR);
      int status = -1;
      ASSERT_TRUE(RunOnKernelThread([&] {
        OwnModel own;
        cmd.Fiscal();
        status = IsLoggerReady();
        CloseLogFile();
      }));
      services_->recovery_journal = nullptr;
      if (c.status_override < 0) {
        EXPECT_EQ(c.status, status);
      }
      const std::string wanted = strcmp(c.start, "open") == 0     ? open
                                 : strcmp(c.start, "closed") == 0 ? closed
                                                                  : std::string();
      if (!wanted.empty()) {
        EXPECT_EQ(FileName(wanted), FileName(journal.start));
        EXPECT_GE(journal.readers, 1);
        EXPECT_EQ(0, requests_.CountInRecoveryBracket(MODE_REQUEST_MFD_READ_ERROR));
        continue;
      }
      EXPECT_EQ(0, journal.readers) << journal.start;
      const bool reported = mode != MODE_MPF;
      EXPECT_EQ(reported ? ERR_INT_RECUPERACAO_MFD : ERR_NO_ERROR, cmd.GetError());
      EXPECT_EQ(reported ? 1 : 0, requests_.CountInRecoveryBracket(MODE_REQUEST_MFD_READ_ERROR));
    }
  }
  volume_.Restart();  // each case's volume was installed over the fixture's
}

}  // namespace
