// Indicador: a named indicator slot of the fiscal data model that holds
// nothing in this system. Its value and name references are always 0 and
// never followed; they are 32-bit fields, not pointers, so that the model's
// byte image (and so its digest) is the same on 32- and 64-bit builds. The
// model neither saves nor loads it.

#ifndef VELQARA_FISCALDATA_INDICADOR_H_
#define VELQARA_FISCALDATA_INDICADOR_H_

#include <cstdint>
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
  // Kept for the byte layout of the model; never read.
  [[maybe_unused]] uint32_t m_sValue;
  [[maybe_unused]] uint32_t m_sName;
  [[maybe_unused]] int m_nSize;
  [[maybe_unused]] Format m_Format;
};

static_assert(std::is_trivially_copyable<Indicador>::value,
              "Indicador is copied byte for byte");
static_assert(sizeof(Indicador) == 16, "Indicador is 16 bytes on every build");

#endif  // VELQARA_FISCALDATA_INDICADOR_H_
