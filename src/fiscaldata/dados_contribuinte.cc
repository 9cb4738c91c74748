/*
 * Holds a taxpayer's registration in fixed-width arrays and moves it to and from a ComponentLogger
 * record. The CNPJ, IE and IM setters share CopyRegistration, whose result decides whether the
 * matching programmed flag goes up; the other setters touch no flag. The CF-e codes go through
 * SetCode, which keeps one character. Save and Load have to agree on the order of the fields, and
 * the stored version decides whether the codes are read.
 */
#include "fiscaldata/dados_contribuinte.h"

#include <cstdio>
#include <cstring>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

// Copies a registration over its array; 1 when the text is not empty.
int CopyRegistration(char* a_sField, int a_iWidth, const char* a_sSrc,
                     int a_iSize) {
  // Caps the count at the array width: a size of 30 for the 20-byte IE gives 20, a size of 5 stays
  // 5.
  int count = a_iSize < a_iWidth ? a_iSize : a_iWidth;
  velqara::CopyFixedText(a_sField, a_sSrc, count);
  // Judges the source, not the array, so a null text, a leading terminator or a size of 0 or less
  // gives 0 whatever the array holds.
  return a_sSrc != nullptr && count > 0 && a_sSrc[0] != '\0' ? 1 : 0;
}

// Keeps the first character of a one-character code and its terminator.
void SetCode(char* a_sField, const char* a_sSrc) {
  a_sField[0] = a_sSrc != nullptr ? a_sSrc[0] : '\0';
  a_sField[1] = '\0';
}

// Only the first character of the printed number survives, so 3 is kept as "3", 12 as "1" and a
// negative value as "-".
void SetCode(char* a_sField, int a_iValue) {
  char text[16];
  std::snprintf(text, sizeof(text), "%1d", a_iValue);
  SetCode(a_sField, text);
}

}  // namespace

DadosContribuinte::DadosContribuinte(const char* a_sCNPJ, const char* a_sIE,
                                     const char* a_sIM, const char* a_sUF,
                                     const char* a_sFlag) {
  // Init has to come first: it gives every member a value, so arguments left null keep the
  // defaults and the flags start at 0.
  Init();
  if (a_sCNPJ != nullptr) Setm_CNPJ(a_sCNPJ, m_CNPJ_size);
  if (a_sIE != nullptr) Setm_IE(a_sIE, m_IE_size);
  if (a_sIM != nullptr) Setm_IM(a_sIM, m_IM_size);
  if (a_sUF != nullptr) setUF(a_sUF);
  if (a_sFlag != nullptr) setFlag(a_sFlag);
}

int DadosContribuinte::Init() {
  std::memset(m_CNPJ, 0, sizeof(m_CNPJ));
  std::memset(m_IE, 0, sizeof(m_IE));
  std::memset(m_IM, 0, sizeof(m_IM));
  m_bCNPJProgramado = 0;
  m_bIEProgramado = 0;
  m_bIMProgramado = 0;
  std::memset(m_UF, 0, sizeof(m_UF));
  // Copies the three characters without the literal's terminator, which would not fit; readers
  // need the width from getFlag_size.
  std::memcpy(m_flag, "@@@", kFlagSize);
  std::memset(m_SiglaMun, 0, sizeof(m_SiglaMun));
  std::memset(m_CRT, 0, sizeof(m_CRT));
  std::memset(m_cRegTribISSQN, 0, sizeof(m_cRegTribISSQN));
  return 0;
}

int DadosContribuinte::Setm_CNPJ(const char* a_sSrc, int a_iSize) {
  if (!CopyRegistration(m_CNPJ, m_CNPJ_size, a_sSrc, a_iSize)) return 0;
  m_bCNPJProgramado = 1;
  return 1;
}

int DadosContribuinte::Setm_IE(const char* a_sSrc, int a_iSize) {
  if (!CopyRegistration(m_IE, m_IE_size, a_sSrc, a_iSize)) return 0;
  m_bIEProgramado = 1;
  return 1;
}

int DadosContribuinte::Setm_IM(const char* a_sSrc, int a_iSize) {
  if (!CopyRegistration(m_IM, m_IM_size, a_sSrc, a_iSize)) return 0;
  m_bIMProgramado = 1;
  return 1;
}

void DadosContribuinte::setUF(const char* a_sSrc) {
  velqara::CopyFixedText(m_UF, a_sSrc, m_UF_size);
}

void DadosContribuinte::setFlag(const char* a_sSrc) {
  velqara::CopyFixedText(m_flag, a_sSrc, kFlagSize);
}

