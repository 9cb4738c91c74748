#include "firmware/command_executor.h"

#include <algorithm>
#include <initializer_list>

#include "commands/command.h"
#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands.h"
#include "commands/work_notice.h"
#include "documents/resumable_print.h"
#include "firmware/business_day.h"
#include "firmware/executor_locks.h"
#include "firmware/fiscal_data_recovery.h"
#include "live_services/waiting_rtd_command.h"
#include "firmware/power_fail.h"
#include "modes/mode_record.h"
#include "mode_manager/mode_service.h"
#include "modes/mode_requests.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "platform/services/nvram_config.h"
#include "storage/logger_service.h"

int32_t check_mpf = 1;

namespace {

constexpr int kUnknown = CMD_UNKNOWN;
constexpr int kSync = CMD_SYNC;
constexpr int kStatus = CMD_STATUS;

// The commands that run on a printer whose fiscal data are damaged: no
// integrity check before them.
constexpr EEscCmd kNoIntegrityCheck[] = {
    CMD_RECUPERA_FISCAL_DATA, CMD_DOWNLOAD_SB,         CMD_DOWNLOAD_MF,
    CMD_DOWNLOAD_TDM,         CMD_UPLOAD_SB,           CMD_DOWNLOAD_MFD,
    CMD_TEST_MF_MFD_READ_WRITE, CMD_CAPTURA_ELETRONICA_DADOS};

// The commands that leave the power-fail control alone before they run.
constexpr EEscCmd kNoPowerControlBefore[] = {
    CMD_RECUPERA_FISCAL_DATA,   CMD_DOWNLOAD_SB,  CMD_DOWNLOAD_MF,
    CMD_DOWNLOAD_TDM,           CMD_UPLOAD_SB,    CMD_SETA_TEMPO_OPERACIONAL,
    CMD_DOWNLOAD_MFD,           CMD_LEITURA_CUPOM_FISCAL_XML, CMD_TEST_MF_MFD_READ_WRITE};

// The commands after which the internal queue is not backed up.
constexpr int kNoQueueBackup[] = {
    kUnknown,        kSync,           kStatus,          CMD_RECUPERA_FISCAL_DATA,
    CMD_SETA_TEMPO_OPERACIONAL, CMD_DOWNLOAD_SB, CMD_DOWNLOAD_MF, CMD_DOWNLOAD_TDM,
    CMD_UPLOAD_SB,   CMD_DOWNLOAD_MFD, CMD_LEITURA_CUPOM_FISCAL_XML};

// The commands after which the power-fail control is left as it is.
constexpr int kNoPowerControlAfter[] = {
    kUnknown,         kSync,           kStatus,       CMD_DOWNLOAD_SB, CMD_DOWNLOAD_MF,
    CMD_DOWNLOAD_TDM, CMD_UPLOAD_SB,   CMD_DOWNLOAD_MFD, CMD_LEITURA_CUPOM_FISCAL_XML};

// The receipt commands that keep the power-fail control on after them.
constexpr EEscCmd kReceiptCommands[] = {CMD_ABRE_CUPOM, CMD_VENDE_ITEM, CMD_CANCELA_ITEM,
                                        CMD_ABRE_CUPOM_NF, CMD_VENDE_ITEM_NF};

// The commands that always print.
constexpr EEscCmd kAlwaysPrint[] = {
    CMD_LEITURA_X,           CMD_REDUCAO_Z,          CMD_LEITURA_MF,
    CMD_REIMPRESSAO_MFD,     CMD_UPLOAD_SB,          CMD_ENTRADA_MIL_INTERNO,
    CMD_SAIDA_MIL_INTERNO,   CMD_LEITURA_X_ENTRADA_INTERVENCAO,
    CMD_LEITURA_X_SAIDA_INTERVENCAO, CMD_ENTRADA_MBD_INTERNO, CMD_ENTRADA_MIT_INTERNO,
    CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, CMD_TESTE_DE_GUILHOTINA};

template <class Code, size_t N>
bool IsOneOf(int type, const Code (&codes)[N]) {
  return std::find(codes, codes + N, static_cast<Code>(type)) != codes + N;
}

bool IsControlCode(int type) { return type == kUnknown || type == kSync || type == kStatus; }

const char kCheckFDFailed[] =
    "\r\n*****************\r\nCheckFD returned FALSE!!!!\r\n***************\r\n";

// The fiscal data could not be proved sound: only the reply remains.
void OnlyReply(Command* cmd) {
  cmd->SetError(ERR_HASH_NVRAM);
  cmd->SetExecutionFlags(0, 0, 0, 0, 0, 1);
}

// The words that name one run of a command in the model's seal: its
// interface, code, sequence and start time (0 before it started).
struct RunOwner {
  uint32_t words[kSealOwnerWords];
  RunOwner(const Command* cmd, int iface)
      : words{0x5EA10000u | static_cast<uint32_t>(iface & 0xFF),
              static_cast<uint32_t>(cmd->GetCmdType()),
              static_cast<uint32_t>(cmd->GetSequenceCmd()), cmd->GetExecStart().Seconds()} {}
};

// At start, before the resume: a head command whose effects the kept model
// holds. One cut between that seal and its status (CMD_FILL_REPLY_OK) is
// taken up as a cut right after the status: what remains is its print.
// The command (its status raised and sealed), or null.
Command* TakeUpSealedEffects(CommandManager* manager, FiscalDataController* controller,
                             int iface) {
  for (Command* head : {manager->HeadExec(), manager->HeadInternalExec()}) {
    if (head == nullptr || head->GetExecStart().Seconds() == 0 ||
        controller->FDModelSealedFor(RunOwner(head, iface).words) != 1) {
      continue;
    }
    if (IsStatusLower(head->GetStatus(), CMD_FILL_REPLY_OK)) {
      head->SetStatus(CMD_FILL_REPLY_OK);
      Update_Commands_CS(iface);
    }
    return head;
  }
  return nullptr;
}

// The longest an idle executor waits for a queued command before it does
// the idle work again. That work acts at whole seconds of the clock (the
// voucher's forced closing, the RTD wait, the download timer, the business
// day), so each of its times is met within a tenth of a second.
constexpr unsigned kIdleWaitMs = 100;

RtcAbsoluteTime Now() {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  return now;
}

// CheckFiscalModeForDay's answer when there is no mode manager to tell.
constexpr int kNoModeManager = -3;

// For the length of one command's run: the write time of the registers its
// stores write through the executor's controller on this thread
// (StampRegistersAt); the clock's again after it, whichever way it ends.
class RegisterStamp {
 public:
  RegisterStamp(FiscalDataController* controller, RtcAbsoluteTime at) : controller_(controller) {
    controller_->StampRegistersAt(at);
  }
  ~RegisterStamp() { controller_->StampRegistersAt(RtcAbsoluteTime()); }
  RegisterStamp(const RegisterStamp&) = delete;
  RegisterStamp& operator=(const RegisterStamp&) = delete;

