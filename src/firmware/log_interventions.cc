// The journal records of interventions, internal and maintenance commands.
#include <stdio.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands_interventions.h"
#include "firmware/log_frame.h"

using velqara::kAlways;
using velqara::kWhenNone;
using velqara::LogOwnFrame;

namespace {

// "ddmmyyyy|hhmmss|" of a moment.
BOOL LogMoment(Command* command, EEscCmd code, RtcAbsoluteTime moment, int logger_type)
    REQUIRES(main_manager_lock) {
  // The stamp takes 16 characters and a terminator. The empty tail adds no field, and size -1
  // below hands the buffer over as text.
  char parameters[40];
  velqara::MomentParameters(moment, "", parameters, sizeof(parameters));
  return LogOwnFrame(command, kAlways, code, parameters, -1, logger_type);
}

}  // namespace

// Journals the new time with a summer-time mark: "V" only when m_bHorarioVerao is exactly 1, a
// blank otherwise, so the field is there in both cases, as in "05032024|143000|V|". A frame the
// command already has is kept.
BOOL CmdAjustaRelogio::Log() {
  char parameters[40];
  velqara::MomentParameters(m_DataHora, m_bHorarioVerao == 1 ? "V|" : " |", parameters,
                            sizeof(parameters));
  return LogOwnFrame(this, kWhenNone, CMD_AJUSTA_RELOGIO, parameters, -1, TIMELESS_CMD);
}

BOOL CmdAlteraStatusJornada::Log() {
  char parameters[16];
  // At least two digits, so a status of 3 gives "03|".
  snprintf(parameters, sizeof(parameters), "%02d|", static_cast<int>(m_iStatusJornada));
  BOOL result = LogOwnFrame(this, kAlways, CMD_ALTERA_STATUS_JORNADA, parameters, -1,
                            BOTH_TIMES_CMD);
  // Runs after the journal call, whatever that answered; the answer is held in result because it
  // is what the caller must get. Without a manager there is no interface to update for.
  if (m_CmdManager != nullptr) Update_Commands_CS(m_CmdManager->GetInterfaceType());
  return result;
}

BOOL CmdEntradaMILInterno::Log() {
  // Two bytes more than the field: one for the bar, one for the terminator. The field itself must
  // be terminated, since %s reads it.
  char parameters[sizeof(m_cAssinaturaDigital) + 2];
  snprintf(parameters, sizeof(parameters), "%s|", m_cAssinaturaDigital);
  return LogOwnFrame(this, kWhenNone, CMD_ENTRADA_MIL_INTERNO, parameters, -1, EVENT_MFDSIZE);
}

// With kWhenNone a frame the command already has goes to the journal unchanged; the kAlways
// entries of this group replace it.
LOG_OWN_EMPTY_FRAME(CmdSaidaMILInterno, kWhenNone, CMD_SAIDA_MIL_INTERNO, EVENT_MFDSIZE)
LOG_OWN_EMPTY_FRAME(CmdSaidaMITInterno, kWhenNone, CMD_SAIDA_MIT_INTERNO, BOTH_TIMES_CMD)
LOG_OWN_EMPTY_FRAME(CmdEntradaMBD, kWhenNone, CMD_ENTRADA_MBD, BOTH_TIMES_CMD)
LOG_OWN_EMPTY_FRAME(CmdEntradaMBDInterno, kWhenNone, CMD_ENTRADA_MBD_INTERNO, BOTH_TIMES_CMD)
LOG_OWN_EMPTY_FRAME(CmdEntradaMIT, kWhenNone, CMD_ENTRADA_MIT, BOTH_TIMES_CMD)
LOG_OWN_EMPTY_FRAME(CmdEntradaMITInterno, kWhenNone, CMD_ENTRADA_MIT_INTERNO, BOTH_TIMES_CMD)
LOG_OWN_EMPTY_FRAME(CmdGravaDadosReimpressaoInterno, kAlways, CMD_GRAVA_DADOS_REIMPRESSAO_INTERNO, TIMELESS_CMD)
LOG_OWN_EMPTY_FRAME(CmdConfirmaMBD, kAlways, CMD_CONFIRMA_MBD, BOTH_TIMES_CMD)

BOOL CmdRetornoFaltaEnergia::Log() {
  return LogMoment(this, CMD_RETORNO_FALTA_ENERGIA, m_DateTime, TIMELESS_CMD);
}
BOOL CmdSetaTempoOperacional::Log() {
  return LogMoment(this, CMD_SETA_TEMPO_OPERACIONAL, m_Timestamp, TIMELESS_CMD);
}

BOOL CmdTestMfMfdReadWrite::Log() {
  char parameters[32];
  // Two int values need at most 11 characters each, so with both bars and the terminator 25 of the
  // 32 bytes are used.
  snprintf(parameters, sizeof(parameters), "%d|%d|", iMemory, iAction);
  return LogOwnFrame(this, kAlways, CMD_TEST_MF_MFD_READ_WRITE, parameters, -1, BOTH_TIMES_CMD);
}

LOG_RECEIVED_FRAME(CmdSaidaMIT, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdHorarioVerao, TIMELESS_CMD)

LOG_NOTHING(CmdEntradaMIL)
LOG_NOTHING(CmdSaidaMIL)
LOG_NOTHING(CmdRecuperaFiscalDataInterno)
LOG_NOTHING(CmdErroRecuperandoDadosMFD)
LOG_NOTHING(CmdStatusFabricante)
LOG_NOTHING(CmdTesteDeGuilhotina)

BOOL CmdAcionaPreenchimentoMF_MFD::Log() {
  // No record is written, but an error left in the command is cleared before the answer 1.
  m_eError = ERR_NO_ERROR;
  return 1;
}
