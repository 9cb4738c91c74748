// Code 39, Code 93, Codabar, Interleaved 2 of 5, MSI and Plessey.
#include <string.h>

#include "barcode/barcode.h"
#include "barcode/width_string.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 32) : c; }

// True when the text has letters of both cases.
bool MixedCase(const char* text) {
  bool lower = false, upper = false;
  for (; *text != '\0'; ++text) {
    lower = lower || IsLower(*text);
    upper = upper || IsUpper(*text);
  }
  return lower && upper;
}

// Position of c (compared in upper case) in the alphabet, or -1. The text
// terminator is never found.
int IndexIn(const char* alphabet, char c) {
  if (c == '\0') return -1;
  const char* found = strchr(alphabet, ToUpper(c));
  return found == nullptr ? -1 : static_cast<int>(found - alphabet);
}

// Bars then spaces of one character, interleaved: b s b s ... b.
void AddInterleaved(WidthString& w, const char* bars, const char* spaces) {
  for (size_t i = 0; bars[i] != '\0'; ++i) {
    w.Add(bars[i]);
    if (spaces[i] != '\0') w.Add(spaces[i]);
  }
}

// ---- Code 39 ----

const char achCodigo[] = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
const char achCheckSum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Bar widths by position modulo 10, space widths by position / 10.
const char* const pachBarras[10] = {"31113", "13113", "33111", "11313",
                                    "31311", "13311", "11133", "31131",
                                    "13131", "11331"};
const char* const pachEspacos[4] = {"1311", "1131", "1113", "3111"};
const char pachBarrasEspeciais[] = "11111";  // $ / + %
const char* const pachEspacosEspeciais[4] = {"3331", "3313", "3133", "1333"};
const char pachFillers[] = "1";  // narrow gap before every character

void AddCode39(WidthString& w, int p) {
  if (p < 40) {
    AddInterleaved(w, pachBarras[p % 10], pachEspacos[p / 10]);
  } else {
    AddInterleaved(w, pachBarrasEspeciais, pachEspacosEspeciais[p - 40]);
  }
}

// ---- Code 93 ----

// Bar, space, bar, space, bar, space widths of the values 0 to 47.
const char* const codeset93[48] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311",
    "111114", "131211", "141111", "211113", "211212", "211311", "221112",
    "221211", "231111", "112113", "112212", "112311", "122112", "132111",
    "111123", "111222", "111321", "121122", "131121", "212112", "212211",
    "211122", "211221", "221121", "222111", "112122", "112221", "122121",
    "123111", "121131", "311112", "311211", "321111", "112131", "113121",
    "211131", "121221", "312111", "311121", "122211", "111141"};
const char alphabet93[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
enum { kShiftDollar = 43, kShiftPercent = 44, kShiftSlash = 45,
       kShiftPlus = 46, kStartStop93 = 47 };

// The full-ASCII pair of a byte outside the direct alphabet: the shift
// symbol and the letter (as its value) that follows it.
void FullAsciiPair(unsigned char c, int* shift, int* letter) {
  char l;
  if (c <= 0x1A) {
    *shift = kShiftDollar; l = static_cast<char>('A' + c - 1);
  } else if (c <= 0x1F) {
    *shift = kShiftPercent; l = static_cast<char>('A' + c - 0x1B);
  } else if (c <= 0x2C) {
    *shift = kShiftSlash; l = static_cast<char>('A' + c - 0x21);
  } else if (c == ':') {
    *shift = kShiftSlash; l = 'Z';
  } else if (c <= 0x3F) {
    *shift = kShiftPercent; l = static_cast<char>('F' + c - 0x3B);
  } else if (c == '@') {
    *shift = kShiftPercent; l = 'V';
  } else if (c <= 0x5F) {
    *shift = kShiftPercent; l = static_cast<char>('K' + c - 0x5B);
  } else if (c == '`') {
    *shift = kShiftPercent; l = 'W';
  } else if (c <= 'z') {
    *shift = kShiftPlus; l = static_cast<char>('A' + c - 'a');
  } else {
    *shift = kShiftPercent; l = static_cast<char>('P' + c - '{');
  }
  *letter = static_cast<int>(strchr(alphabet93, l) - alphabet93);
}

// Weighted sum modulo 47, weights 1 to max_weight from the rightmost value.
int Check93(const int* values, int count, int max_weight) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += values[i] * ((count - 1 - i) % max_weight + 1);
  }
  return sum % 47;
}

