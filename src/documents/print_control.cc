// The control commands print nothing: the two requests accept, the unknown
// command refuses.
#include "commands/fiscal_commands_control.h"

BOOL CmdUnknown::Print() { return 0; }
BOOL CmdSolicitaSincronismo::Print() { return 1; }
BOOL CmdSolicitaStatus::Print() { return 1; }
