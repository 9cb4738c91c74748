// How the mode manager queues its internal commands: optionally the
// command's InitCheck without a frame, optionally the live controller and
// the current printer, the six execution flags, then the internal execution
// queue of cmdPafManager with the object's own size, always followed by the
// seal of the areas, left to the executor while it runs a command
// (SealUnlessExecuting). A full queue drops the command (0); the local
// object is destroyed either way (the slot holds its own copy).
#ifndef VELQARA_MODE_MANAGER_MODE_QUEUE_H_
#define VELQARA_MODE_MANAGER_MODE_QUEUE_H_

#include "commands/command_manager.h"
#include "mode_manager/mode_manager.h"
#include "printer/printer_device.h"

// The execution flags, in the order of SetExecutionFlags.
struct ModeCommandFlags {
  BOOL check, fiscal, print, post_print, log, reply;
};

template <class C>
BOOL QueueModeCommand(C* command, bool init_check, bool bind, const ModeCommandFlags& flags) {
  if (init_check) command->InitCheck(nullptr);
  if (bind) {
    if (g_FDController.GetFiscalDataModel() == nullptr) g_FDController.Init(nullptr);
    command->SetFDController(&g_FDController);
    command->SetPrinterDevice(CurrentPrinterDevice());
  }
  command->SetExecutionFlags(flags.check, flags.fiscal, flags.print, flags.post_print, flags.log,
                             flags.reply);
  const BOOL queued = cmdPafManager.AppendCmdToInternalExecQueue(command, sizeof(C));
  SealUnlessExecuting(0);
  command->Destroy();
  return queued;
}

#endif  // VELQARA_MODE_MANAGER_MODE_QUEUE_H_
