/*
 * Keeps a counter inside its digit width and moves it to and from a ComponentLogger snapshot.
 * Setm_nSize derives the maximum that Setm_nValue and Increment enforce, so the width is set
 * before a value is stored. Save and Load walk the same fields in the same order.
 */
#include "fiscaldata/contador.h"

#include "storage/component_logger.h"

Contador::Contador() { Init(); }

void Contador::Init() {
  m_bRedutivel = 0;
  m_nValue = 0;
  m_Format = ALPHANUMERIC;
  Setm_nSize(6);
}

void Contador::Setm_nSize(int a_nSize) {
  m_nSize = a_nSize;
  if (a_nSize < 0) {
    m_nMaxValue = 0;
    return;
  }
  uint64_t power = 1;
  // The loop ends once the power passes UINT32_MAX, long before 64 bits could overflow: width 3
  // gives 1000 and a maximum of 999, while width 10 saturates.
  for (int i = 0; i < a_nSize && power <= UINT32_MAX; ++i) power *= 10;
  m_nMaxValue = power > UINT32_MAX ? UINT32_MAX
                                   : static_cast<uint32_t>(power - 1);
}

void Contador::Setm_nValue(uint32_t a_nValue) {
  m_nValue = a_nValue > m_nMaxValue ? m_nMaxValue : a_nValue;
}

void Contador::Increment(int a_nValue) {
  m_nValue += static_cast<uint32_t>(a_nValue);
  // With width 2, 98 plus 3 is 101, and 101 % 99 stores 2.
  if (m_nValue > m_nMaxValue) {
    // A maximum of 0 only comes from a damaged snapshot; the counter can
    // hold nothing but 0 then.
    m_nValue = m_nMaxValue == 0 ? 0 : m_nValue % m_nMaxValue;
  }
}

void Contador::Decrement(int a_nValue) {
  uint32_t amount = static_cast<uint32_t>(a_nValue);
  // Compared before subtracting, since unsigned arithmetic would wrap: 3 minus 5 stores 0.
  m_nValue = amount > m_nValue ? 0 : m_nValue - amount;
}

int Contador::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_CONTADORES));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_bRedutivel);
  a_pComponent->SetField(m_nSize);
  a_pComponent->SetField(static_cast<int>(m_nMaxValue));
  a_pComponent->SetField(static_cast<int>(m_nValue));
  a_pComponent->SetField(static_cast<int>(m_Format));
  return 1;
}

int Contador::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_CONTADORES) return 0;
  a_pComponent->GetFieldInteger(-1);  // version: every version has these
  m_bRedutivel = a_pComponent->GetFieldBOOL(-1);
  m_nSize = a_pComponent->GetFieldInteger(-1);
  m_nMaxValue = static_cast<uint32_t>(a_pComponent->GetFieldInteger(-1));
  m_nValue = static_cast<uint32_t>(a_pComponent->GetFieldInteger(-1));
  m_Format = static_cast<Format>(a_pComponent->GetFieldInteger(-1));
  return 1;
}
