#include "fiscaldata/component_fields.h"

#include <cstring>

#include "storage/component_logger.h"

namespace velqara {

namespace {

// Longest fixed text field of any component (the taxpayer's address).
constexpr int kLongestTextField = 200;
// Characters of a decimal field that the record's double reader considers.
constexpr int kDecimalFieldWidth = 39;
// Beyond this magnitude the hundredths stop growing.
constexpr int64_t kHundredthsLimit = INT64_C(1000000000000000000);

}  // namespace

void CopyFixedText(char* dst, const char* src, int count) {
  if (count <= 0) return;
  int i = 0;
  if (src != nullptr) {
    for (; i < count && src[i] != '\0'; ++i) dst[i] = src[i];
  }
  for (; i < count; ++i) dst[i] = '\0';
}

int FixedTextLength(const char* text, int width) {
  int n = 0;
  while (n < width && text[n] != '\0') ++n;
  return n;
}

void ReadFixedTextField(ComponentLogger* record, char* dst, int width) {
  char text[kLongestTextField + 1];
  if (width > kLongestTextField) width = kLongestTextField;
  // The reader terminates what it copies, and the copy stops there.
  text[0] = '\0';
  record->GetFieldString(text, width, -1);
  CopyFixedText(dst, text, width);
}

int64_t DecimalTextToHundredths(const char* text) {
  const char* p = text;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  int64_t hundredths = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (hundredths < kHundredthsLimit) hundredths = hundredths * 10 + (*p - '0');
  }
  hundredths = hundredths < kHundredthsLimit ? hundredths * 100 : kHundredthsLimit;
  if (*p == '.') {
    ++p;
    if (*p >= '0' && *p <= '9') {
      if (hundredths < kHundredthsLimit) hundredths += (*p - '0') * 10;
      ++p;
      if (*p >= '0' && *p <= '9' && hundredths < kHundredthsLimit) {
        hundredths += *p - '0';
      }
    }
  }
  return negative ? -hundredths : hundredths;
}

int64_t ReadDecimalFieldHundredths(ComponentLogger* record) {
  char text[kDecimalFieldWidth + 1];
  std::memset(text, 0, sizeof(text));
  record->GetFieldString(text, kDecimalFieldWidth, -1);
  for (const char* p = text; *p != '\0'; ++p) {
    if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-')) return 0;
  }
  return DecimalTextToHundredths(text);
}

}  // namespace velqara
