/*
 * Gives recovery tests a scripted journal and a live fiscal model they can seal, damage and
 * restore. The journal hands out one start file name; its retriever answers to that name by
 * copying a snapshot into the controller's model, then replays the records one by one as commands.
 * LiveModelTest works on the process-wide model and its copy, so it saves them, the mode and the
 * sleep hook on construction and puts them back on destruction.
 */
#include "firmware/executor_fixture.h"

#include <stdio.h>
#include <string.h>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/command_manager.h"
#include "commands/replay_buffer.h"
#include "firmware/executor_locks.h"
#include "firmware/power_fail.h"
#include "platform/host/host_env.h"
#include "protocol/host_frame.h"

namespace velqara_test {

// One digit per stage, in the order listed: a command that only checks and fills its reply gives
// "100001".
std::string Flags(const Command* c) {
  std::string f;
  for (BOOL b : {c->DoFiscalCheck(), c->DoFiscal(), c->DoPrint(), c->DoFiscalPostPrint(),
                 c->DoLog(), c->DoFillReply()})
    f += b ? '1' : '0';
  return f;
}
namespace {

const char kStartFile[] = "\\2024\\03\\0001.REZ";

void NoSleep(unsigned) {}

class SnapshotRetriever : public velqara::RecoveryRetriever {
 public:
  SnapshotRetriever(const FiscalDataModel* snapshot, const std::vector<JournaledCommand>* records)
      : snapshot_(snapshot), records_(records) {}
  // Has to run before FindByName, which writes through this controller.
  int Init(FiscalDataController* controller) override {
    controller_ = controller;
    return 1;
  }
  int FindByName(const char* name) override {
    if (strcmp(name, kStartFile) != 0) return 0;
    memcpy(static_cast<void*>(controller_->GetFiscalDataModel()), snapshot_,
           sizeof(FiscalDataModel));
    return 1;
  }
  // As the printer's reader: the frame dispatched into its slot, which
  // takes the record's times and the reader's controller.
  Command* GetNextCommand() override {
    if (next_ >= records_->size()) return nullptr;
    // The index moves before the size check, so a malformed record ends this call with null but is
    // not met again.
    const JournaledCommand& record = (*records_)[next_++];
    const std::string& bytes = record.payload;
    // One leading byte comes before the frame. The lower bound keeps the unsigned subtraction for
    // m_CmdLength from wrapping; a record of exactly 1 + kFraming bytes has length 0.
    if (bytes.size() < 1 + host_frame::kFraming ||
        bytes.size() > 1 + host_frame::kMaxFrameSize) {
      return nullptr;
    }
    CommandDataFisco frame;
    memcpy(frame.m_CtrlBuffer, bytes.data() + 1, host_frame::kControlBytes);
    frame.m_CmdLength = static_cast<uint32_t>(bytes.size() - 1 - host_frame::kFraming);
    memcpy(frame.m_CmdBuffer, bytes.data() + 1 + host_frame::kControlBytes, frame.m_CmdLength);
    frame.m_Checksum = static_cast<BYTE>(bytes.back());
    // Decoding reads the frame's own buffers, so it follows the copies.
    frame.m_Cmd = frame.DecodeCommandCode();
    frame.Validate();
    Command* command = slot_.Dispatch(&frame, static_cast<unsigned char>(bytes[0]));
    RtcAbsoluteTime start;
    start = record.start;
    RtcAbsoluteTime end;
    end = record.end;
    command->SetExecStart(start);
    command->SetExecEnd(end);
    command->SetFDController(controller_);
    return command;
  }
  bool SnapshotLoaded() override { return true; }
  void Free() override {}

