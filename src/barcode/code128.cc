// Code 128: the automatic encoder (code sets A, B and C chosen along the
// text) and the fixed forms: set B only, set C only and raw symbol values.
#include <string.h>

#include "barcode/barcode.h"
#include "barcode/width_string.h"

namespace {

// Bar, space, bar, space, bar, space widths of the values 0 to 106 (106 is
// the stop pattern, which ends with a further bar).
const char* const codeset[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213",
    "122312", "132212", "221213", "221312", "231212", "112232", "122132",
    "122231", "113222", "123122", "123221", "223211", "221132", "221231",
    "213212", "223112", "312131", "311222", "321122", "321221", "312212",
    "322112", "322211", "212123", "212321", "232121", "111323", "131123",
    "131321", "112313", "132113", "132311", "211313", "231113", "231311",
    "112133", "112331", "132131", "113123", "113321", "133121", "313121",
    "211331", "231131", "213113", "213311", "213131", "311123", "311321",
    "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212",
    "124112", "124211", "411212", "421112", "421211", "212141", "214121",
    "412121", "111143", "111341", "131141", "114113", "114311", "411113",
    "411311", "113141", "114131", "311141", "411131", "211412", "211214",
    "211232", "2331112"};

// The meaning depends on the current set: 99 switches to set C from A or B, but inside C it is the
// digit pair 99. kMaxValue leaves out the stop pattern because Finish appends it itself.
enum {
  kFnc3 = 96, kFnc2 = 97, kShift = 98, kCodeC = 99, kCodeB = 100,
  kCodeA = 101, kFnc1 = 102, kStartA = 103, kStartB = 104, kStartC = 105,
  kStop = 106, kMaxValue = 105
};
enum CodeSet { SET_A, SET_B, SET_C };

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool Accepted(unsigned char c) {
  return (c >= 0x01 && c <= 0x80) || (c >= 0xC1 && c <= 0xC4);
}

// The set that the text from pos needs: A at the first control character
// or NUL (0x80), B at the first lower-case range character, else B.
CodeSet Barcode_a_or_b(const unsigned char* text, size_t pos) {
  // Characters that both sets can encode, and the function codes, do not decide anything and are
  // passed over.
  for (; text[pos] != '\0'; ++pos) {
    unsigned char c = text[pos];
    if (c < 0x20 || c == 0x80) return SET_A;
    if (c >= 0x60 && c <= 0x7F) return SET_B;
  }
  return SET_B;
}

// The value of a character in set A or B.
int Barcode_encode_as(unsigned char c, CodeSet set) {
  switch (c) {
    case 0xC1: return kFnc1;
    case 0xC2: return kFnc2;
    case 0xC3: return kFnc3;
    // FNC4 has no value of its own: it is the code that would select the set already in use.
    case 0xC4: return set == SET_A ? kCodeA : kCodeB;  // FNC4
    case 0x80: return 64;                             // NUL
    default: break;
  }
  // A tab (9) becomes 73 in set A, 'A' (65) becomes 33 in either set and 'a' (97) becomes 65 in
  // set B. The caller must pick a set that holds the character.
  return c < 0x20 ? c + 64 : c - 32;
}

// True when the character exists only in the set not in use; digits, capitals and function codes
// give false.
bool OfOtherSet(unsigned char c, CodeSet set) {
  if (set == SET_A) return c >= 0x60 && c <= 0x7F;
  return c < 0x20 || c == 0x80;
}

// The terminator is not a digit, so the count stops at the end of the text.
size_t DigitRun(const unsigned char* text, size_t pos) {
  size_t n = 0;
  while (IsDigit(text[pos + n])) ++n;
  return n;
}

// The width string of the values (the first a start value) with the check
// symbol and the stop pattern.
int Finish(Barcode_Item* item, const int* values, size_t count) {
  // The start value has weight 1, as has the first value after it; the weights then rise by one.
  // For 105, 12, 34 the sum is 105 + 12 + 68 = 185, and 185 % 103 gives check symbol 82.
  int sum = values[0];
  for (size_t i = 1; i < count; ++i) sum += static_cast<int>(i) * values[i];
  WidthString w;
  // There is no built-in leading space, but the first character of a width string is always read
  // as one, so a zero is needed.
  w.Add('0');
  for (size_t i = 0; i < count; ++i) w.Add(codeset[values[i]]);
  w.Add(codeset[sum % 103]);
  w.Add(codeset[kStop]);
  return Barcode_SetPartial(item, w);
}

// At most two values per character, and the start value.
constexpr size_t kMaxValues = 2 * BARCODE_TEXT_MAX + 1;

}  // namespace

