// The journal records of readings, reports and downloads.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands_readings.h"
#include "firmware/log_frame.h"

using velqara::kAlways;
using velqara::kWhenNone;
using velqara::LogOwnFrame;

namespace {

// "ddmmyyyy|" of a date.
void AppendDate(char* text, size_t size, RtcAbsoluteTime date) {
  // Room for the eight digits and the terminator.
  char day[16];
  date.ToStrDate("ddmmyyyy", day);
  // The date goes behind what the buffer already holds, so the text must be terminated on entry,
  // and size is that of the whole buffer, not of the free part.
  size_t used = strlen(text);
  snprintf(text + used, size - used, "%s|", day);
}

}  // namespace

BOOL CmdLeituraX::Log() {
  // A reading sent to a file leaves no record; 1 tells the caller that nothing failed.
  if (m_eMidia == ARQUIVO) return 1;
  EEscCmd code = CMD_LEITURA_X;
  // The state transition picks the code under which the same reading is journaled: entering an
  // intervention, leaving one, or the plain reading.
  if (m_eTransicaoEstado == LX_ENTRADA_EM_INTERVENCAO) code = CMD_LEITURA_X_ENTRADA_INTERVENCAO;
  if (m_eTransicaoEstado == LX_SAIDA_DE_INTERVENCAO) code = CMD_LEITURA_X_SAIDA_INTERVENCAO;
  return LogOwnFrame(this, kWhenNone, code, "0|", -1, EVENT_MFDSIZE);
}

BOOL CmdReducaoZ::Log() {
  RtcAbsoluteTime when = m_DataHora;
  // A moment of 0 counts as not set and is replaced by the current time. Only the local copy
  // changes, not m_DataHora.
  if (when.s == 0) when.GetCurrentDateTime();
  char parameters[40];
  velqara::MomentParameters(when, "0|", parameters, sizeof(parameters));
  return LogOwnFrame(this, kWhenNone, CMD_REDUCAO_Z, parameters, -1, EVENT_MFDSIZE);
}

BOOL CmdLeituraMF::Log() {
  if (m_eMidia == ARQUIVO) return 1;
  char parameters[64];
  snprintf(parameters, sizeof(parameters), "0|%d|", static_cast<int>(m_eTipo));
  // The search part is written from here on. A mode other than DATA or CRZ adds nothing, and the
  // record ends after the type.
  size_t used = strlen(parameters);
  if (m_eSearchMode == DATA) {
    snprintf(parameters + used, sizeof(parameters) - used, "1|");
    AppendDate(parameters, sizeof(parameters), m_DataInicial);
    AppendDate(parameters, sizeof(parameters), m_DataFinal);
  } else if (m_eSearchMode == CRZ) {
    // Both numbers are padded to six digits: 12 to 15 gives "2|000012|000015|".
    snprintf(parameters + used, sizeof(parameters) - used, "2|%06d|%06d|", m_uiCrzInicial,
             m_uiCrzFinal);
  }
  return LogOwnFrame(this, kWhenNone, CMD_LEITURA_MF, parameters, -1, BOTH_TIMES_CMD);
}

BOOL CmdReimprimeMFD::Log() {
  // Zeroed, so that a type other than DATA or COO still yields a valid, empty text.
  char parameters[64] = {};
  if (m_eTipo == DATA) {
    snprintf(parameters, sizeof(parameters), "1|");
    AppendDate(parameters, sizeof(parameters), m_DataHoraInicial);
    AppendDate(parameters, sizeof(parameters), m_DataHoraFinal);
  } else if (m_eTipo == COO) {
    snprintf(parameters, sizeof(parameters), "2|%09d|%09d|", m_iCOOInicial, m_iCOOFinal);
  }
  return LogOwnFrame(this, kWhenNone, CMD_REIMPRESSAO_MFD, parameters, -1, BOTH_TIMES_CMD);
}

BOOL CmdImprimeRTDnaRedZ::Log() {
  char parameters[sizeof(m_cMsg) + 1];
  // The length is forced into 0 to sizeof(m_cMsg) before the copy; the one spare byte of
  // parameters is for the bar.
  int size = m_iTamanhoMsg < 0 ? 0 : m_iTamanhoMsg;
  if (size > static_cast<int>(sizeof(m_cMsg))) size = static_cast<int>(sizeof(m_cMsg));
  memcpy(parameters, m_cMsg, static_cast<size_t>(size));
  parameters[size] = '|';
  // The size is given outright because the buffer has no terminator.
  return LogOwnFrame(this, kAlways, CMD_IMPRIME_RTD_RZ, parameters, size + 1, EVENT_MFDSIZE);
}

BOOL CmdGravaAssinaturaCfeInterno::Log() {
  char parameters[64 + sizeof(m_AssinaturaCFe)];
  // Three int values with their bars need at most 36 characters, so the 64 bytes hold them and
  // length is the true offset. "1|2|345|" gives 8, and the signature starts at parameters[8], over
  // the terminator. That is why the frame gets a byte count instead of -1.
  int length = snprintf(parameters, 64, "%d|%d|%d|", m_Tipo, m_VersaoLayoutCFe, m_COODocumento);
  memcpy(parameters + length, m_AssinaturaCFe, sizeof(m_AssinaturaCFe));
  return LogOwnFrame(this, kAlways, CMD_GRAVA_ASSINATURA_CFE_INTERNO, parameters,
                     length + static_cast<int>(sizeof(m_AssinaturaCFe)), BOTH_TIMES_CMD);
}

LOG_NOTHING(CmdDownloadSB)
LOG_NOTHING(CmdDownloadMF)
LOG_NOTHING(CmdDownloadMFD)
LOG_NOTHING(CmdDownloadTDM)
LOG_NOTHING(CmdPhysDownload)
LOG_NOTHING(CmdUploadSB)
LOG_NOTHING(CmdCapturaEletronicaDados)
LOG_NOTHING(CmdLeituraCupomFiscalXML)
LOG_NOTHING(CmdRetornaChaveDeBusca)
LOG_NOTHING(CmdPesquisaVersaoCmds)
