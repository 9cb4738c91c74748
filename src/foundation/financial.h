// Financial: money, quantities, prices and percentages as a signed
// fixed-point number with four implied decimals, held in a BigInt (the raw
// value counts units of 0,0001: 12,50 is raw 125000).
//
// A plain twelve-byte value type copied byte for byte like BigInt; nothing in
// it uses floating point except the one double constructor. No operation
// reports an error: arithmetic wraps modulo 2^96, a division by zero gives 0,
// and text that is not a number parses to 0. Decimals beyond a text format's
// count are dropped, never rounded: round with Arredonda first.
#ifndef VELQARA_FOUNDATION_FINANCIAL_H_
#define VELQARA_FOUNDATION_FINANCIAL_H_

#include <type_traits>

#include "foundation/big_int.h"

// Text types of Financial::ToString.
enum FINANCIAL_STR_TIPO : int {
  FIN_STR_DEFAULT = 0,  // '.' format, width 2: 1.234,56
  FIN_STR_1 = 1,        // '.' format, width 3: 1.234,56
  FIN_STR_2 = 2,        // whole hundredths, at least 3 digits: 123456, 005
  FIN_STR_3 = 3,        // whole hundredths, at least 4 digits: 0005
  FIN_STR_4 = 4         // whole hundredths, at least `length` digits
};

class Financial {
 public:
  // The raw value in units of 0,0001.
  BigInt nr;

  constexpr Financial() : nr() {}
  // Raw values: Financial(5) is 0,0005 and Financial(10000) is 1,0000.
  constexpr Financial(unsigned char n) : nr(n) {}
  constexpr Financial(unsigned short n) : nr(n) {}
  constexpr Financial(unsigned int n) : nr(n) {}
  constexpr Financial(signed char n) : nr(n) {}
  constexpr Financial(short n) : nr(n) {}
  constexpr Financial(int n) : nr(n) {}
  constexpr Financial(const BigInt& n) : nr(n) {}
  // Raw value = a_double * 10 * 10 * 10 * 10 (each product rounded to a
  // double), truncated toward zero to T. T itself when -2^32 <= T < 2^32;
  // beyond that the low 32 bits of T, the upper words filled with the sign of
  // a_double. A NaN gives 0.
  Financial(double a_double);

  // Text parser: digits, '.' (thousands, dropped), ',' (the first one starts
  // the decimals) and a leading '-'. Any other character gives 0, as does a
  // null pointer. Decimals beyond four are truncated toward zero. Only the
  // first 100 characters other than '.' and ',' are read.
  Financial& operator=(const char* str);

  Financial operator+(const Financial& n) const { return Financial(nr + n.nr); }
  Financial operator-(const Financial& n) const { return Financial(nr - n.nr); }
  Financial operator-() const { return Financial(-nr); }
  Financial& operator+=(const Financial& n) {
    nr += n.nr;
    return *this;
  }
  Financial& operator-=(const Financial& n) {
    nr -= n.nr;
    return *this;
  }
  // raw = (raw * n.raw) / 10000, the product wrapping, the division
  // truncating toward zero.
  Financial operator*(const Financial& n) const;
  // raw = (raw * 10000) / n.raw, truncating toward zero; 0 for a zero n.
  Financial operator/(const Financial& n) const;

  bool operator<(const Financial& n) const { return nr < n.nr; }
  bool operator<=(const Financial& n) const { return nr <= n.nr; }
  bool operator>(const Financial& n) const { return nr > n.nr; }
  bool operator>=(const Financial& n) const { return nr >= n.nr; }
  bool operator==(const Financial& n) const { return nr == n.nr; }
  bool operator!=(const Financial& n) const { return nr != n.nr; }

  // Keeps nCasas (0 to 3) decimals, the value moving toward zero; 4 or more
  // changes nothing. Returns *this.
  Financial& Trunca(unsigned nCasas);
  // Rounds to nCasas (0 to 3) decimals: above half up, an exact half to the
  // even neighbour, a negative value only truncated toward zero; 4 or more
  // changes nothing. Returns *this.
  Financial& Arredonda(unsigned nCasas);

  // Formats into str by the format character `type`:
  //   '0'  the raw digits, zero-padded to `length` digits;
  //   'x'  whole hundredths ("1250" for 12,5), zero-padded to `length`;
  //   '%'  "17,00%" for raw 1700;   ','  "1234.56";
  //   '.'  "1.234.567,89";          'F' 'f' 'g'  "12,5" "12,50" "12,500";
  //   'P'  "12.5";                  other  "1234,56".
  // For '0' and 'x' a negative value leaves '-' at str[0] and the returned
  // pointer is one past it; the other formats return str, padded with spaces
  // on the left to `length` characters (on the right to -length when length
  // is negative). str must hold max(40, |length| + 2) characters.
  char* ToStr(char* str, unsigned char type, short length) const;

  // Formats by text type into a_Str of a_nStrSize characters. A size below 40
  // writes nothing and returns a_Str. Types above 4 act as FIN_STR_DEFAULT;
  // a_iCasasDec has no effect; for FIN_STR_4 a `length` that would not fit
  // the buffer is cut to a_nStrSize - 2. Returns the text as ToStr does.
  char* ToString(char* a_Str, int a_nStrSize,
                 FINANCIAL_STR_TIPO type = FIN_STR_DEFAULT,
                 int a_iCasasDec = 2, short length = 0) const;
};

static_assert(sizeof(Financial) == 12, "Financial is twelve bytes");
static_assert(std::is_trivially_copyable<Financial>::value,
              "Financial is copied byte for byte");

// Limits of the fiscal data model's totals (raw values).
// 9.999.999.999.999.999,99: the grand total.
constexpr Financial fin18Dig(BigInt(0x630FFF9Cu, 0x6BC75E2Du, 0x5u));
// 999.999.999.999,99: the day's gross sale.
constexpr Financial fin14Dig(BigInt(0x6FC0FF9Cu, 0x002386F2u, 0u));
// 99.999.999.999,99: each programmed totalizer.
constexpr Financial fin13Dig(BigInt(0xA4C67F9Cu, 0x00038D7Eu, 0u));

#endif  // VELQARA_FOUNDATION_FINANCIAL_H_
