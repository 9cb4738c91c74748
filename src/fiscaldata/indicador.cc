#include "fiscaldata/indicador.h"

#include "storage/component_logger.h"

// Zeroed so that every byte of the model is determined.
Indicador::Indicador()
    : m_sValue(0), m_sName(0), m_nSize(0), m_Format(ALPHANUMERIC) {}

int Indicador::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_INDICADORES));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  return 1;
}

int Indicador::Load(ComponentLogger* a_pComponent) {
  a_pComponent->GetFieldInteger(-1);
  a_pComponent->GetFieldInteger(-1);
  return 1;
}
