/*
 * Turns a frame's numeric code into a command object of the matching class and passes it on.
 * Dispatch first deals with live requests that need an immediate answer, then asks FindDispatch
 * for a wrapper function from a constant table. The wrapper builds the object on its own stack
 * with the constructor arguments that class needs and calls DispatchCommand, which picks the road
 * by the destination pointer: null leads to live admission, anything else to a checked copy for
 * replay. Apart from the data-capture request, no command object built here outlives its call.
 */
#include "commands/dispatch.h"

#include <stddef.h>
#include <stdint.h>

#include "commands/command.h"
#include "commands/command_codes.h"
#include "commands/command_data.h"
#include "commands/command_manager.h"
#include "commands/command_protocol.h"  // CheckPowerFail
#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_device.h"
#include "commands/fiscal_commands_documents.h"
#include "commands/fiscal_commands_interventions.h"
#include "commands/fiscal_commands_programming.h"
#include "commands/fiscal_commands_readings.h"
#include "commands/fiscal_commands_receipt.h"
#include "commands/fiscal_commands_release.h"
#include "platform/devices/serial_interface.h"
#include "platform/services/firmware_services.h"

// Nothing in the dispatcher itself takes this mutex, so Dispatch does not hold it when it calls
// the live admission.
CMutex mutexIsBusy;