// ---- Codabar ----

const char achCodigoCodaBar[] = "0123456789-$:/.+ABCD";
// Bar, space, ..., bar widths of each character (wide 3).
const char* const pachPadraoCodaBar[20] = {
    "1111133", "1111331", "1113113", "3311111", "1131131", "3111131",
    "1311113", "1311311", "1331111", "3113111", "1113311", "1133111",
    "3111313", "3131113", "3131311", "1131313", "1133131", "1313113",
    "1113133", "1113331"};
bool IsCodabarStartStop(char c) {
  char u = ToUpper(c);
  return u >= 'A' && u <= 'D';
}

// ---- Interleaved 2 of 5 ----

// Element widths of each digit (wide 3).
const char* const codes25[10] = {"11331", "31113", "13113", "33111",
                                 "11313", "31311", "13311", "11133",
                                 "31131", "13131"};

// ---- MSI and Plessey: one bit is a bar and a space ----

void AddBit(WidthString& w, int bit) { w.Add(bit ? "31" : "13"); }

// Plessey's check polynomial x^8 + x^7 + x^6 + x^5 + x^3 + 1, from x^8 down.
const unsigned char check[9] = {1, 1, 1, 1, 0, 1, 0, 0, 1};

}  // namespace

int Barcode_39_encode(Barcode_Item* item) {
  const char* text = item->ascii;
  if (*text == '\0' || MixedCase(text)) return Barcode_Refuse(item);
  for (const char* p = text; *p != '\0'; ++p) {
    if (IndexIn(achCodigo, *p) < 0) return Barcode_Refuse(item);
  }
  const int star = IndexIn(achCodigo, '*');
  WidthString w;
  w.Add('0');
  AddCode39(w, star);
  int sum = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    w.Add(pachFillers);
    AddCode39(w, IndexIn(achCodigo, *p));
    int value = IndexIn(achCheckSum, *p);
    if (value >= 0) sum += value;  // '*' adds nothing
  }
  w.Add(pachFillers);
  AddCode39(w, IndexIn(achCodigo, achCheckSum[sum % 43]));
  w.Add(pachFillers);
  AddCode39(w, star);
  return Barcode_SetPartial(item, w);
}

int Barcode_93_encode(Barcode_Item* item) {
  const char* text = item->ascii;
  if (*text == '\0') return Barcode_Refuse(item);
  // Two symbols at most per character, and the two check symbols.
  int values[2 * BARCODE_TEXT_MAX + 2];
  int count = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c > 0x7F) return Barcode_Refuse(item);
    const char* direct = IsLower(*p) ? nullptr : strchr(alphabet93, *p);
    if (direct != nullptr) {
      values[count++] = static_cast<int>(direct - alphabet93);
    } else {
      FullAsciiPair(c, &values[count], &values[count + 1]);
      count += 2;
    }
  }
  values[count] = Check93(values, count, 20);
  ++count;
  values[count] = Check93(values, count, 15);
  ++count;
  WidthString w;
  w.Add('0');
  w.Add(codeset93[kStartStop93]);
  for (int i = 0; i < count; ++i) w.Add(codeset93[values[i]]);
  w.Add(codeset93[kStartStop93]);
  w.Add('1');  // termination bar
  return Barcode_SetPartial(item, w);
}

