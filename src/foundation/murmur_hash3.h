// MurmurHash3 x86 128-bit, the published algorithm unchanged. The fiscal
// data model and the configuration record in non-volatile memory keep such
// a digest of themselves under the system's seed.
//
// The 16-byte output holds h1, h2, h3, h4 as little-endian 32-bit words,
// whatever the host. (The service that computes it for the firmware's
// threads is in platform/services/hash_monitor.h.)
#ifndef VELQARA_FOUNDATION_MURMUR_HASH3_H_
#define VELQARA_FOUNDATION_MURMUR_HASH3_H_

#include <stdint.h>

// The seed of the damage check.
constexpr uint32_t kMurmurHashSeed = 0x18151210u;  // 404034064

extern "C" {

void MurmurHash3_128_seed(const unsigned char* key, unsigned len,
                          unsigned seed, unsigned char* out);

// The same under kMurmurHashSeed.
void MurmurHash3_128_bits(unsigned char* out, const unsigned char* key,
                          unsigned len);

}  // extern "C"

#endif  // VELQARA_FOUNDATION_MURMUR_HASH3_H_