 private:
  FiscalDataController* controller_;
};

}  // namespace

int PrintCommandEnabled(FiscalDataController* controller, EEscCmd type) {
  if (IsOneOf(type, kAlwaysPrint)) return 1;
  return controller != nullptr ? controller->Ext_GetImpressaoDocumentos() : 0;
}

CommandExecutor::CommandExecutor(CommandManager* manager)
    : manager_(manager),
      interface_(0),
      current_(nullptr),
      current_internal_(false),
      frame_(nullptr),
      day_told_(kDayNotTold) {}

int CommandExecutor::Recover(int force) {
  return CheckRecoverFiscalData(&controller_, manager_, force);
}

void CommandExecutor::Start() {
  interface_ = manager_->GetInterfaceType();
  // No command of an ended run is running.
  CommandManager::SetRunning(interface_, false);
  // Before anything prints: what the print a power failure cut left on
  // paper (a print resumes on the host interface's executor alone).
  if (interface_ == _PAF_) ResumablePrint::SettleAfterPowerFailure(CurrentPrinterDevice());
  // The reply image kept across the restart owns nothing any more.
  manager_->ReplyKeptAcrossRestart();

  bool restored_from_copy = false;
  bool defaults_applied = false;
  Command* sealed = nullptr;
  int resume = 0;
  {
    MainManagerGuard executor;
    // Under the lock: the keyboard menu of the start-up reads the settings.
    if (nvramConfig.CheckHash() == 0) nvramConfig.Init();
    {
      FiscalDataGuard fiscal_data;
      controller_.Init(nullptr);
    }
    // Published once bound: the synchronous replies use it at once.
    SetLiveFDController(&controller_);
    // Unsealed changes of a command cut in the middle are about to be taken
    // back from the copy: a resumed command may owe its effects again.
    // The start asks the model's digest several times while nothing may
    // write it but itself: each answer after the first is hashed again only
    // when something wrote a model since (CheckFDModelHashIfChanged). Bytes
    // changed behind the model are found by the check before each command.
    restored_from_copy =
        controller_.CheckFDModelHashIfChanged() == 0 && controller_.CheckFDCopyHash() != 0;
    // Asked before anything seals the model again.
    if (interface_ == _PAF_ && IsPowerControlEnabled(interface_) == 1) {
      sealed = TakeUpSealedEffects(manager_, &controller_, interface_);
    }
    if (controller_.CheckFDModelHashIfChanged() == 0) {
      if (check_mpf != 0 && GetFiscalMode() == MODE_MPF) {
        VyrCreateBigDir("\\LOGO");
        VyrCreateBigDir("\\MODE");
        {
          FiscalDataGuard fiscal_data;
          controller_.InitDefaultConfig();
          g_COOUltimoCupomFiscal = 0;
          g_COOUltimoCCD = 0;
          g_ValorPagoUltimoCupom = Financial();
        }
        check_mpf = 0;
        defaults_applied = true;
        if (interface_ == _PAF_) Recover(1);
      }
      if (interface_ == _PAF_) Recover(0);
    }
    // A model that could be neither proved sound nor rebuilt stays unsealed,
    // so that every command finds it damaged; a new printer's defaults are
    // sealed.
    const bool sound = defaults_applied || controller_.CheckFDModelHashIfChanged() == 1;
    controller_.LoadMF();
    {
      FiscalDataGuard fiscal_data;
      controller_.Cupom_InitItemComplementoCfe();
      if (sound) controller_.UpdateFDModelHash_AndBackupFiscalData();
    }
    if (interface_ == _PAF_) WaitingRtdCommand::loadRtdFromMf(&controller_);
    resume = IsPowerControlEnabled(interface_);
  }

  {
    MainManagerGuard executor;
    if (resume != 1) ReleaseFinishedCommands();
    if (resume == 1 && interface_ == _PAF_) {
      int internal = 0;
      Command* cmd = PowerFailReturn(manager_, &controller_, interface_, &internal);
      if (cmd != nullptr && cmd->GetCmdType() != CMD_SETA_TEMPO_OPERACIONAL) {
        // The copy a command's own seal made holds its effects already.
        if (restored_from_copy && !defaults_applied && cmd != sealed &&
            RebuildEffectsFromJournal(cmd, &controller_, manager_) == 0) {
          RedoEffectsLostToRestore(cmd);
        }
        cmd = PrepareCommand(cmd, manager_, internal);
        if (cmd != nullptr && cmd->DoFiscal() == 1) Recover(0);
      } else {
        EnablePowerControl(interface_);
      }
      Update_Commands_CS(interface_);
      // The start's seals name the resumed command again, for a second cut.
      if (cmd != nullptr && cmd == sealed) {
        FiscalDataGuard fiscal_data;
        controller_.SealFDModelFor(RunOwner(cmd, interface_).words);
      }
      // Its printer device, forgotten with the ended run, is bound when it
      // runs (Execute).
      current_ = cmd;
      current_internal_ = internal != 0;
    }
    // The mode manager settled the mode before this thread started, on the
    // day it could read then (or the one its record kept); the start's
    // checks may have moved it since. Told before the first frame, which
    // admission queues only from here.
    TellModelState();
  }
  // The clock may have left the day the model holds while the printer was
  // off (a Z in the evening, switched on next morning): the check runs
  // before the first frame is let in, and what it queues keeps frames out
  // until it ran. A resumed command runs first, as at any turn.
  if (current_ == nullptr) CheckBusinessDay(Now());
  if (interface_ == _PAF_) CommandManager::SetStarting(false);
}

