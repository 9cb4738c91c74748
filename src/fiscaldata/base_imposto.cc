/*
 * Applies an operation to a whole table of totalizers, or checks an index and forwards the call to
 * one of them. Totals are added up afresh on every call: the plain amounts share the loop in Sum,
 * while the taxable base and the tax have their own loops because they also filter by flag. Save
 * writes the totalizers in index order and Load refills them in that order, so the order of the
 * table must stay stable for stored records.
 */
#include "fiscaldata/base_imposto.h"

#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

bool ValidIndex(int a_nIndex) {
  return a_nIndex >= 0 && a_nIndex < BaseImposto::kNumberOfTotalizadores;
}

}  // namespace

BaseImposto::BaseImposto() { Init(); }

int BaseImposto::Init() {
  m_nNumberOfTotalizadores = kNumberOfTotalizadores;
  for (Totalizador& t : m_Totalizadores) t.Init();
  return 0;
}

int BaseImposto::Zera() {
  m_nNumberOfTotalizadores = kNumberOfTotalizadores;
  for (Totalizador& t : m_Totalizadores) t.Zera();
  return 0;
}

int BaseImposto::AdicionaBaseImposto(const BaseImposto* a_pBase) {
  for (int i = 0; i < kNumberOfTotalizadores; ++i) {
    m_Totalizadores[i].AdicionaTotalizador(&a_pBase->m_Totalizadores[i]);
  }
  return 0;
}

int BaseImposto::CopiaBaseImposto(const BaseImposto* a_pBase) {
  for (int i = 0; i < kNumberOfTotalizadores; ++i) {
    m_Totalizadores[i].CopiaTotalizador(&a_pBase->m_Totalizadores[i]);
  }
  return 0;
}

Totalizador* BaseImposto::GetTotalizador(int a_nIndex) {
  return ValidIndex(a_nIndex) ? &m_Totalizadores[a_nIndex] : nullptr;
}

const Totalizador* BaseImposto::GetTotalizador(int a_nIndex) const {
  return ValidIndex(a_nIndex) ? &m_Totalizadores[a_nIndex] : nullptr;
}

// a_Amount selects the getter called on each totalizer, so one loop serves five totals; a new
// amount needs only a const getter that takes nothing and returns a Financial.
Financial BaseImposto::Sum(Financial (Totalizador::*a_Amount)() const) const {
  Financial sum;
  for (const Totalizador& t : m_Totalizadores) sum += (t.*a_Amount)();
  return sum;
}

Financial BaseImposto::GetFinVB() const { return Sum(&Totalizador::GetFinVB); }

Financial BaseImposto::GetFinVL() const { return Sum(&Totalizador::GetFinVL); }

Financial BaseImposto::GetFinCanc() const { return Sum(&Totalizador::GetFinCanc); }

Financial BaseImposto::GetFinDesc() const { return Sum(&Totalizador::GetFinDesc); }

Financial BaseImposto::GetFinAcr() const { return Sum(&Totalizador::GetFinAcr); }

Financial BaseImposto::GetFinBaseCalcTrib() const {
  Financial sum;
  for (const Totalizador& t : m_Totalizadores) {
    // A programmed totalizer at rate 0 adds nothing here, and neither does one whose flag is
    // nonzero but not 1.
    if (t.GetProgramado() == 1 && t.GetPercTrib() > 0) sum += t.GetFinVL();
  }
  return sum;
}

Financial BaseImposto::GetFinTrib() const {
  Financial sum;
  for (const Totalizador& t : m_Totalizadores) {
    if (t.GetProgramado() != 1) continue;
    // Rounding each tax on its own changes the total: three taxes of 0.014 become 0.01 each and
    // give 0.03, while rounding their sum of 0.042 would give 0.04. Working on a local copy keeps
    // the rounding out of the totalizer.
    Financial tax = t.GetTrib();
    tax.Arredonda(2);
    sum += tax;
  }
  return sum;
}

int BaseImposto::AdicionaValor(int a_nIndex, const Financial& a_Valor) {
  if (!ValidIndex(a_nIndex)) return -1;
  // The flag is not consulted here, unlike in BaseContabil::AdicionaValor, so an unprogrammed
  // totalizer also takes the value.
  m_Totalizadores[a_nIndex].Add(a_Valor);
  return 0;
}

int BaseImposto::ProgramaTotalizador(int a_nIndex, int a_nPercTrib,
                                     const char* a_sNome, int a_iNomeSize,
                                     int a_bHabilitado) {
  if (!ValidIndex(a_nIndex)) return 0;
  Totalizador& t = m_Totalizadores[a_nIndex];
  t.SetPercTrib(a_nPercTrib);
  t.SetNome(a_sNome, a_iNomeSize);
  // Rate and name are set even when a_bHabilitado is 0; the flag alone then keeps the totalizer
  // out of the tax sums.
  t.SetProgramado(a_bHabilitado);
  return 1;
}

int BaseImposto::DesProgramaTotalizador(int a_nIndex) {
  if (!ValidIndex(a_nIndex)) return 0;
  m_Totalizadores[a_nIndex].Init();
  return 1;
}

int BaseImposto::SetTotProgramado(int a_nIndex, int a_bProgramado) {
  if (!ValidIndex(a_nIndex)) return 0;
  m_Totalizadores[a_nIndex].SetProgramado(a_bProgramado);
  return 1;
}

int BaseImposto::IncrementaContador(int a_nIndex) {
  if (!ValidIndex(a_nIndex)) return 0;
  return m_Totalizadores[a_nIndex].IncrementaContador();
}

int BaseImposto::GetContador(int a_nIndex) const {
  // A 0 for a bad index looks the same as a counter standing at 0, so a caller that must tell them
  // apart has to check the index first.
  if (!ValidIndex(a_nIndex)) return 0;
  return m_Totalizadores[a_nIndex].GetContador();
}

int BaseImposto::SetContador(int a_nIndex, int a_iOpCounter) {
  if (!ValidIndex(a_nIndex)) return 0;
  return m_Totalizadores[a_nIndex].SetContador(a_iOpCounter);
}

int BaseImposto::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_BASE_IMPOSTO));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_nNumberOfTotalizadores);
  for (const Totalizador& t : m_Totalizadores) t.Save(a_pComponent);
  return 1;
}

int BaseImposto::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_BASE_IMPOSTO) return 0;
  a_pComponent->GetFieldInteger(-1);  // version
  // The base always keeps its 39 slots; a count no table could hold marks a
  // forged or shifted record.
  const int count = a_pComponent->GetFieldInteger(-1);
  if (count < 0 || count > kNumberOfTotalizadores) return 0;
  for (Totalizador& t : m_Totalizadores) {
    // Totalizers before the refused one already hold the new values; nothing is rolled back.
    if (!t.Load(a_pComponent)) return 0;
  }
  return 1;
}
