// The sample generator: the files a printer gives for a few business days.
//
// WriteSample writes into `directory` (which must exist) a signed fiscal-
// memory image "sample.mf", a signed journal "sample.mfd" and the same pair
// packed as the signed container "sample.tdm", and the public half of the
// key that signed them as the host passes it ("sample_key.txt": 256
// hexadecimal digits of modulus, '|', the exponent). The printer is a
// model-II printer; its journal holds, per business day: an X reading, the
// change fund, receipts of many items with item and subtotal discounts and
// surcharges, item and receipt cancellations, several payment means with
// change, credit/debit vouchers, a management report, a withdrawal and the
// Z reduction; the first day also programs a payment means, and the first
// day of each later month (the first is 2 March 2026) opens, as the printer
// does by itself, with the reading of the fiscal memory of the month gone
// by and the record that stores the new month. Every command
// is checked, passes the printer's pre-execution rules and runs on the
// generator's own fiscal state as the replay will run it (so each receipt
// is paid in full before it closes, and only cash gives change), and each
// Z reduction is stored in the fiscal memory from that state, so the files
// agree with each other.
//
// Reproducible: the same options and seed give the same bytes in all four
// files, in any process and on any build. The keys are drawn from the seed
// (SoftwareCryptoChip::SeededKeys), and every date comes from the sample's
// own clock: the printer is set up on the first day at 07:00 and each
// register, footer and record is stamped with the printer's time then,
// never the wall clock's (the clock source is the sample's while it runs).
//
// Whole or nothing: the files are made in a private temporary folder inside
// `directory` and moved into place once all four are whole; a failure
// leaves nothing (an older sample in the folder stays as it was).
//
// Writing streams: memory stays flat however many days and receipts are
// asked for. Not thread-safe: the generator uses the process-wide
// fiscal-memory volume, crypto chip and clock source of the platform layer.
//
// Returns true on success and fills *out (absolute paths, the number of
// command records in the journal); false with a message in *error (when
// not null) otherwise: an option out of its rule (named as the option, its
// value and the rule), a folder that is not there, a command the printer
// refused, a file that cannot be written.
#ifndef VELQARA_TOOLS_SAMPLE_SAMPLE_GENERATOR_H_
#define VELQARA_TOOLS_SAMPLE_SAMPLE_GENERATOR_H_

#include <stdint.h>

#include <functional>
#include <string>

namespace velqara_sample {

// One command the sample's printer ran: its time (the printer clock's
// seconds, as RtcAbsoluteTime counts them), its code and its parameter
// bytes as a host sends them (a sale item as command 2's parameters), and
// the document counter (COO) after it.
struct SampleCommand {
  uint32_t time;
  int code;
  std::string params;
  uint32_t coo;
};

struct SampleOptions {
  int days = 2;
  int receiptsPerDay = 20;
  int itemsPerReceipt = 8;
  uint32_t seed = 1;
  // Told of every command, in the order the printer ran it; may be empty.
  std::function<void(const SampleCommand&)> onCommand;
};

struct SampleFiles {
  std::string mf, mfd, tdm;  // absolute paths
  int64_t commandCount = 0;
};

bool WriteSample(const SampleOptions& options, const std::string& directory,
                 SampleFiles* out, std::string* error);

// The rules of the options: each a whole number from `low` to `high`.
const int kMaxSampleNumber = 999999999;
const int kMaxItemsPerReceipt = 200;
struct SampleOptionRule {
  const char* name;     // "--days"
  const char* meaning;  // "the number of business days"
  int low, high;
};
extern const SampleOptionRule kSampleOptionRules[];  // days, receipts, items, seed
extern const int kSampleOptionRuleCount;
// "the number of business days is a whole number from 1 to 999999999".
std::string SampleOptionRuleText(const SampleOptionRule& rule);

// One command-line option of the sample's tools ("--days", "--receipts",
// "--items", "--seed") and its value, a whole number within the option's
// rule written in digits only, into *options (when not null); false when
// the name or the value is not one, with *error (when not null) naming the
// option, the value and the rule ("--items 500: the number of items a
// receipt holds is a whole number from 1 to 200"; "unknown option --bogus
// (the options are ...)"); *error is emptied on success.
bool ParseSampleOption(const char* name, const char* value, SampleOptions* options,
                       std::string* error);
bool ParseSampleOption(const char* name, const char* value, SampleOptions* options);

// Whether the options are within their rules; false with *error (when not
// null) naming the first that is not, as ParseSampleOption does.
bool CheckSampleOptions(const SampleOptions& options, std::string* error);

}  // namespace velqara_sample

#endif  // VELQARA_TOOLS_SAMPLE_SAMPLE_GENERATOR_H_
