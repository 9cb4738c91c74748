// Contador: one fiscal counter of a fixed number of decimal digits.
//
// The value stays between 0 and the greatest value of the width: adding
// past the maximum wraps to the remainder of a division by the maximum (so
// all nines plus one gives 1, never 0), subtracting never goes below 0 and
// setting a value above the maximum stores the maximum. A plain value type,
// copied byte for byte inside the fiscal data model and the Z-reduction
// register.

#ifndef VELQARA_FISCALDATA_CONTADOR_H_
#define VELQARA_FISCALDATA_CONTADOR_H_

#include <cstdint>
#include <type_traits>

#include "fiscaldata/fiscal_data_components.h"

class ComponentLogger;

// The counter slots of the fiscal data model. Slots 17 to 19 exist and are
// saved and loaded, but have no name.
// Every 32-bit value is one: an index out of range is refused where it is
// used, never undefined.
enum FISCALDATA_COUNTER_INDEX : int32_t {
  COUNTER_COO = 0,
  COUNTER_CRZ = 1,
  COUNTER_CRO = 2,
  COUNTER_CCF = 3,
  COUNTER_GNF = 4,
  COUNTER_CFD = 5,
  COUNTER_CDC = 6,
  COUNTER_GRG = 7,
  COUNTER_NFC = 8,
  COUNTER_GFC = 9,
  COUNTER_CFC = 10,
  COUNTER_CTM = 11,
  COUNTER_CON = 12,
  COUNTER_CER = 13,
  COUNTER_NCN = 14,
  COUNTER_COO_INSERIDOS = 15,
  COUNTER_COO_RESTANTES_REF = 16,
  COUNTER_MAX_SIZE = 17
};

class Contador {
 public:
  static constexpr int m_nVersaoFD = 1;

  Contador();

  // Value 0, width 6, not reducible, alphanumeric.
  void Init();

  // Stores the width and sets the maximum to 10^width - 1 (widths of 10
  // digits or more saturate at 4294967295, a negative width gives 0); the
  // current value is left as it is.
  void Setm_nSize(int a_nSize);
  int Getm_nSize() const { return m_nSize; }
  uint32_t Getm_nMaxValue() const { return m_nMaxValue; }

  int Getm_nValue() const { return static_cast<int>(m_nValue); }
  // Stores the value, or the maximum when the value is above it.
  void Setm_nValue(uint32_t a_nValue);

  void Increment(int a_nValue);
  void Decrement(int a_nValue);

  int Getm_bRedutivel() const { return m_bRedutivel; }
  Format Getm_Format() const { return m_Format; }

  // Snapshot part: identifier 8, version, then the five fields. Load returns
  // 0 with the counter unchanged when the identifier is not 8, else 1.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  int m_bRedutivel;
  int m_nSize;
  uint32_t m_nMaxValue;
  uint32_t m_nValue;
  Format m_Format;
};

static_assert(std::is_trivially_copyable<Contador>::value,
              "Contador is copied byte for byte");

#endif  // VELQARA_FISCALDATA_CONTADOR_H_
