/*
 * Fills and guards the fixed character arrays that identify a CF-e document. Init puts the five
 * arrays into a known state and runs from the constructor, so the pointers handed out by the
 * getters start as terminated text. Each setter then replaces one array whole or leaves it as it
 * was.
 */
#include "fiscaldata/cfe_data.h"

#include <stdio.h>
#include <string.h>

namespace {

const char kVersaoLeiaute[] = "1.00";
const int kCodigoModeloDocFiscal = 60;

}  // namespace

int CFeData::Init() {
  memset(m_sVersaoLeiauteCFeNormal, 0, sizeof(m_sVersaoLeiauteCFeNormal));
  // The version text is four characters plus its terminator, exactly the 5 bytes of the array; a
  // longer text needs a larger kVersaoLeiauteSize, or this copy overruns.
  memcpy(m_sVersaoLeiauteCFeNormal, kVersaoLeiaute, sizeof(kVersaoLeiaute));
  memset(m_sVersaoLeiauteCFeCancelamento, 0,
         sizeof(m_sVersaoLeiauteCFeCancelamento));
  memcpy(m_sVersaoLeiauteCFeCancelamento, kVersaoLeiaute,
         sizeof(kVersaoLeiaute));
  memset(m_sRandomNumberCFe, 0, sizeof(m_sRandomNumberCFe));
  memset(m_sChaveDeBuscaCFe, 0, sizeof(m_sChaveDeBuscaCFe));
  memset(m_sCodigoModeloDocFiscal, 0, sizeof(m_sCodigoModeloDocFiscal));
  snprintf(m_sCodigoModeloDocFiscal, sizeof(m_sCodigoModeloDocFiscal), "%d",
           kCodigoModeloDocFiscal);
  return 0;
}

int CFeData::SetChaveDeBuscaCFe(const char* a_sChaveDeBuscaCFe,
                                int a_iChaveDeBuscaCFeSize) {
  if (a_iChaveDeBuscaCFeSize != kChaveDeBuscaCFeSize ||
      a_sChaveDeBuscaCFe == nullptr) {
    return 0;
  }
  memset(m_sChaveDeBuscaCFe, 0, sizeof(m_sChaveDeBuscaCFe));
  // The 45th byte is copied unchecked, so it must be the terminator.
  memcpy(m_sChaveDeBuscaCFe, a_sChaveDeBuscaCFe, sizeof(m_sChaveDeBuscaCFe));
  return 1;
}

int CFeData::SetRandomNumberCFe(const char* a_sRandomNumberCFe,
                                int a_iRandomNumberCFeSize) {
  if (a_iRandomNumberCFeSize != m_nRandomNumberCFeSize ||
      a_sRandomNumberCFe == nullptr) {
    return 0;
  }
  memset(m_sRandomNumberCFe, 0, sizeof(m_sRandomNumberCFe));
  memcpy(m_sRandomNumberCFe, a_sRandomNumberCFe, sizeof(m_sRandomNumberCFe));
  return 1;
}
