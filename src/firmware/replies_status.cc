// The replies that carry the outcome alone: a package without text whose
// CAT and RET bytes hold success with the printer status bits or the
// error. The classes differ only in the code their package carries and in
// what stands in RET2 on success; a few internal commands answer nothing.
#include "commands/fiscal_commands.h"

namespace {

// RET2 on success: the SPR that was asked for, or always 0.
enum SprValue { kRequest, kZero };

}  // namespace

// One row per class: the code the package carries and its SPR.
#define STATUS_ONLY_REPLY(Class, code, spr_value)                            \
  BOOL Class::FillReply(BYTE spr) {                                          \
    FillReplyProtocolBuffer((code), (spr_value) == kRequest ? spr : 0, 0,    \
                            nullptr, 1);                                     \
    return 1;                                                                \
  }
#define OWN m_eCmdType

STATUS_ONLY_REPLY(CmdAbreGaveta, OWN, kRequest)
STATUS_ONLY_REPLY(CmdCancelaCupom, OWN, kRequest)
STATUS_ONLY_REPLY(CmdImprimeCCDGerencial, OWN, kRequest)
STATUS_ONLY_REPLY(CmdAcionaGuilhotina, OWN, kRequest)
STATUS_ONLY_REPLY(CmdImprimeSegundaViaCCD, OWN, kRequest)
STATUS_ONLY_REPLY(CmdReimprimeCCD, OWN, kRequest)
STATUS_ONLY_REPLY(CmdMsgIdAplicativo, OWN, kRequest)
STATUS_ONLY_REPLY(CmdInterrompeLeituras, OWN, kRequest)
STATUS_ONLY_REPLY(CmdImprimeRTDnaRedZ, OWN, kRequest)
STATUS_ONLY_REPLY(CmdEntradaMIL, OWN, kRequest)
STATUS_ONLY_REPLY(CmdEntradaMILInterno, CMD_ENTRADA_MIL, kRequest)
STATUS_ONLY_REPLY(CmdSaidaMIL, OWN, kZero)
STATUS_ONLY_REPLY(CmdSaidaMILInterno, CMD_SAIDA_MIL, kZero)
STATUS_ONLY_REPLY(CmdEntradaMBD, OWN, kZero)
STATUS_ONLY_REPLY(CmdEntradaMBDInterno, OWN, kZero)
STATUS_ONLY_REPLY(CmdEntradaMIT, OWN, kZero)
STATUS_ONLY_REPLY(CmdEntradaMITInterno, OWN, kZero)
STATUS_ONLY_REPLY(CmdSaidaMIT, OWN, kZero)
STATUS_ONLY_REPLY(CmdSaidaMITInterno, CMD_SAIDA_MIT, kZero)
STATUS_ONLY_REPLY(CmdHorarioVerao, OWN, kZero)
STATUS_ONLY_REPLY(CmdInsereAliquota, OWN, kZero)
STATUS_ONLY_REPLY(CmdHabilitaTotalizadores, OWN, kZero)
STATUS_ONLY_REPLY(CmdDesabilitaTotalizadores, OWN, kZero)
STATUS_ONLY_REPLY(CmdInsereMeiosPagamento, OWN, kZero)
STATUS_ONLY_REPLY(CmdInsereRegOpeNF, OWN, kZero)
STATUS_ONLY_REPLY(CmdInsereRelGerencial, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaChavePublicaFisco, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaEndTransEletronica, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaLoja, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaSequenciaECF, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaUsuario, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaQtDocAutorizados, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaCNPJ_IE_IM, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaMoeda, OWN, kZero)
STATUS_ONLY_REPLY(CmdReimprimeMFD, OWN, kZero)
STATUS_ONLY_REPLY(CmdAjustaRelogio, OWN, kZero)
STATUS_ONLY_REPLY(CmdIdentificacaoConsumidorRodape, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaOperador, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaCodificacaoGT, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaDefaultCFe, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaNrSerie, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaLogomarca, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaCabecalho, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaCorte, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaTimeoutRtd, OWN, kZero)
STATUS_ONLY_REPLY(CmdRetornoFaltaEnergia, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaPrioridadeImpressora, OWN, kZero)
STATUS_ONLY_REPLY(CmdZeraConfiguracoes, OWN, kZero)
STATUS_ONLY_REPLY(CmdGravaDadosReimpressaoInterno, CMD_REIMPRESSAO_MFD, kZero)
STATUS_ONLY_REPLY(CmdAtualizaMesAnoAtual, OWN, kZero)
STATUS_ONLY_REPLY(CmdAcionaPreenchimentoMF_MFD, OWN, kZero)
STATUS_ONLY_REPLY(CmdSetaTempoOperacional, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaCortePaperBack, OWN, kZero)
STATUS_ONLY_REPLY(CmdConfirmaMBD, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaImpressaoDocumentos, OWN, kRequest)
STATUS_ONLY_REPLY(CmdTesteDeGuilhotina, OWN, kZero)
STATUS_ONLY_REPLY(CmdProgramaUFAliquota, OWN, kZero)

#undef OWN
#undef STATUS_ONLY_REPLY

// Run on behalf of a payment, the cancellation tells the host that the
// receipt had no items, whatever its own outcome.
BOOL CmdCancelaCupomFiscalNfEmEmissao::FillReply(BYTE spr) {
  if (m_eCmdType == CMD_EFETUA_PAGAMENTO) m_eError = ERR_CUPOM_SEM_ITENS;
  FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
  return 1;
}

// An unknown command is answered with the command byte of the frame it
// came in (a signed byte: an unknown extended code goes back as 0xFF 0x00),
// or with its own code when it kept no frame long enough to hold one.
BOOL CmdUnknown::FillReply(BYTE spr) {
  m_eError = ERR_INVALID_COMMAND;
  int code = m_eCmdType;
  if (m_CmdRAW != nullptr && m_CmdRAW->m_Data != nullptr && m_CmdRAW->m_Length > 2) {
    code = static_cast<signed char>(m_CmdRAW->m_Data[2]);
  }
  FillReplyProtocolBuffer(code, spr, 0, nullptr, 1);
  return 1;
}

// Internal commands that never answer the host: no package, the reply
// buffer keeps what it held.
#define NO_PACKAGE_REPLY(Class) \
  BOOL Class::FillReply(BYTE /*spr*/) { return 1; }

NO_PACKAGE_REPLY(CmdAlteraStatusJornada)
NO_PACKAGE_REPLY(CmdRecuperaFiscalDataInterno)
NO_PACKAGE_REPLY(CmdAlteraVersaoSBInterno)
NO_PACKAGE_REPLY(CmdErroRecuperandoDadosMFD)

#undef NO_PACKAGE_REPLY