namespace {

// Checks the constructed command (cmdSize bytes of its class) on the frame,
// then copies it into the destination (replay) or hands it to the live
// admission.
void DispatchCommand(Command& cmd, unsigned cmdSize, CommandDataFisco* cmd_data,
                     Command* cmdDst) {
  // The live road leaves before any flag is set or check is run, because admission sets its own
  // flags and runs InitCheck itself. It needs cmdSize since `cmd` is only a base-class reference
  // here and the size of the real class can no longer be read from it.
  if (cmdDst == nullptr) {
    AdmitLiveCommand(&cmd, cmdSize, cmd_data);
    return;
  }
  cmd.SetInstanceType(IT_REIMPRESSAO);
  // The layout version is taken from the command already in the destination. It has to be read
  // before CopyInto replaces that command, and set before InitCheck, which reads the frame by it.
  cmd.SetCmdVersion(cmdDst->GetCmdVersion());
  cmd.SetExecutionFlags(0, 1, 1, 0, 0, 0);
  cmd.InitCheck(cmd_data);
  // The outcome of InitCheck is not tested: a frame that fails its check is copied as well, so the
  // caller finds the verdict in the destination and never a leftover of the previous command.
  cmd.CopyInto(cmdDst);
}

// One signature for both roads, so that the table can hold a plain function pointer for each class
// whatever its constructor looks like.
typedef void (*DispatchFunction)(CommandDataFisco* cmd_data, Command* cmdDst);

// The plain rule: the class's default constructor.
template <class T>
void DispatchDefault(CommandDataFisco* cmd_data, Command* cmdDst) {
  // This is the last place where the concrete class is known, so sizeof is taken here and handed
  // down. The object dies when the wrapper returns; whoever wants to keep the command must copy it
  // before then.
  T cmd;
  DispatchCommand(cmd, sizeof(cmd), cmd_data, cmdDst);
}

// Internal commands that a frame builds with sequence 0.
template <class T>
void DispatchSequenceZero(CommandDataFisco* cmd_data, Command* cmdDst) {
  T cmd(0);
  DispatchCommand(cmd, sizeof(cmd), cmd_data, cmdDst);
}

// Three codes share the class CmdLeituraX and differ only in this state transition.
// CMD_LEITURA_X_ENTRADA_INTERVENCAO, for example, is entered in the table with
// LX_ENTRADA_EM_INTERVENCAO. The transition is set before DispatchCommand, so that the check and
// the copy both see it.
template <ETransicaoEstado kTransicao>
void DispatchLeituraX(CommandDataFisco* cmd_data, Command* cmdDst) {
  CmdLeituraX cmd;
  cmd.Setm_eTransicaoEstado(kTransicao);
  DispatchCommand(cmd, sizeof(cmd), cmd_data, cmdDst);
}

// The constructor learns nothing of the frame: it gets null and 0, and the frame is handed over
// only afterwards, through DispatchCommand.
void DispatchImprimeRTD(CommandDataFisco* cmd_data, Command* cmdDst) {
  CmdImprimeRTDnaRedZ cmd(nullptr, 0);
  DispatchCommand(cmd, sizeof(cmd), cmd_data, cmdDst);
}

// A wrapper of its own, because this constructor takes four arguments and neither template above
// can supply them.
void DispatchEntradaMILInterno(CommandDataFisco* cmd_data, Command* cmdDst) {
  CmdEntradaMILInterno cmd(0, 0, nullptr, nullptr);
  DispatchCommand(cmd, sizeof(cmd), cmd_data, cmdDst);
}

// The argument is a string literal, which lives as long as the program, so a pointer to it would
// stay valid even after this wrapper has returned.
void DispatchAlteraVersaoSB(CommandDataFisco* cmd_data, Command* cmdDst) {
  CmdAlteraVersaoSBInterno cmd("");
  DispatchCommand(cmd, sizeof(cmd), cmd_data, cmdDst);
}

// DispatchSequenceZero passes a single 0, and this constructor is given two.
void DispatchTestMfMfd(CommandDataFisco* cmd_data, Command* cmdDst) {
  CmdTestMfMfdReadWrite cmd(0, 0);
  DispatchCommand(cmd, sizeof(cmd), cmd_data, cmdDst);
}

// One row of the lookup table. The order of rows does not matter as long as each code appears
// once; with a duplicate, the first row would win. A class added to the table must also belong to
// AllCommandClasses, because MaxCmdSize is computed from that list and the replay destination is
// sized by it: a larger class outside the list could be copied past the end of the buffer.
struct CodeEntry {
  // Has the same type as the local copy of the frame's code in Dispatch, so negative codes compare
  // correctly.
  int32_t code;
  DispatchFunction dispatch;
};

// Every code with a class. Codes -1, 0 and 26 are answered at once on the
// live road; the others missing here (among them 153, 269, 275, 288 and
// 291-294, which have codes but no case) give CmdUnknown.
const CodeEntry kCommandTable[] = {
    {CMD_ABRE_CUPOM, &DispatchDefault<CmdAbreCupom>},
    {CMD_VENDE_ITEM, &DispatchDefault<CmdVendeItem>},
    {CMD_CANCELA_ITEM, &DispatchDefault<CmdCancelaItem>},
    {CMD_EFETUA_PAGAMENTO, &DispatchDefault<CmdEfetuaPagamento>},
    {CMD_FECHA_CUPOM, &DispatchDefault<CmdFechaCupom>},
    {CMD_ABRE_GAVETA, &DispatchDefault<CmdAbreGaveta>},
    {CMD_CANCELA_CUPOM, &DispatchDefault<CmdCancelaCupom>},
    {CMD_ABRE_CCD, &DispatchDefault<CmdAbreCCD>},
    {CMD_IMPRIME_CCD_GERENCIAL, &DispatchDefault<CmdImprimeCCDGerencial>},
    {CMD_FECHA_CCD_GERENCIAL, &DispatchDefault<CmdFechaCCDGerencial>},
    {CMD_ACIONA_GUILHOTINA, &DispatchDefault<CmdAcionaGuilhotina>},
    {CMD_ABRE_GERENCIAL, &DispatchDefault<CmdAbreGerencial>},
    {CMD_ABRE_ESTORNO_CCD, &DispatchDefault<CmdAbreEstornoCCD>},
    {CMD_IMPRIME_SEGUNDA_VIA_CCD, &DispatchDefault<CmdImprimeSegundaViaCCD>},
    {CMD_REIMPRIME_CCD, &DispatchDefault<CmdReimprimeCCD>},
    {CMD_ABRE_CUPOM_NF, &DispatchDefault<CmdAbreCNF>},
    {CMD_VENDE_ITEM_NF, &DispatchDefault<CmdVendeItemNF>},
    {CMD_FECHA_CUPOM_NF, &DispatchDefault<CmdFechaCupomNF>},
    {CMD_ESTORNA_PAGAMENTO, &DispatchDefault<CmdEstornaMeioPagamento>},
    {CMD_LEITURA_X, &DispatchLeituraX<LX_NORMAL>},
    {CMD_REDUCAO_Z, &DispatchDefault<CmdReducaoZ>},
    {CMD_LEITURA_MF, &DispatchDefault<CmdLeituraMF>},
    {CMD_SANGRIA, &DispatchDefault<CmdSangria>},
    {CMD_MENSAGEM_ID_APLICATIVO, &DispatchDefault<CmdMsgIdAplicativo>},
    {CMD_INTERROMPE_LEITURAS, &DispatchDefault<CmdInterrompeLeituras>},
    {CMD_EFETUA_DESC_ACRES_ITEM, &DispatchDefault<CmdEfetuaDescAcresItem>},
    {CMD_CANCELA_DESC_ACRES_ITEM, &DispatchDefault<CmdCancelaDescAcresItem>},
    {CMD_EFETUA_DESC_ACRES_SUBTOTAL, &DispatchDefault<CmdEfetuaDescAcresSubtotal>},
    {CMD_CANCELA_DESC_ACRES_SUBTOTAL, &DispatchDefault<CmdCancelaDescAcresSubtotal>},
    {CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO, &DispatchDefault<CmdCancelaCupomFiscalNfEmEmissao>},
    {CMD_IMPRIME_RTD_RZ, &DispatchImprimeRTD},
    {CMD_ENTRADA_MIL, &DispatchDefault<CmdEntradaMIL>},
    {CMD_SAIDA_MIL, &DispatchSequenceZero<CmdSaidaMIL>},
    {CMD_SAIDA_MIT, &DispatchDefault<CmdSaidaMIT>},
    {CMD_ENTRADA_SAIDA_HOR_VERAO, &DispatchDefault<CmdHorarioVerao>},
    {CMD_INSERE_ALIQUOTA_ICMS_ISS, &DispatchDefault<CmdInsereAliquota>},
    {CMD_HABILITA_I_F_N_IS_FS_NS, &DispatchDefault<CmdHabilitaTotalizadores>},
    {CMD_DESABILITA_I_F_N_IS_FS_NS, &DispatchDefault<CmdDesabilitaTotalizadores>},
    {CMD_INSERE_MEIO_PAGAMENTO, &DispatchDefault<CmdInsereMeiosPagamento>},
    {CMD_INSERE_OPNF, &DispatchDefault<CmdInsereRegOpeNF>},
    {CMD_INSERE_GERENCIAL, &DispatchDefault<CmdInsereRelGerencial>},
    {CMD_PROGRAMA_CHAVE_PUBLICA_FISCO, &DispatchDefault<CmdProgramaChavePublicaFisco>},
    {CMD_PROGRAMA_ENDERECO_TRANS_ELETRONICA, &DispatchDefault<CmdProgramaEndTransEletronica>},
    {CMD_PROGRAMA_LOJA, &DispatchDefault<CmdProgramaLoja>},
    {CMD_PROGRAMA_SEQ_ECF, &DispatchDefault<CmdProgramaSequenciaECF>},
    {CMD_PROGRAMA_USUARIO, &DispatchDefault<CmdProgramaUsuario>},
    {CMD_PROGRAMA_QT_DOC_AUTORIZADOS, &DispatchDefault<CmdProgramaQtDocAutorizados>},
    {CMD_PROGRAMA_CNPJ_IE_IM, &DispatchDefault<CmdProgramaCNPJ_IE_IM>},
    {CMD_PROGRAMA_SIMBOLO_MOEDA, &DispatchDefault<CmdProgramaMoeda>},
    {CMD_REIMPRESSAO_MFD, &DispatchDefault<CmdReimprimeMFD>},
    {CMD_AJUSTA_RELOGIO, &DispatchDefault<CmdAjustaRelogio>},
    {CMD_DOWNLOAD_SB, &DispatchDefault<CmdDownloadSB>},
    {CMD_DOWNLOAD_MF, &DispatchDefault<CmdDownloadMF>},
    {CMD_DOWNLOAD_MFD, &DispatchDefault<CmdDownloadMFD>},
    {CMD_DOWNLOAD_TDM, &DispatchDefault<CmdDownloadTDM>},
    {CMD_PESQUISA_VERSAO_COMANDOS, &DispatchDefault<CmdPesquisaVersaoCmds>},
    {CMD_IDENTIFICA_CONSUMIDOR_RODAPE, &DispatchDefault<CmdIdentificacaoConsumidorRodape>},
    {CMD_LEITURA_CUPOM_FISCAL_XML, &DispatchDefault<CmdLeituraCupomFiscalXML>},
    {CMD_PROGRAMA_OPERADOR, &DispatchDefault<CmdProgramaOperador>},
    {CMD_PROGRAMA_CODIFICACAO_GT, &DispatchDefault<CmdProgramaCodificacaoGT>},
    {CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, &DispatchDefault<CmdProgramaDefaultCFe>},
    {CMD_VENDE_ITEM_DETALHADO, &DispatchDefault<CmdVendeItemDetalhado>},
    {CMD_UPLOAD_SB, &DispatchDefault<CmdUploadSB>},
    {CMD_PROGRAMA_NR_SERIE, &DispatchDefault<CmdProgramaNrSerie>},
    {CMD_ALTERA_STATUS_JORNADA, &DispatchDefault<CmdAlteraStatusJornada>},
    {CMD_ENTRADA_MIL_INTERNO, &DispatchEntradaMILInterno},
    {CMD_SAIDA_MIL_INTERNO, &DispatchSequenceZero<CmdSaidaMILInterno>},
    {CMD_SAIDA_MIT_INTERNO, &DispatchSequenceZero<CmdSaidaMITInterno>},
    {CMD_LEITURA_X_ENTRADA_INTERVENCAO, &DispatchLeituraX<LX_ENTRADA_EM_INTERVENCAO>},
    {CMD_LEITURA_X_SAIDA_INTERVENCAO, &DispatchLeituraX<LX_SAIDA_DE_INTERVENCAO>},
    {CMD_ENTRADA_MBD, &DispatchSequenceZero<CmdEntradaMBD>},
    {CMD_ENTRADA_MBD_INTERNO, &DispatchSequenceZero<CmdEntradaMBDInterno>},
    {CMD_ENTRADA_MIT, &DispatchSequenceZero<CmdEntradaMIT>},
    {CMD_ENTRADA_MIT_INTERNO, &DispatchSequenceZero<CmdEntradaMITInterno>},
    {CMD_PROGRAMA_LOGOTIPO, &DispatchDefault<CmdProgramaLogomarca>},
    {CMD_PROGRAMA_CABECALHO, &DispatchDefault<CmdProgramaCabecalho>},
    {CMD_CONFIGURACAO_PLACA_COM, &DispatchDefault<CmdConfiguraPlacaCom>},
    {CMD_ALTERA_VERSAO_SB_INTERNO, &DispatchAlteraVersaoSB},
    {CMD_PROGRAMA_CORTE, &DispatchDefault<CmdProgramaCorte>},
    {CMD_PROGRAMA_TIMEOUT_RTD, &DispatchDefault<CmdProgramaTimeoutRtd>},
    {CMD_RETORNO_FALTA_ENERGIA, &DispatchDefault<CmdRetornoFaltaEnergia>},
    {CMD_PROGRAMA_PRIORIDADE_IMPRESSORA, &DispatchDefault<CmdProgramaPrioridadeImpressora>},
    {CMD_ZERA_CONFIGURACOES, &DispatchDefault<CmdZeraConfiguracoes>},
    {CMD_GRAVA_DADOS_REIMPRESSAO_INTERNO, &DispatchDefault<CmdGravaDadosReimpressaoInterno>},
    {CMD_ATUALIZA_MES_ANO_ATUAL, &DispatchDefault<CmdAtualizaMesAnoAtual>},
    {CMD_ACIONA_PREENCHIMENTO_MF_MFD, &DispatchDefault<CmdAcionaPreenchimentoMF_MFD>},
    {CMD_SETA_TEMPO_OPERACIONAL, &DispatchDefault<CmdSetaTempoOperacional>},
    {CMD_STATUS_FABRICANTE, &DispatchDefault<CmdStatusFabricante>},
    {CMD_PHYSICAL_DOWNLOAD, &DispatchDefault<CmdPhysDownload>},
    {CMD_PROGRAMA_CORTE_PAPER_BACK, &DispatchDefault<CmdProgramaCortePaperBack>},
    {CMD_TEST_MF_MFD_READ_WRITE, &DispatchTestMfMfd},
    {CMD_CONFIRMA_MBD, &DispatchDefault<CmdConfirmaMBD>},
    {CMD_GRAVA_ASSINATURA_CFE_INTERNO, &DispatchDefault<CmdGravaAssinaturaCfeInterno>},
    {CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, &DispatchDefault<CmdProgramaImpressaoDocumentos>},
    {CMD_RETORNA_CHAVE_DE_BUSCA, &DispatchDefault<CmdRetornaChaveDeBusca>},
    {CMD_TESTE_DE_GUILHOTINA, &DispatchDefault<CmdTesteDeGuilhotina>},
    {CMD_PROGRAMA_UF_ALIQUOTA, &DispatchDefault<CmdProgramaUFAliquota>},
    {CMD_RETORNA_UF_ALIQUOTA, &DispatchDefault<CmdRetornaUFAliquota>},
};

// Searches the table from the top and stops at the first match. The result is never null, which
// lets Dispatch call it without a test.
DispatchFunction FindDispatch(int32_t code) {
  for (const CodeEntry& entry : kCommandTable) {
    if (entry.code == code) return entry.dispatch;
  }
  // Code 153, for example, has no row, so the loop runs out and the frame becomes a CmdUnknown. It
  // still passes through DispatchCommand like any other command.
  return &DispatchDefault<CmdUnknown>;
}

// Synchronisation, status and data capture answer the host at once on the
// live road. The journal never holds them: on the replay road they are
// unknown commands.
void AnswerAtOnce(Command& cmd, CommandDataFisco* cmd_data) {
  // Check first, then manager, then answer: AnswerLiveRequest expects a command that is already
  // checked and knows its manager. The execution flags stay as the constructor left them.
  cmd.InitCheck(cmd_data);
  cmd.SetCmdManager(cmd_data->m_CmdManager);
  AnswerLiveRequest(&cmd, cmd_data);
}

}  // namespace