void DadosContribuinte::SetSiglaMun(const char* a_sSrc, int a_iSize) {
  std::memset(m_SiglaMun, 0, sizeof(m_SiglaMun));
  velqara::CopyFixedText(m_SiglaMun, a_sSrc,
                         a_iSize < kSiglaMunSize ? a_iSize : kSiglaMunSize);
}

// The registrations pass through their setters, so a programmed flag can rise here but never fall:
// an empty CNPJ in the source leaves a flag of 1 standing. The source's own flags are not
// consulted, and a_pNewValue must not be null.
int DadosContribuinte::Set(const DadosContribuinte* a_pNewValue) {
  setFlag(a_pNewValue->m_flag);
  Setm_CNPJ(a_pNewValue->m_CNPJ, m_CNPJ_size);
  Setm_IE(a_pNewValue->m_IE, m_IE_size);
  setUF(a_pNewValue->m_UF);
  Setm_IM(a_pNewValue->m_IM, m_IM_size);
  std::memcpy(m_SiglaMun, a_pNewValue->m_SiglaMun, kSiglaMunSize);
  return 1;
}

void DadosContribuinte::Set_CRT(const char* a_sCRT) { SetCode(m_CRT, a_sCRT); }

void DadosContribuinte::Set_CRT(int a_iCRT) { SetCode(m_CRT, a_iCRT); }

void DadosContribuinte::Set_cRegTribISSQN(const char* a_sRegTrib) {
  SetCode(m_cRegTribISSQN, a_sRegTrib);
}

void DadosContribuinte::Set_cRegTribISSQN(int a_iRegTrib) {
  SetCode(m_cRegTribISSQN, a_iRegTrib);
}

// The order of these calls is the record layout that Load walks through. A change to it needs a
// new m_nVersaoFD and a matching branch in Load, as version 2 has for the codes.
int DadosContribuinte::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_DADOS_CONTRIB));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_CNPJ, m_CNPJ_size);
  a_pComponent->SetField(m_IE, m_IE_size);
  a_pComponent->SetField(m_IM, m_IM_size);
  a_pComponent->SetField(m_bCNPJProgramado);
  a_pComponent->SetField(m_bIEProgramado);
  a_pComponent->SetField(m_bIMProgramado);
  a_pComponent->SetField(m_UF, m_UF_size);
  a_pComponent->SetField(m_flag, kFlagSize);
  a_pComponent->SetField(m_CRT, kCRTSize);
  a_pComponent->SetField(m_cRegTribISSQN, kRegTribISSQNSize);
  return 1;
}

int DadosContribuinte::Load(ComponentLogger* a_pComponent) {
  // The identifier is consumed by this check, and on a mismatch the members are still untouched.
  if (a_pComponent->GetFieldInteger(-1) != FDC_DADOS_CONTRIB) return 0;
  int version = a_pComponent->GetFieldInteger(-1);
  velqara::ReadFixedTextField(a_pComponent, m_CNPJ, m_CNPJ_size);
  velqara::ReadFixedTextField(a_pComponent, m_IE, m_IE_size);
  velqara::ReadFixedTextField(a_pComponent, m_IM, m_IM_size);
  // The flags come from the record as stored and are not derived from the texts, so unlike the
  // setters a load can turn a 1 back into 0.
  m_bCNPJProgramado = a_pComponent->GetFieldBOOL(-1);
  m_bIEProgramado = a_pComponent->GetFieldBOOL(-1);
  m_bIMProgramado = a_pComponent->GetFieldBOOL(-1);
  velqara::ReadFixedTextField(a_pComponent, m_UF, m_UF_size);
  velqara::ReadFixedTextField(a_pComponent, m_flag, kFlagSize);
  // Version 1 records end at the flag characters. Clearing the codes keeps values from before the
  // load from passing as loaded ones, and reading them would ask for fields the record does not
  // have.
  if (version < 2) {
    std::memset(m_CRT, 0, sizeof(m_CRT));
    std::memset(m_cRegTribISSQN, 0, sizeof(m_cRegTribISSQN));
  } else {
    // One character and its terminator.
    velqara::ReadFixedTextField(a_pComponent, m_CRT, kCRTSize - 1);
    // Save writes both bytes of the code, but just one is read back, so the terminator is put in
    // place here whatever the field held.
    m_CRT[kCRTSize - 1] = '\0';
    velqara::ReadFixedTextField(a_pComponent, m_cRegTribISSQN,
                                kRegTribISSQNSize - 1);
    m_cRegTribISSQN[kRegTribISSQNSize - 1] = '\0';
  }
  return 1;
}
