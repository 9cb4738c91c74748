// EAN-13, EAN-8, UPC-A, UPC-E and ISBN, with the 2- and 5-digit add-ons.
#include <string.h>

#include "barcode/barcode.h"
#include "barcode/width_string.h"

namespace {

// The L code of each digit: widths of space, bar, space, bar. The G code is
// the same widths reversed; the R code the L widths starting with a bar.
const char* const digits[10] = {"3211", "2221", "2122", "1411", "1132",
                                "1231", "1114", "1312", "1213", "3112"};
// EAN-13: parity of the six left digits by the first digit ('G' marks G).
const char* const ean_mirrortab[10] = {"LLLLLL", "LLGLGG", "LLGGLG",
                                       "LLGGGL", "LGLLGG", "LGGLLG",
                                       "LGGGLL", "LGLGLG", "LGLGGL",
                                       "LGGLGL"};
// UPC-E, number system 0: parity of the six digits by the check digit.
const char* const upc_mirrortab[10] = {"GGGLLL", "GGLGLL", "GGLLGL",
                                       "GGLLLG", "GLGGLL", "GLLGGL",
                                       "GLLLGG", "GLGLGL", "GLGLLG",
                                       "GLLGLG"};
// 5-digit add-on: parity by its check value.
const char* const upc_mirrortab2[10] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG",
                                        "LGGLL", "LLGGL", "LLLGG", "LGLGL",
                                        "LGLLG", "LLGLG"};
// 2-digit add-on: parity by its value modulo 4.
const char* const addon2_mirrortab[4] = {"LL", "LG", "GL", "GG"};

const char guard[] = "a1a";      // start and end: bar, space, bar
const char middle[] = "1a1a1";   // centre: space, bar, space, bar, space
const char guardE[] = "1a1a1a";  // UPC-E end
const char guardS[] = "a1b";     // add-on start: bar 1, space 1, bar 2

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when the n characters from text are all digits.
bool Digits(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

// Mode 0: the EAN check digit of the digits before the first space (weight
// 3 on the rightmost digit and every second one leftward). Mode 1: the check
// value of a 5-digit add-on.
int ean_make_checksum(const char* text, int mode) {
  if (mode == 1) {
    return (3 * ((text[0] - '0') + (text[2] - '0') + (text[4] - '0')) +
            9 * ((text[1] - '0') + (text[3] - '0'))) % 10;
  }
  size_t n = 0;
  while (text[n] != '\0' && text[n] != ' ') ++n;
  int sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int weight = (n - 1 - i) % 2 == 0 ? 3 : 1;
    sum += weight * (text[i] - '0');
  }
  return (10 - sum % 10) % 10;
}

void AddDigit(WidthString& w, char digit, char parity) {
  const char* widths = digits[digit - '0'];
  if (parity == 'G') {
    for (int i = 3; i >= 0; --i) w.Add(widths[i]);
  } else {
    w.Add(widths);  // L, or R when it follows a space
  }
}

// True and the add-on's digits in addon (empty when none) when text is
// exactly `count` digits, then the end or a space and an add-on of one of
// the accepted lengths (bit 2 for 2 digits, bit 5 for 5).
bool SplitAddOn(const char* text, size_t count, unsigned lengths,
                const char** addon) {
  if (strlen(text) < count || !Digits(text, count)) return false;
  const char* rest = text + count;
  *addon = rest;
  if (*rest == '\0') return true;
  if (*rest != ' ') return false;
  ++rest;
  size_t n = strlen(rest);
  if ((n != 2 && n != 5) || !(lengths & (1u << n)) || !Digits(rest, n)) {
    return false;
  }
  *addon = rest;
  return true;
}

void AddAddOn(WidthString& w, const char* addon) {
  size_t n = strlen(addon);
  if (n == 0) return;
  const char* parity =
      n == 5 ? upc_mirrortab2[ean_make_checksum(addon, 1)]
             : addon2_mirrortab[((addon[0] - '0') * 10 + addon[1] - '0') % 4];
  w.Add('+');
  w.Add('9');
  w.Add(guardS);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) w.Add("11");
    AddDigit(w, addon[i], parity[i]);
  }
}

// Copies n digits into code with their check digit and a terminator.
void WithCheckDigit(const char* digits, size_t n, char* code) {
  memcpy(code, digits, n);
  code[n] = '\0';
  code[n] = static_cast<char>('0' + ean_make_checksum(code, 0));
  code[n + 1] = '\0';
}

