/*
 * Accumulates the accounting bases of several reductions. AdicionaBaseContabil passes each of the
 * two tax bases down to AdicionaBaseImposto, which sends programmed rates to the linked list and
 * fixed situations to their slots. The getters walk both again to form sums, so no total is stored
 * apart from the accumulated start value. Init must come before a new accumulation, or the amounts
 * add to the previous ones.
 */
#include "fiscaldata/totalizador_lmf.h"

#include <string.h>

#include <new>

BaseContabil_TotLMF BCM;
BaseContabil_TotLMF BCP;

// Totalizador_Fila

Totalizador_Fila* Totalizador_Fila::Init() {
  Totalizador_Item* item = head;
  for (uint32_t i = 0; i < count && item != nullptr; ++i) {
    // The link is read before the entry is deleted, since it lives inside that entry.
    Totalizador_Item* following = item->next;
    delete item;
    item = following;
  }
  head = nullptr;
  tail = nullptr;
  count = 0;
  return this;
}

Totalizador_Item* Totalizador_Fila::GetTotalizador(int index) const {
  // The unsigned comparison rejects negative indexes too: -1 becomes 4294967295, which is not
  // below the count.
  if (static_cast<uint32_t>(index) >= count) return nullptr;
  Totalizador_Item* item = head;
  for (int i = 0; i < index && item != nullptr; ++i) item = item->next;
  return item;
}

void Totalizador_Fila::AdicionaTotalizador(const Totalizador* tot) {
  if (tot == nullptr) return;
  Totalizador_Item* item = head;
  // The state code has no terminator, so both of its bytes are compared with memcmp. Rate 1800 for
  // SP and rate 1800 for RJ stay two entries.
  for (uint32_t i = 0; i < count && item != nullptr; ++i, item = item->next) {
    if (item->GetPercTrib() == tot->GetPercTrib() &&
        memcmp(item->GetUF(), tot->GetUF(), Totalizador::TamanhoUF) == 0) {
      item->AdicionaTotalizador(tot);
      return;
    }
  }
  // The nothrow form gives null when memory runs out, and the list and its count then stay
  // unchanged.
  Totalizador_Item* added = new (std::nothrow) Totalizador_Item();
  if (added == nullptr) return;
  added->CopiaTotalizador(tot);
  // The old last entry must be linked before tail moves on. The new entry's own link is null from
  // its constructor, which ends the list.
  if (tail != nullptr) tail->next = added;
  tail = added;
  if (head == nullptr) head = added;
  ++count;
}

// BaseImposto_TotLMF

BaseImposto_TotLMF::BaseImposto_TotLMF() : m_nNumberOfTotalizadores(0) { Init(); }

int BaseImposto_TotLMF::Init() {
  m_Totalizadores.Init();
  for (int i = 0; i < kNumberOfFixed; ++i) m_TotalizadoresIFN[i].Init();
  return 0;
}

int BaseImposto_TotLMF::AdicionaBaseImposto(const BaseImposto* a_BI) {
  if (a_BI == nullptr) return 0;
  for (int i = 0; i < a_BI->GetNumberOfTotalizadores(); ++i) {
    const Totalizador* tot = a_BI->GetTotalizador(i);
    if (tot == nullptr) continue;
    if (i < kNumberOfRates) {
      if (tot->GetProgramado() != 0) m_Totalizadores.AdicionaTotalizador(tot);
    } else if (i < kNumberOfRates + kNumberOfFixed) {
      // Totalizer 32 goes to slot 2. Indexes from 39 on match neither branch and are not added.
      m_TotalizadoresIFN[i - kNumberOfRates].AdicionaTotalizador(tot);
    }
  }
  return 0;
}

Totalizador* BaseImposto_TotLMF::GetTotalizadorIFN(int a_nTotalizadorIndex) {
  if (a_nTotalizadorIndex < 0 || a_nTotalizadorIndex >= kNumberOfFixed) return nullptr;
  return &m_TotalizadoresIFN[a_nTotalizadorIndex];
}

Totalizador* BaseImposto_TotLMF::GetTotalizadorProg(int a_nTotalizadorIndex) {
  return m_Totalizadores.GetTotalizador(a_nTotalizadorIndex);
}

// The member pointer selects which amount to add, so the four getters share one walk.
// GetTotalizador starts from the head for each entry, which makes the cost grow with the square of
// the list length.
Financial BaseImposto_TotLMF::Sum(Financial (Totalizador::*amount)() const) const {
  Financial sum(0);
  for (const Totalizador& fixed : m_TotalizadoresIFN) sum += (fixed.*amount)();
  const uint32_t entries = m_Totalizadores.GetCount();
  for (uint32_t i = 0; i < entries; ++i) {
    const Totalizador* tot = m_Totalizadores.GetTotalizador(static_cast<int>(i));
    if (tot != nullptr) sum += (tot->*amount)();
  }
  return sum;
}

Financial BaseImposto_TotLMF::GetFinVB() const { return Sum(&Totalizador::GetFinVB); }
Financial BaseImposto_TotLMF::GetFinCanc() const { return Sum(&Totalizador::GetFinCanc); }
Financial BaseImposto_TotLMF::GetFinDesc() const { return Sum(&Totalizador::GetFinDesc); }
Financial BaseImposto_TotLMF::GetFinAcr() const { return Sum(&Totalizador::GetFinAcr); }

// BaseContabil_TotLMF

BaseContabil_TotLMF::BaseContabil_TotLMF() : m_nNumberOfBaseImposto(kNumberOfBaseImposto) {
  Init(Financial(0));
}

int BaseContabil_TotLMF::Init(const Financial& a_FinGTIni) {
  m_nNumberOfBaseImposto = kNumberOfBaseImposto;
  for (int i = 0; i < kNumberOfBaseImposto; ++i) m_BaseImposto[i].Init();
  m_FinGTIni = a_FinGTIni;
  return 0;
}

int BaseContabil_TotLMF::AdicionaBaseContabil(const BaseContabil* a_BC) {
  if (a_BC == nullptr) return 0;
  for (int i = 0; i < kNumberOfBaseImposto; ++i) {
    // The result is passed on unchecked because AdicionaBaseImposto accepts null and then adds
    // nothing.
    m_BaseImposto[i].AdicionaBaseImposto(a_BC->GetBaseImposto(i));
  }
  // Start values are summed as well: after Init with 0, reductions starting at 1000,00 and 1500,00
  // leave 2500,00.
  m_FinGTIni += a_BC->GetFinGTIni();
  return 0;
}

BaseImposto_TotLMF* BaseContabil_TotLMF::GetBaseImposto(int a_nIndex) {
  if (a_nIndex < 0 || a_nIndex >= kNumberOfBaseImposto) return nullptr;
  return &m_BaseImposto[a_nIndex];
}

Financial BaseContabil_TotLMF::GetFinVB() const {
  Financial sum(0);
  for (int i = 0; i < kNumberOfBaseImposto; ++i) sum += m_BaseImposto[i].GetFinVB();
  return sum;
}
