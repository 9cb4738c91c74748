// The fiscal-data recovery command: finds the journal file to start from,
// replays the journal from its snapshot into the reset live model, owes the
// CF-e signature record of a last receipt that has none, seals the rebuilt
// model and tells the mode manager how it went.
//
// A model is sealed only when it was rebuilt: no start file (also an empty
// name), a reader that cannot start at that file or that ends without
// loading a snapshot fail the attempt.
#include "fiscal/fiscal_recovery.h"

#include <string.h>

#include "commands/command_codes.h"
#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "journal_volume/mfd_search.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "modes/mode_requests.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "printer/null_printer_device.h"
#include "storage/logger_service.h"

namespace velqara {
namespace {

constexpr int kNameSize = 256;
constexpr int kNoStartFile = -19;

// ---- The mode manager's requests, in one place ----

enum RecoveryNews { kJournalUnreadable, kModelNotRebuilt, kModelRebuilt };

// Each change of cause is closed off from the manager's own checks by the
// recovery bracket.
void TellModeManager(RecoveryNews news, uint32_t cause) {
  // A rebuilt model is reported only while the NVRAM error is among the recorded causes; without
  // it there is nothing to clear and the bracket stays untouched. The two failures are reported
  // whatever the causes are.
  if (news == kModelRebuilt && !(RecordedCauses() & MC_MBT_NVRAM_ERROR)) return;
  // Ended before the request and started again after it, so a call that gets past the test above
  // leaves the recovery started.
  SetRecoveryEnd();
  switch (news) {
    case kJournalUnreadable:
      SetMfdReadError(EMC_CMBD_MFD_READ_ERROR);
      break;
    case kModelNotRebuilt:
      SetNvramError(static_cast<EExtendedModeCause>(cause));
      break;
    case kModelRebuilt:
      ClearNvramError();
      break;
  }
  SetRecoveryStart();
}

// ---- The printer's own journal ----

class PrinterRetriever : public RecoveryRetriever {
 public:
  int Init(FiscalDataController* controller) override { return reader_.Init(controller); }
  int FindByName(const char* name) override { return reader_.FindByName(name); }
  Command* GetNextCommand() override { return reader_.GetNextCommand(); }
  bool SnapshotLoaded() override { return reader_.SnapshotsLoaded() > 0; }
  void Free() override { reader_.Free(); }

 private:
  MfdFiscoPrinterRetrieveCommand reader_;
};

// Matches the extension in all capitals or all small letters, not ".Rez". The length test keeps
// the pointer from falling before the start of a short name.
bool EndsInRez(const char* name) {
  const size_t n = strlen(name);
  return n >= 4 && (strcmp(name + n - 4, ".REZ") == 0 || strcmp(name + n - 4, ".rez") == 0);
}

RecoveryJournal g_printer_journal;

// Asked anew at each recovery, so a journal installed later is still picked up.
RecoveryJournal* Journal() {
  RecoveryJournal* installed = InstalledFirmwareServices().recovery_journal;
  return installed != nullptr ? installed : &g_printer_journal;
}

}  // namespace

int RecoveryJournal::LoggerStatus() {
  RecoverLoggerFromBkp();
  return IsLoggerReady();
}

// The name must come in zeroed: under status 2 a search without a match leaves it as it was, and
// the last line then tells "none" by its first character.
int RecoveryJournal::FindStartFile(char* name, int size) {
  switch (LoggerStatus()) {
    case 3: {
      char path[kNameSize] = {};
      const int found = GetLoggerFullPath(path);
      // A negative code is passed on; a positive one becomes -19, so a failure comes back negative
      // either way.
      if (found != 0) return found < 0 ? found : kNoStartFile;
      snprintf(name, size, "%s", path);
      break;
    }
    case 2: {
      const int crz = GetLoggerCRZ();
      if (crz <= 0) return kNoStartFile;
      SearchParameters params = {};
      // Both bounds are the same period: with a counter of 5 the search runs from 4 to 4. A
      // counter of 1 gives period 0.
      if (SetSearchParam(1, crz - 1, crz - 1, &params) != 0) return kNoStartFile;
      FilesIterator* files = MfdSearchServices::findFiles("\\", ValidateFile, 1, &params);
      const char* first = files != nullptr ? files->next() : nullptr;
      // Copied out before the iterator that handed over the pointer is deleted.
      if (first != nullptr) snprintf(name, size, "%s", first);
      delete files;
      break;
    }
    case 1:
    case 5:
      if (MfdSearchServices::findLastFile("\\", name, size, 0) != 0 || !EndsInRez(name)) {
        return kNoStartFile;
      }
      break;
    default:  // 4, and a status the logger never gives
      return kNoStartFile;
  }
  return name[0] != '\0' ? 0 : kNoStartFile;
}

RecoveryRetriever* RecoveryJournal::NewRetriever() { return new PrinterRetriever; }

}  // namespace velqara

