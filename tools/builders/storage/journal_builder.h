// Builders of journal files and journal containers (MFD files) for tests.
//
//   JournalFileBuilder journal;
//   journal.Header(open_time, crz, coo, ccf)
//          .Snapshot("...snapshot text...")             // type 11
//          .Event(BOTH_TIMES_CMD_ZLIB, {start, finish, 0, {}, command});
//   MfdContainerBuilder mfd(VQ7100RXSZ);                // block framing
//   mfd.SubFile(journal.content()).Signature();
//   ScopedTempFile file(mfd.bytes());                   // file.path()
//
// Everything is built in memory; nothing is checked, so tests can also build
// damaged files (RawRecord, Raw, StoredSubFile).

#ifndef VELQARA_BUILDERS_STORAGE_JOURNAL_BUILDER_H_
#define VELQARA_BUILDERS_STORAGE_JOURNAL_BUILDER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "journal/file_header.h"
#include "journal/journal_format.h"

namespace velqara_test {

typedef std::vector<uint8_t> Bytes;

Bytes ToBytes(const std::string& text);

// The fields of a command or item record; those its type does not carry are
// ignored.
struct JournalEvent {
  uint32_t start_time;
  uint32_t finish_time;
  uint32_t free_space;
  Bytes signature;  // the signed types store its length in one byte
  Bytes body;       // the logged command, or the sale-item record
};

// The uncompressed payload of a record type (for a zlib type, the payload
// that its stream carries).
Bytes EventPayload(uint8_t type, const JournalEvent& event);
// A zlib stream (default level) of data.
Bytes Deflate(const Bytes& data);
// The stored header bytes of a header's elements.
Bytes HeaderBytes(const FileHeader& header);
// The block-framed stored form of content: 31 content bytes per 32-byte
// block, the last block padded with zeros.
Bytes FrameInBlocks(const Bytes& content);

// The content of one journal file: a header, then records.
class JournalFileBuilder {
 public:
  // The journal writer's header: the four elements opening time, CRZ,
  // first COO, first CCF.
  JournalFileBuilder& Header(uint32_t open_time, uint32_t crz, uint32_t coo,
                             uint32_t ccf);
  // Header of any elements.
  JournalFileBuilder& Header(const FileHeader& header);
  // Fiscal-data snapshot record: type 11 (compressed) or 4.
  JournalFileBuilder& Snapshot(const std::string& text, bool compressed = true);
  // Record of any type, its payload laid out by type and, for the zlib
  // types, compressed.
  JournalFileBuilder& Event(uint8_t type, const JournalEvent& event);
  // Record envelope around a payload taken as it is (16-bit length).
  JournalFileBuilder& RawRecord(uint8_t type, const Bytes& payload);
  // Record of the long form (32-bit length) around a payload taken as it is.
  JournalFileBuilder& LongRecord(uint8_t type, const Bytes& payload);
  // Any bytes.
  JournalFileBuilder& Raw(const Bytes& bytes);

  const Bytes& content() const { return content_; }

 private:
  Bytes content_;
};

// A journal container: sub-files in the model's stored form, then the
// signature sub-file and the footer.
class MfdContainerBuilder {
 public:
  explicit MfdContainerBuilder(MODELO_ECF model) : model_(model) {}

  // A sub-file holding content: framed in blocks unless the model is
  // VQ7100RXSZ_II.
  MfdContainerBuilder& SubFile(const Bytes& content, uint8_t type = REZ_FILE);
  // A sub-file of stored bytes taken as they are.
  MfdContainerBuilder& StoredSubFile(const Bytes& stored, uint8_t type);
  // The signature sub-file (size field 0, type 1) and the footer text.
  MfdContainerBuilder& Signature(const std::string& footer = "<footer/>");

  const Bytes& bytes() const { return bytes_; }
  // File offset of each sub-file's size field, in order (signature included).
  const std::vector<uint32_t>& sub_file_starts() const { return starts_; }

 private:
  MODELO_ECF model_;
  Bytes bytes_;
  std::vector<uint32_t> starts_;
};

// Writes bytes to a new file in the temporary directory and removes it when
// it goes out of scope.
class ScopedTempFile {
 public:
  explicit ScopedTempFile(const Bytes& bytes);
  ~ScopedTempFile();
  ScopedTempFile(const ScopedTempFile&) = delete;
  ScopedTempFile& operator=(const ScopedTempFile&) = delete;

  const char* path() const { return path_.c_str(); }
  // Replaces the file's content.
  bool Rewrite(const Bytes& bytes) const;

 private:
  std::string path_;
};

}  // namespace velqara_test

#endif  // VELQARA_BUILDERS_STORAGE_JOURNAL_BUILDER_H_