void CommandExecutor::ReleaseFinishedCommands() {
  for (;;) {
    bool internal = true;
    Command* head = manager_->HeadInternalExec();
    if (head == nullptr || IsStatusLower(head->GetStatus(), CMD_END_EXEC_OK)) {
      internal = false;
      head = manager_->HeadExec();
    }
    if (head == nullptr || IsStatusLower(head->GetStatus(), CMD_END_EXEC_OK)) return;
    ReleaseSlot(head, internal);
  }
}

int CommandExecutor::Turn() {
  if (current_ == nullptr) {
    current_ = manager_->HeadInternalExec();
    current_internal_ = true;
  }
  if (current_ == nullptr) {
    // A host frame can come in before any idle turn has seen the hour
    // the clock reached (a new morning after a Z, 02:00 after an open
    // day): it would meet the business day as it was. The head is read
    // once: a frame admitted after this read (the slot of the command
    // before it is free) waits for the next turn and its check. The clock
    // is read once: the frame runs at the instant the check judged, which
    // its document carries (RunInstant).
    Command* frame = manager_->HeadExec();
    if (frame != nullptr) {
      const RtcAbsoluteTime now = Now();
      CheckBusinessDay(now);
      current_ = manager_->HeadInternalExec();
      if (current_ == nullptr) {
        current_ = frame;
        current_internal_ = false;
        frame_ = frame;
        frame_at_ = now;
      }
    }
  }
  if (current_ == nullptr) {
    IdleWork();
    return 0;
  }
  {
    MainManagerGuard executor;
    Execute(current_, current_internal_);
    current_ = nullptr;
    frame_ = nullptr;
  }
  return 1;
}

