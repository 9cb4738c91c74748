/*
 * Parses date text, edits C strings in place or into a caller's buffer, and deletes files with a
 * log entry on failure. Date text takes one path: its length is bounded, RetiraCaracter strips it
 * to digits, the digit count selects the layout, and Set on the date object decides validity. The
 * in-place editors return the pointer they were given, so calls can be nested.
 */
#include "foundation/text_utils.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/log.h"

namespace {

int TwoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

}  // namespace

RtcAbsoluteTime StrToDate(const char* strDate) {
  RtcAbsoluteTime result;
  StrToDate(strDate, &result);  // 0 stays on failure
  return result;
}

bool StrToDate(const char* strDate, RtcAbsoluteTime* date) {
  *date = RtcAbsoluteTime();
  if (strDate == nullptr) return false;
  // Measuring stops at 20, so longer text fails the next test; at most 19 digits and a terminator
  // then fit in digits.
  size_t length = strnlen(strDate, 20);
  if (length < 6 || length > 19) return false;
  char digits[20];
  RetiraCaracter(strDate, digits);
  size_t count = strlen(digits);
  if (count != 6 && count != 8 && count != 14) return false;

  int day = TwoDigits(digits);
  int month = TwoDigits(digits + 2);
  // "010516" gives 2000 + 16 and "01052016" gives 20 * 100 + 16, both 2016.
  int year = count == 6 ? 2000 + TwoDigits(digits + 4)
                        : TwoDigits(digits + 4) * 100 + TwoDigits(digits + 6);
  int hour = 0, minute = 0, second = 0;
  if (count == 14) {
    hour = TwoDigits(digits + 8);
    minute = TwoDigits(digits + 10);
    second = TwoDigits(digits + 12);
  }
  return date->Set(day, month, year, hour, minute, second) == 1;
}

int RemoveTempFile(const char* strFileName) {
  if (strFileName == nullptr) return 0;
  int rc = remove(strFileName);
  if (rc == 0) return 1;
  static const char kFormat[] = "Erro ao excluir o arquivo: '%s', erro nr.: '%d'";
  // sizeof(kFormat) already counts the terminator; the 16 leaves room for the number's digits and
  // sign.
  std::string message(sizeof(kFormat) + strlen(strFileName) + 16, '\0');
  int n = snprintf(&message[0], message.size(), kFormat, strFileName, rc);
  message.resize(n > 0 ? static_cast<size_t>(n) : 0);
  Velqara_GravaLog(message.c_str());
  return 0;
}

void RetiraCaracter(const char* in, char* out) {
  for (; *in != '\0'; ++in) {
    if (*in >= '0' && *in <= '9') *out++ = *in;
  }
  *out = '\0';
}

char* CharReplace(char* str, char from, char to) {
  if (from == '\0') return str;
  for (char* p = str; *p != '\0'; ++p) {
    if (*p == from) *p = to;
  }
  return str;
}

char* CharRemove(char* str, char toRemove) {
  // w never passes r, so no unread character is overwritten.
  char* w = str;
  for (const char* r = str; *r != '\0'; ++r) {
    if (*r != toRemove) *w++ = *r;
  }
  *w = '\0';
  return str;
}

char* CharTrim(char* str) {
  size_t start = 0;
  while (str[start] == ' ') ++start;
  size_t end = strlen(str + start) + start;
  while (end > start && str[end - 1] == ' ') --end;
  // Source and destination overlap when blanks lead, which memcpy does not allow.
  memmove(str, str + start, end - start);
  str[end - start] = '\0';
  return str;
}

char* StrToLower(char* str) {
  for (char* p = str; *p != '\0'; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
  return str;
}

char* StrToUpper(char* str) {
  for (char* p = str; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return str;
}

int PreencheComChar(const char* in, char* out, int len, char c, int reverse) {
  const int kMaxPadding = 20;
  int length = static_cast<int>(strlen(in));
  int padding = len > length ? len - length : 0;
  // With len 30 and 5 characters the padding is cut from 25 to 20, so 25 are written; text longer
  // than len is copied whole.
  if (padding > kMaxPadding) padding = kMaxPadding;
  if (reverse == 0) {
    memset(out, c, static_cast<size_t>(padding));
    memcpy(out + padding, in, static_cast<size_t>(length));
  } else {
    memcpy(out, in, static_cast<size_t>(length));
    memset(out + length, c, static_cast<size_t>(padding));
  }
  out[length + padding] = '\0';
  return length + padding;
}

int CheckFieldValid(const char* field, int tam) {
  if (field == nullptr) return 0;
  for (int i = 0; i < tam && field[i] != '\0'; ++i) {
    if (field[i] != '0') return 1;
  }
  return 0;
}
