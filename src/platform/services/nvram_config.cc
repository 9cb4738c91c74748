/*
 * Keeps three small settings and refreshes their digest after each change, so that a later check
 * can tell whether the record still matches. Init and the setters change the fields first and then
 * call UpdateHash, which lays the fields out in a fixed image and has the hash service digest it.
 * CheckHash repeats these steps into a local buffer and compares.
 */
#include "platform/services/nvram_config.h"

#include <string.h>

#include "platform/os/nonvolatile_section.h"
#include "platform/services/hash_monitor.h"

VELQARA_NONVOLATILE NVRamConfig nvramConfig;
VELQARA_NONVOLATILE unsigned char l_HashDigest[16] = {0};

NVRamConfig::NVRamConfig() : m_PaperCutType(0), m_PaperBackConfig(0) {
  memset(m_MesAnoAtual, 0, sizeof(m_MesAnoAtual));
}

NVRamConfig::~NVRamConfig() {}

int NVRamConfig::Init() {
  m_PaperCutType = 0;
  memset(m_MesAnoAtual, 0, sizeof(m_MesAnoAtual));
  m_PaperBackConfig = 0;
  // The result is dropped: Init returns 1 even when the digest could not be computed.
  UpdateHash();
  return 1;
}

int NVRamConfig::SetPaperCutType(unsigned char cutType) {
  m_PaperCutType = cutType > 2 ? 0 : cutType;
  return UpdateHash();
}

int NVRamConfig::SetPaperBackConfig(unsigned char config) {
  m_PaperBackConfig = config > 1 ? 0 : config;
  return UpdateHash();
}

int NVRamConfig::SetMesAnoAtual(const unsigned char* srcMesAno,
                                unsigned char srcSize) {
  memset(m_MesAnoAtual, 0, sizeof(m_MesAnoAtual));
  if (srcMesAno != nullptr) {
    // Keeps the eighth byte zero as the text's end: a srcSize of 12 copies 7 bytes, a srcSize of 6
    // copies 6.
    const unsigned char size = srcSize >= sizeof(m_MesAnoAtual)
                                   ? sizeof(m_MesAnoAtual) - 1
                                   : srcSize;
    memcpy(m_MesAnoAtual, srcMesAno, size);
  }
  return UpdateHash();
}

void NVRamConfig::GetMesAnoAtual(unsigned char* destMesAno) const {
  if (destMesAno == nullptr) return;
  memcpy(destMesAno, m_MesAnoAtual, sizeof(m_MesAnoAtual));
}

void NVRamConfig::RecordImage(unsigned char image[kRecordImageSize]) const {
  // Byte 0 is the cut type, bytes 1 to 8 the month and year, byte 9 the paper-back setting.
  // Clearing first fixes bytes 10 to 15; without it, equal fields could give different digests.
  memset(image, 0, kRecordImageSize);
  image[0] = m_PaperCutType;
  memcpy(image + 1, m_MesAnoAtual, sizeof(m_MesAnoAtual));
  image[1 + sizeof(m_MesAnoAtual)] = m_PaperBackConfig;
}

int NVRamConfig::UpdateHash() {
  unsigned char image[kRecordImageSize];
  RecordImage(image);
  return MurmurHash3_128(l_HashDigest, image, kRecordImageSize);
}

int NVRamConfig::CheckHash() const {
  unsigned char image[kRecordImageSize];
  RecordImage(image);
  unsigned char digest[16];
  if (MurmurHash3_128(digest, image, kRecordImageSize) != 0) return 0;
  return memcmp(digest, l_HashDigest, sizeof(digest)) == 0 ? 1 : 0;
}
