// MD5 message digest, after RFC 1321.
#include "foundation/md5.h"

#include <string.h>

namespace {

const uint32_t kInitialState[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu,
                                   0x10325476u};

// One 0x80 byte, the rest zero by initialisation; 64 bytes is also the most that Pad takes from
// it.
const unsigned char mPadding[64] = {0x80};

// n must lie in 1 to 31, as a shift by 32 is undefined; the steps below pass 4 to 23.
inline uint32_t rotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Bitwise choice: y where x has a 1, z where it has a 0. G chooses in the same way with z as the
// selector.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (~x & z);
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
  return (x & z) | (y & ~z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step: the sum wraps modulo 2^32, is rotated and gets b added; only a changes. GG, HH and II
// differ just in the mixing function.
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x,
               int s, uint32_t ac) {
  a = rotateLeft(a + F(b, c, d) + x + ac, s) + b;
}
inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x,
               int s, uint32_t ac) {
  a = rotateLeft(a + G(b, c, d) + x + ac, s) + b;
}
inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x,
               int s, uint32_t ac) {
  a = rotateLeft(a + H(b, c, d) + x + ac, s) + b;
}
inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x,
               int s, uint32_t ac) {
  a = rotateLeft(a + I(b, c, d) + x + ac, s) + b;
}

// Little-endian words to bytes and back, whatever the host's byte order.
void dwordToByte(unsigned char* output, const uint32_t* input, unsigned len) {
  // len counts bytes and must be a multiple of 4; 0x67452301 comes out as 01 23 45 67.
  for (unsigned i = 0, j = 0; j < len; ++i, j += 4) {
    output[j] = static_cast<unsigned char>(input[i] & 0xff);
    output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
    output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
    output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
  }
}

void byteToDword(uint32_t* output, const unsigned char* input, unsigned len) {
  for (unsigned i = 0, j = 0; j < len; ++i, j += 4) {
    // Widened before the shift, since a byte of 0x80 or more, promoted to int, would not fit after
    // moving 24 bits.
    output[i] = static_cast<uint32_t>(input[j]) |
                (static_cast<uint32_t>(input[j + 1]) << 8) |
                (static_cast<uint32_t>(input[j + 2]) << 16) |
                (static_cast<uint32_t>(input[j + 3]) << 24);
  }
}

// The block transform, shared by both implementations.
void MD5Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
  byteToDword(x, block, 64);

  // Each call updates the register that the next one reads as b, so the calls must keep their
  // order. For step i of a round, the four rounds read the words i, 1 + 5i, 5 + 3i and 7i, modulo
  // 16.
  FF(a, b, c, d, x[0], 7, 0xd76aa478);
  FF(d, a, b, c, x[1], 12, 0xe8c7b756);
  FF(c, d, a, b, x[2], 17, 0x242070db);
  FF(b, c, d, a, x[3], 22, 0xc1bdceee);
  FF(a, b, c, d, x[4], 7, 0xf57c0faf);
  FF(d, a, b, c, x[5], 12, 0x4787c62a);
  FF(c, d, a, b, x[6], 17, 0xa8304613);
  FF(b, c, d, a, x[7], 22, 0xfd469501);
  FF(a, b, c, d, x[8], 7, 0x698098d8);
  FF(d, a, b, c, x[9], 12, 0x8b44f7af);
  FF(c, d, a, b, x[10], 17, 0xffff5bb1);
  FF(b, c, d, a, x[11], 22, 0x895cd7be);
  FF(a, b, c, d, x[12], 7, 0x6b901122);
  FF(d, a, b, c, x[13], 12, 0xfd987193);
  FF(c, d, a, b, x[14], 17, 0xa679438e);
  FF(b, c, d, a, x[15], 22, 0x49b40821);

  GG(a, b, c, d, x[1], 5, 0xf61e2562);
  GG(d, a, b, c, x[6], 9, 0xc040b340);
  GG(c, d, a, b, x[11], 14, 0x265e5a51);
  GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
  GG(a, b, c, d, x[5], 5, 0xd62f105d);
  GG(d, a, b, c, x[10], 9, 0x02441453);
  GG(c, d, a, b, x[15], 14, 0xd8a1e681);
  GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
  GG(a, b, c, d, x[9], 5, 0x21e1cde6);
  GG(d, a, b, c, x[14], 9, 0xc33707d6);
  GG(c, d, a, b, x[3], 14, 0xf4d50d87);
  GG(b, c, d, a, x[8], 20, 0x455a14ed);
  GG(a, b, c, d, x[13], 5, 0xa9e3e905);
  GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
  GG(c, d, a, b, x[7], 14, 0x676f02d9);
  GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

  HH(a, b, c, d, x[5], 4, 0xfffa3942);
  HH(d, a, b, c, x[8], 11, 0x8771f681);
  HH(c, d, a, b, x[11], 16, 0x6d9d6122);
  HH(b, c, d, a, x[14], 23, 0xfde5380c);
  HH(a, b, c, d, x[1], 4, 0xa4beea44);
  HH(d, a, b, c, x[4], 11, 0x4bdecfa9);
  HH(c, d, a, b, x[7], 16, 0xf6bb4b60);
  HH(b, c, d, a, x[10], 23, 0xbebfbc70);
  HH(a, b, c, d, x[13], 4, 0x289b7ec6);
  HH(d, a, b, c, x[0], 11, 0xeaa127fa);
  HH(c, d, a, b, x[3], 16, 0xd4ef3085);
  HH(b, c, d, a, x[6], 23, 0x04881d05);
  HH(a, b, c, d, x[9], 4, 0xd9d4d039);
  HH(d, a, b, c, x[12], 11, 0xe6db99e5);
  HH(c, d, a, b, x[15], 16, 0x1fa27cf8);
  HH(b, c, d, a, x[2], 23, 0xc4ac5665);

  II(a, b, c, d, x[0], 6, 0xf4292244);
  II(d, a, b, c, x[7], 10, 0x432aff97);
  II(c, d, a, b, x[14], 15, 0xab9423a7);
  II(b, c, d, a, x[5], 21, 0xfc93a039);
  II(a, b, c, d, x[12], 6, 0x655b59c3);
  II(d, a, b, c, x[3], 10, 0x8f0ccc92);
  II(c, d, a, b, x[10], 15, 0xffeff47d);
  II(b, c, d, a, x[1], 21, 0x85845dd1);
  II(a, b, c, d, x[8], 6, 0x6fa87e4f);
  II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
  II(c, d, a, b, x[6], 15, 0xa3014314);
  II(b, c, d, a, x[13], 21, 0x4e0811a1);
  II(a, b, c, d, x[4], 6, 0xf7537e82);
  II(d, a, b, c, x[11], 10, 0xbd3af235);
  II(c, d, a, b, x[2], 15, 0x2ad7d2bb);
  II(b, c, d, a, x[9], 21, 0xeb86d391);

  // Adding to the state the block started from chains the blocks, so they must arrive in message
  // order.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  memset(x, 0, sizeof(x));
}

