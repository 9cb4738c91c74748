// The control commands never reach the journal: the two requests accept
// without writing, the unknown command refuses.
#include "commands/fiscal_commands_control.h"

BOOL CmdUnknown::Log() { return 0; }
BOOL CmdSolicitaSincronismo::Log() { return 1; }
BOOL CmdSolicitaStatus::Log() { return 1; }