// Walks the text once, keeping the current set in `set` and adding switch codes where it changes.
// "AB12345" gives start B, 33, 34, then 17 for the odd digit, 99 to enter set C, and the pairs 23
// and 45.
int Barcode_128_encode(Barcode_Item* item) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(item->ascii);
  size_t n = strlen(item->ascii);
  if (n == 0) return Barcode_Refuse(item);
  for (size_t i = 0; i < n; ++i) {
    if (!Accepted(text[i])) return Barcode_Refuse(item);
  }
  int values[kMaxValues];
  size_t count = 0;
  CodeSet set;
  // Set C pays off at the start for a text of exactly two digits or a run of four or more; shorter
  // runs begin in A or B.
  if ((n == 2 && DigitRun(text, 0) == 2) || DigitRun(text, 0) >= 4) {
    set = SET_C;
    values[count++] = kStartC;
  } else {
    set = Barcode_a_or_b(text, 0);
    values[count++] = set == SET_A ? kStartA : kStartB;
  }
  size_t i = 0;
  while (i < n) {
    // One pass adds at most two values, so this single check covers every branch below.
    if (count + 2 > kMaxValues) return Barcode_Refuse(item);
    unsigned char c = text[i];
    if (set == SET_C) {
      // FNC1 has the same value in all three sets, so set C can go on; the other function codes
      // force a change of set.
      if (c == 0xC1) {
        values[count++] = kFnc1;
        ++i;
      } else if (DigitRun(text, i) >= 2) {
        values[count++] = (c - '0') * 10 + (text[i + 1] - '0');
        i += 2;
      } else {
        // Only the switch is written and i stays put; the next pass encodes this character in the
        // new set.
        set = Barcode_a_or_b(text, i);
        values[count++] = set == SET_A ? kCodeA : kCodeB;
      }
      continue;
    }
    size_t run = DigitRun(text, i);
    if (run >= 4) {
      // An odd run gives its first digit to the current set, so that the rest splits evenly into
      // pairs.
      if (run % 2 != 0) values[count++] = Barcode_encode_as(text[i++], set);
      values[count++] = kCodeC;
      set = SET_C;
      continue;
    }
    if (OfOtherSet(c, set)) {
      CodeSet other = set == SET_A ? SET_B : SET_A;
      // Looks past this character to choose between a lasting switch and a shift for one
      // character. In set B, 'a', 0x01, 'b' gives 65, 98, 65, 66: the 'b' needs set B again, so
      // only 0x01 is shifted.
      if (Barcode_a_or_b(text, i + 1) == other) {
        values[count++] = other == SET_B ? kCodeB : kCodeA;
        set = other;
      } else {
        values[count++] = kShift;
      }
      // Encoded in the other set in both cases; after a shift `set` itself stays unchanged.
      values[count++] = Barcode_encode_as(c, other);
    } else {
      values[count++] = Barcode_encode_as(c, set);
    }
    ++i;
  }
  return Finish(item, values, count);
}

// Takes neither control characters nor function codes, so each character gives exactly one value.
// Texts of up to 127 characters, the most Barcode_Create keeps, fit easily in values.
int Barcode_128b_encode(Barcode_Item* item) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(item->ascii);
  size_t n = strlen(item->ascii);
  if (n == 0) return Barcode_Refuse(item);
  int values[kMaxValues];
  values[0] = kStartB;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < 0x20 || text[i] > 0x7F) return Barcode_Refuse(item);
    values[i + 1] = text[i] - 32;
  }
  return Finish(item, values, n + 1);
}

int Barcode_128c_encode(Barcode_Item* item) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(item->ascii);
  size_t n = strlen(item->ascii);
  // An odd count is refused rather than padded, because the loop below reads two digits at a time.
  if (n == 0 || n % 2 != 0 || DigitRun(text, 0) != n) {
    return Barcode_Refuse(item);
  }
  int values[kMaxValues];
  values[0] = kStartC;
  for (size_t i = 0; i < n; i += 2) {
    values[i / 2 + 1] = (text[i] - '0') * 10 + (text[i + 1] - '0');
  }
  return Finish(item, values, n / 2 + 1);
}

// The text supplies everything but the check symbol and stop pattern, so its first number should
// be the start value: "104 33" is start B and 'A'.
int Barcode_128raw_encode(Barcode_Item* item) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(item->ascii);
  int values[kMaxValues];
  size_t count = 0;
  size_t i = 0;
  while (text[i] != '\0') {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
        text[i] == '\r') {
      ++i;
      continue;
    }
    size_t run = DigitRun(text, i);
    // A run of 0 means a character that is neither digit nor blank. The limit of three digits also
    // keeps value from overflowing before the range check.
    if (run == 0 || run > 3 || count == kMaxValues) return Barcode_Refuse(item);
    int value = 0;
    for (size_t k = 0; k < run; ++k) value = value * 10 + (text[i + k] - '0');
    if (value > kMaxValue) return Barcode_Refuse(item);
    values[count++] = value;
    i += run;
  }
  // Finish reads values[0] unconditionally, so an empty or all-blank text must stop here.
  if (count == 0) return Barcode_Refuse(item);
  return Finish(item, values, count);
}
