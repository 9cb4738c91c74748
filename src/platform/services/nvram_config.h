// NVRamConfig: the small printer configuration kept in non-volatile memory
// beside the fiscal data: the paper-cut type after a document, the
// paper-back (reverse) setting and the current month and year as text.
//
// A MurmurHash3-128 digest of the record, kept in the 16-byte global
// l_HashDigest, lets the firmware tell an intact record from a damaged one.
// The digest covers a fixed 16-byte image of the three fields (cut type,
// the 8 month/year bytes, paper-back setting, 6 zero bytes), never the
// object's own bytes. It is computed by the hash service thread; where that
// thread does not run (always inside the library) the setters still change
// the fields but return -19 and leave l_HashDigest as it was, and CheckHash
// answers 0 (the record cannot be shown intact).
//
// One process-wide instance, nvramConfig, is constructed with all fields
// zero when the library loads.
#ifndef VELQARA_PLATFORM_SERVICES_NVRAM_CONFIG_H_
#define VELQARA_PLATFORM_SERVICES_NVRAM_CONFIG_H_

#include <stdint.h>

#include <type_traits>

class NVRamConfig {
 public:
  NVRamConfig();
  // Not virtual: the record is kept in non-volatile memory, which holds no
  // code address of the program that wrote it.
  ~NVRamConfig();

  // Zeroes the three fields and recomputes the digest; returns 1.
  int Init();

  // Stores the cut type (0 partial, 1 full, 2 disabled), or 0 for a value
  // above 2; returns the digest call's result (0, or -19).
  int SetPaperCutType(unsigned char cutType);
  unsigned char GetPaperCutType() const { return m_PaperCutType; }

  // Stores the paper-back setting, or 0 for a value above 1; returns the
  // digest call's result.
  int SetPaperBackConfig(unsigned char config);
  unsigned char GetPaperBackConfig() const { return m_PaperBackConfig; }

  // Clears the 8-byte field and copies srcSize bytes, at most 7 (a null
  // text copies nothing); returns the digest call's result.
  int SetMesAnoAtual(const unsigned char* srcMesAno, unsigned char srcSize);
  // Copies all 8 bytes of the field to destMesAno.
  void GetMesAnoAtual(unsigned char* destMesAno) const;

  // Digest of the record image into l_HashDigest; 0, or -19 without the
  // hash service (l_HashDigest then unchanged).
  int UpdateHash();
  // 1 when the digest of the record image equals l_HashDigest; 0 when it
  // differs or cannot be computed.
  int CheckHash() const;

  static constexpr unsigned kRecordImageSize = 16;

 private:
  void RecordImage(unsigned char image[kRecordImageSize]) const;

  uint8_t m_PaperCutType;
  unsigned char m_MesAnoAtual[8];
  uint8_t m_PaperBackConfig;
};

static_assert(!std::is_polymorphic<NVRamConfig>::value, "kept in non-volatile memory");
extern NVRamConfig nvramConfig;
extern unsigned char l_HashDigest[16];

#endif  // VELQARA_PLATFORM_SERVICES_NVRAM_CONFIG_H_
