// The controller's operations on the table of management-report types.

#include "fiscaldata/fiscal_data_controller.h"

namespace {

// Admits 0 up to, but not including, kNumeroRelGerencial. Each operation below that takes an index
// tests it here before it reaches the table.
bool ValidRG(int a_nIndex) {
  return a_nIndex >= 0 && a_nIndex < BaseRelatorioGerencial::kNumeroRelGerencial;
}

}  // namespace

char* FiscalDataController::BaseRelGerencial_GetTipoRG(int a_iIndiceTipoRG,
                                                       char* a_cNomeTipoRG,
                                                       int a_iSizeNomeTipoRG) {
  // An index out of range becomes a null pointer, so the one test below covers both a bad index
  // and a null from GetRG.
  RelatorioGerencial* rg =
      ValidRG(a_iIndiceTipoRG)
          ? m_FiscalDataModel->GetBaseRelatorioGerencial()->GetRG(
                a_iIndiceTipoRG)
          : nullptr;
  if (rg == nullptr) {
    // Without an entry the caller still gets the result of Suporte_GetInfo, here for a length of
    // 0, and not a null of this method's own.
    return Suporte_GetInfo(a_cNomeTipoRG, a_iSizeNomeTipoRG, "", 0);
  }
  return Suporte_GetInfo(a_cNomeTipoRG, a_iSizeNomeTipoRG, rg->GetNome(),
                         rg->GetTamanhoNome());
}

BOOL FiscalDataController::BaseRelGerencial_SetTipoRG(int a_iIndiceTipoRG,
                                                      const char* a_cNomeRG,
                                                      int a_nMaxSizeNomeRG) {
  // An invalid index is skipped and the result is 1 either way. A caller that must know whether
  // the type was programmed has to ask BaseRelGerencial_GetTipoRGProgramado.
  if (ValidRG(a_iIndiceTipoRG)) {
    m_FiscalDataModel->GetBaseRelatorioGerencial()->ProgramaRelGerencial(
        a_iIndiceTipoRG, a_cNomeRG, a_nMaxSizeNomeRG);
  }
  return 1;
}

BOOL FiscalDataController::BaseRelGerencial_DesProgramaRG(int a_iIndiceTipoRG) {
  // As in BaseRelGerencial_SetTipoRG, the result of 1 does not tell whether anything was removed.
  if (ValidRG(a_iIndiceTipoRG)) {
    m_FiscalDataModel->GetBaseRelatorioGerencial()->DesProgramaRelGerencial(
        a_iIndiceTipoRG);
  }
  return 1;
}

BOOL FiscalDataController::BaseRelGerencial_GetTipoRGProgramado(
    int a_iIndiceTipoRG) {
  if (!ValidRG(a_iIndiceTipoRG)) return 0;
  return m_FiscalDataModel->GetBaseRelatorioGerencial()
      ->CheckRelGerencialProgramada(a_iIndiceTipoRG);
}

int FiscalDataController::BaseRelGerencial_GetNumeroRGProgramados() {
  return m_FiscalDataModel->GetBaseRelatorioGerencial()
      ->GetNumeroRGProgramados();
}

int FiscalDataController::BaseRelGerencial_GetContador(int a_nRGIndex) {
  // The 0 for an invalid index looks the same as a counter that stands at 0.
  if (!ValidRG(a_nRGIndex)) return 0;
  return m_FiscalDataModel->GetBaseRelatorioGerencial()->GetContador(
      a_nRGIndex);
}

int FiscalDataController::BaseRelGerencial_IncrementaContador(int a_nRGIndex) {
  if (!ValidRG(a_nRGIndex)) return 0;
  return m_FiscalDataModel->GetBaseRelatorioGerencial()->IncrementaContador(
      a_nRGIndex);
}

int FiscalDataController::BaseRelGerencial_SetContador(int a_nRGIndex,
                                                       int a_nContadorCER) {
  if (!ValidRG(a_nRGIndex)) return 0;
  return m_FiscalDataModel->GetBaseRelatorioGerencial()->SetContador(
      a_nRGIndex, a_nContadorCER);
}

BOOL FiscalDataController::BaseRelGerencial_ZeraContadoresCER() {
  // Covers the whole table, so there is no index to test.
  m_FiscalDataModel->GetBaseRelatorioGerencial()->ZeraContadores();
  return 1;
}
