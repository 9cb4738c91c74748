// BigInt: a signed 96-bit two's-complement integer.
//
// A plain value type (no virtual functions, no owned memory) that is copied
// byte for byte inside the fiscal data model, the fiscal-memory registers and
// the command objects; it is exactly twelve bytes. Every operation is total:
// sums, differences, products and shifts wrap modulo 2^96, a division by zero
// gives 0, and nothing reports an error.
#ifndef VELQARA_FOUNDATION_BIG_INT_H_
#define VELQARA_FOUNDATION_BIG_INT_H_

#include <stdint.h>

#include <type_traits>

class BigInt {
 public:
  // Three words, least significant first; the sign is the top bit of
  // number[2].
  uint32_t number[3];

  constexpr BigInt() : number{0, 0, 0} {}
  constexpr BigInt(unsigned char n) : number{n, 0, 0} {}
  constexpr BigInt(unsigned short n) : number{n, 0, 0} {}
  constexpr BigInt(unsigned int n) : number{n, 0, 0} {}
  constexpr BigInt(signed char n) : BigInt(static_cast<int>(n)) {}
  constexpr BigInt(short n) : BigInt(static_cast<int>(n)) {}
  constexpr BigInt(int n)
      : number{static_cast<uint32_t>(n), n < 0 ? 0xFFFFFFFFu : 0u,
               n < 0 ? 0xFFFFFFFFu : 0u} {}
  // The value whose words are w0 (least significant), w1 and w2.
  constexpr BigInt(uint32_t w0, uint32_t w1, uint32_t w2)
      : number{w0, w1, w2} {}

  // Loads the decimal text str (see Load); a null pointer gives 0.
  BigInt& operator=(const char* str);

  // Reads at most `size` characters of decimal text, stopping early at a
  // terminating zero. A '-' in the first position makes the value negative;
  // every other character c adds (c - '0') as a digit. Wraps modulo 2^96.
  void Load(const signed char* str, unsigned short size);
  void Load(const char* str, unsigned short size);

  // Writes the value as decimal text ("0", "-123"), without leading zeros.
  // str must hold 31 characters. Returns str.
  char* ToStr(char* str) const;

  BigInt& operator+=(const BigInt& n);
  BigInt& operator-=(const BigInt& n);
  BigInt& operator*=(const BigInt& n);
  // Quotient truncated toward zero; a zero divisor gives 0.
  BigInt& operator/=(const BigInt& n);
  BigInt operator+(const BigInt& n) const { return BigInt(*this) += n; }
  BigInt operator-(const BigInt& n) const { return BigInt(*this) -= n; }
  BigInt operator*(const BigInt& n) const { return BigInt(*this) *= n; }
  BigInt operator/(const BigInt& n) const { return BigInt(*this) /= n; }
  BigInt operator-() const;

  // This becomes the quotient as for /=; bigIntResto receives the remainder
  // of the magnitudes (never negative). With a zero divisor the quotient is
  // 0 and the remainder is the dividend's magnitude.
  void DivisaoComResto(const BigInt& n, BigInt& bigIntResto);

  BigInt& operator++();
  BigInt& operator--();
  BigInt operator++(int);
  BigInt operator--(int);

  BigInt operator~() const;
  BigInt& operator|=(const BigInt& n);
  BigInt& operator&=(const BigInt& n);
  // Bits leaving the top are lost; n of 96 or more gives 0.
  BigInt& operator<<=(unsigned short n);
  // Logical shift: zeros enter at the top, also for negative values.
  BigInt& operator>>=(unsigned short n);

  // Signed comparisons.
  bool operator<(const BigInt& n) const;
  bool operator<=(const BigInt& n) const { return !(n < *this); }
  bool operator>(const BigInt& n) const { return n < *this; }
  bool operator>=(const BigInt& n) const { return !(*this < n); }
  bool operator==(const BigInt& n) const {
    return number[0] == n.number[0] && number[1] == n.number[1] &&
           number[2] == n.number[2];
  }
  bool operator!=(const BigInt& n) const { return !(*this == n); }

  // 1 when the value is zero.
  int operator!() const { return (number[0] | number[1] | number[2]) == 0; }
  // 1 when the value is not zero.
  int operator()() const { return (number[0] | number[1] | number[2]) != 0; }
  // 1 when the value is not negative, 0 when it is negative.
  int Signal() const { return (number[2] >> 31) == 0; }

  // Sets bit i (0 to 95; bit 0 is the lowest bit of number[0]) of n. Other
  // values of i change nothing.
  static void SetBit(BigInt& n, unsigned short i);

  // For nDigitos below 30 the last nDigitos decimal digits become 0, the value
  // moving toward zero; otherwise the value is unchanged. Returns *this.
  BigInt& Trunca(unsigned nDigitos);
  // For nDigitos from 1 to 29, rounds the last nDigitos decimal digits away:
  // above half up, an exact half to the even neighbour; a negative value is
  // only truncated toward zero. Other nDigitos leave the value unchanged.
  // Returns *this.
  BigInt& Arredonda(unsigned nDigitos);
};

static_assert(sizeof(BigInt) == 12, "BigInt is twelve bytes");
static_assert(std::is_trivially_copyable<BigInt>::value,
              "BigInt is copied byte for byte");

#endif  // VELQARA_FOUNDATION_BIG_INT_H_
