/*
 * Keeps the amounts taken per means of payment and the change given, as a table of fixed slots.
 * Calls on the table resolve the index through GetFP and then act on the slot, whose programmed
 * flag decides whether money is accepted or shown. Zera clears the money and keeps the
 * programming, while Init clears both. Save and Load walk the same field sequence, so a change to
 * one needs the same change in the other.
 */
#include "fiscaldata/forma_pagamento.h"

#include <string.h>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

int FormaPagamento::Init() {
  m_bProgramado = 0;
  memset(Nome, ' ', sizeof(Nome));
  m_bPermiteVinculado = 0;
  m_FinValorAcumulado = Financial();
  return 0;
}

int FormaPagamento::Zera() {
  m_FinValorAcumulado = Financial();
  return 0;
}

void FormaPagamento::SetNome(const char* nome, int size) {
  // Clearing first removes the tail of a longer earlier name: a 3-byte name leaves 12 zero bytes.
  // Null or an empty size therefore erases the name, which DesProgramaFP relies on.
  memset(Nome, 0, sizeof(Nome));
  if (nome == nullptr || size <= 0) return;
  memcpy(Nome, nome, size < TamanhoNome ? size : TamanhoNome);
}

Financial FormaPagamento::Getm_FinValorAcumulado() const {
  // An unprogrammed means reads as zero although its stored amount remains.
  return m_bProgramado ? m_FinValorAcumulado : Financial();
}

int FormaPagamento::AddValor(Financial v) {
  if (!m_bProgramado) return 0;
  m_FinValorAcumulado += v;
  return 1;
}

int FormaPagamento::SubValor(Financial v) {
  // An amount equal to the accumulated one passes and leaves zero; with 10.00 stored, 10.01 is
  // refused and nothing changes.
  if (!m_bProgramado || v > m_FinValorAcumulado) return 0;
  m_FinValorAcumulado -= v;
  return 1;
}

void FormaPagamento::SetValor(Financial) {}

int FormaPagamento::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_FORMAS_PAGTO));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(Nome, TamanhoNome);
  a_pComponent->SetField(m_bPermiteVinculado);
  a_pComponent->SetField(m_bProgramado);
  // Writes the field itself, not the getter's answer, so an amount held by an unprogrammed means
  // survives a snapshot.
  a_pComponent->SetField(m_FinValorAcumulado, 2);
  return 1;
}

int FormaPagamento::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_FORMAS_PAGTO) return 0;
  a_pComponent->GetFieldInteger(-1);  // version
  velqara::ReadFixedTextField(a_pComponent, Nome, TamanhoNome);
  m_bPermiteVinculado = a_pComponent->GetFieldBOOL(-1);
  m_bProgramado = a_pComponent->GetFieldBOOL(-1);
  m_FinValorAcumulado = a_pComponent->GetFieldFinancial(-1);
  return 1;
}

int BaseFormasPagamento::Init() {
  m_nNumeroDeFormasDePagamento = kNumeroFormasPagamento;
  m_FinTroco = Financial();
  for (FormaPagamento& fp : m_FormasPagamento) fp.Init();
  return 0;
}

int BaseFormasPagamento::Zera() {
  m_nNumeroDeFormasDePagamento = kNumeroFormasPagamento;
  m_FinTroco = Financial();
  for (FormaPagamento& fp : m_FormasPagamento) fp.Zera();
  return 0;
}

FormaPagamento* BaseFormasPagamento::GetFP(int i) {
  // The count can be below 20 after Load: with 12, index 12 is refused although the array has that
  // slot. The second bound keeps the access inside the array whatever the count holds.
  if (i < 0 || i >= m_nNumeroDeFormasDePagamento ||
      i >= kNumeroFormasPagamento) {
    return nullptr;
  }
  return &m_FormasPagamento[i];
}

const FormaPagamento* BaseFormasPagamento::GetFP(int i) const {
  return const_cast<BaseFormasPagamento*>(this)->GetFP(i);
}

