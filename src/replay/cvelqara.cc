/*
 * Defines the process-wide instance and the guard that sets its type-E flags.
 */
#include "replay/cvelqara.h"

CVelqara g_Velqara;

CVelqara::CVelqara()
    : m_Modelo(DESCONHECIDO),
      m_iVersaoAtoCotepe(1),
      m_bRatearSubtotal(0),
      m_bCAT52(0),
      m_CommandBuilder(nullptr),
      m_bDamagedInput(false) {}

BOOL GetRatearSubtotal() { return g_Velqara.m_bRatearSubtotal; }

namespace velqara {

ScopedTipoEMode::ScopedTipoEMode(int version, BOOL cat52) {
  g_Velqara.m_iVersaoAtoCotepe = version;
  g_Velqara.m_bCAT52 = cat52;
}

// Restores fixed defaults, not the values found on entry, so guards must not be nested.
ScopedTipoEMode::~ScopedTipoEMode() {
  g_Velqara.m_iVersaoAtoCotepe = 1;
  g_Velqara.m_bCAT52 = 0;
}

}  // namespace velqara
