/*
 * Implements a signed 96-bit integer in two's complement, held in three 32-bit words with the
 * lowest first. Addition and multiplication work directly on the words and wrap modulo 2^96, while
 * division and conversion to text first take magnitudes and put the sign back afterwards. Decimal
 * truncation and rounding are built on division and multiplication by powers of ten. Overflow is
 * not reported anywhere; results simply wrap.
 */
#include "foundation/big_int.h"

#include <string.h>

namespace {

// All arithmetic works on the three words with 32/64-bit operations only, so
// that results are the same on 32-bit and 64-bit builds.
typedef uint32_t Words[3];

bool IsNegative(const BigInt& n) { return (n.number[2] >> 31) != 0; }

bool IsZero(const uint32_t* w) { return (w[0] | w[1] | w[2]) == 0; }

// Inverts the words and adds one, carrying upwards. Zero stays zero because the last carry is
// dropped, and -2^95 maps to itself, having no positive counterpart.
void Negate(uint32_t* w) {
  uint64_t carry = 1;
  for (int i = 0; i < 3; ++i) {
    carry += static_cast<uint32_t>(~w[i]);
    w[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
}

// The magnitude of n as an unsigned 96-bit number (2^95 for -2^95).
void Magnitude(const BigInt& n, uint32_t* w) {
  w[0] = n.number[0];
  w[1] = n.number[1];
  w[2] = n.number[2];
  if (IsNegative(n)) Negate(w);
}

// Unsigned a >= b.
bool NotBelow(const uint32_t* a, const uint32_t* b) {
  // The highest word that differs decides, so the scan runs from the top down.
  for (int i = 2; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

// Unsigned a -= b, modulo 2^96.
void SubtractWords(uint32_t* a, const uint32_t* b) {
  uint64_t borrow = 0;
  for (int i = 0; i < 3; ++i) {
    // When the word of a is too small the 64-bit difference wraps and sets bit 63, which serves as
    // the borrow. For 0 - 1 the stored word is 0xFFFFFFFF and the borrow is 1.
    uint64_t d = static_cast<uint64_t>(a[i]) - b[i] - borrow;
    a[i] = static_cast<uint32_t>(d);
    borrow = (d >> 63) & 1;
  }
}

// Unsigned division of 96-bit magnitudes. A zero divisor gives quotient 0
// and remainder a.
void DivideWords(const uint32_t* a, const uint32_t* b, uint32_t* q,
                 uint32_t* r) {
  // The dividend is copied first, so q or r may be the same array as a. The divisor is read while
  // q is being written and must be a separate array.
  Words num = {a[0], a[1], a[2]};
  if (IsZero(b)) {
    q[0] = q[1] = q[2] = 0;
    r[0] = num[0];
    r[1] = num[1];
    r[2] = num[2];
    return;
  }
  if (b[1] == 0 && b[2] == 0) {
    // Divisor of one word: schoolbook division word by word.
    uint64_t rem = 0;
    for (int i = 2; i >= 0; --i) {
      // The remainder is always below b[0], so the quotient of this step fits in 32 bits.
      uint64_t cur = (rem << 32) | num[i];
      q[i] = static_cast<uint32_t>(cur / b[0]);
      rem = cur % b[0];
    }
    r[0] = static_cast<uint32_t>(rem);
    r[1] = r[2] = 0;
    return;
  }
  // When both numbers fit in two words, one native 64-bit division replaces the bit loop.
  if (num[2] == 0 && b[2] == 0) {
    uint64_t x = (static_cast<uint64_t>(num[1]) << 32) | num[0];
    uint64_t y = (static_cast<uint64_t>(b[1]) << 32) | b[0];
    uint64_t qq = x / y, rr = x % y;
    q[0] = static_cast<uint32_t>(qq);
    q[1] = static_cast<uint32_t>(qq >> 32);
    q[2] = 0;
    r[0] = static_cast<uint32_t>(rr);
    r[1] = static_cast<uint32_t>(rr >> 32);
    r[2] = 0;
    return;
  }
  // Shift and subtract, one bit at a time.
  Words quo = {0, 0, 0};
  Words rem = {0, 0, 0};
  for (int bit = 95; bit >= 0; --bit) {
    // Holds the bit that the shift pushes out of the 96. If it is set, the remainder is larger
    // than any divisor, and the subtraction modulo 2^96 still gives the right difference.
    uint32_t out = rem[2] >> 31;
    rem[2] = (rem[2] << 1) | (rem[1] >> 31);
    rem[1] = (rem[1] << 1) | (rem[0] >> 31);
    rem[0] = (rem[0] << 1) | ((num[bit / 32] >> (bit % 32)) & 1);
    if (out != 0 || NotBelow(rem, b)) {
      SubtractWords(rem, b);
      quo[bit / 32] |= 1u << (bit % 32);
    }
  }
  for (int i = 0; i < 3; ++i) {
    q[i] = quo[i];
    r[i] = rem[i];
  }
}

// Signed quotient toward zero and remainder of the magnitudes.
void SignedDivide(BigInt& value, const BigInt& divisor, BigInt* remainder) {
  // Both magnitudes are taken before value is overwritten, so a number can be divided by itself.
  // For -7 by 2 the quotient is -3 and the remainder 1: the sign goes to the quotient alone.
  Words a, b, q, r;
  Magnitude(value, a);
  Magnitude(divisor, b);
  DivideWords(a, b, q, r);
  if (IsNegative(value) != IsNegative(divisor)) Negate(q);
  value = BigInt(q[0], q[1], q[2]);
  if (remainder != nullptr) *remainder = BigInt(r[0], r[1], r[2]);
}

const uint32_t kPowersOfTen[10] = {1,      10,      100,      1000,
                                   10000,  100000,  1000000,  10000000,
                                   100000000, 1000000000};

// value /= 10^count, truncating toward zero (the same as dividing by 10
// count times).
void DivideByPowerOfTen(BigInt& value, unsigned count) {
  while (count > 0) {
    // 10^9 is the largest power of ten that fits in 32 bits, so a count of 20 runs as steps of 9,
    // 9 and 2.
    unsigned step = count > 9 ? 9 : count;
    SignedDivide(value, BigInt(kPowersOfTen[step]), nullptr);
    count -= step;
  }
}

// value *= 10^count, wrapping modulo 2^96.
void MultiplyByPowerOfTen(BigInt& value, unsigned count) {
  while (count > 0) {
    unsigned step = count > 9 ? 9 : count;
    value *= BigInt(kPowersOfTen[step]);
    count -= step;
  }
}

// w = w * factor + addend (addend sign-extended), modulo 2^96.
void MultiplyAdd(Words w, uint32_t factor, int64_t addend) {
  const uint64_t add = static_cast<uint64_t>(addend);
  uint64_t t = static_cast<uint64_t>(w[0]) * factor + (add & 0xFFFFFFFFu);
  w[0] = static_cast<uint32_t>(t);
  // A full product plus two 32-bit values is at most 2^64 - 1, so t cannot overflow. A negative
  // addend fills the third word with ones, completing its sign extension.
  t = (t >> 32) + static_cast<uint64_t>(w[1]) * factor + (add >> 32);
  w[1] = static_cast<uint32_t>(t);
  t = (t >> 32) + static_cast<uint64_t>(w[2]) * factor +
      (addend < 0 ? 0xFFFFFFFFu : 0u);
  w[2] = static_cast<uint32_t>(t);
}

// Powers up to 10^28 fit; 10^29 exceeds 2^96 and comes back wrapped.
BigInt PowerOfTen(unsigned count) {
  BigInt p(1);
  MultiplyByPowerOfTen(p, count);
  return p;
}

}  // namespace

BigInt& BigInt::operator=(const char* str) {
  if (str == nullptr) {
    *this = BigInt();
    return *this;
  }
  size_t len = strlen(str);
  // The length is capped before the cast to 16 bits; without the cap, a text of 65536 characters
  // would load as empty.
  Load(str, static_cast<unsigned short>(len > 0xFFFF ? 0xFFFF : len));
  return *this;
}

void BigInt::Load(const signed char* str, unsigned short size) {
  Load(reinterpret_cast<const char*>(str), size);
}

void BigInt::Load(const char* str, unsigned short size) {
  Words value = {0, 0, 0};
  bool negative = false;
  unsigned short i = 0;
  // Only a leading minus is taken as a sign, and it is applied after all digits have been
  // gathered.
  if (str != nullptr && size > 0 && str[0] == '-') {
    negative = true;
    i = 1;
  }
  // Up to nine characters at a time: value = value * 10^n + their number,
  // which wraps modulo 2^96 the same as one character at a time.
  while (str != nullptr && i < size && str[i] != '\0') {
    int64_t chunk = 0;
    unsigned n = 0;
    for (; n < 9 && i < size && str[i] != '\0'; ++n, ++i) {
      chunk = chunk * 10 + (static_cast<int>(str[i]) - '0');
    }
    // For 12345678901 the first round stores 123456789 and the second multiplies by 100 and adds
    // 1. The power follows n, so a short last chunk scales correctly.
    MultiplyAdd(value, kPowersOfTen[n], chunk);
  }
  BigInt result(value[0], value[1], value[2]);
  if (negative) result = -result;
  *this = result;
}

// The caller's buffer needs up to 31 bytes: a sign, 29 digits and the terminator.
char* BigInt::ToStr(char* str) const {
  Words mag;
  Magnitude(*this, mag);
  // At most 29 digits for a 96-bit magnitude; 30 places as the firmware.
  char field[31];
  int pos = 30;
  field[pos] = '\0';
  // Digits come out lowest first and are written backwards from the end of the field. The loop
  // body runs at least once, so zero prints as 0.
  do {
    Words q, r;
    const Words ten = {10, 0, 0};
    DivideWords(mag, ten, q, r);
    field[--pos] = static_cast<char>('0' + r[0]);
    mag[0] = q[0];
    mag[1] = q[1];
    mag[2] = q[2];
  } while (!IsZero(mag) && pos > 0);
  char* out = str;
  if (IsNegative(*this)) *out++ = '-';
  // The count includes the terminator: for -45, pos ends at 28 and three bytes follow the sign.
  memcpy(out, field + pos, static_cast<size_t>(31 - pos));
  return str;
}

BigInt& BigInt::operator+=(const BigInt& n) {
  uint64_t carry = 0;
  for (int i = 0; i < 3; ++i) {
    carry += static_cast<uint64_t>(number[i]) + n.number[i];
    number[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return *this;
}

// The negated operand is a separate object, so subtracting a number from itself gives zero.
BigInt& BigInt::operator-=(const BigInt& n) { return *this += -n; }

BigInt& BigInt::operator*=(const BigInt& n) {
  Words res = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    uint64_t carry = 0;
    // Products that would land beyond the third word are skipped. The low 96 bits are the same for
    // signed and unsigned factors, so no sign handling is needed, and res keeps both operands
    // intact until the end.
    for (int j = 0; i + j < 3; ++j) {
      uint64_t t = static_cast<uint64_t>(number[i]) * n.number[j] +
                   res[i + j] + carry;
      res[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  number[0] = res[0];
  number[1] = res[1];
  number[2] = res[2];
  return *this;
}

BigInt& BigInt::operator/=(const BigInt& n) {
  SignedDivide(*this, n, nullptr);
  return *this;
}

BigInt BigInt::operator-() const {
  BigInt r(*this);
  Negate(r.number);
  return r;
}

void BigInt::DivisaoComResto(const BigInt& n, BigInt& bigIntResto) {
  SignedDivide(*this, n, &bigIntResto);
}

BigInt& BigInt::operator++() { return *this += BigInt(1); }

BigInt& BigInt::operator--() { return *this += BigInt(-1); }

BigInt BigInt::operator++(int) {
  BigInt old(*this);
  ++*this;
  return old;
}

BigInt BigInt::operator--(int) {
  BigInt old(*this);
  --*this;
  return old;
}

BigInt BigInt::operator~() const {
  return BigInt(~number[0], ~number[1], ~number[2]);
}

BigInt& BigInt::operator|=(const BigInt& n) {
  for (int i = 0; i < 3; ++i) number[i] |= n.number[i];
  return *this;
}

BigInt& BigInt::operator&=(const BigInt& n) {
  for (int i = 0; i < 3; ++i) number[i] &= n.number[i];
  return *this;
}

BigInt& BigInt::operator<<=(unsigned short n) {
  if (n >= 96) {
    *this = BigInt();
    return *this;
  }
  const int words = n / 32, bits = n % 32;
  Words res = {0, 0, 0};
  for (int i = 2; i >= words; --i) {
    uint32_t v = number[i - words] << bits;
    // A shift by 32 is undefined in C++, so the neighbouring word is merged only when bits is not
    // 0. A shift by 40 moves one whole word and then 8 bits.
    if (bits != 0 && i - words - 1 >= 0) {
      v |= number[i - words - 1] >> (32 - bits);
    }
    res[i] = v;
  }
  number[0] = res[0];
  number[1] = res[1];
  number[2] = res[2];
  return *this;
}

// Zeros enter from the top whatever the sign, so this is not a division for negative numbers: -1
// shifted by 32 becomes 2^64 - 1.
BigInt& BigInt::operator>>=(unsigned short n) {
  if (n >= 96) {
    *this = BigInt();
    return *this;
  }
  const int words = n / 32, bits = n % 32;
  Words res = {0, 0, 0};
  for (int i = 0; i + words < 3; ++i) {
    uint32_t v = number[i + words] >> bits;
    if (bits != 0 && i + words + 1 < 3) {
      v |= number[i + words + 1] << (32 - bits);
    }
    res[i] = v;
  }
  number[0] = res[0];
  number[1] = res[1];
  number[2] = res[2];
  return *this;
}

bool BigInt::operator<(const BigInt& n) const {
  bool neg = IsNegative(*this), other_neg = IsNegative(n);
  // With different signs the negative number is the smaller. With equal signs, two's complement
  // words compare correctly as unsigned, so -2 comes before -1.
  if (neg != other_neg) return neg;
  for (int i = 2; i >= 0; --i) {
    if (number[i] != n.number[i]) return number[i] < n.number[i];
  }
  return false;
}

void BigInt::SetBit(BigInt& n, unsigned short i) {
  // Positions from 96 on are ignored, and setting bit 95 makes the number negative.
  if (i < 96) n.number[i / 32] |= 1u << (i % 32);
}

BigInt& BigInt::Trunca(unsigned nDigitos) {
  // Clears the last decimal digits without changing the scale: 1299 with 2 digits gives 1200, and
  // -1299 gives -1200. Counts of 30 or more leave the value unchanged.
  if (nDigitos < 30) {
    DivideByPowerOfTen(*this, nDigitos);
    MultiplyByPowerOfTen(*this, nDigitos);
  }
  return *this;
}

BigInt& BigInt::Arredonda(unsigned nDigitos) {
  if (nDigitos < 1 || nDigitos > 29) return *this;
  BigInt quotient(*this);
  DivideByPowerOfTen(quotient, nDigitos);
  BigInt t(quotient);
  MultiplyByPowerOfTen(t, nDigitos);
  const BigInt r = *this - t;
  // Both wrap modulo 2^96 for the largest counts, as the firmware's do.
  const BigInt unit = PowerOfTen(nDigitos);
  const BigInt half = BigInt(5) * PowerOfTen(nDigitos - 1);
  // An exact half goes to the even quotient: with 2 digits, 1250 stays at 1200 because 12 is even,
  // while 1350 becomes 1400. Above the half, 1251 becomes 1300.
  if (r == half) {
    if ((quotient.number[0] & 1) != 0) t += unit;
  } else if (r > half) {
    t += unit;
  }
  *this = t;
  return *this;
}
