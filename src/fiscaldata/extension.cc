/*
 * Sets the defaults of two values and carries them through a snapshot record, where Load must
 * follow Save's field order.
 */
#include "fiscaldata/extension.h"

#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

Extension::Extension() { Init(); }

int Extension::Init() {
  m_ImpressaoDocumentos = 1;
  m_TempoDocFiscalUltimoCupom = RtcRelativeTime(0);
  return 0;
}

int Extension::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_EXT));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_ImpressaoDocumentos);
  a_pComponent->SetField(m_TempoDocFiscalUltimoCupom);
  return 1;
}

int Extension::Load(ComponentLogger* a_pComponent) {
  // Returns before either value changes, so a refused part leaves the current ones in place.
  if (a_pComponent->GetFieldInteger(-1) != FDC_EXT) return 0;
  int version = a_pComponent->GetFieldInteger(-1);
  m_ImpressaoDocumentos = a_pComponent->GetFieldBOOL(-1);
  // A version 1 part ends after the switch, so no further field is read for it.
  m_TempoDocFiscalUltimoCupom =
      version < 2 ? RtcRelativeTime(0) : a_pComponent->GetFieldTime(-1);
  return 1;
}
