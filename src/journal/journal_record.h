// Journal records: limits, payload layout and a record reader over MfdFile.
//
// Every record is a type byte, a big-endian length (2 bytes; 4 in the long
// form) and a payload; the zlib types carry the zlib stream of the payload of
// their plain twin (type 14 has a layout of its own). The payload is split by
// type into times, free space, signature and body (the logged command, the
// snapshot text or the sale-item record).
//
// A record counts as damaged when its type is unknown or reserved (15, 16),
// its length is 0 or above its kind's limit, it is cut short, it does not
// inflate, or its fields do not fit its payload (a signature length above 32
// included). Damage never leads to reading past the payload or to an
// allocation of a stated size.

#ifndef VELQARA_JOURNAL_JOURNAL_RECORD_H_
#define VELQARA_JOURNAL_JOURNAL_RECORD_H_

#include <stdint.h>

#include "journal/journal_format.h"
#include "journal/journal_payload_format.h"

class MfdFile;

namespace velqara {

// One record, split by type. The pointers point into the reader's buffers
// and stay valid until its next read.
struct JournalRecord {
  uint8_t type;             // LOG_TYPE as stored
  uint32_t stored_length;   // length field of the envelope
  const uint8_t* payload;   // payload, inflated for the zlib types
  uint32_t payload_length;
  uint32_t start_time;      // 0 when the type has none
  uint32_t finish_time;     // 0 when the type has none
  uint32_t free_space;      // types 6 and 13, else 0
  uint8_t signature_size;   // 0 when the type has none
  const uint8_t* signature;
  const uint8_t* body;      // command, snapshot text or item record
  uint32_t body_length;     // the body's bytes held at body
  uint32_t body_passed;     // the body's bytes after them that were passed
                            // over, not read (see ReadPrefixes); else 0
};

enum JournalRecordResult {
  kRecordDamaged = -1,
  kNoMoreRecords = 0,  // the sub-file ended before a record head
  kRecordRead = 1
};

// Why the last read answered kRecordDamaged.
enum JournalRecordDamage {
  kDamageNone = 0,
  kDamageHeadCut,       // the file ended inside the record head
  kDamageLength,        // length 0 or above the kind's limit (type unknown
                        // or reserved included)
  kDamagePayloadCut,    // the sub-file ended inside the payload
  kDamageNotInflated,   // the zlib stream gave nothing
  kDamageFields,        // the fields do not fit the payload
  kDamageReadError      // the source answered a read error
};

// Where a JournalRecordReader takes its bytes.
class JournalByteSource {
 public:
  // Reads up to n bytes at the current position: the bytes read (0 at the
  // end of the data, fewer than n when it ends inside), or a negative value
  // on a read error.
  virtual int Read(uint8_t* buffer, uint32_t n) = 0;
  // Asked when a record head of head_size bytes states a length of 0 or
  // above kCommandPayloadMax, with attempt counting from 0: true when the
  // source stands again at the head's first byte (after whatever pause it
  // keeps), so that the head is read anew. The default never retries.
  virtual bool RetryHead(uint32_t head_size, int attempt);
  // Passes over up to n bytes at the current position, with Read's result.
  // The default reads them into a scratch buffer.
  virtual int Pass(uint32_t n);

 protected:
  ~JournalByteSource() {}
};

inline bool IsZlibRecordType(uint8_t type) {
  return type >= TIMELESS_CMD_ZLIB && type <= EVENT_WITH_INIT_SIG_ZLIB;
}
inline bool IsSnapshotRecordType(uint8_t type) {
  return type == FISCAL_DATA || type == FISCAL_DATA_ZLIB;
}
// Largest stored payload of the type's kind: 65535 for snapshots, 4096 for
// command and item records, 0 for unknown and reserved types.
inline uint32_t RecordPayloadLimit(uint8_t type) {
  if (IsSnapshotRecordType(type)) return kSnapshotPayloadMax;
  if (type <= EVENT_WITH_INIT_SIG_ZLIB || type == LOG_ITEM ||
      type == LOG_ITEM_COMPACTED_2) {
    return kCommandPayloadMax;
  }
  return 0;  // reserved or unknown
}
// Largest inflated payload: 65000 for snapshots, 8192 otherwise.
uint32_t RecordInflatedLimit(uint8_t type);
// The fields in front of the body of a record type's (inflated) payload, in
// this order: start time, finish time, free space (4 bytes each,
// big-endian), signature (a length byte, then that many bytes).
struct RecordPayloadLayout {
  bool start;
  bool finish;
  bool free_space;
  bool signature;
};
RecordPayloadLayout RecordLayoutOf(uint8_t type);
// Splits an (inflated) payload of the given stored type into record's fields.
// False when the fields do not fit the payload or the body is empty.
bool SplitRecordPayload(uint8_t type, const uint8_t* payload, uint32_t length,
                        JournalRecord* record);

// Bytes of payload that hold every field in front of a body (three times and
// a signature of kSignatureMax) and a logged command's version and control
// bytes.
const uint32_t kRecordPrefixMax =
    3 * kTimeFieldSize + 1 + kSignatureMax + kPayloadParameterOffset;

// Reads the records of an MfdFile's current sub-file, one at a time, into
// two buffers it allocates once (about 128 KiB) and a zlib stream it reuses,
// so reading a record allocates nothing.
class JournalRecordReader {
 public:
  JournalRecordReader();
  ~JournalRecordReader();

