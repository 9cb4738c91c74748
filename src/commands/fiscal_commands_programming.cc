/*
 * Sets command version 2 on four programming commands, leaving their own fields at the header's
 * defaults.
 */
#include "commands/fiscal_commands_programming.h"

CmdProgramaQtDocAutorizados::CmdProgramaQtDocAutorizados() { m_iCmdVersion = 2; }

CmdProgramaCNPJ_IE_IM::CmdProgramaCNPJ_IE_IM() { m_iCmdVersion = 2; }

CmdProgramaCodificacaoGT::CmdProgramaCodificacaoGT() { m_iCmdVersion = 2; }

CmdProgramaNrSerie::CmdProgramaNrSerie() { m_iCmdVersion = 2; }
