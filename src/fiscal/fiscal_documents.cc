// Fiscal effects of the documents that are not sale receipts: the
// non-fiscal receipt and its items, the withdrawal and change fund, the
// reversal of a payment method, the credit/debit voucher with its reversal,
// second copy and reprint, the management report with its heading, the text
// of both and their closing, and the commands whose effect is nothing.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/firmware_services.h"

namespace {

// Text columns of a printed line.
constexpr int kLineColumns = 48;

// Stores a text in the voucher and report text buffer.
void InsertText(FiscalDataController* controller, const char* text)
    REQUIRES(main_manager_lock) {
  controller->Cupom_InsertCCD_Texto(text, static_cast<int>(strlen(text)));
}

// A new non-fiscal document: its COO and GNF counted.
void CountNonFiscalDocument(FiscalDataController* controller)
    REQUIRES(main_manager_lock) {
  controller->Contador_Incrementa(COUNTER_COO, 1);
  controller->Contador_Incrementa(COUNTER_GNF, 1);
}

// The heading of a management report in the text buffer, one line per
// call: time, GNF and COO; GRG and the kind's CER; the two titles; the
// kind's name centred on the line.
void InsertManagementReportHeading(FiscalDataController* controller, int kind,
                                   RtcAbsoluteTime start) REQUIRES(main_manager_lock) {
  // Each line is built whole, its line end included (the longest are 50
  // characters).
  char line[96];
  char when[32] = {};
  start.ToStrDateTime(when);
  snprintf(line, sizeof(line), "%s%c GNF:%09d", when,
           static_cast<char>(controller->Conf_GetFlagHorarioVerao()),
           controller->Contador_Get(COUNTER_GNF));
  InsertText(controller, line);
  snprintf(line, sizeof(line), " COO:%09d\r\n", controller->Contador_Get(COUNTER_COO));
  InsertText(controller, line);
  snprintf(line, sizeof(line), "                          GRG:%09d CER:%04d\r\n",
           controller->Contador_Get(COUNTER_GRG),
           controller->BaseRelGerencial_GetContador(kind - 1));
  InsertText(controller, line);
  InsertText(controller, "             N\xC3O \xC9 DOCUMENTO FISCAL             \r\n");
  InsertText(controller, "               RELAT\xD3RIO GERENCIAL\r\n\r\n");

  char name[kLineColumns + 1] = {};
  controller->BaseRelGerencial_GetTipoRG(kind - 1, name, sizeof(name));
  snprintf(line, sizeof(line), "%s\r\n\r\n", name);
  int blanks = (kLineColumns - static_cast<int>(strlen(line))) / 2;
  for (int i = 0; i < blanks; ++i) InsertText(controller, " ");
  InsertText(controller, line);
}

}  // namespace

BOOL CmdAbreCNF::Fiscal() {
  FiscalDataController* fdc = FDController;
  fdc->Jornada_IniciaMovimentoFiscal(m_dtExecStart);
  CountNonFiscalDocument(fdc);
  fdc->Cupom_InitCupom();
  fdc->SetFlag(FLAG_PERMITE_CCD, 0);
  fdc->Cupom_OpenCupom(COMPROVANTE_NAO_FISCAL, m_cCPF, sizeof(m_cCPF), m_cNome, sizeof(m_cNome),
                       m_cEndereco, sizeof(m_cEndereco));
  fdc->SetTipoUltimoDocumentoImpresso(TD_COMPROV_NAO_FISCAL);
  fdc->Cupom_SetDataAberturaCupomFiscal(m_dtExecStart);
  if (fdc->DadosConsumidor_GetProgramado() == 1) fdc->DadosConsumidor_SetImprimeCabecalho();
  if (KeepsLiveBookkeeping(m_eInstanceType)) g_ValorPagoUltimoCupom = Financial();
  return 1;
}

BOOL CmdVendeItemNF::Fiscal() {
  FDController->Cupom_RegistroItemCNFiscal(m_iIndiceTotalizadorNF - 1, m_Valor);
  return 1;
}

BOOL CmdFechaCupomNF::Fiscal() {
  FDController->Cupom_EncerraCupom();
  FDController->SetFlag(FLAG_PERMITE_CCD, 1);
  if (IsLive(m_eInstanceType)) {
    AssinaDocumento(FDController->Cupom_GetDataAberturaCupomFiscal(), Financial());
  }
  return 1;
}

