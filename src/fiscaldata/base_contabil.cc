/*
 * Holds two tax bases and a start value, and works out the gross and grand totals on request
 * instead of storing them. A posting passes two index checks, here for the tax base and in
 * BaseImposto for the totalizer; a failure of either comes back as a null pointer, which
 * AdicionaValor turns into -1. Save and Load go through the same fields in the same order, so a
 * change to one needs the same change in the other.
 */
#include "fiscaldata/base_contabil.h"

#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

bool ValidBaseIndex(int a_nIndex) {
  return a_nIndex >= 0 && a_nIndex < BaseContabil::kNumberOfBaseImposto;
}

}  // namespace

BaseContabil::BaseContabil() { Init(Financial()); }

int BaseContabil::Init(const Financial& a_FinGTIni) {
  m_nNumberOfBaseImposto = kNumberOfBaseImposto;
  for (BaseImposto& b : m_BaseImposto) b.Init();
  m_FinGTIni = a_FinGTIni;
  return 0;
}

int BaseContabil::Zera(const Financial& a_FinGTIni) {
  m_nNumberOfBaseImposto = kNumberOfBaseImposto;
  for (BaseImposto& b : m_BaseImposto) b.Zera();
  m_FinGTIni = a_FinGTIni;
  return 0;
}

int BaseContabil::AdicionaBaseContabil(const BaseContabil* a_pBase) {
  for (int i = 0; i < kNumberOfBaseImposto; ++i) {
    m_BaseImposto[i].AdicionaBaseImposto(&a_pBase->m_BaseImposto[i]);
  }
  // Start values are added as well, so GetFinGT of the result also covers what the other base had
  // accumulated earlier: 100.00 and 50.00 give 150.00.
  m_FinGTIni += a_pBase->m_FinGTIni;
  return 0;
}

int BaseContabil::CopiaBaseContabil(const BaseContabil* a_pBase) {
  for (int i = 0; i < kNumberOfBaseImposto; ++i) {
    m_BaseImposto[i].CopiaBaseImposto(&a_pBase->m_BaseImposto[i]);
  }
  m_FinGTIni = a_pBase->m_FinGTIni;
  return 0;
}

BaseImposto* BaseContabil::GetBaseImposto(int a_nIndex) {
  return ValidBaseIndex(a_nIndex) ? &m_BaseImposto[a_nIndex] : nullptr;
}

const BaseImposto* BaseContabil::GetBaseImposto(int a_nIndex) const {
  return ValidBaseIndex(a_nIndex) ? &m_BaseImposto[a_nIndex] : nullptr;
}

Totalizador* BaseContabil::GetTotalizador(int a_nBaseImposto,
                                          int a_nTotalizador) {
  BaseImposto* base = GetBaseImposto(a_nBaseImposto);
  return base != nullptr ? base->GetTotalizador(a_nTotalizador) : nullptr;
}

const Totalizador* BaseContabil::GetTotalizador(int a_nBaseImposto,
                                                int a_nTotalizador) const {
  const BaseImposto* base = GetBaseImposto(a_nBaseImposto);
  return base != nullptr ? base->GetTotalizador(a_nTotalizador) : nullptr;
}

int BaseContabil::AdicionaValor(int a_nBaseImposto, int a_nTotalizador,
                                const Financial& a_Valor) {
  Totalizador* t = GetTotalizador(a_nBaseImposto, a_nTotalizador);
  // Any flag other than 0 lets the value in, whereas the tax sums of BaseImposto count a totalizer
  // only when its flag is exactly 1.
  if (t == nullptr || t->GetProgramado() == 0) return -1;
  t->Add(a_Valor);
  return 0;
}

Financial BaseContabil::GetFinVB() const {
  Financial sum;
  for (const BaseImposto& b : m_BaseImposto) sum += b.GetFinVB();
  return sum;
}

Financial BaseContabil::GetFinGT() const { return m_FinGTIni + GetFinVB(); }

int BaseContabil::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_BASE_CONTABIL));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_nNumberOfBaseImposto);
  a_pComponent->SetField(m_FinGTIni, 2);
  for (const BaseImposto& b : m_BaseImposto) b.Save(a_pComponent);
  return 1;
}

int BaseContabil::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_BASE_CONTABIL) return 0;
  a_pComponent->GetFieldInteger(-1);  // version
  // The base always keeps its two tax bases; a count no table could hold
  // marks a forged or shifted record.
  const int count = a_pComponent->GetFieldInteger(-1);
  // A count of 0 or 1 passes too, and both tax bases are still read below.
  if (count < 0 || count > kNumberOfBaseImposto) return 0;
  m_FinGTIni = a_pComponent->GetFieldFinancial(-1);
  for (BaseImposto& b : m_BaseImposto) {
    // On a refusal the start value and whatever was read before it stay replaced, so after a 0 the
    // contents are a mix of old and new.
    if (!b.Load(a_pComponent)) return 0;
  }
  return 1;
}
