// The journal container walk: sub-file heads, headers, records (also the
// plan's scan of them, against the plain reader) and the sub-file search,
// over any bytes. Input: one byte whose low bits pick the
// model (framing) and the search, then the container file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzz/fuzz_support.h"
#include "journal/file_header.h"
#include "journal/journal_record.h"
#include "journal/mfd_file.h"

namespace {

// Where the walk leaves the sum of the bytes it touched.
volatile uint32_t g_sink;

// Every step must move forward: a walk longer than the file is a hang.
void Check(bool ok) {
  if (!ok) abort();
}

void Walk(const char* path, MODELO_ECF model, uint32_t file_size) {
  MfdFile reader;
  reader.SetFileName(path, model);
  if (!reader.Open()) return;
  velqara::JournalRecordReader records;
  uint32_t sum = 0;
  for (uint32_t sub_file = 0;; ++sub_file) {
    Check(sub_file <= file_size);
    FileHeader header;
    reader.GetCurSubFileHeader(&header);
    records.BeginSubFile();
    velqara::JournalRecord record;
    uint32_t count = 0;
    while (records.ReadNext(&reader, &record) == velqara::kRecordRead) {
      Check(++count <= file_size);
      Check(record.signature_size <= velqara::kSignatureMax);
      for (uint32_t i = 0; i < record.body_length; ++i) sum += record.body[i];
      for (uint32_t i = 0; i < record.signature_size; ++i) {
        sum += record.signature[i];
      }
    }
    Check(reader.GetMFDCurrentPos() <= file_size);
    reader.GetNextSubFileType();
    uint32_t start = reader.GetCurSubFileStartPos();
    if (!reader.GoToNextSubFile()) break;
    Check(reader.GetCurSubFileStartPos() > start);
  }
  reader.Close();
  g_sink = sum;
}

// What a reader tells of one record, for comparing two readers.
struct Seen {
  int result, damage;
  uint8_t type;
  uint32_t stored_length, start, finish, free_space, body_length, body_passed;
  uint8_t signature_size, first_body_byte;
  bool operator==(const Seen& o) const {
    return result == o.result && damage == o.damage && type == o.type &&
           stored_length == o.stored_length && start == o.start &&
           finish == o.finish && free_space == o.free_space &&
           body_length == o.body_length && body_passed == o.body_passed &&
           signature_size == o.signature_size &&
           first_body_byte == o.first_body_byte;
  }
};

Seen Tell(int result, int damage, const velqara::JournalRecord& r) {
  Seen seen = {result, damage, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (result != velqara::kRecordRead) return seen;
  seen = {result,      damage,        r.type,          r.stored_length,
          r.start_time, r.finish_time, r.free_space,    r.body_length,
          r.body_passed, r.signature_size,
          static_cast<uint8_t>(r.body_length > 0 ? r.body[0] : 0)};
  return seen;
}

// The plan's scan over any bytes: ScanNext must answer record for record as
// ReadNext reading prefixes does, sub-file after sub-file.
void ScanAlike(const char* path, MODELO_ECF model, uint32_t file_size) {
  MfdFile plain, scanned;
  plain.SetFileName(path, model);
  scanned.SetFileName(path, model);
  if (!plain.Open() || !scanned.Open()) return;
  velqara::JournalRecordReader reading, scanning;
  reading.ReadPrefixes(true);
  scanning.ReadPrefixes(true);
  for (uint32_t sub_file = 0;; ++sub_file) {
    Check(sub_file <= file_size);
    FileHeader a, b;
    Check(plain.GetCurSubFileHeader(&a) == scanned.GetCurSubFileHeader(&b));
    reading.BeginSubFile();
    scanning.BeginSubFile();
    for (uint32_t count = 0;; ++count) {
      Check(count <= file_size);
      velqara::JournalRecord x, y;
      const int rx = reading.ReadNext(&plain, &x);
      const int ry = scanning.ScanNext(&scanned, &y);
      Check(Tell(rx, reading.LastDamage(), x) ==
            Tell(ry, scanning.LastDamage(), y));
      if (rx != velqara::kRecordRead) break;
    }
    const int step_a = plain.GoToNextSubFile();
    Check(step_a == scanned.GoToNextSubFile());
    Check(plain.GetCurSubFileStartPos() == scanned.GetCurSubFileStartPos());
    if (!step_a) break;
  }
}

void Search(const char* path, MODELO_ECF model, EModoParametro type,
            uint32_t start, uint32_t end) {
  MfdFile reader;
  reader.SetFileName(path, model);
  if (!reader.Open()) return;
  MfdFileSearchServices search(&reader);
  search.SetParameters(type, start, end);
  if (search.SearchAndSetFilePosition() == 0) {
    FileHeader header;
    reader.GetCurSubFileHeader(&header);
  }
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velqara_fuzz::JournalInput input;
  if (!velqara_fuzz::ReadJournalInput(data, size, &input)) return 0;
  Walk(input.path, input.model, static_cast<uint32_t>(size - 1));
  ScanAlike(input.path, input.model, static_cast<uint32_t>(size - 1));
  static const EModoParametro kTypes[] = {DATA, CRZ, COO, TOTAL};
  const uint32_t start = (input.options >> 3) * 3u;
  Search(input.path, input.model, kTypes[(input.options >> 1) & 3], start,
         start + 40);
  return 0;
}
