#include "commands/fiscal_commands_control.h"

#include <new>

CMD_DEFINE_COPY(CmdUnknown)
CMD_DEFINE_COPY(CmdSolicitaSincronismo)
CMD_DEFINE_COPY(CmdSolicitaStatus)

CmdUnknown::CmdUnknown() { SetExecutionFlags(0, 0, 0, 0, 0, 1); }
