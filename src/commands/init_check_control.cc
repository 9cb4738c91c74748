// Parameter checks of the control commands. None of them is admitted by
// operating mode.
#include "commands/fiscal_commands_control.h"

namespace {

// Every mode but MPF.
constexpr int kEveryModeButMPF = 254;

}  // namespace

BOOL CmdUnknown::InitCheck(CommandDataFisco* cmd_data) {
  m_iMode = kEveryModeButMPF;
  m_eCmdType = cmd_data->m_Cmd;
  m_iCmdSeq = cmd_data->GetCmdSeq();
  m_bValidCmd = 0;
  m_eError = ERR_INVALID_COMMAND;
  m_eStatusCmd = CMD_INIT_OK;
  return m_bValidCmd;
}

BOOL CmdSolicitaSincronismo::InitCheck(CommandDataFisco* cmd_data) {
  m_eCmdType = cmd_data->m_Cmd;
  m_bValidCmd = 1;
  return 1;
}

BOOL CmdSolicitaStatus::InitCheck(CommandDataFisco* cmd_data) {
  m_iMode = kEveryModeButMPF;
  m_eCmdType = cmd_data->m_Cmd;
  m_bValidCmd = 1;
  m_eError = ERR_NO_ERROR;
  m_eStatusCmd = CMD_INIT_OK;
  return 1;
}
