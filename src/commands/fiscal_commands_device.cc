/*
 * Builds the device commands the firmware creates or pre-codes, and manages the board command's
 * resources between runs.
 */
#include "commands/fiscal_commands_device.h"

#include <string.h>

#include "commands/fiscal_commands_release.h"

void CmdConfiguraPlacaCom::Destroy() {
  ReleaseDevice(&dev_handle);
  ReleaseCommandBuffer(&brs);
  ReleaseCommandBuffer(&p_buff);
}

// Drops the handle and pointers without releasing them, so a later Destroy() on this object finds
// them empty.
void CmdConfiguraPlacaCom::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  dev_handle = -1;
  p_buff = nullptr;
  brs = nullptr;
}

CmdAlteraVersaoSBInterno::CmdAlteraVersaoSBInterno(const char* a_cVersao) {
  if (a_cVersao != nullptr) {
    // No terminator is copied: the zeroed ninth byte supplies it, so a 12-character text keeps its
    // first 8.
    memcpy(m_cVersao, a_cVersao, strnlen(a_cVersao, sizeof(m_cVersao) - 1));
  }
  m_bValidCmd = 1;
  m_eCmdType = CMD_ALTERA_VERSAO_SB_INTERNO;
  m_iCmdSeq = 0;
}

CmdAtualizaMesAnoAtual::CmdAtualizaMesAnoAtual() {
  CMD_SET_CHECKED(CMD_ATUALIZA_MES_ANO_ATUAL);
}

CmdProgramaImpressaoDocumentos::CmdProgramaImpressaoDocumentos() {
  m_eCmdType = CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS;
  m_bValidCmd = 1;
  SetExecutionFlags(0, 1, 1, 1, 1, 0);
}

CmdProgramaUFAliquota::CmdProgramaUFAliquota() {
  m_eCmdType = CMD_PROGRAMA_UF_ALIQUOTA;
}

CmdRetornaUFAliquota::CmdRetornaUFAliquota() {
  m_eCmdType = CMD_RETORNA_UF_ALIQUOTA;
}