using velqara::TellModeManager;

// Called with each replayed command to follow the last receipt, then once with null to queue what
// is still owed. The flag is -1 when nothing is owed, 1 after CMD_CANCELA_CUPOM and 0 after the
// other two receipt commands. A receipt with COO 120 raises it; a signature record for 120 puts it
// back to -1, while one for 119 leaves it raised.
void CmdRecuperaFiscalDataInterno::CheckCFXmlSignatureCommand(Command* tCmd) {
  if (tCmd == nullptr) {
    if (m_iGenerateCmdRecoverCFXmlSignature < 0 || FDController == nullptr) return;
    CmdGravaAssinaturaCfeInterno owed(m_iGenerateCmdRecoverCFXmlSignature,
                                      FDController->Contador_Get(COUNTER_COO));
    if (m_CmdManager != nullptr &&
        m_CmdManager->AppendCmdToInternalExecQueue(&owed, sizeof(owed)) == 1) {
      Update_Commands_CS(0);
    }
    return;
  }
  switch (tCmd->GetCmdType()) {
    case CMD_FECHA_CUPOM:
    case CMD_CANCELA_CUPOM:
    case CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO:
      // The replay calls this after the command's own Fiscal, so the counter read here already
      // includes its effect.
      if (tCmd->GetFDController() != nullptr) {
        m_iLastCFCoo = tCmd->GetFDController()->Contador_Get(COUNTER_COO);
      }
      m_iGenerateCmdRecoverCFXmlSignature = tCmd->GetCmdType() == CMD_CANCELA_CUPOM ? 1 : 0;
      break;
    case CMD_GRAVA_ASSINATURA_CFE_INTERNO:
      if (static_cast<CmdGravaAssinaturaCfeInterno*>(tCmd)->GetCOODocumento() == m_iLastCFCoo) {
        m_iGenerateCmdRecoverCFXmlSignature = -1;
      }
      break;
    default:
      break;
  }
}

// The frame (rules, feeds, the wait) goes to the global printer, the three
// lines to the command's; nothing is printed when the command's printer
// cannot print.
void CmdRecuperaFiscalDataInterno::PrintRecuperaDadosNVRAM() {
  static const char* const kLines[] = {
      " ERRO NA MEM\xD3RIA DE TRABALHO ",
      " RECUPERANDO DADOS DA MEM\xD3RIA DE FITA DETALHE ",
      " IMPRESS\xC3O SOMENTE EM MODO DEBUG ",
  };
  if (m_PrinterDevice == nullptr || m_PrinterDevice->CanPrint() == 0) {
    m_eError = ERR_FALHA_IMPRESSAO;
    return;
  }
  PrinterDevice* frame = CurrentPrinterDevice();
  // Without a global printer the frame goes to the command's printer, which was tested above.
  if (frame == nullptr) frame = m_PrinterDevice;
  frame->CenterAlign();
  frame->NewLine(1);
  frame->HorizontalRule();
  frame->NewLine(1);
  for (const char* line : kLines) {
    m_PrinterDevice->Print("%s", line);
    m_PrinterDevice->NewLine(2);
  }
  frame->HorizontalRule();
  for (int i = 0; i < 13; ++i) frame->NewLine(1);
  frame->WaitPrinting();
}

