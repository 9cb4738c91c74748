/*
 * Turns argument text into checked numbers and words the errors; nothing here exits, so callers
 * must return the status they get.
 */
#include "simulator/command_line.h"

#include <stdio.h>

#include "velqara.h"

namespace velqara_sim {

int PrintVersion(const char* program) {
  printf("%s (velqara) %s\n", program, VELQARA_VERSION);
  // Buffered output may fail only when flushed.
  return fflush(stdout) == 0 ? 0 : 1;
}

int UsageError(const char* program, const std::string& message) {
  fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
  return kUsageError;
}

std::string BadValue(const std::string& option, const std::string& value,
                     const std::string& rule) {
  return option + " '" + value + "': " + rule;
}

bool WholeNumber(const char* text, long min, long max, long* value) {
  if (text == nullptr || *text == '\0') return false;
  long number = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    // With max 200, "201" stops at its last digit: 20 > (200 - 1) / 10 = 19.
    if (number > (max - (*p - '0')) / 10) return false;  // past max, no overflow
    number = number * 10 + (*p - '0');
  }
  // Checked once all digits are in; a failure leaves *value untouched.
  if (number < min) return false;
  *value = number;
  return true;
}

}  // namespace velqara_sim