 private:
  const FiscalDataModel* snapshot_;
  const std::vector<JournaledCommand>* records_;
  size_t next_ = 0;
  ReplayBuffer slot_;
  FiscalDataController* controller_ = nullptr;
};

void EmptyAreas() {
  for (int i = 0; i < kInterfaceCount; ++i) {
    Restart_Commands(i, 0);
    PowerControl[i] = 0;
    PowerCounter[i] = 0;
  }
  cmdPafManager.SetInterfaceType(_PAF_);
  cmdFiscoManager.SetInterfaceType(_FISCO_);
  // Comes after the resets and the interface types, so that it works on the finished areas.
  for (int i = 0; i < kInterfaceCount; ++i) Update_Commands_CS(i);
  ResetPowerFailRunFlags();
}

}  // namespace

ScriptedRecoveryJournal::ScriptedRecoveryJournal() : snapshot(new FiscalDataModel) {
  snapshot->Init(1);
  FiscalDataController c;
  c.Init(snapshot.get());
  c.Contador_Set(COUNTER_COO, kJournalCoo);
  // Sealed after the counter is set, since a later change would leave the hash stale.
  snapshot->UpdateHash();
}

int ScriptedRecoveryJournal::FindStartFile(char* name, int size) {
  ++searches;
  pause_flag_at_search = g_iCCD_RG_TimerPauseFlag;
  // Without replays the search fails with -19 and name is left untouched.
  if (!replays) return -19;
  snprintf(name, size, "%s", kStartFile);
  return 0;
}

velqara::RecoveryRetriever* ScriptedRecoveryJournal::NewRetriever() {
  return new SnapshotRetriever(snapshot.get(), &records);
}

LiveModelTest::LiveModelTest()
    : saved_model_(new FiscalDataModel(g_FiscalDataModel)),
      saved_copy_(new FiscalDataModel(g_FiscalDataModelCopy)),
      saved_mode_(ModeManagerRecord()),
      saved_sleep_(velqara::ChangeEnv(&velqara::Env::sleep, &NoSleep)) {
  services_->recovery_journal = &journal_;
  ModeManagerRecord().m_Mode = MODE_MO;
  SealFreshModel();
  EmptyAreas();
}

void LiveModelTest::BeginMovementOn(int day) {
  OwnModel own;  // the test's model: no other thread writes it
  Jornada* jornada = g_FiscalDataModel.GetJornada();
  RtcAbsoluteTime started;
  started.Set(day, 3, 2024, 8, 0, 0);
  ASSERT_EQ(1, jornada->Inicia_Jornada(1, 1, started));
  ASSERT_EQ(1, jornada->Habilita_MovimentoFiscal(started));
  ASSERT_EQ(1, jornada->Inicia_MovimentoFiscal(started));
  // Each step above has to return 1 or the function stops before this resealing; the calling test
  // itself goes on.
  fdc_.UpdateFDModelHash_AndBackupFiscalData();
}

void LiveModelTest::SealFreshModel() {
  OwnModel own;  // the test's model: no other thread writes it
  g_FiscalDataModel.Init(1);
  fdc_.Init(nullptr);
  fdc_.Ext_SetImpressaoDocumentos(1);
  fdc_.Contador_Set(COUNTER_COO, 10);
  // Exactly 14 digits, with no terminator.
  memcpy(g_FiscalDataModel.GetDadosContribuinte()->Getm_CNPJ(), "12345678000199", 14);
  fdc_.UpdateFDModelHash_AndBackupFiscalData();
}

LiveModelTest::~LiveModelTest() {
  // Done while NoSleep is still installed; the saved hook, mode and models go back afterwards.
  EmptyAreas();
  velqara::ChangeEnv(&velqara::Env::sleep, saved_sleep_);
  ModeManagerRecord() = saved_mode_;
  g_FiscalDataModelCopy = *saved_copy_;
  g_FiscalDataModel = *saved_model_;
}

void LiveModelTest::DamageModelAndCopy() {
  fdc_.InvalidateFiscalData();
  ASSERT_EQ(0, fdc_.CheckFDModelHash());
  ASSERT_EQ(0, fdc_.CheckFDCopyHash());
}

// The copy keeps a valid hash here; only the model fails its check.
void LiveModelTest::DamageModel() {
  fdc_.InvalidateFiscalDataModel();
  ASSERT_EQ(0, fdc_.CheckFDModelHash());
  ASSERT_EQ(1, fdc_.CheckFDCopyHash());
}

}  // namespace velqara_test