void CommandExecutor::IdleWork() {
  ChecaFechamentoCCDGerencial(interface_, &controller_, manager_);
  WaitingRtdCommand::getInstance()->tickSecond();
  CmdDownloadMFD::eventTimer();
  CheckBusinessDay(Now());
}

void CommandExecutor::CheckBusinessDay(RtcAbsoluteTime now) {
  if (interface_ != _PAF_ || GetFiscalMode() == MODE_CMBD) return;
  CheckJornada(&controller_, manager_, now);
  MainManagerGuard executor;
  TellModelState();
}

RtcAbsoluteTime CommandExecutor::RunInstant(const Command* cmd) const {
  return cmd == frame_ ? frame_at_ : Now();
}

void CommandExecutor::JudgeFrameAgainIfStale(Command* cmd) {
  if (cmd != frame_ || cmd->GetExecStart().Seconds() != 0 ||
      cmd->GetState() == CMD_PF_RECOVER || !IsStatusLower(cmd->GetStatus(), CMD_FILL_REPLY_OK) ||
      manager_->JudgedAt() == CommandManager::ReleasedCount()) {
    return;
  }
  if (JudgeAgain(cmd, manager_)) Update_Commands_CS(interface_);
}

void CommandExecutor::TellModelState() {
  if (interface_ != _PAF_) return;
  TellLastDocumentTime(controller_.Jornada_GetDataUltimoComando().Seconds());
  const int day = controller_.Jornada_GetStatus();
  if (day == day_told_) return;
  // Told with the request: the mode manager only tries the lock this
  // thread holds, and would otherwise check against the day it read last.
  // A request it never got (its thread stopping, a failed send) leaves the
  // day untold, to be told at the next end of a step.
  const int answer = CheckFiscalModeForDay(day);
  if (answer < 0 && answer != kNoModeManager) return;
  day_told_ = day;
  // The mode may have moved with the day: a frame judged before is judged
  // again (admission's WAK, or the executor's JudgedAt).
  CommandManager::NoteDayMoved();
}

