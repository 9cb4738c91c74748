// Support shared by the fuzz targets: one private temporary file per
// process, and a quiet library.
#ifndef VELQARA_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define VELQARA_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "journal/journal_format.h"

namespace velqara_fuzz {

// A file (mode 0600) in a private directory (mode 0700) made with mkdtemp
// on first use; both are removed when the process exits. The name stays the
// same for the life of the process, so every input reuses the one file.
const std::string& PrivateFile();
// Another path in the same private directory (for outputs): `name` plus the
// directory; removed at exit too (whatever the library left there).
std::string PrivatePath(const char* name);
// Replaces the private file's contents with the input; aborts on failure.
void WritePrivateFile(const uint8_t* data, size_t size);
void WritePrivateFile(const std::string& contents);

// A printer key text of the right form that is no printer's key: a signed
// export's input check fails with it, and the report says so, as for any
// unsigned file.
extern const char kFormedKeyText[];

// The input of the journal targets: one byte of options, whose bit 0 picks
// the model (the framing of the stored files), then the journal file, which
// goes into the private file.
struct JournalInput {
  uint8_t options;
  MODELO_ECF model;
  const char* path;
};
// False for an empty input.
bool ReadJournalInput(const uint8_t* data, size_t size, JournalInput* input);
// Splits the input at its first `count - 1` zero bytes into `count` texts
// (missing ones empty); the last one takes the rest, zero bytes included.
std::vector<std::string> SplitInput(const uint8_t* data, size_t size,
                                    size_t count);

// Removes every file the library left in the private directory except the
// private input file.
void ClearPrivateOutputs();

}  // namespace velqara_fuzz

#endif  // VELQARA_TESTS_FUZZ_FUZZ_SUPPORT_H_
