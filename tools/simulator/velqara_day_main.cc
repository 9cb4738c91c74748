// velqara-day: writes the day script of the sample generator's options, for
// velqara-pos to run on a new printer simulator (simulator/day_maker.h).
//
//   velqara-day [--days N] [--receipts N] [--items N] [--seed N] [--plain]
//
// --plain leaves out what only a live printer does.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "simulator/day_maker.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: velqara-day [--days N] [--receipts N] [--items N] [--seed N] [--plain]\n");
  return 2;
}

// A whole positive number of at most 9 digits.
bool ParseCount(const char* text, long* value) {
  if (text == nullptr || *text == '\0' || strlen(text) > 9) return false;
  char* end = nullptr;
  *value = strtol(text, &end, 10);
  return *end == '\0' && *value > 0;
}

}  // namespace

int main(int argc, char** argv) {
  velqara_sim::DayOptions options;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--plain") == 0) {
      options.live_only = false;
      continue;
    }
    long value = 0;
    if (i + 1 >= argc || !ParseCount(argv[i + 1], &value)) return Usage();
    if (strcmp(argv[i], "--days") == 0) {
      options.sample.days = static_cast<int>(value);
    } else if (strcmp(argv[i], "--receipts") == 0) {
      options.sample.receiptsPerDay = static_cast<int>(value);
    } else if (strcmp(argv[i], "--items") == 0) {
      options.sample.itemsPerReceipt = static_cast<int>(value);
    } else if (strcmp(argv[i], "--seed") == 0) {
      options.sample.seed = static_cast<uint32_t>(value);
    } else {
      return Usage();
    }
    ++i;
  }
  std::string script, error;
  if (!velqara_sim::MakeDayScript(options, &script, &error)) {
    fprintf(stderr, "velqara-day: %s\n", error.c_str());
    return 1;
  }
  fputs(script.c_str(), stdout);
  return fflush(stdout) == 0 ? 0 : 1;
}
