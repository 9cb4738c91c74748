// Every command class, one header per family:
//   control        unknown command, synchronisation and status requests
//   receipt        the fiscal receipt
//   documents      non-fiscal receipt, vouchers, management report
//   readings       readings, Z reduction, reprint, downloads, CF-e XML
//   programming    fiscal tables and identity
//   interventions  MIL, MIT and MBD, clock, maintenance, internal commands
//   device         device and CF-e configuration
// A family's aspects live with the subsystem that owns each aspect, in a
// file named after the aspect and the family: its checks in
// commands/init_check_<family> and fiscal/check_<family>, its effect on the
// fiscal data in fiscal/fiscal_<family>, its text in
// documents/print_<family>, its journal record in firmware/log_<family>, its
// database record in replay/db_logger_<family>; the replies are
// firmware/replies_*.
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_H_

#include <stddef.h>

#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_device.h"
#include "commands/fiscal_commands_documents.h"
#include "commands/fiscal_commands_interventions.h"
#include "commands/fiscal_commands_programming.h"
#include "commands/fiscal_commands_readings.h"
#include "commands/fiscal_commands_receipt.h"

// A list of command classes as a type.
template <class... Classes>
struct CommandClassList {
  static constexpr size_t kCount = sizeof...(Classes);
};

// Every command class, one per class of the command table (codes sharing a
// class appear once). A new command class joins the list here.
using AllCommandClasses = CommandClassList<
    CmdUnknown,
    CmdSolicitaSincronismo,
    CmdSolicitaStatus,
    CmdAbreCupom,
    CmdVendeItem,
    CmdVendeItemDetalhado,
    CmdCancelaItem,
    CmdEfetuaPagamento,
    CmdFechaCupom,
    CmdCancelaCupom,
    CmdEfetuaDescAcresItem,
    CmdCancelaDescAcresItem,
    CmdEfetuaDescAcresSubtotal,
    CmdCancelaDescAcresSubtotal,
    CmdCancelaCupomFiscalNfEmEmissao,
    CmdIdentificacaoConsumidorRodape,
    CmdAbreGaveta,
    CmdAcionaGuilhotina,
    CmdImprimeSegundaViaCCD,
    CmdReimprimeCCD,
    CmdInterrompeLeituras,
    CmdAbreCCD,
    CmdImprimeCCDGerencial,
    CmdFechaCCDGerencial,
    CmdAbreGerencial,
    CmdAbreEstornoCCD,
    CmdAbreCNF,
    CmdVendeItemNF,
    CmdFechaCupomNF,
    CmdEstornaMeioPagamento,
    CmdSangria,
    CmdMsgIdAplicativo,
    CmdLeituraX,
    CmdReducaoZ,
    CmdLeituraMF,
    CmdReimprimeMFD,
    CmdDownloadSB,
    CmdDownloadMF,
    CmdDownloadMFD,
    CmdDownloadTDM,
    CmdPhysDownload,
    CmdUploadSB,
    CmdCapturaEletronicaDados,
    CmdImprimeRTDnaRedZ,
    CmdLeituraCupomFiscalXML,
    CmdRetornaChaveDeBusca,
    CmdPesquisaVersaoCmds,
    CmdGravaAssinaturaCfeInterno,
    CmdInsereAliquota,
    CmdHabilitaTotalizadores,
    CmdDesabilitaTotalizadores,
    CmdInsereMeiosPagamento,
    CmdInsereRegOpeNF,
    CmdInsereRelGerencial,
    CmdProgramaChavePublicaFisco,
    CmdProgramaEndTransEletronica,
    CmdProgramaLoja,
    CmdProgramaSequenciaECF,
    CmdProgramaOperador,
    CmdProgramaMoeda,
    CmdProgramaUsuario,
    CmdProgramaQtDocAutorizados,
    CmdProgramaCNPJ_IE_IM,
    CmdProgramaCodificacaoGT,
    CmdProgramaNrSerie,
    CmdEntradaMIL,
    CmdEntradaMILInterno,
    CmdSaidaMIL,
    CmdSaidaMILInterno,
    CmdSaidaMIT,
    CmdEntradaMBD,
    CmdEntradaMBDInterno,
    CmdEntradaMIT,
    CmdEntradaMITInterno,
    CmdSaidaMITInterno,
    CmdRecuperaFiscalDataInterno,
    CmdErroRecuperandoDadosMFD,
    CmdGravaDadosReimpressaoInterno,
    CmdAlteraStatusJornada,
    CmdRetornoFaltaEnergia,
    CmdSetaTempoOperacional,
    CmdHorarioVerao,
    CmdAjustaRelogio,
    CmdStatusFabricante,
    CmdTestMfMfdReadWrite,
    CmdConfirmaMBD,
    CmdAcionaPreenchimentoMF_MFD,
    CmdTesteDeGuilhotina,
    CmdProgramaLogomarca,
    CmdProgramaCabecalho,
    CmdConfiguraPlacaCom,
    CmdAlteraVersaoSBInterno,
    CmdProgramaCorte,
    CmdProgramaCortePaperBack,
    CmdProgramaTimeoutRtd,
    CmdProgramaPrioridadeImpressora,
    CmdZeraConfiguracoes,
    CmdAtualizaMesAnoAtual,
    CmdProgramaDefaultCFe,
    CmdProgramaImpressaoDocumentos,
    CmdProgramaUFAliquota,
    CmdRetornaUFAliquota>;

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_H_
