/*
 * Converts between bytes and hexadecimal text; both directions check pointers and sizes before
 * writing, so a negative answer leaves the output untouched.
 */
#include "foundation/hex.h"

#include <cstdint>

namespace {

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int hex2bin(const char* in, int insize, unsigned char* out, int outsize) {
  if (in == nullptr || out == nullptr || insize <= 0 || outsize <= 0 ||
      insize % 2 != 0) {
    return -22;
  }
  if (outsize < insize / 2) return -12;
  int written = 0;
  for (int i = 0; i < insize; i += 2) {
    int high = HexValue(in[i]);
    int low = HexValue(in[i + 1]);
    // A bad digit in either place drops the whole pair: "41G0" gives one byte, 0x41, and the
    // answer 1.
    if (high < 0 || low < 0) break;
    out[written++] = static_cast<unsigned char>(high << 4 | low);
  }
  return written;
}

int bin2hex(const unsigned char* in, int insize, char* out, int outsize) {
  static const char kDigits[] = "0123456789ABCDEF";
  if (in == nullptr || out == nullptr || insize <= 0 || outsize <= 0) {
    return -22;
  }
  // Widened to 64 bits because 2 * insize + 1 would overflow an int from an insize of 2^30 up.
  if (static_cast<int64_t>(outsize) < 2 * static_cast<int64_t>(insize) + 1) {
    return -12;
  }
  for (int i = 0; i < insize; ++i) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 0x0F];
  }
  out[2 * insize] = '\0';
  return 2 * insize;
}
