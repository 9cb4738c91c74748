/*
 * Picks the cheapest way back to a sound fiscal data model and lets the console trigger the same
 * repair by hand. CheckRecoverFiscalData tries the model's digest, then the copy's, and only then
 * replays the journal, while "fd recover" goes straight to the replay. Both replays run through
 * RebuildFromJournal, which has the fiscal memory fill in its part and seals the result last.
 * CheckRecoverFiscalData expects the main manager lock to be held already, whereas the console
 * helpers take it themselves.
 */
#include "firmware/fiscal_data_recovery.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "firmware/executor_locks.h"
#include "fiscal/fiscal_data_check.h"
#include "fiscal/fiscal_recovery.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/c_conversions.h"
#include "foundation/log.h"
#include "modes/mode_record.h"
#include "modes/mode_requests.h"
#include "platform/devices/hardware.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "platform/services/nvram_config.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

namespace {

// Set after SetRecoveryStart and cleared before SetRecoveryEnd on both recovery paths;
// IsRecovering reads it without taking the lock.
int32_t m_isRecovering = 0;

// The journal replay and the fiscal-memory restore, with the closing of an
// open voucher or management report paused for the replay's length: 1 when
// the model was rebuilt and sealed.
int RebuildFromJournal(FiscalDataController* controller, CommandManager* manager)
    REQUIRES(main_manager_lock) {
  // The flag is cleared at the single exit below, on success and failure alike; an early return
  // added in between would leave the pause on.
  g_iCCD_RG_TimerPauseFlag = 1;
  int result = 0;
  // The order matters: the fiscal-memory values are set on top of the replayed model, and the
  // digest and backup come last so that they cover both. After a failed replay neither step runs,
  // so a half-built model is not sealed.
  if (RecuperaFiscalDataMFD(controller, manager, 0) == 1) {
    RecuperaFiscalDataMF(controller);
    controller->UpdateFDModelHash_AndBackupFiscalData();
    result = 1;
  }
  g_iCCD_RG_TimerPauseFlag = 0;
  return result;
}

bool Is(const char* word, const char* name, const char* abbreviation) {
  return strcmp(word, name) == 0 || strcmp(word, abbreviation) == 0;
}

void PrintHelp() {
  CPUTS("Options:\n");
  CPUTS("  \"help\" or \"?\"      Display this information\n");
  CPUTS("  \"compare\"          Compare FiscalData with its copy\n");
  CPUTS("  \"recover\"          Perform a recovery process reading commands from MFD and MF\n");
  CPUTS("  \"invalidate\"       Invalidate FiscalData digest to force recovering process\n\n");
}

// The options that damage or rebuild the fiscal data are for a technician
// in the technical intervention; each use, refused or not, is logged.
bool AllowedToChangeFiscalData(const char* what) {
  const bool allowed = GetFiscalMode() == MODE_MIT;
  // The longest line fits: "fd " with "invalidate 4294967295", a space and the 42-character
  // refusal makes 67 characters.
  char line[96];
  snprintf(line, sizeof(line), "fd %s %s", what,
           allowed ? "accepted" : "refused outside the technical intervention");
  Velqara_GravaLog(line);
  if (!allowed) CPUTS("fd: only in the technical intervention mode (MIT)\n");
  return allowed;
}

// The forced recovery of the console, on the executor's controller and the
// host interface's manager.
void ForcedTestRecovery(FiscalDataController* controller) {
  MainManagerGuard executor;
  SetRecoveryStart();
  m_isRecovering = 1;
  // Unlike CheckRecoverFiscalData, which sends this request whatever the result, the console path
  // sends it only after a successful rebuild.
  if (RebuildFromJournal(controller, &cmdPafManager) == 1) SetMPFPhase2();
  m_isRecovering = 0;
  SetRecoveryEnd();
}

void Invalidate(FiscalDataController* controller, unsigned what) {
  MainManagerGuard executor;
  if (what == 0) {
    controller->InvalidateFiscalDataModel();
  } else if (what == 1) {
    controller->InvalidateFiscalData();
  }
}

}  // namespace

int CheckRecoverFiscalData(FiscalDataController* controller, CommandManager* manager,
                           int a_iForceMFDRecover) {
  if (controller == nullptr || hardware_there_is_fail()) return 0;
  SetRecoveryStart();
  m_isRecovering = 1;
  int result;
  // The first branch that applies wins: with a damaged model and a valid copy, for example, the
  // journal is not replayed unless the caller forces it.
  if (a_iForceMFDRecover != 0) {
    result = RebuildFromJournal(controller, manager);
  } else if (controller->CheckFDModelHash() != 0) {
    result = 1;
  } else if (controller->CheckFDCopyHash() != 0) {
    controller->RollBackFiscalData();
    // The digest found in the model had just failed its check, so it is computed again over the
    // rolled-back data.
    controller->UpdateFDModelHash();
    result = 1;
  } else {
    result = RebuildFromJournal(controller, manager);
  }
  SetMPFPhase2();
  m_isRecovering = 0;
  SetRecoveryEnd();
  return result;
}

void RecuperaFiscalDataMF(FiscalDataController* controller) {
  if (controller == nullptr) return;
  controller->LoadMF();
  MFContadorCTM ctm;
  // Registers are indexed from 0, so with 5 of them the last is number 4; a load result of 0 means
  // success.
  if (controller->CTM_MFLoad(&ctm, controller->CTM_MFGetRegistersCount() - 1) == 0) {
    controller->Contador_Set(COUNTER_CTM, static_cast<uint32_t>(ctm.Get_CTM()));
  }
  MFGuilhotina cutter;
  if (controller->Guilhotina_MFLoad(&cutter, controller->Guilhotina_MFGetRegistersCount() - 1) ==
      0) {
    nvramConfig.SetPaperCutType(static_cast<unsigned char>(cutter.GetPaperCutType()));
    nvramConfig.SetPaperBackConfig(static_cast<unsigned char>(cutter.GetPaperBackConfig()));
    nvramConfig.UpdateHash();
  }
  MFFitaDetalhe reprint;
  if (controller->DadosReimpressao_MFLoad(
          &reprint, controller->DadosReimpressao_MFGetRegistersCount() - 1) == 0) {
    controller->DadosReimpressao_SetCOOInicial(reprint.Get_ulFirstCOO());
    controller->DadosReimpressao_SetCOOFinal(reprint.Get_ulLastCOO());
  }
}

int IsRecovering() { return m_isRecovering; }

int fd_cmd(int argc, char** argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
    PrintHelp();
    return 0;
  }
  const char* option = argv[1];
  // Handled before the controller is looked up, so help works even without one.
  if (Is(option, "help", "?")) {
    if (argc == 2) PrintHelp();
    return 0;
  }
  FiscalDataController* controller = LiveFDController();
  if (controller == nullptr) return 0;
  if (Is(option, "compare", "comp") && argc == 2) {
    MainManagerGuard executor;
    controller->CompareFiscalDataWithCopy();
  } else if (Is(option, "recover", "rec") && argc == 2) {
    if (AllowedToChangeFiscalData("recover")) ForcedTestRecovery(controller);
  } else if (Is(option, "invalidate", "inv") && argc == 3) {
    unsigned what = 0;
    char use[32];
    // Parsed before the permission check so that the logged text carries the number.
    if (atoui(argv[2], &what) != 0) return 0;
    snprintf(use, sizeof(use), "invalidate %u", what);
    if (AllowedToChangeFiscalData(use)) Invalidate(controller, what);
  }
  return 0;
}

int RegisterFDCommands() {
  return RegisterCommand("fd", fd_cmd, "FiscalData manipulation commands");
}
