// The journal records of non-fiscal documents, vouchers and management
// reports.
#include <stdio.h>

#include "commands/fiscal_commands_documents.h"
#include "firmware/log_frame.h"

using velqara::kWhenNone;
using velqara::LogOwnFrame;

BOOL CmdAbreCCD::Log() {
  // Each of the seven fields is closed by its own '|', the last one included. An empty text still
  // leaves its separator, so the fields after it keep their place: values 1, 2, 3, 1 with three
  // empty texts give "1|2|3|1||||".
  char parameters[200];
  snprintf(parameters, sizeof(parameters), "%d|%d|%d|%d|%s|%s|%s|", m_iSequenciaPagto,
           m_iIndiceMeioPagamento, m_iQtdParcelas, m_iNrParcela, m_cCPFConsumidor, m_cNome,
           m_cEndereco);
  return LogOwnFrame(this, kWhenNone, CMD_ABRE_CCD, parameters, -1, INIT_TIME_CMD);
}

BOOL CmdImprimeCCDGerencial::Log() {
  // The precision stops the copy at the array's size, so a text that fills m_cTexto without a zero
  // byte is still read within bounds. The two extra bytes hold the '|' and the terminator.
  char parameters[sizeof(m_cTexto) + 2];
  snprintf(parameters, sizeof(parameters), "%.*s|", static_cast<int>(sizeof(m_cTexto)),
           reinterpret_cast<const char*>(m_cTexto));
  return LogOwnFrame(this, kWhenNone, CMD_IMPRIME_CCD_GERENCIAL, parameters, -1,
                     BOTH_TIMES_CMD_ZLIB);
}

BOOL CmdFechaCCDGerencial::Log() {
  // The flag is written as a number, so a value of 1 gives the parameters "1|".
  char parameters[16];
  snprintf(parameters, sizeof(parameters), "%d|", m_bAcionaGuilhotina);
  return LogOwnFrame(this, kWhenNone, CMD_FECHA_CCD_GERENCIAL, parameters, -1, BOTH_TIMES_CMD);
}

BOOL CmdAbreGerencial::Log() {
  char parameters[16];
  snprintf(parameters, sizeof(parameters), "%d|", m_iIndiceGerencial);
  return LogOwnFrame(this, kWhenNone, CMD_ABRE_GERENCIAL, parameters, -1, BOTH_TIMES_CMD);
}

LOG_RECEIVED_FRAME(CmdAbreEstornoCCD, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdImprimeSegundaViaCCD, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdReimprimeCCD, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdAbreCNF, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdVendeItemNF, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdFechaCupomNF, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdEstornaMeioPagamento, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdSangria, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdMsgIdAplicativo, TIMELESS_CMD)

LOG_NOTHING(CmdAbreGaveta)
LOG_NOTHING(CmdAcionaGuilhotina)
LOG_NOTHING(CmdInterrompeLeituras)
