/*
 * Presets commands so that they can run without a host frame being parsed. Open and close commands
 * take the accepted state, while text and receipt commands take a mode mask and parameter count.
 */
#include "commands/fiscal_commands_documents.h"

#include <string.h>

CmdImprimeCCDGerencial::CmdImprimeCCDGerencial(EOrigemCmd a_eOrigem,
                                               const char* a_cTexto) {
  CMD_SET_PRESET_ADMISSION(MODE_MO | MODE_MIL, 1, CMD_IMPRIME_CCD_GERENCIAL);
  if (a_cTexto != nullptr) {
    // The limit leaves the last zeroed byte as terminator: a 2000-byte text gives length 1023.
    size_t length = strnlen(a_cTexto, sizeof(m_cTexto) - 1);
    memcpy(m_cTexto, a_cTexto, length);
    m_iTamanhoTexto = static_cast<int>(length);
  }
  m_eOrigem = a_eOrigem;
}

CmdFechaCCDGerencial::CmdFechaCCDGerencial(EOrigemCmd a_eOrigem) {
  m_eCmdType = CMD_FECHA_CCD_GERENCIAL;
  CMD_SET_ACCEPTED_STATE();
  m_eOrigem = a_eOrigem;
}

CmdAbreGerencial::CmdAbreGerencial(BYTE a_iIndiceGerencial) {
  m_eCmdType = CMD_ABRE_GERENCIAL;
  // This macro leaves the code alone, hence the separate assignment before it.
  CMD_SET_ACCEPTED_STATE();
  m_iIndiceGerencial = a_iIndiceGerencial;
}

CmdAbreCNF::CmdAbreCNF() {
  CMD_SET_PRESET_ADMISSION(MODE_MO, 3, CMD_ABRE_CUPOM_NF);
}

CmdVendeItemNF::CmdVendeItemNF() {
  CMD_SET_PRESET_ADMISSION(MODE_MO, 2, CMD_VENDE_ITEM_NF);
}

CmdFechaCupomNF::CmdFechaCupomNF() {
  m_iCmdVersion = 2;
  CMD_SET_PRESET_ADMISSION(MODE_MO, 2, CMD_FECHA_CUPOM_NF);
}

CmdSangria::CmdSangria() { m_iCmdVersion = 2; }
