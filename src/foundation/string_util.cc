/*
 * Appends bounded text to a caller's buffer. Formatted text is built in a local work buffer first
 * and then goes through the same append, so one rule decides what fits in both cases.
 */
#include "foundation/string_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void StringConcat(char* string_a, unsigned string_a_max_size,
                  const char* string_b) {
  if (string_a == nullptr || string_b == nullptr) return;
  size_t length_a = strnlen(string_a, string_a_max_size);
  size_t length_b = strlen(string_b);
  // With a size of 10 and 6 characters held, 3 more fit beside the terminator and 4 are dropped.
  if (length_a + length_b >= string_a_max_size) return;
  memcpy(string_a + length_a, string_b, length_b + 1);
}

void StringPrintf(char* string_a, unsigned string_a_max_size,
                  const char* format, ...) {
  char work[250];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(work, sizeof(work), format, args);
  va_end(args);
  if (n < 0) return;
  StringConcat(string_a, string_a_max_size, work);
}

int StringClear(char* string, int string_size) {
  if (string == nullptr || string_size < 0) return 0;
  memset(string, 0, static_cast<size_t>(string_size));
  return string_size;
}

int StringLength(const char* string) {
  return string == nullptr ? 0 : static_cast<int>(strlen(string));
}