Financial BaseFormasPagamento::GetTotalFormasPagamento() const {
  // Walks the whole array, not just the slots below the count; unprogrammed means add zero through
  // the getter.
  Financial total;
  for (const FormaPagamento& fp : m_FormasPagamento) {
    total += fp.Getm_FinValorAcumulado();
  }
  return total;
}

int BaseFormasPagamento::CheckProgramaFP(int i, const char* /*nome*/,
                                         int size) const {
  return GetFP(i) != nullptr && size > 0 ? 1 : 0;
}

int BaseFormasPagamento::CheckFormaPagamentoProgramada(int i) const {
  const FormaPagamento* fp = GetFP(i);
  return fp != nullptr && fp->Getm_bProgramado() ? 1 : 0;
}

int BaseFormasPagamento::ProgramaFP(int i, const char* nome, int size,
                                    BOOL permiteVinculado, BOOL /*zera*/) {
  // A refusal and a success both answer 0, so only CheckProgramaFP tells a caller which it will
  // be.
  if (!CheckProgramaFP(i, nome, size)) return 0;
  FormaPagamento* fp = GetFP(i);
  // The name runs to its terminator; a name that has none stops at the
  // width the caller gave, never past it.
  int limit = size < FormaPagamento::TamanhoNome ? size
                                                 : FormaPagamento::TamanhoNome;
  fp->SetNome(nome, velqara::FixedTextLength(nome, limit));
  fp->SetVinculado(permiteVinculado);
  fp->SetProgramado(1);
  return 0;
}

int BaseFormasPagamento::DesProgramaFP(int i) {
  FormaPagamento* fp = GetFP(i);
  if (fp == nullptr) return 0;
  // The amount is left alone: a means holding 50.00 drops out of the total here and counts 50.00
  // again once reprogrammed.
  fp->SetNome(nullptr, 0);
  fp->SetVinculado(0);
  fp->SetProgramado(0);
  return 1;
}

int BaseFormasPagamento::AdicionaValor(int i, Financial v) {
  FormaPagamento* fp = GetFP(i);
  if (fp == nullptr) return -1;
  // A means that is not programmed ignores the amount, yet the answer is still 0; only a bad index
  // gives -1.
  fp->AddValor(v);
  return 0;
}

int BaseFormasPagamento::SubtraiValor(int i, Financial v) {
  FormaPagamento* fp = GetFP(i);
  if (fp == nullptr) return -1;
  fp->SubValor(v);
  return 0;
}

int BaseFormasPagamento::AdicionaTroco(Financial v) {
  if (v < Financial()) return -1;
  m_FinTroco += v;
  return 0;
}

int BaseFormasPagamento::SubtraiTroco(Financial v) {
  // Keeps the change from going negative: with 5.00 stored, 7.00 is refused and 5.00 stays.
  if (v < Financial() || v > m_FinTroco) return -1;
  m_FinTroco -= v;
  return 0;
}

int BaseFormasPagamento::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_BASE_FP));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_nNumeroDeFormasDePagamento);
  for (const FormaPagamento& fp : m_FormasPagamento) fp.Save(a_pComponent);
  a_pComponent->SetField(m_FinTroco, 2);
  return 1;
}

int BaseFormasPagamento::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_BASE_FP) return 0;
  a_pComponent->GetFieldInteger(-1);  // version
  // A count no table could hold marks a forged or shifted record.
  const int count = a_pComponent->GetFieldInteger(-1);
  if (count < 0 || count > kNumeroFormasPagamento) return 0;
  // Stored only after the range check, so a refused record leaves the old table intact. A count of
  // 0 passes and makes GetFP answer null for every index.
  m_nNumeroDeFormasDePagamento = count;
  // Every means part is read whatever it answers.
  for (FormaPagamento& fp : m_FormasPagamento) fp.Load(a_pComponent);
  m_FinTroco = a_pComponent->GetFieldFinancial(-1);
  return 1;
}
