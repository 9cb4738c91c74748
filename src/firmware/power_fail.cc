#include "firmware/power_fail.h"

#include <stddef.h>
#include <string.h>

#include "commands/command.h"
#include "commands/command_manager.h"
#include "firmware/executor_locks.h"
#include "platform/firmware_hooks.h"

int g_bRZReturningFromPowerFail = 0;

namespace {

int g_iPowerFailMessageEnabled = 1;
int g_iCheckReimpressaoEnabled = 1;

constexpr uint32_t kPowerFailAttempts = 3;

bool ValidInterface(int iInterface) { return iInterface == 0 || iInterface == 1; }

}  // namespace

void EnablePowerControl(int iInterface) {
  if (!ValidInterface(iInterface) || PowerControl[iInterface] == kPowerControlEnabled) return;
  PowerControl[iInterface] = kPowerControlEnabled;
  PowerCounter[iInterface] = kPowerFailAttempts;
}

void DisablePowerControl(int iInterface) {
  if (!ValidInterface(iInterface)) return;
  PowerControl[iInterface] = kPowerControlDisabled;
  PowerCounter[iInterface] = 0;
}

int IsPowerControlEnabled(int iInterface) {
  return ValidInterface(iInterface) && PowerControl[iInterface] == kPowerControlEnabled ? 1 : 0;
}

void PowerControlDecreaseCounter(int iInterface) {
  if (ValidInterface(iInterface) && PowerCounter[iInterface] != 0) --PowerCounter[iInterface];
}

void DisablePowerFailMessage() { g_iPowerFailMessageEnabled = 0; }
int IsPowerFailMessagePrintEnabled() { return g_iPowerFailMessageEnabled; }
void DisableCheckReimpressaGerencial() { g_iCheckReimpressaoEnabled = 0; }
int IsCheckReimpressaGerencialEnabled() { return g_iCheckReimpressaoEnabled; }

void ResetPowerFailRunFlags() {
  g_iPowerFailMessageEnabled = 1;
  g_iCheckReimpressaoEnabled = 1;
  g_bRZReturningFromPowerFail = 0;
}

int PowerFailCheckAttempts(int iInterface) {
  if (!ValidInterface(iInterface)) return 0;
  if (PowerCounter[iInterface] > kPowerFailAttempts) PowerCounter[iInterface] = kPowerFailAttempts;
  if (PowerCounter[iInterface] != 0) return 1;
  Restart_Commands(iInterface, 0);
  DisablePowerControl(iInterface);
  Update_Commands_CS(iInterface);
  return 0;
}

namespace {

// A command set aside whole while its queue is rolled back or reset.
struct SetAside {
  alignas(std::max_align_t) unsigned char bytes[kCommandSlotSize];
  Command* cmd = nullptr;
  void Take(const Command* found) { cmd = found != nullptr ? found->CopyInto(bytes) : nullptr; }
};

}  // namespace

Command* PrepareCommand(Command* cmd, CommandManager* manager, int bIsInternalCmd) {
  if (cmd == nullptr || manager == nullptr) return nullptr;
  const int iface = manager == &cmdFiscoManager ? 1 : 0;
  BYTE* internal_area = iface == 1 ? FiscoInternalCommands : PafInternalCommands;
  const ECmdState state = cmd->GetState();
  BOOL flags[6] = {cmd->DoFiscalCheck(), cmd->DoFiscal(), cmd->DoPrint(),
                   cmd->DoFiscalPostPrint(), cmd->DoLog(), cmd->DoFillReply()};
  const EStatus status = cmd->GetStatus();
  const EEscCmd code = cmd->GetCmdType();
  Command* run = cmd;

  if (status == CMD_FILL_REPLY_OK) {
    flags[0] = flags[1] = flags[4] = 0;
    if (code == CMD_LEITURA_MF || code == CMD_REIMPRESSAO_MFD) flags[2] = 0;
    flags[3] = 0;
  } else if (code != CMD_SETA_TEMPO_OPERACIONAL && code != CMD_TEST_MF_MFD_READ_WRITE) {
    static SetAside operating_time, notice;
    const int time_at = manager->FindInternalExecCommand(CMD_SETA_TEMPO_OPERACIONAL);
    const int notice_at = manager->FindInternalExecCommand(CMD_RETORNO_FALTA_ENERGIA);
    operating_time.Take(time_at >= 0 ? manager->InternalExecAt(time_at) : nullptr);
    notice.Take(notice_at >= 0 ? manager->InternalExecAt(notice_at) : nullptr);
    const bool printed = IsStatusLower(status, CMD_PRINT_OK) == 0;
    if (printed) {
      flags[0] = flags[1] = flags[2] = flags[3] = flags[4] = 0;
    } else if (bIsInternalCmd) {
      memset(internal_area, 0, kInternalCommandSlots * kCommandSlotSize);
      manager->RollBackInternalQueue(internal_area);
      run = manager->HeadInternalExec();
      if (run != nullptr) {
        run->SetError(ERR_NO_ERROR);
        run->SetState(state);
        run->SetInstanceType(IT_EXEC_NORMAL);
      }
    } else {
      memset(internal_area, 0, kInternalCommandSlots * kCommandSlotSize);
      manager->ResetInternalQueues(internal_area);
      cmd->SetCmdManager(manager);
    }
    if (!printed) {
      if (operating_time.cmd != nullptr)
        manager->AppendCmdToInternalExecQueue(operating_time.cmd, kCommandSlotSize);
      if (notice.cmd != nullptr) {
        if (bIsInternalCmd || code == CMD_ENTRADA_MIL || code == CMD_SAIDA_MIL ||
            code == CMD_SAIDA_MIT) {
          manager->InsertCmdToInternalExecQueue(notice.cmd, kCommandSlotSize,
                                                code == CMD_REDUCAO_Z ? 2 : 1);
        } else {
          manager->AppendCmdToInternalExecQueue(notice.cmd, kCommandSlotSize);
        }
      }
    }
  }
  if (run != nullptr)
    run->SetExecutionFlags(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]);
  Update_Commands_CS(iface);
  CheckPowerFail("PrepareCommand");
  return run;
}
