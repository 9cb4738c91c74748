// The journal records of the device and CF-e configuration commands.
#include <stdio.h>

#include "commands/fiscal_commands_device.h"
#include "firmware/log_frame.h"

using velqara::kAlways;
using velqara::kWhenNone;
using velqara::LogOwnFrame;

// Sub-command 0 writes nothing, 1 the received frame; any other is refused.
static BOOL LogSubCommand(Command* command, int sub_command, int logger_type)
    REQUIRES(main_manager_lock) {
  // The answer 1 means accepted, not written: for sub-command 0 no record exists although the
  // caller sees success. For sub-command 1 the answer is whatever CommandLogger returns.
  if (sub_command == 0) return 1;
  if (sub_command == 1) return command->CommandLogger(logger_type);
  return 0;
}

BOOL CmdProgramaLogomarca::Log() { return LogSubCommand(this, m_iLogoCommand, EVENT_MFDSIZE); }
BOOL CmdProgramaCabecalho::Log() { return LogSubCommand(this, m_iCommand, BOTH_TIMES_CMD); }

BOOL CmdAlteraVersaoSBInterno::Log() {
  // m_cVersao must end in a zero byte, since %s reads up to it. Its text then takes at most sizeof
  // - 1 characters, and the '|' and the terminator still fit.
  char parameters[sizeof(m_cVersao) + 2];
  snprintf(parameters, sizeof(parameters), "%s|", m_cVersao);
  return LogOwnFrame(this, kAlways, CMD_ALTERA_VERSAO_SB_INTERNO, parameters, -1, TIMELESS_CMD);
}

LOG_OWN_EMPTY_FRAME(CmdAtualizaMesAnoAtual, kAlways, CMD_ATUALIZA_MES_ANO_ATUAL, INIT_TIME_CMD)

BOOL CmdProgramaImpressaoDocumentos::Log() {
  // Enough for any 32-bit value: "-2147483648|" is 12 characters plus the terminator.
  char parameters[16];
  snprintf(parameters, sizeof(parameters), "%d|", m_iImpressaoDocumentos);
  return LogOwnFrame(this, kWhenNone, CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, parameters, -1,
                     BOTH_TIMES_CMD);
}

LOG_RECEIVED_FRAME(CmdProgramaDefaultCFe, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdProgramaCorte, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaCortePaperBack, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaPrioridadeImpressora, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdZeraConfiguracoes, TIMELESS_CMD)
LOG_RECEIVED_FRAME(CmdProgramaUFAliquota, TIMELESS_CMD)

LOG_NOTHING(CmdConfiguraPlacaCom)
