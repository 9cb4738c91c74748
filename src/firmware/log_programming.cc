// The journal records of the fiscal programming commands.
#include <stdio.h>

#include "commands/fiscal_commands_programming.h"
#include "firmware/log_frame.h"

using velqara::kAlways;
using velqara::kWhenNone;
using velqara::LogOwnFrame;

BOOL CmdProgramaQtDocAutorizados::Log() {
  // Up to version 1 the received frame is journaled as it came. Later versions replace it with a
  // frame that carries m_cParametrosEnc as text and m_iCOO behind it.
  if (m_iCmdVersion <= 1) return CommandLogger(TIMELESS_CMD);
  char parameters[300];
  // %s copies up to the first zero byte, so m_cParametrosEnc has to be terminated text here.
  snprintf(parameters, sizeof(parameters), "%s|%d|",
           reinterpret_cast<const char*>(m_cParametrosEnc), m_iCOO);
  return LogOwnFrame(this, kAlways, CMD_PROGRAMA_QT_DOC_AUTORIZADOS, parameters, -1,
                     TIMELESS_CMD);
}

// The four identification fields, each closed by a bar, form a frame only for a command that has
// none; an empty field still leaves its bar, which keeps the later fields in place.
BOOL CmdProgramaNrSerie::Log() {
  char parameters[100];
  snprintf(parameters, sizeof(parameters), "%s|%s|%s|%s|", m_cMarca, m_cModelo, m_cTipo,
           m_cSerial);
  return LogOwnFrame(this, kWhenNone, CMD_PROGRAMA_NR_SERIE, parameters, -1, BOTH_TIMES_CMD);
}

// These commands build nothing themselves: the record rests on the frame they received.
LOG_RECEIVED_FRAME(CmdProgramaCNPJ_IE_IM, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdProgramaMoeda, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdInsereAliquota, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdHabilitaTotalizadores, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdDesabilitaTotalizadores, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdInsereMeiosPagamento, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdInsereRegOpeNF, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdInsereRelGerencial, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaChavePublicaFisco, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaEndTransEletronica, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaLoja, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaSequenciaECF, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaUsuario, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaOperador, TIMELESS_CMD)

LOG_NOTHING(CmdProgramaCodificacaoGT)
