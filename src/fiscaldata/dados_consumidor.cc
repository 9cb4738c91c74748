/*
 * Keeps three fixed-width texts and two flags for one consumer block. The text setters hand their
 * array and width to SetText, the one place that raises the programmed flag, and Assign goes
 * through them too. Only the constructor and Init lower that flag.
 */
#include "fiscaldata/dados_consumidor.h"

#include <cstring>

#include "fiscaldata/component_fields.h"

DadosConsumidor::DadosConsumidor() {
  std::memset(m_sCNPJ_CPF, 0, sizeof(m_sCNPJ_CPF));
  std::memset(m_sNome, 0, sizeof(m_sNome));
  std::memset(m_sEndereco, 0, sizeof(m_sEndereco));
  m_bDados_Consumidor_Programado = 0;
  m_bDados_Consumidor_ImprimeCabecalho = 0;
}

int DadosConsumidor::Init() {
  std::memset(m_sCNPJ_CPF, ' ', sizeof(m_sCNPJ_CPF));
  std::memset(m_sNome, ' ', sizeof(m_sNome));
  std::memset(m_sEndereco, ' ', sizeof(m_sEndereco));
  m_bDados_Consumidor_Programado = 0;
  m_bDados_Consumidor_ImprimeCabecalho = 0;
  return 0;
}

// The result is read from the array after the copy, so a leading space counts as text.
int DadosConsumidor::SetText(char* a_sField, int a_iWidth, const char* a_sSrc,
                             int a_iSize) {
  std::memset(a_sField, 0, a_iWidth);
  velqara::CopyFixedText(a_sField, a_sSrc, a_iSize < a_iWidth ? a_iSize : a_iWidth);
  if (a_sField[0] == '\0') return 0;
  m_bDados_Consumidor_Programado = 1;
  return 1;
}

int DadosConsumidor::Setm_CNPJ_CPF(const char* a_sSrc, int a_iSize) {
  return SetText(m_sCNPJ_CPF, m_CNPJ_CPF_size, a_sSrc, a_iSize);
}

int DadosConsumidor::Setm_Nome(const char* a_sSrc, int a_iSize) {
  return SetText(m_sNome, m_Nome_size, a_sSrc, a_iSize);
}

int DadosConsumidor::Setm_Endereco(const char* a_sSrc, int a_iSize) {
  return SetText(m_sEndereco, m_Endereco_size, a_sSrc, a_iSize);
}

void DadosConsumidor::Assign(const DadosConsumidor& a_Other) {
  // SetText zeroes the destination before reading the source, so a self-assignment would wipe the
  // texts.
  if (&a_Other == this) return;
  // The print-in-header flag is not taken over, and a programmed flag already 1 here stays 1 even
  // if the source texts are empty.
  Setm_CNPJ_CPF(a_Other.m_sCNPJ_CPF, m_CNPJ_CPF_size);
  Setm_Nome(a_Other.m_sNome, m_Nome_size);
  Setm_Endereco(a_Other.m_sEndereco, m_Endereco_size);
}
