// The journal container walk: sub-file heads, headers, records and the
// sub-file search, over any bytes. Input: one byte whose low bits pick the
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
  static const EModoParametro kTypes[] = {DATA, CRZ, COO, TOTAL};
  const uint32_t start = (input.options >> 3) * 3u;
  Search(input.path, input.model, kTypes[(input.options >> 1) & 3], start,
         start + 40);
  return 0;
}