// Makes up to two attempts from the same start file, each with a new reader and a reset model. The
// second runs only when the first ended in an error, and the result is that of the last attempt
// made.
BOOL CmdRecuperaFiscalDataInterno::Fiscal() {
  char start[velqara::kNameSize] = {};
  velqara::RecoveryJournal* journal = velqara::Journal();
  if (FDController == nullptr ||
      journal->FindStartFile(start, sizeof(start)) != 0 || start[0] == '\0') {
    // In MPF mode a missing start file changes no cause and sets no error; the caller just gets 0.
    if (GetFiscalMode() != MODE_MPF) {
      TellModeManager(velqara::kJournalUnreadable, 0);
      FiscalDataController::FiscalDataControlerLogicalError(
          "[CmdRecuperaFiscalDataInterno] - Falha na recupera\xE7\xE3o do arquivo de log!");
      m_eError = ERR_INT_RECUPERACAO_MFD;
    }
    return 0;
  }
  uint32_t cause = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0 && m_eError == ERR_NO_ERROR) break;
    // Cleared for each attempt, or a receipt seen in a failed one could be owed a signature after
    // the next.
    m_iLastCFCoo = -1;
    m_iGenerateCmdRecoverCFXmlSignature = -1;
    velqara::RecoveryRetriever* reader = journal->NewRetriever();
    // Without this the second attempt would replay commands on top of what the first left in the
    // model.
    FDController->ResetFiscalData();
    // A reader that cannot bind ends the recovery without another attempt. The cause sent is the
    // one the first attempt left, or 0 when this is the first.
    if (reader->Init(FDController) == 0) {
      reader->Free();
      delete reader;
      TellModeManager(velqara::kModelNotRebuilt, cause);
      return 0;
    }
    // Replayed commands are pointed at this device, so it has to outlive the reader that owns
    // them; the reader is deleted before the scope ends.
    NullPrinterDevice printer;
    m_eError = ERR_NO_ERROR;
    // An error set here also keeps the replay loop from starting.
    if (reader->FindByName(start) != 1) {
      cause = EMC_CMBD_FD_LOAD_ERROR;
      m_eError = ERR_INT_RECUPERACAO_MFD;
    }
    for (Command* cmd = nullptr; m_eError == ERR_NO_ERROR;) {
      cmd = reader->GetNextCommand();
      if (cmd == nullptr) break;
      char name[kCmdNameBufferSize];
      PrintCmdName(cmd->GetCmdType(), name);
      // Set before Fiscal, which branches on it: a logo activation, for one, then loads its stored
      // file instead of the upload buffer.
      cmd->SetInstanceType(IT_RECOVER_MFD);
      if (cmd->Fiscal() == 0) {
        cause = EMC_CMBD_FD_FISCAL_CMD_ERROR;
        m_eError = ERR_INT_RECUPERACAO_MFD;
        Sleep(20);
      }
      // Tested after the fiscal effect, so the load error replaces the cause set just above when
      // both apply.
      if (cmd->GetCmdType() == CMD_ERRO_RECUPERANDO_FISCALDATA_MFD ||
          cmd->GetCmdType() == CMD_ERRO_RECUPERANDO_CMD_MFD) {
        cause = EMC_CMBD_FD_LOAD_ERROR;
        m_eError = ERR_INT_RECUPERACAO_MFD;
        Sleep(20);
      }
      CheckCFXmlSignatureCommand(cmd);
      cmd->SetPrinterDevice(&printer);
      // Takes the recorded end of the command, not the time of the replay.
      FDController->Jornada_SetDataUltimoComando(cmd->GetExecEnd());
      cmd->Destroy();
      Sleep(1);
    }
    // Reaching the end of the journal is not enough: without a snapshot the commands were replayed
    // onto an empty model.
    if (m_eError == ERR_NO_ERROR && !reader->SnapshotLoaded()) {
      cause = EMC_CMBD_FD_LOAD_ERROR;
      m_eError = ERR_INT_RECUPERACAO_MFD;
    }
    if (m_eError == ERR_NO_ERROR) {
      CheckCFXmlSignatureCommand(nullptr);
      FDController->UpdateFDModelHash();
    }
    reader->Free();
    delete reader;
  }
  if (m_eError == ERR_NO_ERROR) {
    TellModeManager(velqara::kModelRebuilt, 0);
    return 1;
  }
  // When both attempts replayed and failed, the cause is that of the second.
  TellModeManager(velqara::kModelNotRebuilt, cause);
  return 0;
}

// Runs the command directly instead of through the manager's queue; the manager serves to queue an
// owed signature record, which is skipped when it is null.
int RecuperaFiscalDataMFD(FiscalDataController* controller, CommandManager* manager, int) {
  CmdRecuperaFiscalDataInterno cmd;
  cmd.SetFDController(controller);
  cmd.SetCmdManager(manager);
  cmd.InitCheck(nullptr);
  return cmd.Fiscal();
}