BOOL CmdSangria::Fiscal() {
  // The operation is the non-fiscal totalizer itself: 0 the change fund, 1
  // the withdrawal. Any other value would post onto a foreign totalizer.
  if (m_eTipo != FUNDO_TROCO && m_eTipo != SANGRIA) {
    m_eError = ERR_PAR_INVALIDO;
    return 0;
  }
  FiscalDataController* fdc = FDController;
  fdc->Jornada_IniciaMovimentoFiscal(m_dtExecStart);
  CountNonFiscalDocument(fdc);
  fdc->SetFlag(FLAG_PERMITE_CCD, 0);
  fdc->Cupom_InitCupom();
  fdc->Cupom_OpenCupom(COMPROVANTE_NAO_FISCAL, "", 0, "", 0, "", 0);
  fdc->SetTipoUltimoDocumentoImpresso(TD_COMPROV_NAO_FISCAL);
  fdc->Cupom_RegistroItemCNFiscal(m_eTipo, m_Valor);
  fdc->Cupom_EncerraCupom();
  if (IsLive(m_eInstanceType)) AssinaDocumento(Financial());
  return 1;
}

BOOL CmdEstornaMeioPagamento::Fiscal() {
  FiscalDataController* fdc = FDController;
  if (fdc->Cupom_EstornaPagamento(m_iIndiceMeioEstornado - 1, m_iIndiceMeioEfetivado - 1, m_Valor,
                                  m_iNrParcelasEfetivado) != 0) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  CountNonFiscalDocument(fdc);
  if (IsLive(m_eInstanceType)) AssinaDocumento(Financial());
  return 1;
}

BOOL CmdAbreCCD::Fiscal() {
  FiscalDataController* fdc = FDController;
  if (m_iNrParcela == 0) fdc->Cupom_SetLastCCD_NrParcelasAusente(1);
  fdc->DadosConsumidorCCD_Init();
  fdc->DadosConsumidorCCD_Set(m_cEndereco, m_cNome, m_cCPFConsumidor);
  CountNonFiscalDocument(fdc);
  fdc->Contador_Incrementa(COUNTER_CDC, 1);
  // One instalment still to issue fewer per instalment the voucher covers;
  // the counter stops at 0, so one decrement by the count does the same.
  int covered = fdc->Cupom_GetLastCCD_NrParcelasAusente() == 1 ? m_iQtdParcelas : 1;
  if (covered > 0) fdc->Contador_Decrementa(COUNTER_NCN, covered);
  fdc->TimeManagerCcdRg_MarkTimeStamp(m_dtExecStart);
  fdc->SetFlag(FLAG_COMP_CRED_DEB_ABERTO, 1);
  fdc->Cupom_OpenCCD(m_iSequenciaPagto - 1, m_iIndiceMeioPagamento - 1, m_iQtdParcelas,
                     m_iNrParcela - 1, fdc->Contador_Get(COUNTER_COO), m_dtExecStart,
                     fdc->Cupom_GetLastCCD_NrParcelasAusente());
  fdc->SetTipoUltimoDocumentoImpresso(TD_COMPROV_CRED_DEB);
  if (KeepsLiveBookkeeping(m_eInstanceType)) g_COOUltimoCCD = fdc->Contador_Get(COUNTER_COO);
  return 1;
}

BOOL CmdAbreEstornoCCD::Fiscal() {
  FiscalDataController* fdc = FDController;
  fdc->DadosConsumidorCCD_Init();
  fdc->DadosConsumidorCCD_Set(m_cEndereco, m_cNome, m_cCPF);
  CountNonFiscalDocument(fdc);
  fdc->Contador_Incrementa(COUNTER_CDC, 1);
  fdc->Contador_Incrementa(COUNTER_NCN, 1);
  fdc->TimeManagerCcdRg_MarkTimeStamp(m_dtExecStart);
  fdc->SetFlag(FLAG_EST_CCD_ABERTO, 1);
  fdc->Cupom_EstornaCCD(m_iCOO, fdc->Contador_Get(COUNTER_COO), m_dtExecStart,
                        fdc->Cupom_GetLastCCD_NrParcelasAusente());
  fdc->SetTipoUltimoDocumentoImpresso(TD_COMPROV_CRED_DEB);
  return 1;
}