// Adds inputLen bytes to (state, count, buffer): whole blocks are
// transformed, the rest waits in the buffer.
void Accumulate(uint32_t state[4], uint32_t count[2], unsigned char buffer[64],
                const unsigned char* input, unsigned inputLen) {
  // count is the message length in bits, low word first; a count of 480 means 60 bytes waiting in
  // the buffer.
  unsigned index = (count[0] >> 3) & 0x3F;
  const uint32_t bits = static_cast<uint32_t>(inputLen) << 3;
  count[0] += bits;
  // A wrapped sum is smaller than what was added, which reveals the carry; the next line adds the
  // top three length bits that the shift by 3 pushed out.
  if (count[0] < bits) ++count[1];
  count[1] += static_cast<uint32_t>(inputLen) >> 29;

  const unsigned partLen = 64 - index;
  unsigned i = 0;
  // With 60 bytes waiting and 10 new ones, 4 complete the buffer for a transform and the last 6 go
  // to its start. An input too short to fill the block is only copied.
  if (inputLen >= partLen) {
    memcpy(&buffer[index], input, partLen);
    MD5Transform(state, buffer);
    for (i = partLen; i + 63 < inputLen; i += 64) {
      MD5Transform(state, &input[i]);
    }
    index = 0;
  }
  if (inputLen > i) memcpy(&buffer[index], &input[i], inputLen - i);
}

// Pads to 56 bytes modulo 64 and appends the bit count, low byte first.
void Pad(uint32_t state[4], uint32_t count[2], unsigned char buffer[64]) {
  unsigned char bits[8];
  // The length is encoded first because the padding goes through Accumulate, which changes count.
  dwordToByte(bits, count, 8);
  const unsigned index = (count[0] >> 3) & 0x3f;
  // At least one byte is added: 3 waiting bytes get 53, while 60 get 60 and spill into a second
  // block. The 8 length bytes then end exactly on a block, so nothing is left untransformed.
  const unsigned padLen = (index < 56) ? (56 - index) : (120 - index);
  Accumulate(state, count, buffer, mPadding, padLen);
  Accumulate(state, count, buffer, bits, 8);
}

}  // namespace

extern "C" void MD5Init(MD5_CTX* context) {
  // The buffer needs no clearing: with a zero count, Accumulate fills it from the start before a
  // transform reads it.
  context->count[0] = context->count[1] = 0;
  memcpy(context->state, kInitialState, sizeof(kInitialState));
}

extern "C" void MD5Update(MD5_CTX* context, const unsigned char* input,
                          unsigned inputLen) {
  Accumulate(context->state, context->count, context->buffer, input,
             inputLen);
}

extern "C" void MD5Final(unsigned char digest[16], MD5_CTX* context) {
  Pad(context->state, context->count, context->buffer);
  dwordToByte(digest, context->state, 16);
  // The wipe also clears the state, so the context needs MD5Init before another message.
  memset(context, 0, sizeof(*context));
}

cMD5::cMD5() { init(); }

cMD5::~cMD5() {}

cMD5* cMD5::init() {
  memcpy(mMD5, kInitialState, sizeof(kInitialState));
  mCount[0] = mCount[1] = 0;
  memset(mBuffer, 0, sizeof(mBuffer));
  dwordToByte(mDigest, mMD5, 16);
  mUpdated = false;
  mFinished = false;
  return this;
}

void cMD5::update(const unsigned char* input, unsigned inputLength) {
  Accumulate(mMD5, mCount, mBuffer, input, inputLength);
  mUpdated = true;
}

void cMD5::final() {
  // An object that was never completed is completed even without input, so
  // that the digest of nothing is the MD5 of the empty message.
  if (!mUpdated && mFinished) return;
  // The padding stays in mMD5 and mCount, so a new message needs init() first.
  Pad(mMD5, mCount, mBuffer);
  dwordToByte(mDigest, mMD5, 16);
  // Makes a repeated final() return early with the digest kept, unless update() is called in
  // between.
  mUpdated = false;
  mFinished = true;
}

// Hands out mDigest itself, not a copy: init() fills it with the initial state's bytes, final()
// with the hash, and update() leaves it alone.
unsigned char* cMD5::getMD5() { return mDigest; }
