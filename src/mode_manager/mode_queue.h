// How the mode manager queues its internal commands: optionally the
// command's InitCheck without a frame, optionally the live controller and
// the current printer, the six execution flags, then the internal execution
// queue of cmdPafManager with the object's own size, always followed by
// the seal (SealModeChange). A full queue drops the command (0); the local
// object is destroyed either way (the slot holds its own copy).
#ifndef VELQARA_MODE_MANAGER_MODE_QUEUE_H_
#define VELQARA_MODE_MANAGER_MODE_QUEUE_H_

#include "commands/command_manager.h"
#include "mode_manager/mode_manager.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"

// Update_Commands_CS(0) after a change the mode manager made to the command
// areas, while the executor's lock is free (only tried: the executor waits
// on this thread holding it). The executor writes the command it runs in
// its slot without the command lock, so no other thread may read the areas
// for a seal while it runs one; its own seals (each step of that command,
// the release of its slot, the start of the command queued here) take the
// change in. A cut before then leaves the areas as last sealed, as a cut
// just before the change would.
inline void SealModeChange() {
  if (MainManagerTryLock() == 0) return;
  Update_Commands_CS(0);
  MainManagerUnLock();
}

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
  BOOL queued = cmdPafManager.AppendCmdToInternalExecQueue(command, sizeof(C));
  SealModeChange();
  command->Destroy();
  return queued;
}

#endif  // VELQARA_MODE_MANAGER_MODE_QUEUE_H_