// Leading space, guard, the left half in its parities, centre guard, the
// right half (R code) and the end guard.
void AddEanHalves(WidthString& w, char leading, const char* left,
                  const char* right, int half, const char* parity) {
  w.Add(leading);
  w.Add(guard);
  for (int i = 0; i < half; ++i) AddDigit(w, left[i], parity[i]);
  w.Add(middle);
  for (int i = 0; i < half; ++i) AddDigit(w, right[i], 'L');
  w.Add(guard);
}

// The EAN-13 symbol of 12 digits (the check digit is computed) and an
// optional add-on.
int EncodeEan13(Barcode_Item* item, const char* twelve, const char* addon) {
  char code[14];
  WithCheckDigit(twelve, 12, code);
  WidthString w;
  AddEanHalves(w, '9', code + 1, code + 7, 6, ean_mirrortab[code[0] - '0']);
  AddAddOn(w, addon);
  return Barcode_SetPartial(item, w);
}

// The standard expansion of a 6-digit UPC-E text (number system 0) into the
// 11 digits of its UPC-A form, without the check digit.
void upc_e_to_a(const char* e, char* a) {
  memcpy(a, "00000000000", 12);
  switch (e[5]) {
    case '0': case '1': case '2':
      a[1] = e[0]; a[2] = e[1]; a[3] = e[5];
      a[8] = e[2]; a[9] = e[3]; a[10] = e[4];
      break;
    case '3':
      a[1] = e[0]; a[2] = e[1]; a[3] = e[2];
      a[9] = e[3]; a[10] = e[4];
      break;
    case '4':
      a[1] = e[0]; a[2] = e[1]; a[3] = e[2]; a[4] = e[3];
      a[10] = e[4];
      break;
    default:
      a[1] = e[0]; a[2] = e[1]; a[3] = e[2]; a[4] = e[3]; a[5] = e[4];
      a[10] = e[5];
      break;
  }
}

}  // namespace

int Barcode_ean13_encode(Barcode_Item* item) {
  const char* addon;
  if (!SplitAddOn(item->ascii, 12, (1u << 2) | (1u << 5), &addon)) {
    return Barcode_Refuse(item);
  }
  return EncodeEan13(item, item->ascii, addon);
}

int Barcode_upca_encode(Barcode_Item* item) {
  const char* addon;
  if (!SplitAddOn(item->ascii, 11, (1u << 2) | (1u << 5), &addon)) {
    return Barcode_Refuse(item);
  }
  char twelve[12];
  twelve[0] = '0';
  memcpy(twelve + 1, item->ascii, 11);
  return EncodeEan13(item, twelve, addon);
}

int Barcode_ean8_encode(Barcode_Item* item) {
  const char* text = item->ascii;
  if (strlen(text) != 7 || !Digits(text, 7)) return Barcode_Refuse(item);
  char code[9];
  WithCheckDigit(text, 7, code);
  WidthString w;
  AddEanHalves(w, '0', code, code + 4, 4, "LLLL");
  return Barcode_SetPartial(item, w);
}

int Barcode_upce_encode(Barcode_Item* item) {
  const char* text = item->ascii;
  if (strlen(text) != 6 || !Digits(text, 6)) return Barcode_Refuse(item);
  char upca[12];
  upc_e_to_a(text, upca);
  int check = ean_make_checksum(upca, 0);
  WidthString w;
  w.Add('0');
  w.Add(guard);
  for (int i = 0; i < 6; ++i) AddDigit(w, text[i], upc_mirrortab[check][i]);
  w.Add(guardE);
  return Barcode_SetPartial(item, w);
}

int Barcode_isbn_encode(Barcode_Item* item) {
  const char* p = item->ascii;
  char twelve[13] = "789";
  int count = 0;
  // Nine digits, a hyphen allowed after any of them but the ninth.
  while (count < 9) {
    if (!IsDigit(*p)) return Barcode_Refuse(item);
    twelve[3 + count++] = *p++;
    if (*p == '-' && count < 9) ++p;
  }
  if (*p == '-') ++p;
  if (IsDigit(*p) || *p == 'X' || *p == 'x') ++p;  // the ISBN check, ignored
  const char* addon = p;
  if (*p == ' ') {
    addon = p + 1;
    if (strlen(addon) != 5 || !Digits(addon, 5)) return Barcode_Refuse(item);
  } else if (*p != '\0') {
    return Barcode_Refuse(item);
  }
  return EncodeEan13(item, twelve, addon);
}
