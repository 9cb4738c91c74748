#include "commands/fiscal_commands_device.h"

#include <string.h>

#include <new>

#include "commands/fiscal_commands_release.h"

CMD_DEFINE_COPY(CmdProgramaLogomarca)
CMD_DEFINE_COPY(CmdProgramaCabecalho)
CMD_DEFINE_COPY(CmdConfiguraPlacaCom)
CMD_DEFINE_COPY(CmdAlteraVersaoSBInterno)
CMD_DEFINE_COPY(CmdProgramaCorte)
CMD_DEFINE_COPY(CmdProgramaCortePaperBack)
CMD_DEFINE_COPY(CmdProgramaTimeoutRtd)
CMD_DEFINE_COPY(CmdProgramaPrioridadeImpressora)
CMD_DEFINE_COPY(CmdZeraConfiguracoes)
CMD_DEFINE_COPY(CmdAtualizaMesAnoAtual)
CMD_DEFINE_COPY(CmdProgramaDefaultCFe)
CMD_DEFINE_COPY(CmdProgramaImpressaoDocumentos)
CMD_DEFINE_COPY(CmdProgramaUFAliquota)
CMD_DEFINE_COPY(CmdRetornaUFAliquota)

void CmdConfiguraPlacaCom::Destroy() {
  ReleaseDevice(&dev_handle);
  ReleaseCommandBuffer(&brs);
  ReleaseCommandBuffer(&p_buff);
}

CmdAlteraVersaoSBInterno::CmdAlteraVersaoSBInterno(const char* a_cVersao) {
  if (a_cVersao != nullptr) {
    memcpy(m_cVersao, a_cVersao, strnlen(a_cVersao, sizeof(m_cVersao) - 1));
  }
  m_bValidCmd = 1;
  m_eCmdType = CMD_ALTERA_VERSAO_SB_INTERNO;
  m_iCmdSeq = 0;
}

CmdAtualizaMesAnoAtual::CmdAtualizaMesAnoAtual() {
  m_eCmdType = CMD_ATUALIZA_MES_ANO_ATUAL;
  m_bValidCmd = 1;
  m_eError = ERR_NO_ERROR;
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
