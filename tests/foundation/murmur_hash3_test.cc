/*
 * Compares the 128-bit MurmurHash3 with a second implementation written here for clarity, and with
 * fixed expected results. ReferenceHash keeps the state as four 32-bit lanes and runs the same
 * steps over each by index; Word, Rotl and Fmix are its building blocks. Digests are compared as
 * words read low byte first, so the expected values do not depend on the host's byte order.
 */
#include "foundation/murmur_hash3.h"

#include <string.h>

#include <vector>

#include "gtest/gtest.h"

namespace {

uint32_t Word(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// `r` must lie between 1 and 31, as a shift by 32 is undefined; the tables below use 13 to 18.
uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t Fmix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  return h ^ (h >> 16);
}

// A straightforward lane-by-lane rendering of MurmurHash3_x86_128: the tail
// is zero-padded to a block and each lane that holds tail bytes is mixed.
void ReferenceHash(const unsigned char* key, unsigned len, uint32_t seed,
                   uint32_t h[4]) {
  // The fifth entry repeats the first, so c[lane + 1] needs no wrap for lane 3.
  static const uint32_t c[5] = {0x239b961bu, 0xab0e9789u, 0x38b34ae5u,
                                0xa1e38b93u, 0x239b961bu};
  static const int rk[4] = {15, 16, 17, 18};
  static const int rh[4] = {19, 17, 15, 13};
  static const uint32_t add[4] = {0x561ccd1bu, 0x0bcaa747u, 0x96cd1c35u,
                                  0x32ac3b17u};
  for (int lane = 0; lane < 4; ++lane) h[lane] = seed;
  unsigned pos = 0;
  for (; pos + 16 <= len; pos += 16) {
    for (int lane = 0; lane < 4; ++lane) {
      uint32_t k = Word(key + pos + 4 * lane) * c[lane];
      h[lane] ^= Rotl(k, rk[lane]) * c[lane + 1];
      // The order of the lanes matters: lane 0 adds the old h[1], while lane 3 adds the h[0]
      // already updated in this round.
      h[lane] = Rotl(h[lane], rh[lane]) + h[(lane + 1) % 4];
      h[lane] = h[lane] * 5 + add[lane];
    }
  }
  unsigned char tail[16] = {0};
  const unsigned rest = len - pos;
  memcpy(tail, key + pos, rest);
  for (int lane = 3; lane >= 0; --lane) {
    // With 9 tail bytes, lanes 2, 1 and 0 are mixed (9 > 8) and lane 3 is skipped (9 < 12).
    if (rest > 4u * static_cast<unsigned>(lane)) {
      uint32_t k = Word(tail + 4 * lane) * c[lane];
      h[lane] ^= Rotl(k, rk[lane]) * c[lane + 1];
    }
  }
  for (int lane = 0; lane < 4; ++lane) h[lane] ^= len;
  // h[0] must hold the full sum before the other lanes add it.
  h[0] += h[1] + h[2] + h[3];
  for (int lane = 1; lane < 4; ++lane) h[lane] += h[0];
  for (int lane = 0; lane < 4; ++lane) h[lane] = Fmix(h[lane]);
  h[0] += h[1] + h[2] + h[3];
  for (int lane = 1; lane < 4; ++lane) h[lane] += h[0];
}

TEST(MurmurHash3Test, EveryTailLengthMatchesTheReference) {
  unsigned char key[32];
  // Starts at 241 and falls by 7 to 24, so many bytes are above 127 and a sign-extended read would
  // show.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(0xF1 - 7 * i);
  for (uint32_t seed : {0u, 1u, kMurmurHashSeed, 0xFFFFFFFFu}) {
    // Covers the tails of 0 to 15 bytes twice, alone and after one full block.
    for (unsigned len = 0; len < 32; ++len) {
      unsigned char out[16];
      MurmurHash3_128_seed(key, len, seed, out);
      uint32_t want[4];
      ReferenceHash(key, len, seed, want);
      for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(Word(out + 4 * w), want[w])
            << "length " << len << " seed " << seed << " word " << w;
      }
    }
  }
}

TEST(MurmurHash3Test, EmptyInputWithSeedZeroIsZero) {
  unsigned char out[16];
  // The fill makes sure the zeros come from the hash and not from the buffer.
  memset(out, 0xAA, sizeof(out));
  MurmurHash3_128_seed(reinterpret_cast<const unsigned char*>(""), 0, 0, out);
  const unsigned char zero[16] = {0};
  EXPECT_EQ(memcmp(out, zero, 16), 0);
}

// The published self-check of the algorithm: hash keys 0, 01, 012, ... of
// lengths 0 to 255 with seed 256 - length, then hash the 256 digests with
// seed 0; the first word of that digest is 0xB3ECE62A.
TEST(MurmurHash3Test, PublishedVerificationValue) {
  unsigned char key[256];
  std::vector<unsigned char> hashes(16 * 256);
  for (unsigned i = 0; i < 256; ++i) {
    // Byte i is set but not yet hashed, since the length is i.
    key[i] = static_cast<unsigned char>(i);
    MurmurHash3_128_seed(key, i, 256 - i, &hashes[16 * i]);
  }
  unsigned char final_digest[16];
  MurmurHash3_128_seed(hashes.data(), 16 * 256, 0, final_digest);
  EXPECT_EQ(Word(final_digest), 0xB3ECE62Au);
}

TEST(MurmurHash3Test, BitsUsesTheSystemSeed) {
  const unsigned char key[] = "fiscal data";
  unsigned char a[16], b[16];
  MurmurHash3_128_bits(a, key, 11);
  // The seed is written out as a number, so a change to the default fails here. The output is the
  // first argument of one function and the last of the other; 11 leaves out the terminator.
  MurmurHash3_128_seed(key, 11, 404034064u, b);
  EXPECT_EQ(memcmp(a, b, 16), 0);
}

}  // namespace
