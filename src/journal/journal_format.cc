/*
 * Turns journal file names into file kinds and calendar dates into paths on the volume. The three
 * path builders print with snprintf and pass its result through one shared check, so a cut path
 * comes back as -1 and an empty text, not as a shorter name. Nothing here keeps state or touches
 * the disk.
 */
#include "journal/journal_format.h"

#include <stdio.h>
#include <string.h>

namespace velqara {

namespace {

// snprintf into out; the length written, or -1 (and an empty text) when the
// text does not fit.
int FinishFormat(int written, char* out, size_t size) {
  // snprintf returns the length the full text needs, without its terminator, so a result equal to
  // size already means a lost character: "2014" needs size 5.
  if (written < 0 || static_cast<size_t>(written) >= size) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return -1;
  }
  return written;
}

}  // namespace

int DetectLogExtensiontype(const char* name) {
  if (name == nullptr) return UNKNOWN_FILE;
  size_t length = strlen(name);
  if (length < kExtensionLength) return UNKNOWN_FILE;
  const char* ending = name + length - kExtensionLength;
  if (memcmp(ending, kRezExtension, kExtensionLength) == 0) return REZ_FILE;
  if (memcmp(ending, kRecExtension, kExtensionLength) == 0) return REC_FILE;
  if (memcmp(ending, kRefExtension, kExtensionLength) == 0) return FD_REC_FILE;
  return UNKNOWN_FILE;
}

int FormatJournalYearDir(int year, char* out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  return FinishFormat(snprintf(out, size, "%d", year), out, size);
}

int FormatJournalMonthDir(int year, int month, char* out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  return FinishFormat(snprintf(out, size, "%d\\%.2d", year, month), out, size);
}

int FormatJournalFilePath(int year, int month, int day, int crz, char* out,
                          size_t size) {
  if (out == nullptr || size == 0) return -1;
  return FinishFormat(snprintf(out, size, "%d\\%.2d/%.2d%.2d%.4d%s", year,
                               month, day, month, crz, kRezExtension),
                      out, size);
}

}  // namespace velqara
