// The post-print step (FiscalPostPrint) of every command class that has
// its own. No road runs it: the executor carries its flag and skips the
// slot. It changes nothing, except for the classes below that write their
// error; the classes without their own keep the base step (1).
#include "commands/fiscal_commands.h"

// A GT coding command of layout version 2 or above fails the step.
BOOL CmdProgramaCodificacaoGT::FiscalPostPrint() {
  if (m_iCmdVersion < 2) return 1;
  m_eError = ERR_UNKNOWN;
  return 0;
}

#define POST_PRINT_SETS_NO_ERROR(Class) \
  BOOL Class::FiscalPostPrint() {       \
    m_eError = ERR_NO_ERROR;            \
    return 1;                           \
  }
POST_PRINT_SETS_NO_ERROR(CmdAcionaPreenchimentoMF_MFD)
POST_PRINT_SETS_NO_ERROR(CmdSetaTempoOperacional)
POST_PRINT_SETS_NO_ERROR(CmdStatusFabricante)

#define POST_PRINT_DONE(Class) \
  BOOL Class::FiscalPostPrint() { return 1; }

// Fiscal receipt.
POST_PRINT_DONE(CmdAbreCupom)
POST_PRINT_DONE(CmdVendeItem)
POST_PRINT_DONE(CmdVendeItemDetalhado)
POST_PRINT_DONE(CmdCancelaItem)
POST_PRINT_DONE(CmdEfetuaPagamento)
POST_PRINT_DONE(CmdFechaCupom)
POST_PRINT_DONE(CmdCancelaCupom)
POST_PRINT_DONE(CmdEfetuaDescAcresItem)
POST_PRINT_DONE(CmdCancelaDescAcresItem)
POST_PRINT_DONE(CmdEfetuaDescAcresSubtotal)
POST_PRINT_DONE(CmdCancelaDescAcresSubtotal)
POST_PRINT_DONE(CmdCancelaCupomFiscalNfEmEmissao)
POST_PRINT_DONE(CmdIdentificacaoConsumidorRodape)
// Non-fiscal documents, vouchers and management reports.
POST_PRINT_DONE(CmdAbreGaveta)
POST_PRINT_DONE(CmdAcionaGuilhotina)
POST_PRINT_DONE(CmdImprimeSegundaViaCCD)
POST_PRINT_DONE(CmdReimprimeCCD)
POST_PRINT_DONE(CmdInterrompeLeituras)
POST_PRINT_DONE(CmdAbreCCD)
POST_PRINT_DONE(CmdImprimeCCDGerencial)
POST_PRINT_DONE(CmdFechaCCDGerencial)
POST_PRINT_DONE(CmdAbreGerencial)
POST_PRINT_DONE(CmdAbreEstornoCCD)
POST_PRINT_DONE(CmdAbreCNF)
POST_PRINT_DONE(CmdVendeItemNF)
POST_PRINT_DONE(CmdFechaCupomNF)
POST_PRINT_DONE(CmdEstornaMeioPagamento)
POST_PRINT_DONE(CmdSangria)
POST_PRINT_DONE(CmdMsgIdAplicativo)
// Readings, reports and downloads.
POST_PRINT_DONE(CmdLeituraX)
POST_PRINT_DONE(CmdReducaoZ)
POST_PRINT_DONE(CmdLeituraMF)
POST_PRINT_DONE(CmdReimprimeMFD)
POST_PRINT_DONE(CmdDownloadSB)
POST_PRINT_DONE(CmdDownloadMF)
POST_PRINT_DONE(CmdDownloadMFD)
POST_PRINT_DONE(CmdDownloadTDM)
POST_PRINT_DONE(CmdPhysDownload)
POST_PRINT_DONE(CmdUploadSB)
POST_PRINT_DONE(CmdCapturaEletronicaDados)
POST_PRINT_DONE(CmdImprimeRTDnaRedZ)
POST_PRINT_DONE(CmdLeituraCupomFiscalXML)
POST_PRINT_DONE(CmdPesquisaVersaoCmds)
// Fiscal programming.
POST_PRINT_DONE(CmdInsereAliquota)
POST_PRINT_DONE(CmdHabilitaTotalizadores)
POST_PRINT_DONE(CmdDesabilitaTotalizadores)
POST_PRINT_DONE(CmdInsereMeiosPagamento)
POST_PRINT_DONE(CmdInsereRegOpeNF)
POST_PRINT_DONE(CmdInsereRelGerencial)
POST_PRINT_DONE(CmdProgramaChavePublicaFisco)
POST_PRINT_DONE(CmdProgramaEndTransEletronica)
POST_PRINT_DONE(CmdProgramaLoja)
POST_PRINT_DONE(CmdProgramaSequenciaECF)
POST_PRINT_DONE(CmdProgramaOperador)
POST_PRINT_DONE(CmdProgramaMoeda)
POST_PRINT_DONE(CmdProgramaUsuario)
POST_PRINT_DONE(CmdProgramaQtDocAutorizados)
POST_PRINT_DONE(CmdProgramaCNPJ_IE_IM)
POST_PRINT_DONE(CmdProgramaNrSerie)
// Interventions, internal and maintenance commands.
POST_PRINT_DONE(CmdEntradaMIL)
POST_PRINT_DONE(CmdEntradaMILInterno)
POST_PRINT_DONE(CmdSaidaMIL)
POST_PRINT_DONE(CmdSaidaMILInterno)
POST_PRINT_DONE(CmdSaidaMIT)
POST_PRINT_DONE(CmdEntradaMBD)
POST_PRINT_DONE(CmdEntradaMBDInterno)
POST_PRINT_DONE(CmdEntradaMIT)
POST_PRINT_DONE(CmdEntradaMITInterno)
POST_PRINT_DONE(CmdSaidaMITInterno)
POST_PRINT_DONE(CmdRecuperaFiscalDataInterno)
POST_PRINT_DONE(CmdErroRecuperandoDadosMFD)
POST_PRINT_DONE(CmdAlteraStatusJornada)
POST_PRINT_DONE(CmdRetornoFaltaEnergia)
POST_PRINT_DONE(CmdHorarioVerao)
POST_PRINT_DONE(CmdAjustaRelogio)
// Device and cf-e configuration.
POST_PRINT_DONE(CmdProgramaLogomarca)
POST_PRINT_DONE(CmdProgramaCabecalho)
POST_PRINT_DONE(CmdConfiguraPlacaCom)
POST_PRINT_DONE(CmdAlteraVersaoSBInterno)
POST_PRINT_DONE(CmdProgramaCorte)
POST_PRINT_DONE(CmdProgramaCortePaperBack)
POST_PRINT_DONE(CmdProgramaPrioridadeImpressora)
POST_PRINT_DONE(CmdProgramaDefaultCFe)
