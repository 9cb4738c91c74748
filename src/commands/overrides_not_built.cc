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
KEEP_BASE_FISCAL_CHECK(CmdAbreGaveta)
KEEP_BASE_FISCAL_CHECK(CmdAcionaGuilhotina)
KEEP_BASE_FISCAL_CHECK(CmdInterrompeLeituras)
// Readings, reports and downloads.
KEEP_BASE_FISCAL_CHECK(CmdLeituraX)
KEEP_BASE_FISCAL_CHECK(CmdReducaoZ)
KEEP_BASE_FISCAL_CHECK(CmdLeituraMF)
KEEP_BASE_FISCAL_CHECK(CmdReimprimeMFD)
KEEP_BASE_FISCAL_CHECK(CmdDownloadSB)
KEEP_BASE_FISCAL_CHECK(CmdDownloadMF)
KEEP_BASE_FISCAL_CHECK(CmdDownloadMFD)
KEEP_BASE_FISCAL_CHECK(CmdDownloadTDM)
KEEP_BASE_FISCAL_CHECK(CmdPhysDownload)
KEEP_BASE_FISCAL_CHECK(CmdCapturaEletronicaDados)
KEEP_BASE_FISCAL_CHECK(CmdImprimeRTDnaRedZ)
KEEP_BASE_FISCAL_CHECK(CmdLeituraCupomFiscalXML)
KEEP_BASE_FISCAL_CHECK(CmdRetornaChaveDeBusca)
KEEP_BASE_FISCAL_CHECK(CmdPesquisaVersaoCmds)
// Fiscal programming.
KEEP_BASE_FISCAL_CHECK(CmdInsereAliquota)
KEEP_BASE_FISCAL_CHECK(CmdHabilitaTotalizadores)
KEEP_BASE_FISCAL_CHECK(CmdDesabilitaTotalizadores)
KEEP_BASE_FISCAL_CHECK(CmdInsereMeiosPagamento)
KEEP_BASE_FISCAL_CHECK(CmdInsereRegOpeNF)
KEEP_BASE_FISCAL_CHECK(CmdInsereRelGerencial)
KEEP_BASE_FISCAL_CHECK(CmdProgramaChavePublicaFisco)
KEEP_BASE_FISCAL_CHECK(CmdProgramaEndTransEletronica)
KEEP_BASE_FISCAL_CHECK(CmdProgramaLoja)
KEEP_BASE_FISCAL_CHECK(CmdProgramaSequenciaECF)
KEEP_BASE_FISCAL_CHECK(CmdProgramaOperador)
KEEP_BASE_FISCAL_CHECK(CmdProgramaMoeda)
KEEP_BASE_FISCAL_CHECK(CmdProgramaUsuario)
KEEP_BASE_FISCAL_CHECK(CmdProgramaQtDocAutorizados)
KEEP_BASE_FISCAL_CHECK(CmdProgramaCNPJ_IE_IM)
KEEP_BASE_FISCAL_CHECK(CmdProgramaCodificacaoGT)
KEEP_BASE_FISCAL_CHECK(CmdProgramaNrSerie)
// Interventions, internal and maintenance commands.
KEEP_BASE_FISCAL_CHECK(CmdEntradaMIL)
KEEP_BASE_FISCAL_CHECK(CmdEntradaMILInterno)
KEEP_BASE_FISCAL_CHECK(CmdSaidaMIL)
KEEP_BASE_FISCAL_CHECK(CmdSaidaMILInterno)
KEEP_BASE_FISCAL_CHECK(CmdSaidaMIT)
KEEP_BASE_FISCAL_CHECK(CmdEntradaMBD)
KEEP_BASE_FISCAL_CHECK(CmdEntradaMBDInterno)
KEEP_BASE_FISCAL_CHECK(CmdEntradaMIT)
KEEP_BASE_FISCAL_CHECK(CmdEntradaMITInterno)
KEEP_BASE_FISCAL_CHECK(CmdSaidaMITInterno)
KEEP_BASE_FISCAL_CHECK(CmdRecuperaFiscalDataInterno)
KEEP_BASE_FISCAL_CHECK(CmdErroRecuperandoDadosMFD)
KEEP_BASE_FISCAL_CHECK(CmdGravaDadosReimpressaoInterno)
KEEP_BASE_FISCAL_CHECK(CmdAlteraStatusJornada)
KEEP_BASE_FISCAL_CHECK(CmdRetornoFaltaEnergia)
KEEP_BASE_FISCAL_CHECK(CmdSetaTempoOperacional)
KEEP_BASE_FISCAL_CHECK(CmdHorarioVerao)
KEEP_BASE_FISCAL_CHECK(CmdAjustaRelogio)
KEEP_BASE_FISCAL_CHECK(CmdStatusFabricante)
KEEP_BASE_FISCAL_CHECK(CmdAcionaPreenchimentoMF_MFD)
KEEP_BASE_FISCAL_CHECK(CmdTesteDeGuilhotina)
// Device and cf-e configuration.
KEEP_BASE_FISCAL_CHECK(CmdProgramaCabecalho)
KEEP_BASE_FISCAL_CHECK(CmdConfiguraPlacaCom)
KEEP_BASE_FISCAL_CHECK(CmdAlteraVersaoSBInterno)
KEEP_BASE_FISCAL_CHECK(CmdProgramaCorte)
KEEP_BASE_FISCAL_CHECK(CmdProgramaCortePaperBack)
KEEP_BASE_FISCAL_CHECK(CmdProgramaTimeoutRtd)
KEEP_BASE_FISCAL_CHECK(CmdProgramaPrioridadeImpressora)
KEEP_BASE_FISCAL_CHECK(CmdZeraConfiguracoes)
KEEP_BASE_FISCAL_CHECK(CmdAtualizaMesAnoAtual)
KEEP_BASE_FISCAL_CHECK(CmdProgramaDefaultCFe)
KEEP_BASE_FISCAL_CHECK(CmdProgramaImpressaoDocumentos)
KEEP_BASE_FISCAL_CHECK(CmdProgramaUFAliquota)
KEEP_BASE_FISCAL_CHECK(CmdRetornaUFAliquota)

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
KEEP_BASE_FILL_REPLY(CmdSolicitaSincronismo)
KEEP_BASE_FILL_REPLY(CmdSolicitaStatus)
// Fiscal receipt.
// Non-fiscal documents, vouchers and management reports.
// Readings, reports and downloads.
KEEP_BASE_FILL_REPLY(CmdLeituraX)
KEEP_BASE_FILL_REPLY(CmdLeituraMF)
KEEP_BASE_FILL_REPLY(CmdDownloadSB)
KEEP_BASE_FILL_REPLY(CmdDownloadMF)
KEEP_BASE_FILL_REPLY(CmdDownloadMFD)
KEEP_BASE_FILL_REPLY(CmdDownloadTDM)
KEEP_BASE_FILL_REPLY(CmdPhysDownload)
KEEP_BASE_FILL_REPLY(CmdCapturaEletronicaDados)
KEEP_BASE_FILL_REPLY(CmdLeituraCupomFiscalXML)
KEEP_BASE_FILL_REPLY(CmdRetornaChaveDeBusca)
// Fiscal programming.
// Interventions, internal and maintenance commands.
// Device and cf-e configuration.
KEEP_BASE_FILL_REPLY(CmdConfiguraPlacaCom)
