/*
 * Assembles journals in memory from the inside out, then stores them on disk. Event fields become
 * a payload, which is compressed for the zlib types and wrapped in a record head; the records
 * follow the header in one growing content buffer. The container builder appends that content,
 * block-framed or plain, behind a size and type, and notes where each sub-file starts. Calls
 * append in the order they are made, so the caller's chain fixes the file layout. The temporary
 * file gives the finished bytes a path and can be rewritten in place.
 */
#include "storage/journal_builder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include "journal/journal_record.h"

namespace velqara_test {

namespace {

void AppendWord(uint32_t value, Bytes* out) {
  uint8_t word[4];
  velqara::WriteBigEndian32(value, word);
  out->insert(out->end(), word, word + 4);
}

// An empty signature still adds its length byte, 0. The length keeps only the low 8 bits of the
// size, so it matches the bytes that follow for signatures of up to 255 bytes.
void AppendSignature(const Bytes& signature, Bytes* out) {
  out->push_back(static_cast<uint8_t>(signature.size()));
  out->insert(out->end(), signature.begin(), signature.end());
}

void Append(const Bytes& bytes, Bytes* out) {
  out->insert(out->end(), bytes.begin(), bytes.end());
}

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Fields go out in a fixed order: start, finish, free space, signature, body. A type with no case
// gets the body alone. For EVENT_MFDSIZE with a 32-byte signature, the body begins at offset 4 + 4
// + 4 + 1 + 32 = 45.
Bytes EventPayload(uint8_t type, const JournalEvent& event) {
  Bytes payload;
  switch (type) {
    case INIT_TIME_CMD: case INIT_TIME_CMD_ZLIB:
      AppendWord(event.start_time, &payload);
      break;
    case FINISH_TIME_CMD: case FINISH_TIME_CMD_ZLIB:
      AppendWord(event.finish_time, &payload);
      break;
    case BOTH_TIMES_CMD: case BOTH_TIMES_CMD_ZLIB:
      AppendWord(event.start_time, &payload);
      AppendWord(event.finish_time, &payload);
      break;
    case EVENT_WITH_SIGNATURE: case EVENT_WITH_SIGNATURE_ZLIB:
      AppendWord(event.start_time, &payload);
      AppendWord(event.finish_time, &payload);
      AppendSignature(event.signature, &payload);
      break;
    case EVENT_MFDSIZE: case EVENT_MFDSIZE_ZLIB:
      AppendWord(event.start_time, &payload);
      AppendWord(event.finish_time, &payload);
      AppendWord(event.free_space, &payload);
      AppendSignature(event.signature, &payload);
      break;
    case EVENT_WITH_INIT_SIG_ZLIB:
      AppendWord(event.start_time, &payload);
      AppendSignature(event.signature, &payload);
      break;
    default:
      break;
  }
  // The body carries no length of its own, so it must come last: it runs to the end of the
  // payload.
  Append(event.body, &payload);
  return payload;
}

Bytes Deflate(const Bytes& data) {
  // compressBound gives the worst-case size, so the stream fits whatever the data. compress2 then
  // overwrites size with the length really used, which the resize below needs.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return Bytes();
  }
  out.resize(size);
  return out;
}

Bytes HeaderBytes(const FileHeader& header) {
  Bytes out(header.Count() * velqara::kHeaderElementSize +
            velqara::kHeaderOverhead);
  velqara::WriteFileHeaderBytes(header, header.Count(), out.data(), out.size());
  return out;
}

// For 40 content bytes the first block is 31 and its 31 bytes, the second is 9, its 9 bytes and 22
// zeros: 64 bytes in all. Empty content gives no block.
Bytes FrameInBlocks(const Bytes& content) {
  Bytes out;
  for (size_t at = 0; at < content.size(); at += velqara::kBlockDataSize) {
    size_t n = content.size() - at;
    if (n > velqara::kBlockDataSize) n = velqara::kBlockDataSize;
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), content.begin() + at, content.begin() + at + n);
    out.resize(out.size() + velqara::kBlockDataSize - n, 0);
  }
  return out;
}

JournalFileBuilder& JournalFileBuilder::Header(uint32_t open_time, uint32_t crz,
                                               uint32_t coo, uint32_t ccf) {
  FileHeader header;
  velqara::MakeJournalFileHeader(&header, open_time, crz, coo, ccf);
  return Header(header);
}

