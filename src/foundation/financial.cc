#include "foundation/financial.h"

#include <string.h>

#include <cfloat>
#include <cmath>

// The double constructor needs every product rounded to a double. A build
// that keeps doubles in wider registers (the x87 unit of 32-bit x86 without
// -msse2 -mfpmath=sse) gives other raw values.
static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated as doubles");

namespace {

const int kParserWorkSize = 100;

// Trailing '0' characters removed from "I,DDDD", at most max_zeros, then a
// ',' (or '.') left at the end.
void TrimDecimals(char* text, size_t* len, int max_zeros) {
  for (int i = 0; i < max_zeros && *len > 0 && text[*len - 1] == '0'; ++i) {
    --*len;
  }
  if (*len > 0 && (text[*len - 1] == ',' || text[*len - 1] == '.')) --*len;
  text[*len] = '\0';
}

// Puts `fill` characters at p until `have` characters reach a positive
// `width`; returns the position after them.
char* PadLeft(char* p, char fill, size_t have, short width) {
  if (width > 0 && have < static_cast<size_t>(width)) {
    const size_t pad = static_cast<size_t>(width) - have;
    memset(p, fill, pad);
    p += pad;
  }
  return p;
}

// The '0' form (every digit, the four decimals as well) or the 'x' form
// (the value in hundredths), zero-padded to `length`, after the sign.
char* WholeText(const char* digits, size_t n, bool negative, bool hundredths, short length,
                char* str) {
  size_t keep = n;
  if (hundredths) {
    if (n <= 2) {
      digits = "0";
      keep = 1;
    } else {
      keep = n - 2;
    }
  }
  char* p = str;
  if (negative) *p++ = '-';
  char* first = p;
  p = PadLeft(p, '0', keep, length);
  memcpy(p, digits, keep);
  p[keep] = '\0';
  return first;
}

// Appends the `m` digits (four decimals, at least one integer digit) as a
// percentage in hundredths, "12,34%", at body[len]; the new length.
size_t AppendPercent(const char* padded, size_t m, char* body, size_t len) {
  const char* d = padded;
  size_t dl = m;
  if (d[0] == '0') {
    ++d;
    --dl;
  }
  memcpy(body + len, d, dl - 2);
  len += dl - 2;
  body[len++] = ',';
  body[len++] = d[dl - 2];
  body[len++] = d[dl - 1];
  body[len++] = '%';
  return len;
}

// Appends the integer digits in groups of three and two decimals,
// "1.234,56", at body[len]; the new length.
size_t AppendGrouped(const char* integer, size_t ilen, const char* dec, char* body, size_t len) {
  size_t group = ilen % 3 == 0 ? 3 : ilen % 3;
  for (size_t i = 0; i < ilen; ++i) {
    if (i == group) {
      body[len++] = '.';
      group += 3;
    }
    body[len++] = integer[i];
  }
  body[len++] = ',';
  body[len++] = dec[0];
  body[len++] = dec[1];
  return len;
}

}  // namespace

Financial::Financial(double a_double) : nr() {
  // Ten times, four times over, each product rounded to a double.
  double product = a_double;
  for (int i = 0; i < 4; ++i) product = product * 10.0;
  if (std::isnan(product)) return;
  const double t = std::trunc(product);
  if (t >= -4294967296.0 && t <= 4294967295.0) {
    const int64_t v = static_cast<int64_t>(t);
    const uint32_t upper = v < 0 ? 0xFFFFFFFFu : 0u;
    nr = BigInt(static_cast<uint32_t>(static_cast<uint64_t>(v)), upper, upper);
    return;
  }
  // Out of range: the low 32 bits of T (fmod is exact), the sign of a_double
  // above them.
  double low = std::isinf(t) ? 0.0 : std::fmod(t, 4294967296.0);
  if (low < 0) low += 4294967296.0;
  const uint32_t upper = a_double < 0 ? 0xFFFFFFFFu : 0u;
  nr = BigInt(static_cast<uint32_t>(low), upper, upper);
}

