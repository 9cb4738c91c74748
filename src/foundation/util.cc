/*
 * Checks identifiers, formats them for display and packs integers into one to four bytes. Both
 * validators share CheckDigit and differ in weights and lengths; the mask function uses
 * InsertSeparators for its two layouts. EncodeInt and DecodeInt must agree on the length tags in
 * the first byte, and the hexadecimal calls pass straight through to the functions of
 * foundation/hex.h.
 */
#include "foundation/util.h"

#include <cstring>

#include "foundation/hex.h"

namespace {

// The check digit of the first `count` digits of `digits` under `weights`:
// 11 - (sum % 11), and 0 instead of 10 or 11.
int CheckDigit(const char* digits, const int* weights, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += (digits[i] - Util::NUM_0) * weights[i];
  // A sum of 25 leaves 3 and gives 8; remainders 0 and 1 give 11 and 10, which become 0.
  int check = 11 - sum % 11;
  return check > 9 ? 0 : check;
}

bool AllZeroDigits(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '0') return false;
  }
  return true;
}

// Copies src into out, inserting separators[k] before source position at[k].
void InsertSeparators(char* out, const char* src, size_t length,
                      const int* at, const char* separators) {
  // k stops at the separators' terminator, so at[] is not read past its last entry. "12345678901"
  // with "..-" at 3, 6 and 9 becomes "123.456.789-01".
  size_t k = 0;
  for (size_t i = 0; i < length; ++i) {
    if (separators[k] != '\0' && static_cast<int>(i) == at[k]) {
      *out++ = separators[k++];
    }
    *out++ = src[i];
  }
  *out = '\0';
}

}  // namespace

bool Util::ValidateCnpj(const char* cnpj) {
  static const int kFirst[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static const int kSecond[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  if (cnpj == nullptr || strnlen(cnpj, PERSON_MAX_CNPJ) != 14) return false;
  // Zeros alone would pass the arithmetic: the sum is 0, 11 becomes 0, and both check digits
  // match.
  if (AllZeroDigits(cnpj, 14)) return false;
  // The second check digit also covers the first, hence 13 digits and one more weight.
  return cnpj[12] - NUM_0 == CheckDigit(cnpj, kFirst, 12) &&
         cnpj[13] - NUM_0 == CheckDigit(cnpj, kSecond, 13);
}

bool Util::ValidateCpf(const char* cpf) {
  static const int kFirst[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
  static const int kSecond[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  if (cpf == nullptr || strnlen(cpf, PERSON_MAX_CPF) != 11) return false;
  if (AllZeroDigits(cpf, 11)) return false;
  return cpf[9] - NUM_0 == CheckDigit(cpf, kFirst, 9) &&
         cpf[10] - NUM_0 == CheckDigit(cpf, kSecond, 10);
}

bool Util::IsEmpty(const char* str) { return str == nullptr || *str == '\0'; }

int Util::IsZero(const unsigned char* in, int insize) {
  if (in == nullptr || insize < 0) return 0;
  for (int i = 0; i < insize; ++i) {
    if (in[i] != 0) return 0;
  }
  return 1;
}

int Util::GetMask_CPF_CNPJ(char* a_strMask, int a_iMaskLength,
                           const char* a_strSrc) {
  static const int kCpfAt[] = {3, 6, 9};
  static const int kCnpjAt[] = {2, 5, 8, 12};
  if (a_strMask == nullptr || a_iMaskLength <= 17) return -22;
  // Cleared before the source is examined, so a rejected source leaves an empty mask.
  memset(a_strMask, 0, static_cast<size_t>(a_iMaskLength));
  if (a_strSrc == nullptr) return -22;
  size_t length = strnlen(a_strSrc, PERSON_MAX_CNPJ);
  if (length == 11) {
    InsertSeparators(a_strMask, a_strSrc, length, kCpfAt, "..-");
    return 0;
  }
  // The CNPJ mask takes 18 characters and the terminator.
  if (length == 14 && a_iMaskLength >= 19) {
    InsertSeparators(a_strMask, a_strSrc, length, kCnpjAt, "../-");
    return 0;
  }
  return -22;
}

int Util::Bin2Hex(const unsigned char* in, int insize, char* out,
                  int outsize) {
  return bin2hex(in, insize, out, outsize);
}

int Util::Hex2Bin(const char* in, int insize, unsigned char* out,
                  int outsize) {
  return hex2bin(in, insize, out, outsize);
}

unsigned Util::EncodeInt(unsigned value, unsigned char* buf,
                         unsigned bufsize) {
  // Four bytes carry 5 + 24 value bits, so 1 << 29 is the first value that does not fit.
  if (buf == nullptr || bufsize == 0 || value >= (1u << 29)) return 0;
  unsigned size;
  unsigned char tag;
  if (value < (1u << 7)) {
    size = 1;
    tag = 0x00;
  } else if (value < (1u << 13)) {
    size = 2;
    tag = 0xA0;
  } else if (value < (1u << 21)) {
    size = 3;
    tag = 0xC0;
  } else {
    size = 4;
    tag = 0xE0;
  }
  if (bufsize < size) return 0;
  // Filled from the last byte back: 300 (0x012C) stores 0x2C, then 0x01, which the tag turns into
  // 0xA1.
  for (unsigned i = size; i-- > 0;) {
    buf[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
  buf[0] |= tag;
  return size;
}

unsigned Util::DecodeInt(unsigned* value, const unsigned char* buf,
                         unsigned bufsize) {
  if (value == nullptr || buf == nullptr || bufsize == 0) return 0;
  unsigned char first = buf[0];
  if (first < 0x80) {
    *value = first;
    return 1;
  }
  unsigned size;
  // Bit 7 is known to be set here; bits 6 and 5 select the size, so 0xA1 gives 1 and two bytes.
  switch ((first >> 5) & 0x03) {
    case 1: size = 2; break;
    case 2: size = 3; break;
    case 3: size = 4; break;
    default: return 0;  // 100xxxxx
  }
  if (bufsize < size) return 0;
  // The mask drops the tag: 0xA1 0x2C yields 1, then 1 << 8 | 0x2C = 300.
  unsigned result = first & 0x1F;
  for (unsigned i = 1; i < size; ++i) result = result << 8 | buf[i];
  *value = result;
  return size;
}