JournalFileBuilder& JournalFileBuilder::Header(const FileHeader& header) {
  Append(HeaderBytes(header), &content_);
  return *this;
}

JournalFileBuilder& JournalFileBuilder::Snapshot(const std::string& text,
                                                 bool compressed) {
  Bytes payload = ToBytes(text);
  if (compressed) return RawRecord(FISCAL_DATA_ZLIB, Deflate(payload));
  return RawRecord(FISCAL_DATA, payload);
}

JournalFileBuilder& JournalFileBuilder::Event(uint8_t type,
                                              const JournalEvent& event) {
  Bytes payload = EventPayload(type, event);
  // Compression comes before the record head is made, so the head's length counts the compressed
  // bytes.
  if (velqara::IsZlibRecordType(type)) payload = Deflate(payload);
  return RawRecord(type, payload);
}

JournalFileBuilder& JournalFileBuilder::RawRecord(uint8_t type,
                                                  const Bytes& payload) {
  uint8_t head[velqara::kRecordHeadSize];
  head[0] = type;
  // The length field holds 16 bits; payloads above 65535 bytes need LongRecord, whose head is the
  // type and a 32-bit length.
  velqara::WriteBigEndian16(static_cast<uint16_t>(payload.size()), head + 1);
  content_.insert(content_.end(), head, head + sizeof(head));
  Append(payload, &content_);
  return *this;
}

JournalFileBuilder& JournalFileBuilder::LongRecord(uint8_t type,
                                                   const Bytes& payload) {
  content_.push_back(type);
  AppendWord(static_cast<uint32_t>(payload.size()), &content_);
  Append(payload, &content_);
  return *this;
}

JournalFileBuilder& JournalFileBuilder::Raw(const Bytes& bytes) {
  Append(bytes, &content_);
  return *this;
}

MfdContainerBuilder& MfdContainerBuilder::SubFile(const Bytes& content,
                                                  uint8_t type) {
  return StoredSubFile(
      model_ == VQ7100RXSZ_II ? content : FrameInBlocks(content), type);
}

MfdContainerBuilder& MfdContainerBuilder::StoredSubFile(const Bytes& stored,
                                                        uint8_t type) {
  // Taken before the size field is appended, so the offset points at that field.
  starts_.push_back(static_cast<uint32_t>(bytes_.size()));
  // The size counts the type byte but not itself. With 64 stored bytes it is 65, and a sub-file
  // starting at 0 is followed by one at 4 + 65 = 69.
  AppendWord(static_cast<uint32_t>(stored.size()) + 1, &bytes_);
  bytes_.push_back(type);
  Append(stored, &bytes_);
  return *this;
}

MfdContainerBuilder& MfdContainerBuilder::Signature(const std::string& footer) {
  starts_.push_back(static_cast<uint32_t>(bytes_.size()));
  AppendWord(0, &bytes_);
  bytes_.push_back(SIGNATURE_FILE);
  Append(ToBytes(footer), &bytes_);
  return *this;
}

ScopedTempFile::ScopedTempFile(const Bytes& bytes) {
  const char* dir = getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr ? dir : "/tmp") +
                        "/velqara_journal_XXXXXX";
  // mkstemp replaces the X characters in place, so it needs a writable, NUL-terminated copy of the
  // pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd >= 0) {
    close(fd);
    path_ = name.data();
  }
  // When no file could be made, path_ stays empty: Rewrite then returns false and the destructor
  // removes nothing.
  Rewrite(bytes);
}

ScopedTempFile::~ScopedTempFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

bool ScopedTempFile::Rewrite(const Bytes& bytes) const {
  if (path_.empty()) return false;
  // Overwrite in place and cut to size: truncating to zero first would make
  // some file systems flush on every close, which slows tests that rewrite
  // the file thousands of times.
  int fd = open(path_.c_str(), O_WRONLY);
  if (fd < 0) return false;
  size_t done = 0;
  // pwrite may take fewer bytes than asked, so the loop goes on from done; an error or a zero
  // count leaves done short and makes the result false.
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                       static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() &&
            ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  // close comes first in the condition so that the descriptor is released even when the write
  // failed.
  return close(fd) == 0 && ok;
}

}  // namespace velqara_test
