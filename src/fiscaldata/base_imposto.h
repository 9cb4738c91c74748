// BaseImposto: a tax base of 39 totalizers.
//
// In a fiscal accounting base the indexes are the 30 programmable rates
// (0 to 29), tax substitution (30 to 32), exempt (33 to 35) and not subject
// to the tax (36 to 38); in a non-fiscal base index k is the non-fiscal
// totalizer k + 1. Every operation that takes an index refuses one outside
// 0 to 38 with the result stated beside it and touches nothing.

#ifndef VELQARA_FISCALDATA_BASE_IMPOSTO_H_
#define VELQARA_FISCALDATA_BASE_IMPOSTO_H_

#include <type_traits>

#include "fiscaldata/totalizador.h"
#include "foundation/financial.h"

class ComponentLogger;

class BaseImposto {
 public:
  static constexpr int m_nVersaoFD = 1;
  static constexpr int kNumberOfTotalizadores = 39;

  BaseImposto();

  int Init();  // Init of every totalizer; returns 0
  int Zera();  // Zera of every totalizer; returns 0

  // Index by index AdicionaTotalizador or CopiaTotalizador; return 0.
  int AdicionaBaseImposto(const BaseImposto* a_pBase);
  int CopiaBaseImposto(const BaseImposto* a_pBase);

  int GetNumberOfTotalizadores() const { return kNumberOfTotalizadores; }
  // Null outside 0 to 38.
  Totalizador* GetTotalizador(int a_nIndex);
  const Totalizador* GetTotalizador(int a_nIndex) const;

  // Sums over all 39 totalizers, programmed or not.
  Financial GetFinVB() const;
  Financial GetFinVL() const;
  Financial GetFinCanc() const;
  Financial GetFinDesc() const;
  Financial GetFinAcr() const;
  // Net values of the totalizers whose flag is exactly 1 and rate above 0.
  Financial GetFinBaseCalcTrib() const;
  // Taxes of the totalizers whose flag is exactly 1, each rounded to two
  // decimals before it is added.
  Financial GetFinTrib() const;

  // Add to the gross value; 0, or -1 for a bad index.
  int AdicionaValor(int a_nIndex, const Financial& a_Valor);
  // Rate, name and flag; 1, or 0 for a bad index.
  int ProgramaTotalizador(int a_nIndex, int a_nPercTrib, const char* a_sNome,
                          int a_iNomeSize, int a_bHabilitado);
  // Init of that totalizer; 1, or 0 for a bad index.
  int DesProgramaTotalizador(int a_nIndex);
  // The flag; 1, or 0 for a bad index.
  int SetTotProgramado(int a_nIndex, int a_bProgramado);
  // The operation counter by index; 0 for a bad index.
  int IncrementaContador(int a_nIndex);
  int GetContador(int a_nIndex) const;
  int SetContador(int a_nIndex, int a_iOpCounter);

  // Snapshot part (identifier 10): the count and the 39 totalizer parts.
  // Load stops with 0 at the first part refused; the base keeps 39 slots
  // whatever count the record holds.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  // One amount of every totalizer, added up.
  Financial Sum(Financial (Totalizador::*a_Amount)() const) const;

  int m_nNumberOfTotalizadores;
  Totalizador m_Totalizadores[kNumberOfTotalizadores];
};

static_assert(std::is_trivially_copyable<BaseImposto>::value,
              "BaseImposto is copied byte for byte");

#endif  // VELQARA_FISCALDATA_BASE_IMPOSTO_H_
