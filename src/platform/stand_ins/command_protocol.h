// The library's stand-in for the command protocol and dispatch until that
// subsystem exists.
//
// It offers what the storage and fiscal-data code needs of commands: the
// power-fail checkpoint. The frame, the error codes, the command base, the
// command classes and the dispatcher are the real ones
// (commands/command_data.h, commands/error_types.h, commands/command.h,
// commands/fiscal_commands.h, commands/dispatch.h).
#ifndef VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_
#define VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_

#include <stdint.h>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/dispatch.h"
#include "commands/error_types.h"
#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_interventions.h"
#include "foundation/rtc_time.h"

// The firmware's power-fail checkpoint, named after the calling step; it
// forwards to the platform's CheckPowerFail(), which does nothing here.
void CheckPowerFail(const char* a_FunctionName);

#endif  // VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_
