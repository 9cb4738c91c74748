// velqara-day: writes the day script of the sample generator's options, for
// velqara-pos to run on a new printer simulator (simulator/day_maker.h).
//
//   velqara-day [--days N] [--receipts N] [--items N] [--seed N] [--plain]
//               [--maker-key PEM]
//   velqara-day --help | --version
//
// --plain leaves out what only a live printer does; --maker-key (the
// simulator's DIR/keys/maker.pem) adds a logical intervention signed with
// it. The script goes to standard output. Exit status 0, 1 when the script
// cannot be made, 2 on a usage error.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "simulator/command_line.h"
#include "simulator/day_maker.h"

namespace {

const char* const kProgram = "velqara-day";

const char kUsage[] =
    "Usage: velqara-day [--days N] [--receipts N] [--items N] [--seed N] [--plain]\n"
    "                   [--maker-key PEM]\n"
    "Writes on standard output the day script of the sample generator's options,\n"
    "for velqara-pos to run on a new velqara-printer-sim.\n"
    "\n"
    "  --days N          business days (default 2)\n"
    "  --receipts N      receipts a day (default 20)\n"
    "  --items N         items a receipt (default 8, at most 200)\n"
    "  --seed N          the generator's seed (default 1)\n"
    "  --plain           leave out what only a live printer does\n"
    "  --maker-key PEM   add a logical intervention signed with this key (the\n"
    "                    simulator's DIR/keys/maker.pem)\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Each N is a whole number from 1 to 999999999 (--items: to 200).\n";

// The numeric options: their value's range and where it goes.
struct NumberOption {
  const char* name;
  long max;
};
const NumberOption kNumbers[] = {
    {"--days", 999999999}, {"--receipts", 999999999}, {"--items", 200}, {"--seed", 999999999}};

}  // namespace

int main(int argc, char** argv) {
  velqara_sim::DayOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      fputs(kUsage, stdout);
      return fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--version") return velqara_sim::PrintVersion(kProgram);
    if (arg == "--plain") {
      options.live_only = false;
      continue;
    }
    const NumberOption* number = nullptr;
    for (const NumberOption& option : kNumbers) {
      if (arg == option.name) number = &option;
    }
    if (number == nullptr && arg != "--maker-key") {
      return velqara_sim::UsageError(
          kProgram, (arg.size() > 1 && arg[0] == '-' ? "unknown option '" : "unexpected operand '") +
                        arg +
                        "' (options: --days, --receipts, --items, --seed, --plain, --maker-key, "
                        "--help, --version)");
    }
    if (i + 1 >= argc) return velqara_sim::UsageError(kProgram, arg + " needs a value");
    const std::string value = argv[++i];
    if (number == nullptr) {
      if (access(value.c_str(), R_OK) != 0) {
        return velqara_sim::UsageError(
            kProgram, velqara_sim::BadValue(arg, value, std::string("a readable PEM file (") +
                                                            strerror(errno) + ")"));
      }
      options.maker_key = value;
      continue;
    }
    long parsed = 0;
    if (!velqara_sim::WholeNumber(value.c_str(), 1, number->max, &parsed)) {
      return velqara_sim::UsageError(
          kProgram, velqara_sim::BadValue(arg, value,
                                          "a whole number from 1 to " + std::to_string(number->max)));
    }
    if (arg == "--days") {
      options.sample.days = static_cast<int>(parsed);
    } else if (arg == "--receipts") {
      options.sample.receiptsPerDay = static_cast<int>(parsed);
    } else if (arg == "--items") {
      options.sample.itemsPerReceipt = static_cast<int>(parsed);
    } else {
      options.sample.seed = static_cast<uint32_t>(parsed);
    }
  }
  std::string script, error;
  if (!velqara_sim::MakeDayScript(options, &script, &error)) {
    fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  fputs(script.c_str(), stdout);
  return fflush(stdout) == 0 ? 0 : 1;
}
