// Pre-execution checks, effects and post-print steps of the control
// commands: the two requests accept and do nothing; the unknown command
// refuses its check and its effect and accepts the post-print step.
#include "commands/fiscal_commands_control.h"

BOOL CmdUnknown::FiscalCheck() { return 0; }
BOOL CmdUnknown::Fiscal() { return 0; }
BOOL CmdUnknown::FiscalPostPrint() { return 1; }

BOOL CmdSolicitaSincronismo::FiscalCheck() { return 1; }
BOOL CmdSolicitaSincronismo::Fiscal() { return 1; }
BOOL CmdSolicitaSincronismo::FiscalPostPrint() { return 1; }

BOOL CmdSolicitaStatus::FiscalCheck() { return 1; }
BOOL CmdSolicitaStatus::Fiscal() { return 1; }
BOOL CmdSolicitaStatus::FiscalPostPrint() { return 1; }
