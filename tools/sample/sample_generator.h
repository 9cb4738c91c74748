// The sample generator: the files a printer gives for a few business days.
//
// WriteSample writes into `directory` (which must exist) a signed fiscal-
// memory image "sample.mf", a signed journal "sample.mfd" and the same pair
// packed as the signed container "sample.tdm", and the public half of the
// key that signed them as the host passes it ("sample_key.txt": 256
// hexadecimal digits of modulus, '|', the exponent). The key is made anew on
// each run. The printer is a model-II printer; its journal holds, per
// business day: an X reading, the change fund, receipts of many items with
// item and subtotal discounts and surcharges, item and receipt
// cancellations, several payment means with change, credit/debit vouchers,
// a management report, a withdrawal and the Z reduction; the first day also
// programs a payment means. Every command is checked, passes the printer's
// pre-execution rules and runs on the generator's own fiscal state as the
// replay will run it (so each receipt is paid in full before it closes,
// and only cash gives change), and each Z reduction is stored in the
// fiscal memory from that state, so the files agree with each other.
//
// Writing streams: memory stays flat however many days and receipts are
// asked for. The same options and seed give the same journal content (the
// signatures differ with the key). Not thread-safe: the generator uses the
// process-wide fiscal-memory volume and crypto chip of the platform layer.
//
// Returns true on success and fills *out (absolute paths, the number of
// command records in the journal); false with a message in *error (when
// not null) otherwise.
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

// One command-line option of the sample's tools ("--days", "--receipts",
// "--items", "--seed") and its value, a whole positive number of at most 9
// digits, into *options; false when the name or the value is not one.
bool ParseSampleOption(const char* name, const char* value, SampleOptions* options);

}  // namespace velqara_sample

#endif  // VELQARA_TOOLS_SAMPLE_SAMPLE_GENERATOR_H_
