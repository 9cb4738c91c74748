/*
 * Builds fixed-width records and turns database texts into the numbers that go into them. The
 * field methods pass through Append or Fill, which share one buffer, its length and its
 * terminator, and they return the line so that calls can be chained in layout order. CotepeRow
 * supplies the column texts, null for the empty row, and the conversions accept that null as zero.
 * A number wider than its field clears fits_, which stays false until Clear(), so a caller has to
 * look at it before writing the line.
 */
#include "reports/cotepe_line.h"

#include <stdio.h>
#include <string.h>

#include <charconv>
#include <limits>

#include "foundation/c_conversions.h"
#include "foundation/financial.h"
#include "foundation/text_utils.h"
#include "replay/db_statement.h"

namespace velqara {

RecordLine& RecordLine::Clear() {
  length_ = 0;
  fits_ = true;
  text_[0] = '\0';
  return *this;
}

void RecordLine::Append(const char* bytes, int count) {
  // One byte is kept for the terminator, so a line holds at most 1023 characters. What goes beyond
  // is dropped without changing fits_.
  int room = kCapacity - 1 - length_;
  if (count > room) count = room;
  if (count <= 0) return;
  memcpy(text_ + length_, bytes, static_cast<size_t>(count));
  length_ += count;
  text_[length_] = '\0';
}

void RecordLine::Fill(char c, int count) {
  int room = kCapacity - 1 - length_;
  if (count > room) count = room;
  // A count of zero or less is normal here: the field methods pass width minus used, which is 0
  // for a full field.
  if (count <= 0) return;
  memset(text_ + length_, c, static_cast<size_t>(count));
  length_ += count;
  text_[length_] = '\0';
}

RecordLine& RecordLine::Text(const char* text, int width) {
  int used = 0;
  if (text != nullptr) {
    // The length is bounded by the width, which cuts a long text.
    size_t length = strnlen(text, static_cast<size_t>(width));
    used = static_cast<int>(length);
    Append(text, used);
  }
  Fill(' ', width - used);
  return *this;
}

RecordLine& RecordLine::TextWithout(const char* text, char removed,
                                    int width) {
  int used = 0;
  // Only kept characters count towards the width, so "a.b.c" without '.' in four characters gives
  // "abc" and one blank.
  for (const char* p = text; p != nullptr && *p != '\0' && used < width; ++p) {
    if (*p == removed) continue;
    Append(p, 1);
    ++used;
  }
  Fill(' ', width - used);
  return *this;
}

RecordLine& RecordLine::Literal(const char* text) {
  // No padding or cutting to a width, and text must not be null.
  Append(text, static_cast<int>(strlen(text)));
  return *this;
}

RecordLine& RecordLine::Blanks(int width) {
  Fill(' ', width);
  return *this;
}

RecordLine& RecordLine::Number(int64_t value, int width) {
  char digits[32];
  int n = snprintf(digits, sizeof digits, "%0*lld", width,
                   static_cast<long long>(value));
  // 1234 in a width of 3 is appended whole as "1234" and marks the line; -5 in a width of 4 gives
  // "-005" and fits.
  if (n > width) fits_ = false;
  if (n > 0) Append(digits, n < static_cast<int>(sizeof digits)
                                ? n
                                : static_cast<int>(sizeof digits) - 1);
  return *this;
}

namespace {

// The characters of `text` at the given positions, blanks past its end.
void Pick(const char* text, const int* positions, int count, char* out) {
  size_t length = text == nullptr ? 0 : strnlen(text, 32);
  for (int i = 0; i < count; ++i) {
    size_t at = static_cast<size_t>(positions[i]);
    out[i] = at < length ? text[at] : ' ';
  }
}

}  // namespace

RecordLine& RecordLine::formataData(const char* date_time) {
  // The gaps skip the separators, which are not checked: "2024-03-15" gives 20240315, but
  // "15/03/2024" would give "15/0/224".
  static const int kAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};
  char out[8];
  Pick(date_time, kAt, 8, out);
  Append(out, 8);
  return *this;
}

RecordLine& RecordLine::formataHora(const char* date_time) {
  static const int kAt[6] = {11, 12, 14, 15, 17, 18};
  char out[6];
  Pick(date_time, kAt, 6, out);
  Append(out, 6);
  return *this;
}

RecordLine& RecordLine::Flag(const char* text) {
  return Text(text, 1);
}

const char* CotepeRow::Text(int column) const {
  return query_ == nullptr ? nullptr : query_->ColumnText(column);
}

int32_t CotepeRow::Int(int column) const { return Atoi32(Text(column)); }

namespace {

// The digits of text (with its leading '-') as a signed number.
int64_t SignedDigits(const char* text) {
  bool negative = false;
  uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '-') {
      negative = true;
    } else if (*p >= '0' && *p <= '9' &&
               value < std::numeric_limits<uint64_t>::max() / 10) {
      value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  int64_t magnitude = value > static_cast<uint64_t>(
                                  std::numeric_limits<int64_t>::max())
                          ? std::numeric_limits<int64_t>::max()
                          : static_cast<int64_t>(value);
  return negative ? -magnitude : magnitude;
}

}  // namespace

int64_t MoneyCents(const char* amount) {
  if (amount == nullptr) return 0;
  char work[64];
  CopyText(work, sizeof work, amount);
  CharReplace(work, '.', ',');
  Financial value;
  value = work;
  char text[64];
  value.ToString(text, sizeof text);
  // Reading the digits as cents relies on the money text having exactly two decimals.
  return SignedDigits(text);
}

int64_t RoundedCents(const char* amount) {
  char text[64];
  // "2.5" becomes "2.50" with blanks before it, and SignedDigits reads 250.
  snprintf(text, sizeof text, "%11.2f", ParseDouble(amount));
  return SignedDigits(text);
}

int64_t LeadingNumber(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    int64_t digit = *text - '0';
    // Checked before multiplying, as signed overflow is undefined: 922337203685477580 still takes
    // a 7 but not an 8.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
      return std::numeric_limits<int64_t>::max();
    }
    value = value * 10 + digit;
  }
  return value;
}

double ParseDouble(const char* text) {
  if (text == nullptr) return 0.0;
  while (*text == ' ') ++text;
  double value = 0.0;
  std::from_chars_result result =
      std::from_chars(text, text + strlen(text), value);
  // Text after the number is ignored, so "12abc" gives 12; a value out of range gives 0.
  return result.ec == std::errc() ? value : 0.0;
}

int RoundInteger(double value) {
  double rounded = value > 0 ? value + 0.5 : value - 0.5;
  // The negated comparison also catches NaN, which returns 0 instead of reaching the cast.
  // Otherwise 2.5 becomes 3 and -2.5 becomes -3.
  if (!(rounded < 2147483647.0)) return value > 0 ? 2147483647 : 0;
  if (!(rounded > -2147483648.0)) return -2147483647 - 1;
  return static_cast<int>(rounded);
}

void CopyText(char* out, size_t size, const char* text) {
  // With a size of 0 not even the terminator has room; for any other size out ends up terminated.
  if (size == 0) return;
  size_t length = text == nullptr ? 0 : strnlen(text, size - 1);
  if (length > 0) memcpy(out, text, length);
  out[length] = '\0';
}

char* CharRemoveNonAscii(char* str) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(str); *p != 0;
       ++p) {
    // Works byte by byte, so a two-byte UTF-8 letter becomes two blanks and the length is
    // unchanged.
    if (*p < 0x20 || *p >= 0x80) *p = ' ';
  }
  return str;
}

}  // namespace velqara
