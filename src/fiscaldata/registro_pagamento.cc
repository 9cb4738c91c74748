/*
 * Keeps one payment and its instalments in a flat record that can be reset and compared as plain
 * bytes. The instalment count gates access: SetNrParcelas bounds it and GetParcela answers only
 * below it, so the count has to be set before an instalment is fetched. The CF-e code is held as a
 * number and turned into text on request.
 */
#include "fiscaldata/registro_pagamento.h"

#include <string.h>

#include <new>

int RP_Parcela::Init() {
  m_CCDStatusImpressao = FD_RP_PARC_NAO_IMPRESSO;
  m_CCDStatusEmissao = FD_RP_PARC_NAO_EMITIDO;
  m_nCOO_do_CCD = 0;
  return 0;
}

int RegistroPagamento::Init() {
  m_nIndicePagto = -1;
  m_nNrParcelas = 0;
  m_FinValor = Financial();
  m_RPStatus = RP_NAO_REGISTRADO;
  m_iCodPagamentoCFe = kCodPagamentoCFeOutros;
  for (RP_Parcela& parcela : m_RP_Parcelas) parcela.Init();
  return 0;
}

bool RegistroPagamento::IsReset() const {
  // Made once in cleared static storage, so its padding is 0 like that of
  // the records of a model, which starts cleared.
  alignas(RegistroPagamento) static unsigned char
      storage[sizeof(RegistroPagamento)];
  static const RegistroPagamento* const kReset =
      new (storage) RegistroPagamento();
  return memcmp(this, kReset, sizeof(RegistroPagamento)) == 0;
}

int RegistroPagamento::SetNrParcelas(int a_nNrParcelas) {
  if (a_nNrParcelas < 0 || a_nNrParcelas > kMaxNumeroParcelas) return -1;
  // Lowering the count resets nothing: instalments beyond it keep their state and show again if
  // the count is raised.
  m_nNrParcelas = a_nNrParcelas;
  return 0;
}

RP_Parcela* RegistroPagamento::GetParcela(int n) {
  if (n < 0 || n >= m_nNrParcelas || n >= kMaxNumeroParcelas) return nullptr;
  return &m_RP_Parcelas[n];
}

const RP_Parcela* RegistroPagamento::GetParcela(int n) const {
  return const_cast<RegistroPagamento*>(this)->GetParcela(n);
}

const char* GetTextoPagamentoCFe(int a_iCodPagamentoCFe) {
  switch (a_iCodPagamentoCFe) {
    case 1:
      return "Dinheiro";
    case 2:
      return "Cheque";
    case 3:
      // The literal is split because a hex escape takes in every hex digit that follows, and the d
      // of "dito" is one, as is the b of "bito" below.
      return "Cart\xE3o de Cr\xE9" "dito";
    case 4:
      return "Cart\xE3o de D\xE9" "bito";
    case 5:
      return "Cart\xE3o Refei\xE7\xE3o/Alimenta\xE7\xE3o";
    case 6:
      return "Vale Refei\xE7\xE3o/Alimenta\xE7\xE3o (em papel)";
    default:
      return "Outros";
  }
}

char* RegistroPagamento::GetStrPagamentoCFe(char* str, int size) const {
  if (str == nullptr || size < 1) return str;
  const char* texto = GetTextoPagamentoCFe(m_iCodPagamentoCFe);
  size_t length = strlen(texto);
  if (length > static_cast<size_t>(size - 1)) length = size - 1;
  memcpy(str, texto, length);
  str[length] = '\0';
  return str;
}
