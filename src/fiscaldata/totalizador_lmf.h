// Totals of a fiscal-memory reading: the accumulators that add up the fiscal
// accounting bases of a range of Z reductions, per tax rate and per fixed
// tax situation.
//
// BaseContabil_TotLMF holds two BaseImposto_TotLMF (ICMS 0, ISSQN 1). Each
// keeps the nine fixed tax situations (fiscal totalizers 30 to 38: tax
// substitution, exempt, not subject) in fixed slots 0 to 8, and the
// programmable rates in a list (Totalizador_Fila) in which totalizers of the
// same rate and state code are merged into one entry; entries keep the
// order in which their rate and state code were first met, and the name of
// their first totalizer. Programmable totalizers that are not programmed
// are left out even when they hold amounts; fixed situations are always
// added (their flags or-ed).
//
// The list owns its entries (one heap allocation each, freed by Init and
// by the destructor); the accumulators cannot be copied. An entry that
// cannot be allocated is left out of the totals.
#ifndef VELQARA_FISCALDATA_TOTALIZADOR_LMF_H_
#define VELQARA_FISCALDATA_TOTALIZADOR_LMF_H_

#include <stdint.h>

#include "fiscaldata/base_contabil.h"
#include "fiscaldata/base_imposto.h"
#include "fiscaldata/totalizador.h"
#include "foundation/financial.h"

// One entry of the list: a totalizer and the link to the next entry.
class Totalizador_Item : public Totalizador {
 public:
  Totalizador_Item() : next(nullptr) {}

  Totalizador_Item* next;
};

class Totalizador_Fila {
 public:
  Totalizador_Fila() : head(nullptr), tail(nullptr), count(0) {}
  ~Totalizador_Fila() { Init(); }
  Totalizador_Fila(const Totalizador_Fila&) = delete;
  Totalizador_Fila& operator=(const Totalizador_Fila&) = delete;

  // Deletes every entry; returns this list, now empty.
  Totalizador_Fila* Init();
  uint32_t GetCount() const { return count; }
  // The entry at that position (0 first); null when the index, taken as
  // unsigned, is count or more.
  Totalizador_Item* GetTotalizador(int index) const;
  // Adds tot into the first entry of the same rate and state code, or
  // appends a copy of it; a null tot does nothing.
  void AdicionaTotalizador(const Totalizador* tot);

 private:
  Totalizador_Item* head;
  Totalizador_Item* tail;
  uint32_t count;
};

class BaseImposto_TotLMF {
 public:
  static constexpr int m_nVersaoFD = 1;
  // Fiscal totalizers 0 to 29 are the programmable rates; 30 to 38 the
  // fixed situations.
  static constexpr int kNumberOfRates = 30;
  static constexpr int kNumberOfFixed = 9;

  BaseImposto_TotLMF();
  BaseImposto_TotLMF(const BaseImposto_TotLMF&) = delete;
  BaseImposto_TotLMF& operator=(const BaseImposto_TotLMF&) = delete;

  // Empties the list and clears the nine slots; returns 0.
  int Init();
  // Adds a tax base of a reduction; returns 0 (nothing for null).
  int AdicionaBaseImposto(const BaseImposto* a_BI);

  // Slot 0 to 8; null for any other index.
  Totalizador* GetTotalizadorIFN(int a_nTotalizadorIndex);
  // List entry at that position, or null.
  Totalizador* GetTotalizadorProg(int a_nTotalizadorIndex);
  uint32_t GetTotProgCount() const { return m_Totalizadores.GetCount(); }

  // The nine slots plus every list entry.
  Financial GetFinVB() const;
  Financial GetFinCanc() const;
  Financial GetFinDesc() const;
  Financial GetFinAcr() const;

 private:
  Financial Sum(Financial (Totalizador::*amount)() const) const;

  [[maybe_unused]] int m_nNumberOfTotalizadores;  // kept for the byte layout
  Totalizador m_TotalizadoresIFN[kNumberOfFixed];
  Totalizador_Fila m_Totalizadores;
};

class BaseContabil_TotLMF {
 public:
  static constexpr int m_nVersaoFD = 1;
  static constexpr int kNumberOfBaseImposto = 2;

  BaseContabil_TotLMF();
  BaseContabil_TotLMF(const BaseContabil_TotLMF&) = delete;
  BaseContabil_TotLMF& operator=(const BaseContabil_TotLMF&) = delete;

  // Empties both tax bases and sets the start value; returns 0.
  int Init(const Financial& a_FinGTIni);
  // Adds both tax bases of a reduction's accounting base and its start
  // value; returns 0 (nothing for null).
  int AdicionaBaseContabil(const BaseContabil* a_BC);
  // Null outside 0 and 1.
  BaseImposto_TotLMF* GetBaseImposto(int a_nIndex);
  // Gross values of both tax bases.
  Financial GetFinVB() const;
  Financial GetFinGTIni() const { return m_FinGTIni; }

 private:
  int m_nNumberOfBaseImposto;
  Financial m_FinGTIni;
  BaseImposto_TotLMF m_BaseImposto[kNumberOfBaseImposto];
};

// The totals of the month (BCM) and of the whole period (BCP) of the
// fiscal-memory reading; every reading initialises them before use.
extern BaseContabil_TotLMF BCM;
extern BaseContabil_TotLMF BCP;

#endif  // VELQARA_FISCALDATA_TOTALIZADOR_LMF_H_
