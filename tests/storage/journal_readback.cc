/*
 * Packs journal contents into a temporary container file, reads them back through the library's
 * own reader and copies the findings into plain structs. PeriodHeader builds a header value, and
 * ReadJournalFiles writes, opens and walks the sub-files in order. A failed open gives an empty
 * result and a failed step a shorter one, so callers need to check the size before indexing.
 */
#include "storage/journal_readback.h"

#include "journal/journal_record.h"
#include "journal/mfd_file.h"

namespace velqara_test {

FileHeader PeriodHeader(uint32_t open_time, uint32_t crz, uint32_t coo,
                        uint32_t ccf) {
  FileHeader header;
  header.Add(hDATE, open_time);
  header.Add(hCRZ, crz);
  header.Add(hCOO, coo);
  header.Add(hCCF, ccf);
  return header;
}

std::vector<ReadBackFile> ReadJournalFiles(const std::vector<Bytes>& contents,
                                           const std::vector<uint8_t>& types) {
  MfdContainerBuilder container(VQ7100RXSZ_II);
  for (size_t i = 0; i < contents.size(); ++i) {
    container.SubFile(contents[i], i < types.size() ? types[i]
                                                   : static_cast<uint8_t>(REZ_FILE));
  }
  container.Signature();
  ScopedTempFile file(container.bytes());

  std::vector<ReadBackFile> files;
  MfdFile mfd;
  mfd.SetFileName(file.path(), VQ7100RXSZ_II);
  if (mfd.Open() != 1) return files;
  velqara::JournalRecordReader reader;
  for (size_t i = 0; i < contents.size(); ++i) {
    // Open leaves the first sub-file current, so stepping starts with the second.
    if (i > 0 && mfd.GoToNextSubFile() != 1) break;
    ReadBackFile read;
    read.header_read = mfd.GetCurSubFileHeader(&read.header) == 1;
    // One reader serves all sub-files, so it is told of each new one before its first ReadNext.
    reader.BeginSubFile();
    velqara::JournalRecord record;
    for (;;) {
      read.end = reader.ReadNext(&mfd, &record);
      if (read.end != velqara::kRecordRead) break;
      ReadBackRecord out;
      out.type = record.type;
      out.stored_length = record.stored_length;
      out.start_time = record.start_time;
      out.finish_time = record.finish_time;
      out.free_space = record.free_space;
      out.signature.assign(record.signature,
                           record.signature + record.signature_size);
      out.body.assign(record.body, record.body + record.body_length);
      read.records.push_back(out);
    }
    read.damage = reader.LastDamage();
    files.push_back(read);
  }
  return files;
}

}  // namespace velqara_test
