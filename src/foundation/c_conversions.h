// Number text conversions with the results of a 32-bit C library, on every
// build and under every locale.
//
// velqara::Atoi32 / velqara::Atol32 read like atoi / atol where int and long
// are 32 bits: leading white space (' ', '\t', '\n', '\v', '\f', '\r'), an
// optional sign, then decimal digits up to the first other character. A
// value of 2^31 or more gives 2147483647, one below -2^31 gives -2147483648;
// no digits give 0. A null pointer gives 0.
//
// atox and atoui are the platform's own conversions (see below).
#ifndef VELQARA_FOUNDATION_C_CONVERSIONS_H_
#define VELQARA_FOUNDATION_C_CONVERSIONS_H_

#include <cstdint>

namespace velqara {

int32_t Atoi32(const char* str);
int32_t Atol32(const char* str);

}  // namespace velqara

// Hexadecimal digits to an int, unchecked: each character c adds c - '0'
// (c <= '9'), c - 55 (c <= 'F') or c - 87 after multiplying the total by 16.
// The total wraps in 32 bits.
int atox(const char* str);

// Reads an unsigned record field: "0x"/"0X" followed by hexadecimal digits,
// or decimal digits (read as Atoi32, so 2^31 or more gives 2147483647; the
// empty text gives 0). Returns 0 and sets *value on success; -1 for a text
// longer than 10 characters (or a null pointer), -2 for a bad hexadecimal
// text, -3 for a bad decimal text.
int atoui(const char* str, unsigned* value);

#endif  // VELQARA_FOUNDATION_C_CONVERSIONS_H_
