#include "journal/journal_record.h"

#include <string.h>
#include <zlib.h>

#include <new>

#include "journal/mfd_file.h"

namespace velqara {

bool IsZlibRecordType(uint8_t type) {
  return type >= TIMELESS_CMD_ZLIB && type <= EVENT_WITH_INIT_SIG_ZLIB;
}

bool IsSnapshotRecordType(uint8_t type) {
  return type == FISCAL_DATA || type == FISCAL_DATA_ZLIB;
}

uint32_t RecordPayloadLimit(uint8_t type) {
  if (IsSnapshotRecordType(type)) return kSnapshotPayloadMax;
  if (type <= EVENT_WITH_INIT_SIG_ZLIB || type == LOG_ITEM ||
      type == LOG_ITEM_COMPACTED_2) {
    return kCommandPayloadMax;
  }
  return 0;  // reserved or unknown
}

uint32_t RecordInflatedLimit(uint8_t type) {
  return IsSnapshotRecordType(type) ? kSnapshotInflatedMax
                                    : kCommandInflatedMax;
}

RecordPayloadLayout RecordLayoutOf(uint8_t type) {
  switch (type) {
    case INIT_TIME_CMD: case INIT_TIME_CMD_ZLIB:
      return {true, false, false, false};
    case FINISH_TIME_CMD: case FINISH_TIME_CMD_ZLIB:
      return {false, true, false, false};
    case BOTH_TIMES_CMD: case BOTH_TIMES_CMD_ZLIB:
      return {true, true, false, false};
    case EVENT_WITH_SIGNATURE: case EVENT_WITH_SIGNATURE_ZLIB:
      return {true, true, false, true};
    case EVENT_MFDSIZE: case EVENT_MFDSIZE_ZLIB:
      return {true, true, true, true};
    case EVENT_WITH_INIT_SIG_ZLIB:
      return {true, false, false, true};
    default:  // commands without times, snapshots, item records
      return {false, false, false, false};
  }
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
      damage_(kDamageNone) {}

JournalRecordReader::~JournalRecordReader() {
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
}

void JournalRecordReader::SetLongForm(bool long_form) {
  detect_form_ = false;
  long_form_ = long_form;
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
  while (stream->total_out < capacity && stream->avail_in > 0) {
    int result = inflate(stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) return -3;
  }
  return static_cast<int>(stream->total_out);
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

}  // namespace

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
  if (pass_items_ && (type == LOG_ITEM || type == LOG_ITEM_COMPACTED_2)) {
    return PassSaleItem(source, type, length, record);
  }
  int got = source->Read(stored_, length);
  if (got < 0) return Damaged(kDamageReadError);
  if (got != static_cast<int>(length)) return Damaged(kDamagePayloadCut);

  const uint8_t* payload = stored_;
  uint32_t payload_length = length;
  if (IsZlibRecordType(type)) {
    int inflated = DecompressCommand(stored_, length, inflated_,
                                     RecordInflatedLimit(type));
    if (inflated <= 0) return Damaged(kDamageNotInflated);
    payload = inflated_;
    payload_length = static_cast<uint32_t>(inflated);
  }
  if (!SplitRecordPayload(type, payload, payload_length, record)) {
    return Damaged(kDamageFields);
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
