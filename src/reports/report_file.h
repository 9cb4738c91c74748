// Small stdio helpers shared by the report code: a FILE that closes itself
// and the size of an open file (64-bit, so journals near or above 2 GiB
// work on 32-bit hosts too).
#ifndef VELQARA_REPORTS_REPORT_FILE_H_
#define VELQARA_REPORTS_REPORT_FILE_H_

#include <stdint.h>
#include <stdio.h>

#include <memory>

namespace velqara {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) fclose(f);
  }
};
// Owns a FILE; empty when the open failed.
typedef std::unique_ptr<FILE, FileCloser> ScopedFile;

// fopen that accepts a null name (giving an empty ScopedFile).
inline ScopedFile OpenFile(const char* name, const char* mode) {
  return ScopedFile(name != nullptr ? fopen(name, mode) : nullptr);
}

// The size of an open file, leaving the position at its start; -1 on
// failure.
inline int64_t FileSize(FILE* f) {
  if (f == nullptr || fseeko(f, 0, SEEK_END) != 0) return -1;
  off_t size = ftello(f);
  if (size < 0 || fseeko(f, 0, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(size);
}

}  // namespace velqara

#endif  // VELQARA_REPORTS_REPORT_FILE_H_
