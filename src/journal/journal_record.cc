#include "journal/journal_record.h"

#include <string.h>
#include <zlib.h>

#include <new>

#include "journal/mfd_file.h"

namespace velqara {

uint32_t RecordInflatedLimit(uint8_t type) {
  return IsSnapshotRecordType(type) ? kSnapshotInflatedMax
                                    : kCommandInflatedMax;
}

RecordPayloadLayout RecordLayoutOf(uint8_t type) {
  // Commands without times, snapshots and item records carry no fields.
  static const RecordPayloadLayout kLayouts[EVENT_WITH_INIT_SIG_ZLIB + 1] = {
      {false, false, false, false},  // TIMELESS_CMD
      {true, false, false, false},   // INIT_TIME_CMD
      {false, true, false, false},   // FINISH_TIME_CMD
      {true, true, false, false},    // BOTH_TIMES_CMD
      {false, false, false, false},  // FISCAL_DATA
      {true, true, false, true},     // EVENT_WITH_SIGNATURE
      {true, true, true, true},      // EVENT_MFDSIZE
      {false, false, false, false},  // TIMELESS_CMD_ZLIB
      {true, false, false, false},   // INIT_TIME_CMD_ZLIB
      {false, true, false, false},   // FINISH_TIME_CMD_ZLIB
      {true, true, false, false},    // BOTH_TIMES_CMD_ZLIB
      {false, false, false, false},  // FISCAL_DATA_ZLIB
      {true, true, false, true},     // EVENT_WITH_SIGNATURE_ZLIB
      {true, true, true, true},      // EVENT_MFDSIZE_ZLIB
      {true, false, false, true},    // EVENT_WITH_INIT_SIG_ZLIB
  };
  if (type > EVENT_WITH_INIT_SIG_ZLIB) return {false, false, false, false};
  return kLayouts[type];
}

namespace {

// Takes a 4-byte big-endian field; false when fewer bytes are left.
bool TakeWord(const uint8_t** p, uint32_t* left, uint32_t* value) {
  if (*left < kTimeFieldSize) return false;
  *value = ReadBigEndian32(*p);
  *p += kTimeFieldSize;
  *left -= kTimeFieldSize;
  return true;
}

}  // namespace

bool SplitRecordPayload(uint8_t type, const uint8_t* payload, uint32_t length,
                        JournalRecord* record) {
  record->type = type;
  record->payload = payload;
  record->payload_length = length;
  record->start_time = record->finish_time = record->free_space = 0;
  record->signature_size = 0;
  record->signature = nullptr;
  record->body = nullptr;
  record->body_length = 0;
  record->body_passed = 0;

  RecordPayloadLayout layout = RecordLayoutOf(type);
  const uint8_t* p = payload;
  uint32_t left = length;
  if (layout.start && !TakeWord(&p, &left, &record->start_time)) return false;
  if (layout.finish && !TakeWord(&p, &left, &record->finish_time)) return false;
  if (layout.free_space && !TakeWord(&p, &left, &record->free_space)) {
    return false;
  }
  if (layout.signature) {
    if (left < 1) return false;
    uint8_t size = *p++;
    --left;
    if (size > kSignatureMax || size > left) return false;
    record->signature_size = size;
    record->signature = p;
    p += size;
    left -= size;
  }
  if (left == 0) return false;
  record->body = p;
  record->body_length = left;
  return true;
}

JournalRecordReader::JournalRecordReader()
    : stored_(new (std::nothrow) uint8_t[kSnapshotPayloadMax]),
      inflated_(new (std::nothrow) uint8_t[kSnapshotInflatedMax]),
      zstream_(nullptr),
      detect_form_(true),
      long_form_(false),
      pass_items_(false),
      prefixes_(false),
      damage_(kDamageNone) {}

JournalRecordReader::~JournalRecordReader() {
  delete[] window_.bytes;
  if (zstream_ != nullptr) {
    z_stream* stream = static_cast<z_stream*>(zstream_);
    inflateEnd(stream);
    delete stream;
  }
  delete[] stored_;
  delete[] inflated_;
}

void JournalRecordReader::BeginSubFile() {
  detect_form_ = true;
  long_form_ = false;
  window_.begin = window_.end = 0;
  window_.ended = 0;
}

void JournalRecordReader::SetLongForm(bool long_form) {
  detect_form_ = false;
  long_form_ = long_form;
  window_.begin = window_.end = 0;
  window_.ended = 0;
}

int JournalRecordReader::DecompressCommand(const uint8_t* in,
                                           uint32_t in_size, uint8_t* out,
                                           uint32_t capacity) {
  z_stream* stream = static_cast<z_stream*>(zstream_);
  if (stream == nullptr) {
    stream = new (std::nothrow) z_stream;
    if (stream == nullptr) return -2;
    memset(stream, 0, sizeof(*stream));
    if (inflateInit(stream) != Z_OK) {
      delete stream;
      return -2;
    }
    zstream_ = stream;
  } else if (inflateReset(stream) != Z_OK) {
    return -2;
  }
  stream->next_in = const_cast<Bytef*>(in);
  stream->avail_in = in_size;
  stream->next_out = out;
  stream->avail_out = capacity;
  // Stop at the end of the stream, when the output is full or when the input
  // runs out; a cut stream yields what it produced.
  inflate_cut_ = true;
  while (stream->total_out < capacity && stream->avail_in > 0) {
    int result = inflate(stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      inflate_cut_ = false;
      break;
    }
    if (result != Z_OK) return -3;
  }
  const int produced = static_cast<int>(stream->total_out);
  if (inflate_cut_ && stream->total_out == capacity && stream->avail_in > 0) {
    // A payload of exactly the limit may still end its stream here (a byte
    // more would be taken into `beyond`, and the stream is cut).
    uint8_t beyond;
    stream->next_out = &beyond;
    stream->avail_out = 1;
    inflate_cut_ = inflate(stream, Z_NO_FLUSH) != Z_STREAM_END ||
                   stream->total_out != capacity;
  }
  return produced;
}

bool JournalByteSource::RetryHead(uint32_t, int) { return false; }

int JournalByteSource::Pass(uint32_t n) {
  uint8_t scratch[256];
  uint32_t passed = 0;
  while (passed < n) {
    const uint32_t chunk =
        n - passed < sizeof scratch ? n - passed : sizeof scratch;
    const int got = Read(scratch, chunk);
    if (got < 0) return got;
    passed += static_cast<uint32_t>(got);
    if (static_cast<uint32_t>(got) < chunk) break;
  }
  return static_cast<int>(passed);
}

namespace {

// The current sub-file of a container as a source: its end is the end of
// the data.
class SubFileSource : public JournalByteSource {
 public:
  explicit SubFileSource(MfdFile* file) : file_(file) {}
  int Read(uint8_t* buffer, uint32_t n) override {
    return file_->ReadMFDFile(buffer, static_cast<int>(n));
  }
  int Pass(uint32_t n) override {
    return file_->PassMFDFile(static_cast<int>(n));
  }

