// Indicador: a named indicator slot of the fiscal data model that holds
// nothing in this system. Its pointers refer to nothing and are never
// followed; the model neither saves nor loads it.

#ifndef VELQARA_FISCALDATA_INDICADOR_H_
#define VELQARA_FISCALDATA_INDICADOR_H_

#include <type_traits>

#include "fiscaldata/fiscal_data_components.h"

class ComponentLogger;

class Indicador {
 public:
  static constexpr int m_nVersaoFD = 1;

  Indicador();
  int Init() { return 0; }

  // Writes the identifier 6 and the version; returns 1.
  int Save(ComponentLogger* a_pComponent) const;
  // Reads two integers without checking them; returns 1.
  int Load(ComponentLogger* a_pComponent);

 private:
  char* m_sValue;
  char* m_sName;
  int m_nSize;
  Format m_Format;
};

static_assert(std::is_trivially_copyable<Indicador>::value,
              "Indicador is copied byte for byte");

#endif  // VELQARA_FISCALDATA_INDICADOR_H_
