// velqara-day: writes the day script of the sample generator's options, for
// velqara-pos to run on a new printer simulator (simulator/day_maker.h).
//
//   velqara-day [--days N] [--receipts N] [--items N] [--seed N] [--plain]
//               [--maker-key PEM]
//
// --plain leaves out what only a live printer does; --maker-key (the
// simulator's DIR/keys/maker.pem) adds a logical intervention signed with
// it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "simulator/day_maker.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: velqara-day [--days N] [--receipts N] [--items N] [--seed N] [--plain]\n"
          "                   [--maker-key PEM]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  velqara_sim::DayOptions options;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--plain") == 0) {
      options.live_only = false;
      continue;
    }
    if (strcmp(argv[i], "--maker-key") == 0 && i + 1 < argc) {
      options.maker_key = argv[++i];
      continue;
    }
    if (i + 1 >= argc || !velqara_sample::ParseSampleOption(argv[i], argv[i + 1], &options.sample)) {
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
