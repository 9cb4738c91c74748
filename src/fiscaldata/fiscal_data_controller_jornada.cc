// The controller's fiscal-day operations on the current day and on its copy
// at the last Z reduction.

#include "fiscaldata/fiscal_data_controller.h"

namespace {

// Z reductions the fiscal memory can hold.
constexpr int kMaxReducoesZ = 3650;

}  // namespace

BOOL FiscalDataController::Jornada_IniciaJornada(RtcAbsoluteTime a_Data) {
  return m_FiscalDataModel->GetJornada()->Inicia_Jornada(
      Contador_Get(COUNTER_CRZ), Contador_Get(COUNTER_COO), a_Data);
}

BOOL FiscalDataController::Jornada_Habilita_MovimentoFiscal(
    RtcAbsoluteTime a_Data) {
  return m_FiscalDataModel->GetJornada()->Habilita_MovimentoFiscal(a_Data);
}

BOOL FiscalDataController::Jornada_Bloqueia_MovimentoFiscal(
    RtcAbsoluteTime a_Data) {
  return m_FiscalDataModel->GetJornada()->Bloqueia_MovimentoFiscal(a_Data);
}

BOOL FiscalDataController::Jornada_AguardaRtd(RtcAbsoluteTime a_Data) {
  return m_FiscalDataModel->GetJornada()->Aguarda_Rtd(a_Data);
}

BOOL FiscalDataController::Jornada_EncerraJornadaEMovimentoFiscal(
    RtcAbsoluteTime a_Data) {
  return m_FiscalDataModel->GetJornada()->Encerra_JornadaEMovimentoFiscal(
      a_Data, Contador_Get(COUNTER_COO));
}

BOOL FiscalDataController::Jornada_IniciaMovimentoFiscal(
    RtcAbsoluteTime a_Data) {
  Jornada_IniciaJornada(a_Data);
  m_FiscalDataModel->GetJornada()->Inicia_MovimentoFiscal(a_Data);
  return 1;
}

BOOL FiscalDataController::Jornada_Salva() {
  m_FiscalDataModel->GetJornadaUltimaRZ()->CopiaJornada(
      m_FiscalDataModel->GetJornada());
  return 1;
}

JORNADA_STATUS_INDEX FiscalDataController::Jornada_GetStatus() {
  return View()->GetJornada()->GetStatus();
}

int FiscalDataController::Jornada_GetCRZ() {
  return m_FiscalDataModel->GetJornada()->GetCRZ();
}

int FiscalDataController::Jornada_GetCOOInicioJornada() {
  return m_FiscalDataModel->GetJornada()->Getm_iCOOInicioJornada();
}

int FiscalDataController::Jornada_GetCOOFimJornada() {
  return m_FiscalDataModel->GetJornada()->Getm_iCOOFimJornada();
}

RtcAbsoluteTime FiscalDataController::Jornada_GetDataMovimento() {
  return View()->GetJornada()->GetDataInicioMovimento();
}

RtcAbsoluteTime FiscalDataController::Jornada_GetDataInicioJornada() {
  return View()->GetJornada()->GetDataInicioJornada();
}

RtcAbsoluteTime FiscalDataController::Jornada_GetDataUltimoComando() {
  return View()->GetJornada()->GetDataUltimoComando();
}

void FiscalDataController::Jornada_SetDataUltimoComando(
    RtcAbsoluteTime a_Data) {
  m_FiscalDataModel->GetJornada()->SetDataUltimoComando(a_Data);
}

int FiscalDataController::JornadaUltimaRZ_GetCOOInicioJornada() {
  return m_FiscalDataModel->GetJornadaUltimaRZ()->Getm_iCOOInicioJornada();
}

int FiscalDataController::JornadaUltimaRZ_GetCOOFimJornada() {
  return m_FiscalDataModel->GetJornadaUltimaRZ()->Getm_iCOOFimJornada();
}

RtcAbsoluteTime FiscalDataController::JornadaUltimaRZ_GetDataMovimento() {
  return m_FiscalDataModel->GetJornadaUltimaRZ()->GetDataInicioMovimento();
}

RtcAbsoluteTime FiscalDataController::JornadaUltimaRZ_GetDataFimMovimento() {
  return m_FiscalDataModel->GetJornadaUltimaRZ()->GetDataFimMovimento();
}

RtcRelativeTime FiscalDataController::Jornada_GetTempoOperacional(
    RtcAbsoluteTime a_Agora) {
  return m_FiscalDataModel->GetJornada()->GetTempoOperacional(a_Agora);
}

RtcAbsoluteTime FiscalDataController::Jornada_GetTempoOperacionalAbsoluto() {
  return m_FiscalDataModel->GetJornada()->GetTempoOperacionalAbsoluto();
}

void FiscalDataController::Jornada_SetTempoOperacional(RtcAbsoluteTime a_Data) {
  m_FiscalDataModel->GetJornada()->StartTempoOperacionalStart(a_Data);
}

void FiscalDataController::Jornada_SetInicioPausaTempoOperacional(
    RtcAbsoluteTime a_Data) {
  m_FiscalDataModel->GetJornada()->IniciaPausaTempoOper(a_Data);
}

void FiscalDataController::Jornada_SetFimPausaTempoOperacional(
    RtcAbsoluteTime a_Data) {
  m_FiscalDataModel->GetJornada()->FinalizaPausaTempoOper(a_Data);
}

RtcRelativeTime FiscalDataController::Jornada_GetTempoEmitindoDocFiscal() {
  return m_FiscalDataModel->GetJornada()->GetTempoEmitindoDocFiscal();
}

void FiscalDataController::Jornada_AcumulaTempoEmitindoDocFiscal(
    RtcRelativeTime a_Duracao) {
  m_FiscalDataModel->GetJornada()->AcumulaTempoEmitindoDocFiscal(a_Duracao);
}

void FiscalDataController::Jornada_DecrementaTempoEmitindoDocFiscal(
    RtcRelativeTime a_Duracao) {
  m_FiscalDataModel->GetJornada()->DecrementaTempoEmitindoDocFiscal(a_Duracao);
}

void FiscalDataController::Extension_GravaTempoEmitindoDocFiscalUltimoCupom(
    RtcRelativeTime a_Duracao) {
  m_FiscalDataModel->GetExtension()->SetTempoDocFiscalUltimoCupom(a_Duracao);
}

RtcRelativeTime
FiscalDataController::Extension_GetTempoEmitindoDocFiscalUltimoCupom() {
  return m_FiscalDataModel->GetExtension()->GetTempoDocFiscalUltimoCupom();
}

int FiscalDataController::Info_GetRZRestantes() {
  return kMaxReducoesZ - Contador_Get(COUNTER_CRZ);
}