int CommandExecutor::RunAspects(Command* cmd, int type, bool internal) {
  // A model that cannot be proved sound leaves only the reply; the steps
  // up to the journal record are skipped, so that nothing seals it.
  const bool sound =
      IsOneOf(type, kNoIntegrityCheck) || interface_ != _PAF_ || Recover(0) == 1;
  if (!sound) OnlyReply(cmd);
  ClearUserCancel(interface_);
  if (!IsOneOf(type, kNoPowerControlBefore) && interface_ == _PAF_ &&
      cmd->GetState() != CMD_PF_RECOVER) {
    EnablePowerControl(interface_);
  }
  if (cmd->GetExecStart().Seconds() == 0) cmd->SetExecStart(RunInstant(cmd));
  // A host frame's registers carry the instant its documents and its
  // journal record carry, its start: the recovery from the journal takes a
  // register written between the frame's start and end, whatever the clock
  // read meanwhile. An internal command's carry the clock's reading at
  // their write.
  const RegisterStamp stamp(&controller_, internal ? RtcAbsoluteTime() : cmd->GetExecStart());
  // Its state, reply copy and start time sealed before any of its effects:
  // a cut from here on finds it in execution and resumes it (with the
  // power-failure notice), never takes it for a command still queued.
  Update_Commands_CS(interface_);

  int ret = sound && cmd->CheckDefault() == 1 ? 1 : 0;
  if (ret == 1 && cmd->DoFiscalCheck() == 1) {
    ret = cmd->Verify_CMD_List_MIL_CheckSum() == 1 ? cmd->Verify_CMD_List_MIL()
                                                   : cmd->Reinit_CMD_List_MIL();
    if (ret == 1) ret = cmd->FiscalCheck();
  }
  if (ret == 1 && cmd->DoFiscal() == 1) {
    if (cmd->DoLog() == 1) cmd->OpenJournalBeforeEffects();
    ret = cmd->Fiscal();
    if (ret == 1 && controller_.CheckFD() != 0) {
      FiscalDataController::FiscalDataControlerLogicalError(kCheckFDFailed);
      ret = 0;
      cmd->SetError(ERR_CAP_TOTALIZADOR);
    }
    if (ret == 0 && interface_ == _PAF_ && Recover(0) == 0) OnlyReply(cmd);
  }
  if (ret == 1) {
    if (cmd->GetExecEnd().Seconds() == 0) {
      cmd->SetExecEnd(RunInstant(cmd));
      Update_Commands_CS(interface_);
      CheckPowerFail("MainManager");
    }
    if (cmd->DoLog() == 1) {
      ret = cmd->Log();
      if (ret == 0 && Recover(0) == 0) OnlyReply(cmd);
    }
  }
  if (cmd->DoFillReply() == 1) {
    if (cmd->GetFDController() == nullptr) cmd->SetFDController(&controller_);
    if (cmd->FillReply(0) == 1) {
      manager_->CopyToReply(cmd);
      manager_->SetReplyReady();
      cmd->SetFillReply(0);
    }
    // The reply slot and the reply's state are sealed with the areas at
    // once: a start that found them unsealed would empty the queues and
    // drop this command, whose success the host may already hold. A reply
    // left for after the print wrote into the slot all the same.
    Update_Commands_CS(interface_);
  }
  if (ret == 1 && type != CMD_RECUPERA_FISCAL_DATA && type != CMD_UPLOAD_SB) {
    // The model is sealed before the status that says so, naming this
    // run: a cut between the two finds the effects in the model and the
    // start takes the status up (TakeUpSealedEffects); a cut before the
    // seal finds neither, and the command runs its effects once more.
    // A command that runs without the integrity check never seals a model
    // whose digest fails (-1): that would pass damaged data off as sound.
    const RunOwner owner(cmd, interface_);
    int sealed = -1;
    {
      FiscalDataGuard fiscal_data;
      sealed = IsOneOf(type, kNoIntegrityCheck) ? controller_.SealSoundFDModelFor(owner.words)
                                                : controller_.SealFDModelFor(owner.words);
    }
    if (sealed >= 0) CheckPowerFail("Seal");
  }
  SetStatus(cmd, CMD_FILL_REPLY_OK);
  if (ret == 1 && cmd->DoPrint() == 1) {
    if (PrintCommandEnabled(&controller_, static_cast<EEscCmd>(type)) == 1) {
      CheckPowerFail("MainManager");
      cmd->BloqueiaTeclado();
      PrinterDevice* device = cmd->GetPrinterDevice();
      {
        // Resumed after a power failure, a print goes on from the line the
        // cut kept from the paper.
        ResumablePrint resumable(cmd);
        ret = cmd->Print();
      }
      cmd->SetPrinterDevice(device);
      cmd->DesbloqueiaTeclado();
    }
    SetStatus(cmd, CMD_PRINT_OK);
    CheckPowerFail("MainManager");
  }
  return ret;
}