int Barcode_cbr_encode(Barcode_Item* item) {
  const char* text = item->ascii;
  size_t n = strlen(text);
  if (n == 0 || MixedCase(text)) return Barcode_Refuse(item);
  bool framed = IsCodabarStartStop(text[0]);
  for (size_t i = 0; i < n; ++i) {
    if (IndexIn(achCodigoCodaBar, text[i]) < 0) return Barcode_Refuse(item);
    bool end = i == 0 || (framed && i == n - 1);
    if (IsCodabarStartStop(text[i]) && !end) return Barcode_Refuse(item);
  }
  // A text that opens with a start character must close with a stop one.
  if (framed && (n < 2 || !IsCodabarStartStop(text[n - 1]))) {
    return Barcode_Refuse(item);
  }
  WidthString w;
  auto add = [&w](char c) {
    w.Add('1');  // narrow space before every character
    w.Add(pachPadraoCodaBar[IndexIn(achCodigoCodaBar, c)]);
  };
  if (!framed) add('A');
  for (size_t i = 0; i < n; ++i) add(text[i]);
  if (!framed) add('B');
  return Barcode_SetPartial(item, w);
}

int Barcode_i25_encode(Barcode_Item* item) {
  const char* text = item->ascii;
  size_t n = strlen(text);
  if (n == 0) return Barcode_Refuse(item);
  for (size_t i = 0; i < n; ++i) {
    if (!IsDigit(text[i])) return Barcode_Refuse(item);
  }
  char digits[BARCODE_TEXT_MAX + 2];
  size_t count = 0;
  if (n % 2 != 0) digits[count++] = '0';
  memcpy(digits + count, text, n);
  count += n;
  WidthString w;
  w.Add('0');
  w.Add("1111");
  for (size_t i = 0; i < count; i += 2) {
    const char* bars = codes25[digits[i] - '0'];
    const char* spaces = codes25[digits[i + 1] - '0'];
    for (int k = 0; k < 5; ++k) {
      w.Add(bars[k]);
      w.Add(spaces[k]);
    }
  }
  w.Add("311");
  return Barcode_SetPartial(item, w);
}

int Barcode_msi_encode(Barcode_Item* item) {
  const char* text = item->ascii;
  size_t n = strlen(text);
  if (n == 0) return Barcode_Refuse(item);
  int sum = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsDigit(text[i])) return Barcode_Refuse(item);
    int d = text[i] - '0';
    if ((n - 1 - i) % 2 == 0) {
      d *= 2;
      d = d / 10 + d % 10;
    }
    sum += d;
  }
  int check_digit = (10 - sum % 10) % 10;
  WidthString w;
  w.Add('0');
  w.Add("31");
  auto add_digit = [&w](int d) {
    for (int bit = 3; bit >= 0; --bit) AddBit(w, (d >> bit) & 1);
  };
  for (size_t i = 0; i < n; ++i) add_digit(text[i] - '0');
  add_digit(check_digit);
  w.Add("131");
  return Barcode_SetPartial(item, w);
}

int Barcode_pls_encode(Barcode_Item* item) {
  static const char hex[] = "0123456789ABCDEF";
  const char* text = item->ascii;
  size_t n = strlen(text);
  if (n == 0 || MixedCase(text)) return Barcode_Refuse(item);
  // The data bits in printed order, then room for the 8 check bits.
  unsigned char bits[4 * BARCODE_TEXT_MAX + 8] = {};
  for (size_t i = 0; i < n; ++i) {
    int value = IndexIn(hex, text[i]);
    if (value < 0) return Barcode_Refuse(item);
    for (int b = 0; b < 4; ++b) bits[4 * i + b] = (value >> b) & 1;
  }
  WidthString w;
  w.Add('0');
  static const int start[4] = {1, 1, 0, 1};
  for (int b : start) AddBit(w, b);
  for (size_t i = 0; i < 4 * n; ++i) AddBit(w, bits[i]);
  // The remainder of the data bits times x^8, divided by the polynomial.
  for (size_t i = 0; i < 4 * n; ++i) {
    if (bits[i]) {
      for (int j = 0; j < 9; ++j) bits[i + j] ^= check[j];
    }
  }
  for (size_t i = 0; i < 8; ++i) AddBit(w, bits[4 * n + i]);
  w.Add("331311313");
  return Barcode_SetPartial(item, w);
}
