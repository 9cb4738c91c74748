// The library's stand-in for the command protocol and dispatch until that
// subsystem exists.
//
// It offers what the storage and fiscal-data code needs of commands: the
// power-fail checkpoint and the dispatcher. The frame, the error codes, the
// command base and the command classes are the real ones
// (commands/command_data.h, commands/error_types.h, commands/command.h,
// commands/fiscal_commands.h). The stand-in dispatches no class: Dispatch
// turns every frame into an unknown command, which is never valid.
#ifndef VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_
#define VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_

#include <stdint.h>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/error_types.h"
#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_interventions.h"
#include "foundation/rtc_time.h"

// The firmware's power-fail checkpoint, named after the calling step; it
// forwards to the platform's CheckPowerFail(), which does nothing here.
void CheckPowerFail(const char* a_FunctionName);

// Builds in `slot` the command of the frame's code and runs its parameter
// checks on the frame; the slot's IsValid then tells whether the frame was
// accepted. The command takes the version already in the slot
// (SetCmdVersion on the slot before the call) and the instance type
// IT_REIMPRESSAO. A null frame or slot does nothing. In this stand-in every
// code gives a CmdUnknown.
void Dispatch(CommandDataFisco* frame, Command* slot);

#endif  // VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_
