/*
 * Holds three fixed-width texts and moves them to and from a snapshot record. Setters cut the
 * input to the array's width, and getters go through CopyOut, which cuts again to the caller's
 * buffer. Save and Load must keep the same field order, because the record is read back in
 * sequence.
 */
#include "fiscaldata/dados_pdv.h"

#include <cstring>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

// Clearing first leaves zeros after the field when the buffer is larger: with a width of 20, a
// 21-byte buffer ends in a zero, while a 20-byte one is filled with no room for a terminator.
char* CopyOut(char* a_sOut, int a_iSize, const char* a_sField, int a_iWidth) {
  // A negative size would become a huge count once converted for memset, so it is stopped here
  // with the buffer untouched.
  if (a_sOut == nullptr || a_iSize <= 0) return a_sOut;
  std::memset(a_sOut, 0, a_iSize);
  std::memcpy(a_sOut, a_sField, a_iSize >= a_iWidth ? a_iWidth : a_iSize);
  return a_sOut;
}

}  // namespace

DadosPDV::DadosPDV() { Init(); }

int DadosPDV::Init() {
  std::memset(m_sNrLoja, 0, sizeof(m_sNrLoja));
  std::memset(m_sIdentificacaoAplicativo, 0, sizeof(m_sIdentificacaoAplicativo));
  std::memset(m_sNomeOperador, 0, sizeof(m_sNomeOperador));
  return 0;
}

int DadosPDV::Setm_sIdentificacaoAplicativo(const char* a_sSrc, int a_iSize) {
  std::memset(m_sIdentificacaoAplicativo, 0, sizeof(m_sIdentificacaoAplicativo));
  velqara::CopyFixedText(m_sIdentificacaoAplicativo, a_sSrc,
                         a_iSize < kIdentificacaoAplicativoSize
                             ? a_iSize
                             : kIdentificacaoAplicativoSize);
  return 1;
}

int DadosPDV::Setm_sNomeOperador(const char* a_sSrc, int a_iSize) {
  std::memset(m_sNomeOperador, 0, sizeof(m_sNomeOperador));
  velqara::CopyFixedText(m_sNomeOperador, a_sSrc,
                         a_iSize < kNomeOperadorSize ? a_iSize : kNomeOperadorSize);
  return 1;
}

// Writes over the old number without clearing it first, unlike the other two setters; a size of 10
// is cut to 4.
int DadosPDV::Setm_sNrLoja(const char* a_sSrc, int a_iSize) {
  velqara::CopyFixedText(m_sNrLoja, a_sSrc,
                         a_iSize < kNrLojaSize ? a_iSize : kNrLojaSize);
  return 1;
}

char* DadosPDV::Getm_sIdentificacaoAplicativo(char* a_sOut, int a_iSize) const {
  return CopyOut(a_sOut, a_iSize, m_sIdentificacaoAplicativo,
                 kIdentificacaoAplicativoSize);
}

char* DadosPDV::Getm_sNomeOperador(char* a_sOut, int a_iSize) const {
  return CopyOut(a_sOut, a_iSize, m_sNomeOperador, kNomeOperadorSize);
}

char* DadosPDV::Getm_sNrLoja(char* a_sOut, int a_iSize) const {
  return CopyOut(a_sOut, a_iSize, m_sNrLoja, kNrLojaSize);
}

int DadosPDV::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_DADOS_PDV));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_sIdentificacaoAplicativo,
                         kIdentificacaoAplicativoSize);
  a_pComponent->SetField(m_sNomeOperador, kNomeOperadorSize);
  a_pComponent->SetField(m_sNrLoja, kNrLojaSize);
  return 1;
}

int DadosPDV::Load(ComponentLogger* a_pComponent) {
  // Another identifier ends the load before any text is overwritten.
  if (a_pComponent->GetFieldInteger(-1) != FDC_DADOS_PDV) return 0;
  // Read only to step past it: the same three texts are expected whatever the version.
  a_pComponent->GetFieldInteger(-1);  // version
  velqara::ReadFixedTextField(a_pComponent, m_sIdentificacaoAplicativo,
                              kIdentificacaoAplicativoSize);
  velqara::ReadFixedTextField(a_pComponent, m_sNomeOperador, kNomeOperadorSize);
  velqara::ReadFixedTextField(a_pComponent, m_sNrLoja, kNrLojaSize);
  return 1;
}