// The order of steps matters: stale input is dropped, a power failure is looked for, the immediate
// requests are served, and only then is the table consulted.
void Dispatch(CommandDataFisco* cmd_data, Command* cmdDst) {
  if (cmd_data == nullptr) return;
  CommandManager* manager = cmd_data->m_CmdManager;
  // Replayed frames come from the journal, so the host's channel must be left alone on that road.
  // A frame without a manager, or a manager without a channel, simply skips the flush.
  if (cmdDst == nullptr && manager != nullptr) {
    CSerialInterface* channel = manager->GetCommInterface(nullptr);
    if (channel != nullptr) channel->Flush(1, 0);
  }
  // Runs on both roads and before any command object exists.
  CheckPowerFail("Dispatch");
  const int32_t code = cmd_data->m_Cmd;
  // On the replay road this whole block is skipped, so a status code found there falls through to
  // FindDispatch, which has no row for it and yields CmdUnknown.
  if (cmdDst == nullptr) {
    switch (code) {
      case CMD_SYNC: {
        CmdSolicitaSincronismo cmd;
        AnswerAtOnce(cmd, cmd_data);
        return;
      }
      case CMD_STATUS: {
        // The reply carries the sequence as one byte, so only the low eight bits are kept: 258
        // would become 2.
        CmdSolicitaStatus cmd(static_cast<BYTE>(cmd_data->GetCmdSeq()));
        AnswerAtOnce(cmd, cmd_data);
        return;
      }
      case CMD_CAPTURA_ELETRONICA_DADOS: {
        // Constructed when the first such frame arrives. The language guards that construction
        // against concurrent callers but not the uses that follow, so this relies on the live road
        // being run by one thread.
        static CmdCapturaEletronicaDados capture;
        // The request lives on between requests: it answers on the printer
        // installed now, not on the one of its first request.
        capture.SetDefaultPrinterDevice();
        AnswerAtOnce(capture, cmd_data);
        return;
      }
      case CMD_INTERROMPE_LEITURAS:
        // The flag is raised here, ahead of admission, because admission answers WAK while a
        // command is queued; a reading in progress would otherwise not hear of the request. The
        // break, unlike the returns above, lets the frame go on to admission as an ordinary
        // command.
        if (manager != nullptr) SetUserCancel(manager->GetInterfaceType());
        break;
      default:
        break;
    }
  }
  // Both roads meet here; a null cmdDst is passed through unchanged and makes the choice again in
  // DispatchCommand.
  FindDispatch(code)(cmd_data, cmdDst);
}
