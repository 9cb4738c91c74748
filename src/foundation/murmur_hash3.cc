/*
 * Digests a buffer in four 32-bit lanes that start from the same seed. Whole 16-byte blocks are
 * mixed in first, then the 0 to 15 bytes left over, then the length, and a final scramble spreads
 * the lanes into one another. Key bytes are read one at a time, so the key needs no alignment.
 */
#include "foundation/murmur_hash3.h"

namespace {

// r must lie between 1 and 31: at 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
inline uint32_t rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Block word i, little-endian.
inline uint32_t getblock(const unsigned char* p, unsigned i) {
  p += 4 * i;
  // The casts come before the shifts because a byte promotes to signed int, which cannot hold 0x80
  // << 24.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline uint32_t fmix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

void PutWord(unsigned char* out, uint32_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

extern "C" void MurmurHash3_128_seed(const unsigned char* key, unsigned len,
                                     unsigned seed, unsigned char* out) {
  const unsigned nblocks = len / 16;
  uint32_t h1 = seed, h2 = seed, h3 = seed, h4 = seed;
  const uint32_t c1 = 0x239b961bu, c2 = 0xab0e9789u, c3 = 0x38b34ae5u,
                 c4 = 0xa1e38b93u;

  for (unsigned i = 0; i < nblocks; ++i) {
    const unsigned char* block = key + 16 * i;
    uint32_t k1 = getblock(block, 0), k2 = getblock(block, 1),
             k3 = getblock(block, 2), k4 = getblock(block, 3);

    // Each lane adds its neighbour as it stands at that point: h1 takes h2 from the previous
    // block, but h4 takes the h1 just updated, so the four groups cannot be reordered.
    k1 *= c1; k1 = rotl32(k1, 15); k1 *= c2; h1 ^= k1;
    h1 = rotl32(h1, 19); h1 += h2; h1 = h1 * 5 + 0x561ccd1bu;
    k2 *= c2; k2 = rotl32(k2, 16); k2 *= c3; h2 ^= k2;
    h2 = rotl32(h2, 17); h2 += h3; h2 = h2 * 5 + 0x0bcaa747u;
    k3 *= c3; k3 = rotl32(k3, 17); k3 *= c4; h3 ^= k3;
    h3 = rotl32(h3, 15); h3 += h4; h3 = h3 * 5 + 0x96cd1c35u;
    k4 *= c4; k4 = rotl32(k4, 18); k4 *= c1; h4 ^= k4;
    h4 = rotl32(h4, 13); h4 += h1; h4 = h4 * 5 + 0x32ac3b17u;
  }

  const unsigned char* tail = key + 16 * nblocks;
  uint32_t k1 = 0, k2 = 0, k3 = 0, k4 = 0;
  // With len 21, nblocks is 1 and 5 bytes remain: case 5 puts tail[4] in k2 and mixes h2, then
  // cases 4 to 1 gather k1 for h1. A multiple of 16 matches no case, so tail is not read.
  switch (len & 15) {
    case 15: k4 ^= static_cast<uint32_t>(tail[14]) << 16; [[fallthrough]];
    case 14: k4 ^= static_cast<uint32_t>(tail[13]) << 8; [[fallthrough]];
    case 13: k4 ^= static_cast<uint32_t>(tail[12]);
      k4 *= c4; k4 = rotl32(k4, 18); k4 *= c1; h4 ^= k4;
      [[fallthrough]];
    case 12: k3 ^= static_cast<uint32_t>(tail[11]) << 24; [[fallthrough]];
    case 11: k3 ^= static_cast<uint32_t>(tail[10]) << 16; [[fallthrough]];
    case 10: k3 ^= static_cast<uint32_t>(tail[9]) << 8; [[fallthrough]];
    case 9: k3 ^= static_cast<uint32_t>(tail[8]);
      k3 *= c3; k3 = rotl32(k3, 17); k3 *= c4; h3 ^= k3;
      [[fallthrough]];
    case 8: k2 ^= static_cast<uint32_t>(tail[7]) << 24; [[fallthrough]];
    case 7: k2 ^= static_cast<uint32_t>(tail[6]) << 16; [[fallthrough]];
    case 6: k2 ^= static_cast<uint32_t>(tail[5]) << 8; [[fallthrough]];
    case 5: k2 ^= static_cast<uint32_t>(tail[4]);
      k2 *= c2; k2 = rotl32(k2, 16); k2 *= c3; h2 ^= k2;
      [[fallthrough]];
    case 4: k1 ^= static_cast<uint32_t>(tail[3]) << 24; [[fallthrough]];
    case 3: k1 ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1: k1 ^= static_cast<uint32_t>(tail[0]);
      k1 *= c1; k1 = rotl32(k1, 15); k1 *= c2; h1 ^= k1;
  }

  // The length separates keys that differ only in trailing zero bytes, since a zero tail byte
  // leaves k1 to k4 as they were.
  h1 ^= len; h2 ^= len; h3 ^= len; h4 ^= len;
  h1 += h2; h1 += h3; h1 += h4;
  h2 += h1; h3 += h1; h4 += h1;
  h1 = fmix(h1); h2 = fmix(h2); h3 = fmix(h3); h4 = fmix(h4);
  h1 += h2; h1 += h3; h1 += h4;
  h2 += h1; h3 += h1; h4 += h1;

  // The key has been read completely by now, so out may overlap it.
  PutWord(out, h1);
  PutWord(out + 4, h2);
  PutWord(out + 8, h3);
  PutWord(out + 12, h4);
}

extern "C" void MurmurHash3_128_bits(unsigned char* out,
                                     const unsigned char* key, unsigned len) {
  MurmurHash3_128_seed(key, len, kMurmurHashSeed, out);
}