void CommandExecutor::FillReplyAfterPrint(Command* cmd, int type) {
  if (cmd->DoFillReply() != 1) return;
  if (cmd->GetFDController() == nullptr) cmd->SetFDController(&controller_);
  cmd->FillReply(0);
  manager_->SetReplyReady();
  SetStatus(cmd, CMD_FILL_REPLY_OK);
  // A printed command keeps its higher status: the reply written into its
  // slot and the ready state are sealed here, and so is the reply's copy.
  Update_Commands_CS(interface_);
  CheckPowerFail("MainManager");
  if (!IsControlCode(type) && type != CMD_ALTERA_STATUS_JORNADA) {
    manager_->CopyToReply(cmd);
    Update_Commands_CS(interface_);
  }
}

void CommandExecutor::ReleaseSlot(Command* cmd, bool internal) {
  if (internal) {
    manager_->ReleaseInternalCommand(cmd);
  } else {
    manager_->ReleaseCommand(cmd);
  }
  CommandManager::SetRunning(interface_, false);
  if (auto released = InstalledFirmwareServices().slot_released) released(manager_);
  Update_Commands_CS(interface_);
}

void CommandExecutor::Execute(Command* cmd, bool internal) {
  // From here to its slot's release the command's slot is written without
  // the command lock: other threads' seals are left to this one.
  CommandManager::SetRunning(interface_, true);
  JudgeFrameAgainIfStale(cmd);
  const int type = cmd->GetCmdType();
  cmd->SetFDController(&controller_);
  cmd->SetCmdManager(manager_);
  // A command kept across a restart forgot the ended run's printer.
  if (cmd->GetPrinterDevice() == nullptr) cmd->SetDefaultPrinterDevice();
  // No model is sealed for a run whose effects are still to come.
  if (IsStatusLower(cmd->GetStatus(), CMD_FILL_REPLY_OK)) controller_.ForgetFDModelSealOwner();
  if (cmd->GetState() != CMD_PF_RECOVER) cmd->SetState(CMD_IN_EXECUTION);
  if (cmd->DoFillReply() == 1 && !IsControlCode(type) && type != CMD_ALTERA_STATUS_JORNADA) {
    manager_->CopyToReply(cmd);
  }
  const bool runs = cmd->IsValid() == 1 && !IsControlCode(type);
  if (runs) RunAspects(cmd, type, internal);
  FillReplyAfterPrint(cmd, type);
  cmd->Free();

  // What remains to be done to the finished command is done while it still
  // holds its slot: once released, the dispatcher may refill the slot.
  if (!IsOneOf(type, kNoQueueBackup) && interface_ == _PAF_) {
    BackupFilasComandosInternos(interface_, manager_, internal ? cmd : nullptr);
  }
  SetStatus(cmd, CMD_END_EXEC_OK);
  CheckPowerFail("MainManager");
  // Once the slot is free the next frame is admitted, and judged by the
  // mode: the mode follows the day this command left first. Told while the
  // power-fail control still stands as the command ran: a cut meanwhile
  // resumes the command, and only its reply remains.
  TellModelState();
  if (runs && !IsOneOf(type, kNoPowerControlAfter)) {
    if (manager_->GetInternalFreeCount() == kInternalCommandSlots &&
        controller_.Suporte_ExisteDocumentoAberto(nullptr) == 0) {
      DisablePowerControl(interface_);
    }
    if (IsOneOf(type, kReceiptCommands) ||
        (type == CMD_EFETUA_PAGAMENTO && interface_ == _PAF_)) {
      EnablePowerControl(interface_);
    }
  }
  // Kept on through a receipt, the word would otherwise keep counting
  // down over its commands' cuts and drop a later one, already journaled.
  RefillPowerFailAttempts(interface_);
  ReleaseSlot(cmd, internal);
}

void MainManager(uintptr_t cmdManager, uintptr_t) {
  CommandExecutor executor(reinterpret_cast<CommandManager*>(cmdManager));
  executor.Start();
  while (VyrStopRequested() == 0) {
    if (executor.Turn() == 0) WaitQueuedWork(kIdleWaitMs);
  }
}