 private:
  MfdFile* file_;
};

// Why a scan window takes no more content.
enum ScanEnd { kScanOpen = 0, kScanSubFileEnded, kScanFileEnded };

// A whole record (head and largest payload) fits the window.
const uint32_t kScanWindowSize = kLongRecordHeadSize + kSnapshotPayloadMax;

// The current sub-file seen through a scan window, answering each read as
// MfdFile::ReadMFDFile answers it: n bytes while the content lasts; past its
// end, 0 when the sub-file ended (or was damaged), what is left when the
// file ended.
class ScanSource : public JournalByteSource {
 public:
  ScanSource(MfdFile* file, uint8_t* bytes, uint32_t* begin, uint32_t* end,
             int* ended)
      : file_(file), bytes_(bytes), begin_(begin), end_(end), ended_(ended) {}
  int Read(uint8_t* buffer, uint32_t n) override { return Take(buffer, n); }
  int Pass(uint32_t n) override { return Take(nullptr, n); }
  // The next n bytes, left unread, or null when the content ends first.
  const uint8_t* Held(uint32_t n) {
    return Hold(n) ? bytes_ + *begin_ : nullptr;
  }
  // Passes over n bytes that Held gave.
  void Skip(uint32_t n) { *begin_ += n; }

 private:
  int Take(uint8_t* buffer, uint32_t n) {
    uint32_t got = n;
    if (!Hold(n)) {
      got = *ended_ == kScanSubFileEnded ? 0 : *end_ - *begin_;
      n = *end_ - *begin_;  // what the reads take in passing
    }
    if (buffer != nullptr) memcpy(buffer, bytes_ + *begin_, got);
    *begin_ += n;
    return static_cast<int>(got);
  }
  // True when n bytes are in the window, taking more content if needed.
  bool Hold(uint32_t n) {
    while (*end_ - *begin_ < n && *ended_ == kScanOpen && n <= kScanWindowSize) {
      if (*begin_ > 0) {
        memmove(bytes_, bytes_ + *begin_, *end_ - *begin_);
        *end_ -= *begin_;
        *begin_ = 0;
      }
      const int room = static_cast<int>(kScanWindowSize - *end_);
      bool sub_file_ended = false;
      const int got = file_->ReadMFDFileUpTo(bytes_ + *end_, room, &sub_file_ended);
      *end_ += static_cast<uint32_t>(got);
      if (sub_file_ended) {
        *ended_ = kScanSubFileEnded;
      } else if (got < room) {
        *ended_ = kScanFileEnded;
      }
    }
    return *end_ - *begin_ >= n;
  }

