// The aspects the command classes replace but whose behaviour is not
// written yet: until its family's aspect is written, each keeps the base
// behaviour. One line per class and aspect, grouped by
// aspect and family; writing a family's aspect in its own file means
// deleting its lines here.
#include "commands/fiscal_commands.h"

#define KEEP_BASE_FISCAL_CHECK(Class) \
  BOOL Class::FiscalCheck() { return Command::FiscalCheck(); }
#define KEEP_BASE_FISCAL(Class) \
  BOOL Class::Fiscal() { return Command::Fiscal(); }
#define KEEP_BASE_FILL_REPLY(Class) \
  BOOL Class::FillReply(BYTE spr) { return Command::FillReply(spr); }

// FiscalCheck: written per family in src/fiscal/.
// Non-fiscal documents, vouchers and management reports.
// Readings, reports and downloads.
// Fiscal programming.
// Interventions, internal and maintenance commands.
// Device and cf-e configuration.

// Fiscal: written per family in src/fiscal/.
// Readings, reports and downloads.
KEEP_BASE_FISCAL(CmdDownloadSB)
KEEP_BASE_FISCAL(CmdDownloadMF)
KEEP_BASE_FISCAL(CmdDownloadMFD)
KEEP_BASE_FISCAL(CmdDownloadTDM)
KEEP_BASE_FISCAL(CmdPhysDownload)
// Interventions, internal and maintenance commands.
KEEP_BASE_FISCAL(CmdRecuperaFiscalDataInterno)
// Device and cf-e configuration.

