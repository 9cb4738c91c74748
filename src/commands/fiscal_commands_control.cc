/*
 * Leaves the reply as the one step an unknown command runs.
 */
#include "commands/fiscal_commands_control.h"

CmdUnknown::CmdUnknown() { SetExecutionFlags(0, 0, 0, 0, 0, 1); }