  MfdFile* file_;
  uint8_t* bytes_;
  uint32_t* begin_;
  uint32_t* end_;
  int* ended_;
};

// Reads a record wholly held in the window, in the known length form, as
// ReadNext reads it by its prefix: true when it was read (the window then
// stands past it); false, with nothing taken, for a record that ReadNext
// judges otherwise or that needs inflating.
bool ReadHeldRecord(ScanSource* source, bool long_form, JournalRecord* record) {
  const uint32_t head_size = long_form ? kLongRecordHeadSize : kRecordHeadSize;
  const uint8_t* head = source->Held(head_size);
  if (head == nullptr) return false;
  const uint8_t type = head[0];
  const uint32_t length =
      long_form ? ReadBigEndian32(head + 1) : ReadBigEndian16(head + 1);
  if (length == 0 || length > RecordPayloadLimit(type) ||
      IsZlibRecordType(type)) {
    return false;
  }
  const uint8_t* whole = source->Held(head_size + length);
  if (whole == nullptr) return false;
  if (type == LOG_ITEM || type == LOG_ITEM_COMPACTED_2) {
    *record = JournalRecord();
    record->type = type;
  } else {
    if (!SplitRecordPayload(type, whole + head_size, length, record)) {
      return false;
    }
    if (length > kRecordPrefixMax) {
      record->payload_length = kRecordPrefixMax;
      record->body_passed = length - kRecordPrefixMax;
      record->body_length -= record->body_passed;
    }
  }
  record->stored_length = length;
  source->Skip(head_size + length);
  return true;
}

}  // namespace

int JournalRecordReader::ScanNext(MfdFile* file, JournalRecord* record) {
  if (window_.bytes == nullptr) {
    window_.bytes = new (std::nothrow) uint8_t[kScanWindowSize];
  }
  const bool prefixes = prefixes_;
  prefixes_ = true;
  int result;
  if (window_.bytes == nullptr || file == nullptr) {
    // No window: the file is read as it stands, with the same answers.
    result = ReadNext(file, record);
  } else {
    ScanSource source(file, window_.bytes, &window_.begin, &window_.end,
                      &window_.ended);
    if (!detect_form_ && ReadHeldRecord(&source, long_form_, record)) {
      damage_ = kDamageNone;
      inflate_cut_ = false;
      result = kRecordRead;
    } else {
      result = ReadNext(&source, record);
    }
  }
  prefixes_ = prefixes;
  return result;
}

int JournalRecordReader::ReadNext(MfdFile* file, JournalRecord* record) {
  if (file == nullptr) {
    damage_ = kDamageFields;
    return kRecordDamaged;
  }
  SubFileSource source(file);
  return ReadNext(&source, record);
}

int JournalRecordReader::ReadHead(JournalByteSource* source, uint8_t* head,
                                  uint32_t head_size) {
  int got = source->Read(head, head_size);
  if (got == 0) return kNoMoreRecords;
  if (got < 0) return Damaged(kDamageReadError);
  if (got != static_cast<int>(head_size)) return Damaged(kDamageHeadCut);
  return kRecordRead;
}

int JournalRecordReader::ReadNext(JournalByteSource* source,
                                  JournalRecord* record) {
  if (source == nullptr || record == nullptr || stored_ == nullptr ||
      inflated_ == nullptr) {
    damage_ = kDamageFields;
    return kRecordDamaged;
  }
  damage_ = kDamageNone;
  inflate_cut_ = false;
  uint8_t head[kLongRecordHeadSize];
  uint32_t head_size = long_form_ ? kLongRecordHeadSize : kRecordHeadSize;
  int result = ReadHead(source, head, head_size);
  if (result != kRecordRead) return result;

  uint8_t type = head[0];
  uint32_t length;
  if (long_form_) {
    length = ReadBigEndian32(head + 1);
  } else {
    length = ReadBigEndian16(head + 1);
    if (detect_form_ && length == 0 && IsSnapshotRecordType(type)) {
      // Long form: the four bytes after the type are the length.
      if (source->Read(head + kRecordHeadSize, 2) != 2) {
        return Damaged(kDamageHeadCut);
      }
      long_form_ = true;
      head_size = kLongRecordHeadSize;
      length = ReadBigEndian32(head + 1);
    }
  }
  detect_form_ = false;
  for (int attempt = 0;
       (length == 0 || length > kCommandPayloadMax) &&
       source->RetryHead(head_size, attempt);
       ++attempt) {
    result = ReadHead(source, head, head_size);
    if (result != kRecordRead) return result;
    type = head[0];
    length = long_form_ ? ReadBigEndian32(head + 1) : ReadBigEndian16(head + 1);
  }

  if (length == 0 || length > RecordPayloadLimit(type)) {
    // A record of an unknown or reserved type but a plausible length is
    // passed whole, so that a reader that goes on reads the next record.
    if (length != 0 && length <= kCommandPayloadMax &&
        RecordPayloadLimit(type) == 0) {
      source->Read(stored_, length);
    }
    return Damaged(kDamageLength);
  }
  if ((pass_items_ || prefixes_) &&
      (type == LOG_ITEM || type == LOG_ITEM_COMPACTED_2)) {
    return PassSaleItem(source, type, length, record);
  }
  const uint32_t held = prefixes_ && !IsZlibRecordType(type) &&
                                length > kRecordPrefixMax
                            ? kRecordPrefixMax
                            : length;
  int got = source->Read(stored_, held);
  if (got < 0) return Damaged(kDamageReadError);
  if (got != static_cast<int>(held)) return Damaged(kDamagePayloadCut);
  if (held < length) {
    got = source->Pass(length - held);
    if (got < 0) return Damaged(kDamageReadError);
    if (got != static_cast<int>(length - held)) {
      return Damaged(kDamagePayloadCut);
    }
  }

  const uint8_t* payload = stored_;
  uint32_t payload_length = length;
  if (IsZlibRecordType(type)) {
    int inflated = DecompressCommand(stored_, length, inflated_,
                                     RecordInflatedLimit(type));
    if (inflated <= 0) return Damaged(kDamageNotInflated);
    payload = inflated_;
    payload_length = static_cast<uint32_t>(inflated);
  }
  // The fields lie inside the bytes held: only their lengths are judged
  // against the whole payload.
  if (!SplitRecordPayload(type, payload, payload_length, record)) {
    return Damaged(kDamageFields);
  }
  if (held < length) {
    record->payload_length = held;
    record->body_passed = length - held;
    record->body_length -= record->body_passed;
  }
  record->stored_length = length;
  return kRecordRead;
}

int JournalRecordReader::PassSaleItem(JournalByteSource* source, uint8_t type,
                                      uint32_t length, JournalRecord* record) {
  const int got = source->Pass(length);
  if (got < 0) return Damaged(kDamageReadError);
  if (got != static_cast<int>(length)) return Damaged(kDamagePayloadCut);
  // An item record is stored plain, with no fields in front of its body:
  // any whole payload splits.
  *record = JournalRecord();
  record->type = type;
  record->stored_length = length;
  return kRecordRead;
}

}  // namespace velqara