// FillReply: written per family in src/firmware/.
// Control commands.
KEEP_BASE_FILL_REPLY(CmdUnknown)
KEEP_BASE_FILL_REPLY(CmdSolicitaSincronismo)
KEEP_BASE_FILL_REPLY(CmdSolicitaStatus)
// Fiscal receipt.
KEEP_BASE_FILL_REPLY(CmdAbreCupom)
KEEP_BASE_FILL_REPLY(CmdVendeItem)
KEEP_BASE_FILL_REPLY(CmdVendeItemDetalhado)
KEEP_BASE_FILL_REPLY(CmdCancelaItem)
KEEP_BASE_FILL_REPLY(CmdEfetuaPagamento)
KEEP_BASE_FILL_REPLY(CmdFechaCupom)
KEEP_BASE_FILL_REPLY(CmdCancelaCupom)
KEEP_BASE_FILL_REPLY(CmdEfetuaDescAcresItem)
KEEP_BASE_FILL_REPLY(CmdCancelaDescAcresItem)
KEEP_BASE_FILL_REPLY(CmdEfetuaDescAcresSubtotal)
KEEP_BASE_FILL_REPLY(CmdCancelaDescAcresSubtotal)
KEEP_BASE_FILL_REPLY(CmdCancelaCupomFiscalNfEmEmissao)
KEEP_BASE_FILL_REPLY(CmdIdentificacaoConsumidorRodape)
// Non-fiscal documents, vouchers and management reports.
KEEP_BASE_FILL_REPLY(CmdAbreGaveta)
KEEP_BASE_FILL_REPLY(CmdAcionaGuilhotina)
KEEP_BASE_FILL_REPLY(CmdImprimeSegundaViaCCD)
KEEP_BASE_FILL_REPLY(CmdReimprimeCCD)
KEEP_BASE_FILL_REPLY(CmdInterrompeLeituras)
KEEP_BASE_FILL_REPLY(CmdAbreCCD)
KEEP_BASE_FILL_REPLY(CmdImprimeCCDGerencial)
KEEP_BASE_FILL_REPLY(CmdFechaCCDGerencial)
KEEP_BASE_FILL_REPLY(CmdAbreGerencial)
KEEP_BASE_FILL_REPLY(CmdAbreEstornoCCD)
KEEP_BASE_FILL_REPLY(CmdAbreCNF)
KEEP_BASE_FILL_REPLY(CmdVendeItemNF)
KEEP_BASE_FILL_REPLY(CmdFechaCupomNF)
KEEP_BASE_FILL_REPLY(CmdEstornaMeioPagamento)
KEEP_BASE_FILL_REPLY(CmdSangria)
KEEP_BASE_FILL_REPLY(CmdMsgIdAplicativo)
// Readings, reports and downloads.
KEEP_BASE_FILL_REPLY(CmdLeituraX)
KEEP_BASE_FILL_REPLY(CmdReducaoZ)
KEEP_BASE_FILL_REPLY(CmdLeituraMF)
KEEP_BASE_FILL_REPLY(CmdReimprimeMFD)
KEEP_BASE_FILL_REPLY(CmdDownloadSB)
KEEP_BASE_FILL_REPLY(CmdDownloadMF)
KEEP_BASE_FILL_REPLY(CmdDownloadMFD)
KEEP_BASE_FILL_REPLY(CmdDownloadTDM)
KEEP_BASE_FILL_REPLY(CmdPhysDownload)
KEEP_BASE_FILL_REPLY(CmdUploadSB)
KEEP_BASE_FILL_REPLY(CmdCapturaEletronicaDados)
KEEP_BASE_FILL_REPLY(CmdImprimeRTDnaRedZ)
KEEP_BASE_FILL_REPLY(CmdLeituraCupomFiscalXML)
KEEP_BASE_FILL_REPLY(CmdRetornaChaveDeBusca)
KEEP_BASE_FILL_REPLY(CmdPesquisaVersaoCmds)
// Fiscal programming.
KEEP_BASE_FILL_REPLY(CmdInsereAliquota)
KEEP_BASE_FILL_REPLY(CmdHabilitaTotalizadores)
KEEP_BASE_FILL_REPLY(CmdDesabilitaTotalizadores)
KEEP_BASE_FILL_REPLY(CmdInsereMeiosPagamento)
KEEP_BASE_FILL_REPLY(CmdInsereRegOpeNF)
KEEP_BASE_FILL_REPLY(CmdInsereRelGerencial)
KEEP_BASE_FILL_REPLY(CmdProgramaChavePublicaFisco)
KEEP_BASE_FILL_REPLY(CmdProgramaEndTransEletronica)
KEEP_BASE_FILL_REPLY(CmdProgramaLoja)
KEEP_BASE_FILL_REPLY(CmdProgramaSequenciaECF)
KEEP_BASE_FILL_REPLY(CmdProgramaOperador)
KEEP_BASE_FILL_REPLY(CmdProgramaMoeda)
KEEP_BASE_FILL_REPLY(CmdProgramaUsuario)
KEEP_BASE_FILL_REPLY(CmdProgramaQtDocAutorizados)
KEEP_BASE_FILL_REPLY(CmdProgramaCNPJ_IE_IM)
KEEP_BASE_FILL_REPLY(CmdProgramaCodificacaoGT)
KEEP_BASE_FILL_REPLY(CmdProgramaNrSerie)
// Interventions, internal and maintenance commands.
KEEP_BASE_FILL_REPLY(CmdEntradaMIL)
KEEP_BASE_FILL_REPLY(CmdEntradaMILInterno)
KEEP_BASE_FILL_REPLY(CmdSaidaMIL)
KEEP_BASE_FILL_REPLY(CmdSaidaMILInterno)
KEEP_BASE_FILL_REPLY(CmdSaidaMIT)
KEEP_BASE_FILL_REPLY(CmdEntradaMBD)
KEEP_BASE_FILL_REPLY(CmdEntradaMBDInterno)
KEEP_BASE_FILL_REPLY(CmdEntradaMIT)
KEEP_BASE_FILL_REPLY(CmdEntradaMITInterno)
KEEP_BASE_FILL_REPLY(CmdSaidaMITInterno)
KEEP_BASE_FILL_REPLY(CmdRecuperaFiscalDataInterno)
KEEP_BASE_FILL_REPLY(CmdErroRecuperandoDadosMFD)
KEEP_BASE_FILL_REPLY(CmdGravaDadosReimpressaoInterno)
KEEP_BASE_FILL_REPLY(CmdAlteraStatusJornada)
KEEP_BASE_FILL_REPLY(CmdRetornoFaltaEnergia)
KEEP_BASE_FILL_REPLY(CmdSetaTempoOperacional)
KEEP_BASE_FILL_REPLY(CmdHorarioVerao)
KEEP_BASE_FILL_REPLY(CmdAjustaRelogio)
KEEP_BASE_FILL_REPLY(CmdStatusFabricante)
KEEP_BASE_FILL_REPLY(CmdConfirmaMBD)
KEEP_BASE_FILL_REPLY(CmdAcionaPreenchimentoMF_MFD)
KEEP_BASE_FILL_REPLY(CmdTesteDeGuilhotina)
// Device and cf-e configuration.
KEEP_BASE_FILL_REPLY(CmdProgramaLogomarca)
KEEP_BASE_FILL_REPLY(CmdProgramaCabecalho)
KEEP_BASE_FILL_REPLY(CmdConfiguraPlacaCom)
KEEP_BASE_FILL_REPLY(CmdAlteraVersaoSBInterno)
KEEP_BASE_FILL_REPLY(CmdProgramaCorte)
KEEP_BASE_FILL_REPLY(CmdProgramaCortePaperBack)
KEEP_BASE_FILL_REPLY(CmdProgramaTimeoutRtd)
KEEP_BASE_FILL_REPLY(CmdProgramaPrioridadeImpressora)
KEEP_BASE_FILL_REPLY(CmdZeraConfiguracoes)
KEEP_BASE_FILL_REPLY(CmdAtualizaMesAnoAtual)
KEEP_BASE_FILL_REPLY(CmdProgramaDefaultCFe)
KEEP_BASE_FILL_REPLY(CmdProgramaImpressaoDocumentos)
KEEP_BASE_FILL_REPLY(CmdProgramaUFAliquota)
KEEP_BASE_FILL_REPLY(CmdRetornaUFAliquota)
