// The controller's counter operations and the quota of authorised
// documents (counters 15 and 16).

#include <cstdint>

#include "fiscaldata/fiscal_data_controller.h"

namespace {

// The quota value that stands for "no limit".
constexpr int64_t kSemLimite = 999999999;

// COUNTER_MAX_SIZE is the number of counters and not itself an index, hence the strict upper
// bound.
bool ValidCounter(int a_nIndex) {
  return a_nIndex >= 0 && a_nIndex < COUNTER_MAX_SIZE;
}

}  // namespace

int FiscalDataController::Contador_Get(FISCALDATA_COUNTER_INDEX a_Contador) {
  // An index out of range reads as 0, just like a counter that stands at zero. The methods below
  // that change a counter ignore such an index silently.
  if (!ValidCounter(a_Contador)) return 0;
  return View()->GetContador(a_Contador)->Getm_nValue();
}

void FiscalDataController::Contador_Incrementa(
    FISCALDATA_COUNTER_INDEX a_Contador, int a_nValue) {
  if (ValidCounter(a_Contador)) {
    m_FiscalDataModel->IncrementaContador(a_Contador, a_nValue);
  }
}

void FiscalDataController::Contador_Decrementa(
    FISCALDATA_COUNTER_INDEX a_Contador, int a_nValue) {
  if (ValidCounter(a_Contador)) {
    m_FiscalDataModel->DecrementaContador(a_Contador, a_nValue);
  }
}

void FiscalDataController::Contador_Zera(FISCALDATA_COUNTER_INDEX a_Contador) {
  if (ValidCounter(a_Contador)) m_FiscalDataModel->ZeraContador(a_Contador);
}

void FiscalDataController::Contador_Set(FISCALDATA_COUNTER_INDEX a_Contador,
                                        uint32_t a_Value) {
  if (ValidCounter(a_Contador)) {
    m_FiscalDataModel->SetContador(a_Contador, a_Value);
  }
}

Contador* FiscalDataController::Contador_GetObj(
    FISCALDATA_COUNTER_INDEX a_Contador) {
  return m_FiscalDataModel->GetContador(a_Contador);
}

BOOL FiscalDataController::Contador_InsereQtdCOOAutorizados(
    int a_iQtdDocsAutorizados) {
  // The quota is widened to 64 bits so that adding the current COO below cannot overflow.
  int64_t quota = a_iQtdDocsAutorizados;
  if (quota >= kSemLimite) {
    // An inserted quota of 0 together with a reference of 999,999,999 is the stored form of "no
    // limit"; the two query methods recognise it by both values.
    Contador_Set(COUNTER_COO_INSERIDOS, 0);
    Contador_Set(COUNTER_COO_RESTANTES_REF, static_cast<uint32_t>(kSemLimite));
    return 1;
  }
  const int64_t coo = Contador_Get(COUNTER_COO);
  // The end of the quota is capped at 999,999,999. With COO 1,000 and a request for 999,999,500,
  // the quota shrinks to 999,998,999.
  if (quota + coo > kSemLimite - 1) quota = kSemLimite - coo;
  Contador_Set(COUNTER_COO_INSERIDOS, static_cast<uint32_t>(quota));
  // The reference is the COO at which the quota runs out, not a countdown. At COO 120 a quota of
  // 50 stores 170, so nothing needs updating as documents are issued.
  Contador_Set(COUNTER_COO_RESTANTES_REF, static_cast<uint32_t>(coo + quota));
  return 1;
}

uint32_t FiscalDataController::Contador_QtMaximaDocCOOsRestantes() {
  const uint32_t reference = static_cast<uint32_t>(
      Contador_Get(COUNTER_COO_RESTANTES_REF));
  const int inserted = Contador_Get(COUNTER_COO_INSERIDOS);
  if (reference >= kSemLimite && inserted == 0) {
    return static_cast<uint32_t>(kSemLimite);
  }
  // At COO 150 a reference of 170 leaves 20. A COO beyond the reference gives a negative
  // difference, reported as 0.
  const int64_t left =
      static_cast<int64_t>(reference) - Contador_Get(COUNTER_COO);
  return left < 0 ? 0 : static_cast<uint32_t>(left);
}

BOOL FiscalDataController::Contador_QtMaximaDocAtingida() {
  return Contador_QtMaximaDocCOOsRestantes() == 0 ? 1 : 0;
}

BOOL FiscalDataController::Contador_QtMaximaDocProximoLimite() {
  const int inserted = Contador_Get(COUNTER_COO_INSERIDOS);
  if (Contador_Get(COUNTER_COO_RESTANTES_REF) == kSemLimite && inserted == 0) {
    return 0;
  }
  // The warning starts when a tenth or less of the quota is left: of 50 documents, 5 remaining
  // gives 1 and 6 gives 0.
  const double tenth = static_cast<double>(inserted) * 0.1;
  return tenth >= static_cast<double>(Contador_QtMaximaDocCOOsRestantes()) ? 1
                                                                           : 0;
}
