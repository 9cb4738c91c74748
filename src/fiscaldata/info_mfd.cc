/*
 * Holds the size, free space and free percentage of the MFD as plain numbers inside the fiscal
 * model. The two Read methods query the storage service and overwrite the stored figure before
 * returning it, whereas the percentage changes only through Init and Load.
 */
#include "fiscaldata/info_mfd.h"

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"
#include "storage/logger_service.h"

InfoMFD::InfoMFD() { Init(); }

int InfoMFD::Init() {
  m_iMFDSize = 0;
  m_iMFDFreeSpace = 0;
  m_iMFDFreePercentage = 0;
  return 0;
}

uint32_t InfoMFD::ReadSizeMFD() {
  m_iMFDSize = static_cast<uint32_t>(GetMFDTotalSize());
  return m_iMFDSize;
}

uint32_t InfoMFD::ReadFreeSpaceMFD() {
  m_iMFDFreeSpace = static_cast<uint32_t>(GetMFDFreeSpace());
  return m_iMFDFreeSpace;
}

int InfoMFD::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_INFO_MFD));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_iMFDSize);
  a_pComponent->SetField(m_iMFDFreeSpace);
  a_pComponent->SetField(m_iMFDFreePercentage);
  return 1;
}

int InfoMFD::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_INFO_MFD) return 0;
  int version = a_pComponent->GetFieldInteger(-1);
  m_iMFDSize = a_pComponent->GetFieldUnsignedInt(-1);
  m_iMFDFreeSpace = a_pComponent->GetFieldUnsignedInt(-1);
  // The version decides how the last field is read. Version 1 holds a decimal, so 12.34 becomes
  // 1234; the 64-bit value is clamped before narrowing, as a plain cast would wrap. Later versions
  // hold the unsigned integer directly. A version below 1 reads no third figure and keeps the
  // percentage already held.
  if (version == 1) {
    // Hundredths of the decimal percentage, truncated; a negative value
    // reads as 0 and a huge one as the largest unsigned value.
    int64_t percentage = velqara::ReadDecimalFieldHundredths(a_pComponent);
    m_iMFDFreePercentage = percentage < 0 ? 0
                           : percentage > UINT32_MAX
                               ? UINT32_MAX
                               : static_cast<uint32_t>(percentage);
  } else if (version > 1) {
    m_iMFDFreePercentage = a_pComponent->GetFieldUnsignedInt(-1);
  }
  return 1;
}