  JournalRecordReader(const JournalRecordReader&) = delete;
  JournalRecordReader& operator=(const JournalRecordReader&) = delete;

  // Starts a sub-file: its first record decides the length form (a snapshot
  // record whose 2-byte length is 0 carries a 4-byte length, and so does
  // every later record of the sub-file).
  void BeginSubFile();
  // Forces one length form for every record, with no detection.
  void SetLongForm(bool long_form);
  bool IsLongForm() const { return long_form_; }
  // While set, a sale-item record's payload is passed over, not copied: the
  // record comes back with its type and stored_length only (no payload,
  // body, times or signature), read or damaged exactly as it would be read.
  void PassSaleItems(bool pass) { pass_items_ = pass; }
  // While set, a record stored plain is taken only as far as its fields
  // and the first bytes of its body (kRecordPrefixMax bytes of payload, which
  // hold a logged command's control bytes); the rest of its payload is passed
  // over, judged whole as a read judges it. The record comes back split as
  // its whole payload splits, but payload_length and body_length count only
  // the bytes held and body_passed the rest. Sale items are passed over as
  // with PassSaleItems, and zlib records are read and inflated whole.
  void ReadPrefixes(bool prefixes) { prefixes_ = prefixes; }

  // Reads the next record at the file's position (after the header) into
  // record. Returns a JournalRecordResult.
  int ReadNext(MfdFile* file, JournalRecord* record);
  // The same over any source.
  int ReadNext(JournalByteSource* source, JournalRecord* record);
  // Reads the next record of the file's current sub-file as ReadNext does
  // while ReadPrefixes is set, with the same result and damage, but takes
  // the sub-file's content in large pieces (ReadMFDFileUpTo) and each record
  // from them. The file then stands past what was taken: the caller leaves
  // the sub-file by its steps only. A sub-file is scanned with ScanNext alone
  // from BeginSubFile or SetLongForm on.
  int ScanNext(MfdFile* file, JournalRecord* record);
  // The JournalRecordDamage of the last ReadNext (kDamageNone unless it
  // answered kRecordDamaged).
  int LastDamage() const { return damage_; }
  // Whether the last record read was a zlib record whose stream stopped
  // before its end (its stored bytes ran out, or it would inflate past its
  // kind's limit): what it gave is read as its payload all the same, but
  // the record was not whole. The journal's writer never leaves one.
  bool LastInflateCut() const { return inflate_cut_; }

 private:
  // Inflates in the manner of zlib_decompress: the bytes produced, or a
  // negative value on failure.
  int DecompressCommand(const uint8_t* in, uint32_t in_size, uint8_t* out,
                        uint32_t capacity);
  // Reads a record head of head_size bytes into head; kRecordRead,
  // kNoMoreRecords or kRecordDamaged.
  int ReadHead(JournalByteSource* source, uint8_t* head, uint32_t head_size);
  // Passes over a sale item's payload of `length` bytes (see PassSaleItems).
  int PassSaleItem(JournalByteSource* source, uint8_t type, uint32_t length,
                   JournalRecord* record);
  int Damaged(int damage) {
    damage_ = damage;
    return kRecordDamaged;
  }

  // ScanNext's piece of the current sub-file's content: bytes [begin, end)
  // of `bytes` are not read yet.
  struct ScanWindow {
    uint8_t* bytes = nullptr;  // kScanWindowSize bytes, made on first use
    uint32_t begin = 0;
    uint32_t end = 0;
    int ended = 0;             // a ScanEnd: why no more content comes
  };

  uint8_t* stored_;    // kSnapshotPayloadMax bytes
  uint8_t* inflated_;  // kSnapshotInflatedMax bytes
  void* zstream_;      // z_stream, created on the first compressed record
  bool detect_form_;
  bool long_form_;
  bool pass_items_;
  bool prefixes_;
  ScanWindow window_;
  int damage_;
  bool inflate_cut_ = false;
};

}  // namespace velqara

#endif  // VELQARA_JOURNAL_JOURNAL_RECORD_H_