Financial& Financial::operator=(const char* str) {
  nr = BigInt();
  if (str == nullptr) return *this;
  for (const char* p = str; *p != '\0'; ++p) {
    const char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-')) {
      return *this;
    }
  }
  char work[kParserWorkSize + 1];
  int used = 0;
  int decimals = 0;
  bool in_decimals = false;
  for (const char* p = str; *p != '\0' && used < kParserWorkSize; ++p) {
    if (*p == '.') continue;
    if (*p == ',') {
      in_decimals = true;
      continue;
    }
    work[used++] = *p;
    if (in_decimals) ++decimals;
  }
  work[used] = '\0';
  nr.Load(work, static_cast<unsigned short>(used));
  if (decimals > 4) {
    for (int i = 4; i < decimals; ++i) nr /= BigInt(10);
  } else if (decimals < 4) {
    static const int kScale[4] = {10000, 1000, 100, 10};
    nr *= BigInt(kScale[decimals]);
  }
  return *this;
}

Financial Financial::operator*(const Financial& n) const {
  return Financial((nr * n.nr) / BigInt(10000));
}

Financial Financial::operator/(const Financial& n) const {
  return Financial((nr * BigInt(10000)) / n.nr);
}

Financial& Financial::Trunca(unsigned nCasas) {
  if (nCasas < 4) nr.Trunca(4 - nCasas);
  return *this;
}

Financial& Financial::Arredonda(unsigned nCasas) {
  if (nCasas < 4) nr.Arredonda(4 - nCasas);
  return *this;
}

char* Financial::ToStr(char* str, unsigned char type, short length) const {
  char raw[32];
  nr.ToStr(raw);
  const bool negative = raw[0] == '-';
  const char* digits = raw + (negative ? 1 : 0);
  size_t n = strlen(digits);

  if (type == '0' || type == 'x') return WholeText(digits, n, negative, type == 'x', length, str);

  // At least one integer digit before the four decimals.
  char padded[40];
  size_t m = 0;
  while (n + m < 5) padded[m++] = '0';
  memcpy(padded + m, digits, n + 1);
  m += n;
  const char* integer = padded;
  const size_t ilen = m - 4;
  const char* dec = padded + ilen;

  // Longest body: 25 integer digits with 8 group points, ',' and 2 decimals.
  char body[48];
  size_t len = 0;
  if (negative) body[len++] = '-';
  switch (type) {
    case '%':
      len = AppendPercent(padded, m, body, len);
      break;
    case '.':
      len = AppendGrouped(integer, ilen, dec, body, len);
      break;
    case 'F':
    case 'f':
    case 'g':
    case 'P': {
      memcpy(body + len, integer, ilen);
      len += ilen;
      body[len++] = type == 'P' ? '.' : ',';
      memcpy(body + len, dec, 4);
      len += 4;
      body[len] = '\0';
      TrimDecimals(body, &len, type == 'f' ? 2 : type == 'g' ? 1 : 4);
      break;
    }
    default:  // ',' gives "1234.56", any other character "1234,56"
      memcpy(body + len, integer, ilen);
      len += ilen;
      body[len++] = type == ',' ? '.' : ',';
      body[len++] = dec[0];
      body[len++] = dec[1];
      break;
  }

  char* p = PadLeft(str, ' ', len, length);
  memcpy(p, body, len);
  p += len;
  if (length < 0 && len < static_cast<size_t>(-length)) {
    const size_t pad = static_cast<size_t>(-length) - len;
    memset(p, ' ', pad);
    p += pad;
  }
  *p = '\0';
  return str;
}

char* Financial::ToString(char* a_Str, int a_nStrSize, FINANCIAL_STR_TIPO type,
                          int /*a_iCasasDec*/, short length) const {
  if (a_Str == nullptr || a_nStrSize < 40) return a_Str;
  switch (type) {
    case FIN_STR_1:
      return ToStr(a_Str, '.', 3);
    case FIN_STR_2:
      return ToStr(a_Str, 'x', 3);
    case FIN_STR_3:
      return ToStr(a_Str, 'x', 4);
    case FIN_STR_4:
      // '-', the zero-padded digits and the terminator must fit.
      if (length > a_nStrSize - 2) length = static_cast<short>(a_nStrSize - 2);
      return ToStr(a_Str, 'x', length);
    default:
      return ToStr(a_Str, '.', 2);
  }
}
