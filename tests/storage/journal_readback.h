// Journal files read back as the library reads a downloaded journal: the
// files are joined into a container (no block framing) and each sub-file's
// header and records are read by MfdFile and JournalRecordReader.
#ifndef VELQARA_TESTS_STORAGE_JOURNAL_READBACK_H_
#define VELQARA_TESTS_STORAGE_JOURNAL_READBACK_H_

#include <stdint.h>

#include <vector>

#include "journal/file_header.h"
#include "storage/journal_builder.h"

namespace velqara_test {

struct ReadBackRecord {
  uint8_t type;
  uint32_t stored_length;
  uint32_t start_time;
  uint32_t finish_time;
  uint32_t free_space;
  Bytes signature;
  Bytes body;
};

struct ReadBackFile {
  bool header_read;
  FileHeader header;
  std::vector<ReadBackRecord> records;
  // kNoMoreRecords when the file read cleanly to its end; otherwise
  // kRecordDamaged with the reader's JournalRecordDamage.
  int end;
  int damage;
};

// The header of a period's journal file: opening time, CRZ, first COO and
// first CCF.
FileHeader PeriodHeader(uint32_t open_time, uint32_t crz, uint32_t coo,
                        uint32_t ccf);

// One entry per file, in order; types[i] is the i-th sub-file's type
// (REZ_FILE when absent).
std::vector<ReadBackFile> ReadJournalFiles(
    const std::vector<Bytes>& contents,
    const std::vector<uint8_t>& types = std::vector<uint8_t>());

}  // namespace velqara_test

#endif  // VELQARA_TESTS_STORAGE_JOURNAL_READBACK_H_
