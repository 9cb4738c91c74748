/*
 * Turns text into 32-bit integers with its own character tests, so no locale is consulted. atoui
 * bounds the length first, then checks the digits before handing the text to atox or Atoi32, which
 * report no errors themselves. Nothing is kept between calls.
 */
#include "foundation/c_conversions.h"

#include <cstring>

namespace velqara {

namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsAllHexDigits(const char* str) {
  for (; *str != '\0'; ++str) {
    if (!IsHexDigit(*str)) return false;
  }
  return true;
}

bool IsAllDigits(const char* str) {
  for (; *str != '\0'; ++str) {
    if (!IsDigit(*str)) return false;
  }
  return true;
}

}  // namespace

int32_t Atoi32(const char* str) {
  if (str == nullptr) return 0;
  while (IsCSpace(*str)) ++str;
  bool negative = false;
  if (*str == '+' || *str == '-') negative = *str++ == '-';
  // The magnitude stops growing once it passes 2^31.
  const uint64_t kLimit = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (; IsDigit(*str); ++str) {
    // Digits past the limit are still consumed but no longer added; the largest step, 2^31 * 10 +
    // 9, fits easily in 64 bits.
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (*str - '0');
  }
  if (negative) {
    // 2^31 itself must return here: it does not fit in int32_t, so it could not be negated below.
    if (magnitude >= kLimit) return INT32_MIN;
    return -static_cast<int32_t>(magnitude);
  }
  if (magnitude >= kLimit) return INT32_MAX;
  return static_cast<int32_t>(magnitude);
}

int32_t Atol32(const char* str) { return Atoi32(str); }

}  // namespace velqara

int atox(const char* str) {
  uint32_t total = 0;
  for (; *str != '\0'; ++str) {
    uint32_t c = static_cast<unsigned char>(*str);
    total *= 16;
    if (c <= '9') {
      total += c - '0';
    } else if (c <= 'F') {
      total += c - 55;
    } else {
      total += c - 87;
    }
  }
  return static_cast<int>(total);
}

int atoui(const char* str, unsigned* value) {
  if (str == nullptr || value == nullptr) return -1;
  size_t length = strnlen(str, 11);
  if (length > 10) return -1;
  // A bare "0x" has length 2, takes the decimal path and gives -3. At most eight hexadecimal
  // digits remain, so atox cannot wrap.
  if (length >= 3 && str[0] == '0' && (str[1] == 'x' || str[1] == 'X')) {
    if (!velqara::IsAllHexDigits(str + 2)) return -2;
    *value = static_cast<unsigned>(atox(str + 2));
    return 0;
  }
  if (!velqara::IsAllDigits(str)) return -3;
  *value = static_cast<unsigned>(velqara::Atoi32(str));
  return 0;
}
