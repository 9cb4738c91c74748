// Extension: later additions to the fiscal data model: the document
// printing switch and the duration of the last fiscal document. A plain
// value type inside the fiscal data model.

#ifndef VELQARA_FISCALDATA_EXTENSION_H_
#define VELQARA_FISCALDATA_EXTENSION_H_

#include <type_traits>

#include "foundation/rtc_time.h"

class ComponentLogger;

class Extension {
 public:
  static constexpr int m_nVersaoFD = 2;

  Extension();  // runs Init
  int Init();   // documents printed, duration 0; returns 0

  int GetImpressaoDocumentos() const { return m_ImpressaoDocumentos; }
  void SetImpressaoDocumentos(int a_bImprime) { m_ImpressaoDocumentos = a_bImprime; }
  RtcRelativeTime GetTempoDocFiscalUltimoCupom() const {
    return m_TempoDocFiscalUltimoCupom;
  }
  void SetTempoDocFiscalUltimoCupom(RtcRelativeTime a_Duracao) {
    m_TempoDocFiscalUltimoCupom = a_Duracao;
  }

  // Snapshot part (identifier 19). Version 1 has no duration (0). Load
  // returns 0 for another identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  int m_ImpressaoDocumentos;
  RtcRelativeTime m_TempoDocFiscalUltimoCupom;
};

static_assert(std::is_trivially_copyable<Extension>::value,
              "Extension is copied byte for byte");

#endif  // VELQARA_FISCALDATA_EXTENSION_H_