BOOL CmdImprimeSegundaViaCCD::Fiscal() {
  FiscalDataController* fdc = FDController;
  if (fdc->DadosConsumidor_GetProgramado() == 1) fdc->DadosConsumidor_SetImprimeCabecalho();
  fdc->SetTipoUltimoDocumentoImpresso(TD_COMPROV_CRED_DEB);
  // The printer stamps the copy with the instant it runs, the one its start
  // names (the executor judged the business day at that instant: a later
  // reading of the clock could fall past the movement's end); a replay
  // keeps the end time the journal recorded, so that its reports do not
  // depend on when it runs.
  if (IsLive(m_eInstanceType)) {
    if (m_dtExecStart.Seconds() != 0) {
      m_dtExecEnd = m_dtExecStart;
    } else {
      m_dtExecEnd.GetCurrentDateTime();
    }
  }
  fdc->Cupom_Imprime2aViaCCD(m_dtExecStart, m_dtExecEnd);
  if (IsLive(m_eInstanceType)) AssinaDocumento(Financial());
  return 1;
}

BOOL CmdReimprimeCCD::Fiscal() {
  FiscalDataController* fdc = FDController;
  if (fdc->DadosConsumidor_GetProgramado() == 1) fdc->DadosConsumidor_SetImprimeCabecalho();
  fdc->SetTipoUltimoDocumentoImpresso(TD_COMPROV_CRED_DEB);
  fdc->Cupom_ReimprimeCCD();
  m_dtExecStart = fdc->Cupom_GetExecStartCCD();
  m_dtExecEnd = fdc->Cupom_GetExecEndCCD();
  if (IsLive(m_eInstanceType)) AssinaDocumento(Financial());
  return 1;
}

BOOL CmdAbreGerencial::Fiscal() {
  FiscalDataController* fdc = FDController;
  fdc->Contador_Incrementa(COUNTER_COO, 1);
  fdc->Contador_Incrementa(COUNTER_GNF, 1);
  fdc->Contador_Incrementa(COUNTER_GRG, 1);
  fdc->BaseRelGerencial_IncrementaContador(m_iIndiceGerencial - 1);
  fdc->SetTipoUltimoDocumentoImpresso(TD_RELATORIO_GERENCIAL);
  if (KeepsLiveBookkeeping(m_eInstanceType)) fdc->TimeManagerCcdRg_MarkTimeStamp(m_dtExecStart);
  fdc->SetFlag(FLAG_RG_ABERTO, 1);
  fdc->SetFlag(FLAG_PERMITE_CCD, 0);
  fdc->Cupom_OpenGerencial(m_iIndiceGerencial, fdc->Contador_Get(COUNTER_COO), m_dtExecStart);
  InsertManagementReportHeading(fdc, m_iIndiceGerencial, m_dtExecStart);
  return 1;
}

BOOL CmdImprimeCCDGerencial::Fiscal() {
  // A recorded length never reaches past the text field.
  int size = m_iTamanhoTexto;
  if (size > static_cast<int>(sizeof(m_cTexto))) size = static_cast<int>(sizeof(m_cTexto));
  FDController->Cupom_InsertCCD_Texto(reinterpret_cast<const char*>(m_cTexto), size);
  return 1;
}

BOOL CmdFechaCCDGerencial::Fiscal() {
  FiscalDataController* fdc = FDController;
  fdc->TimeManagerCcdRg_StopCheck();
  m_bIsGerencial = fdc->GetFlag(FLAG_RG_ABERTO) != 0 ? 1 : 0;
  fdc->SetFlag(FLAG_RG_ABERTO, 0);
  fdc->SetFlag(FLAG_COMP_CRED_DEB_ABERTO, 0);
  fdc->SetFlag(FLAG_EST_CCD_ABERTO, 0);
  m_dtExecEnd = m_dtExecStart;
  fdc->Cupom_CloseCCD(m_dtExecEnd);
  if (IsLive(m_eInstanceType)) AssinaDocumento(fdc->Cupom_GetExecStartCCD(), Financial());
  return 1;
}

BOOL CmdMsgIdAplicativo::Fiscal() {
  FDController->DadosPDV_SetIdAplicativo(
      m_cMensagem, static_cast<int>(strnlen(m_cMensagem, sizeof(m_cMensagem))));
  m_eError = ERR_NO_ERROR;
  return 1;
}

// The cut, the drawer and the interruption act in their other aspects.
BOOL CmdAcionaGuilhotina::Fiscal() { return 1; }
BOOL CmdAbreGaveta::Fiscal() { return 1; }
BOOL CmdInterrompeLeituras::Fiscal() { return 1; }
