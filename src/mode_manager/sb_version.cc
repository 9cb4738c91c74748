/*
 * Keeps a three-byte version record whose checksum is computed on writing and recomputed to
 * validate it.
 */
#include "mode_manager/sb_version.h"

#include <string.h>

Verify_Versao_SB nvram_Verify_Versao_SB;

uint16_t SbVersionChecksum(const char versao[3]) {
  uint16_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    // The signed cast gives the same sum whether plain char is signed or not. FF FF FF adds -1
    // three times: FFFD, inverted to 0002.
    sum = static_cast<uint16_t>(sum + static_cast<int16_t>(static_cast<signed char>(versao[i])));
  }
  // Inverting makes an all-zero record invalid, as its checksum would have to be FFFF.
  return static_cast<uint16_t>(~sum);
}

void SetSbVersionRecord(const char versao[3]) {
  nvram_Verify_Versao_SB.Checksum = 0;
  memcpy(nvram_Verify_Versao_SB.versao, versao, sizeof(nvram_Verify_Versao_SB.versao));
  nvram_Verify_Versao_SB.Checksum = SbVersionChecksum(nvram_Verify_Versao_SB.versao);
}

int IsSbVersionRecordValid() {
  return nvram_Verify_Versao_SB.Checksum == SbVersionChecksum(nvram_Verify_Versao_SB.versao) ? 1
                                                                                             : 0;
}

void InitSbVersionVerification() {
  const char none[3] = {'\xFF', '\xFF', '\xFF'};
  SetSbVersionRecord(none);
}
