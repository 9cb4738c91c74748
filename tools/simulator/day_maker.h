// The day script of a simulated shop, made from the sample generator's
// options: the same receipts, items, discounts, payments, vouchers,
// management reports, withdrawals and Z reductions the generator journals
// for those options and seed, each command preceded by the printer clock's
// time the generator gave it, then the downloads of the fiscal memory, the
// journal and the TDM. The script is for a new printer that is off: it sets
// the clock to the first day, powers the printer on and synchronises.
//
// With `live_only` it adds what only a live printer does (see day_maker.cc
// for the list); those documents have no counterpart in the generator's
// journal.
//
// MakeDayScript runs the generator (into a private temporary directory,
// removed on every path), so it is not thread-safe either. False, with
// *error, when the generator fails.
#ifndef VELQARA_TOOLS_SIMULATOR_DAY_MAKER_H_
#define VELQARA_TOOLS_SIMULATOR_DAY_MAKER_H_

#include <stdint.h>

#include <string>

#include "sample/sample_generator.h"

namespace velqara_sim {

struct DayOptions {
  velqara_sample::SampleOptions sample;
  bool live_only = true;
};

bool MakeDayScript(const DayOptions& options, std::string* script, std::string* error);

// A parameter text as a script line carries it: bytes outside printable
// ASCII, the backslash and spaces at either end as \xHH escapes.
std::string Escaped(const std::string& bytes);

// "YYYY-MM-DD HH:MM:SS" of printer-clock seconds.
std::string ClockText(uint32_t seconds);

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_DAY_MAKER_H_
