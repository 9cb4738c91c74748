// BaseContabil: an accounting base, two tax bases and the grand-total start
// value (everything accumulated before the current movement).
//
// The fiscal base holds ICMS (0) and ISSQN (1); the non-fiscal base holds
// entries (0) and exits (1). The grand total is the start value plus the
// gross values of all 78 totalizers. Tax-base indexes outside 0 and 1 are
// refused with the result stated beside each operation.

#ifndef VELQARA_FISCALDATA_BASE_CONTABIL_H_
#define VELQARA_FISCALDATA_BASE_CONTABIL_H_

#include <type_traits>

#include "fiscaldata/base_imposto.h"
#include "foundation/financial.h"

class ComponentLogger;

// The accounting bases of the fiscal data model; the last two hold the
// first two as they stood at the last Z reduction.
enum BASE_CONTABIL_INDEXES {
  BC_IND_FISCAL = 0,
  BC_IND_NAO_FISCAL = 1,
  BC_IND_FISCAL_ULTIMA_RZ = 2,
  BC_IND_NAO_FISCAL_ULTIMA_RZ = 3
};

// Tax bases within the fiscal and the non-fiscal accounting base.
enum {
  BC_IND_FISCAL_BI_IND_ICMS = 0,
  BC_IND_FISCAL_BI_IND_ISSQN = 1,
  BC_IND_NAO_FISCAL_BI_ENTRADA = 0,
  BC_IND_NAO_FISCAL_BI_SAIDA = 1
};

class BaseContabil {
 public:
  static constexpr int m_nVersaoFD = 1;
  static constexpr int kNumberOfBaseImposto = 2;

  BaseContabil();  // both tax bases empty, start value 0

  // Init (or Zera) of both tax bases and the start value; return 0.
  int Init(const Financial& a_FinGTIni);
  int Zera(const Financial& a_FinGTIni);

  // Adds both tax bases and the start values / copies them; return 0.
  int AdicionaBaseContabil(const BaseContabil* a_pBase);
  int CopiaBaseContabil(const BaseContabil* a_pBase);

  int GetNumberOfBaseImposto() const { return kNumberOfBaseImposto; }
  // Null outside 0 and 1.
  BaseImposto* GetBaseImposto(int a_nIndex);
  const BaseImposto* GetBaseImposto(int a_nIndex) const;
  // Null when either index is outside its table.
  Totalizador* GetTotalizador(int a_nBaseImposto, int a_nTotalizador);
  const Totalizador* GetTotalizador(int a_nBaseImposto,
                                    int a_nTotalizador) const;

  // Adds to the gross value of a programmed totalizer (flag not 0): 0, or
  // -1 for a bad index or a totalizer not programmed.
  int AdicionaValor(int a_nBaseImposto, int a_nTotalizador,
                    const Financial& a_Valor);

  Financial GetFinVB() const;  // gross values of both tax bases
  Financial GetFinGTIni() const { return m_FinGTIni; }
  Financial GetFinGT() const;  // start value + gross values

  // Snapshot part (identifier 9): the count, the start value and both tax
  // base parts. Load stops with 0 at the first part refused.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  int m_nNumberOfBaseImposto;
  Financial m_FinGTIni;
  BaseImposto m_BaseImposto[kNumberOfBaseImposto];
};

static_assert(std::is_trivially_copyable<BaseContabil>::value,
              "BaseContabil is copied byte for byte");

#endif  // VELQARA_FISCALDATA_BASE_CONTABIL_H_
