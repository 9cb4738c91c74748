// The command protocol in one include: the frame, the error codes, the
// command base, the command classes and the dispatcher
// (commands/command_data.h, fiscaldata/error_types.h, commands/command.h,
// commands/fiscal_commands.h, commands/dispatch.h), and the power-fail
// checkpoint (platform/services/firmware_services.h).
#ifndef VELQARA_COMMANDS_COMMAND_PROTOCOL_H_
#define VELQARA_COMMANDS_COMMAND_PROTOCOL_H_

#include <stdint.h>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_interventions.h"
#include "fiscaldata/error_types.h"
#include "foundation/rtc_time.h"
#include "platform/services/firmware_services.h"

#endif  // VELQARA_COMMANDS_COMMAND_PROTOCOL_H_
