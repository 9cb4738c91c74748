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
// MakeDayScript runs the generator in a child process (its files in a
// private temporary directory, removed on every path), so the caller's
// process-wide devices stay untouched. False, with *error, when the
// generator fails.
#ifndef VELQARA_TOOLS_SIMULATOR_DAY_MAKER_H_
#define VELQARA_TOOLS_SIMULATOR_DAY_MAKER_H_

#include <stdint.h>

#include <string>

#include "sample/sample_generator.h"

namespace velqara_sim {

struct DayOptions {
  velqara_sample::SampleOptions sample;
  bool live_only = true;
  // The PEM file of the maker's private key (the simulator keeps it as
  // DIR/keys/maker.pem). With it, the live-only part also enters a
  // logical intervention on an authorisation signed with it, adjusts the
  // clock there and leaves; without it, that is left out.
  std::string maker_key;
};

bool MakeDayScript(const DayOptions& options, std::string* script, std::string* error);

// A parameter text as a script line carries it: bytes outside printable
// ASCII, the backslash and spaces at either end as \xHH escapes.
std::string Escaped(const std::string& bytes);

// The maker's authorisation of a logical intervention of the printer with
// the host's port, from `start` to a day later, for the clock adjustment:
// the 256 hexadecimal digits of its block signed with the private key of
// `pem_path`; "" (and *error) when the key cannot be read or used.
std::string InterventionAuthorisation(const std::string& pem_path, uint32_t start,
                                      std::string* error);

// "YYYY-MM-DD HH:MM:SS" of printer-clock seconds.
std::string ClockText(uint32_t seconds);

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_DAY_MAKER_H_
