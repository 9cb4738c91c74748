// The journal's on-disk formats, shared by every writer and reader.
//
// A journal file (one per Z period) is a header followed by records:
//
//   header  : N (1 byte, = count * 5 + 2), count elements of
//             [type (1 byte), value (4 bytes, big-endian)], then 0xFF (EOH)
//   record  : type (1 byte, LOG_TYPE), length L (2 bytes, big-endian),
//             L payload bytes; the long form of older files carries a 4-byte
//             length, recognised by a first (snapshot) record whose 2-byte
//             length is 0
//
// The downloaded journal container (MFD file) chains one sub-file per
// journal file:
//
//   sub-file: S (4 bytes, big-endian, stored size + 1), type (1 byte,
//             ESubFileType), S - 1 stored bytes
//
// and ends with the signature sub-file (S = 0, type SIGNATURE_FILE) followed
// by the XML information footer up to the end of the file. For every model
// but VQ7100RXSZ_II the stored bytes are 32-byte blocks: one length byte n
// (0..31), then 31 bytes of which the first n are content.

#ifndef VELQARA_JOURNAL_JOURNAL_FORMAT_H_
#define VELQARA_JOURNAL_JOURNAL_FORMAT_H_

#include <stddef.h>
#include <stdint.h>

// Kinds of journal file, and of sub-file inside the container.
enum ESubFileType {
  REZ_FILE = 0,
  SIGNATURE_FILE = 1,
  REC_FILE = 2,
  FD_REC_FILE = 3,
  UNKNOWN_FILE = 4
};

// Header element types. hCB_CFE and hTOTAL are search modes only and never
// appear in a header; EOH terminates the header.
enum HEADER_INFO {
  hDATE = 0,
  hCRZ = 1,
  hCOO = 2,
  hCCF = 3,
  hCB_CFE = 4,
  hTOTAL = 5,
  EOH = 255
};

// Record types of the envelope.
enum LOG_TYPE {
  TIMELESS_CMD = 0,
  INIT_TIME_CMD = 1,
  FINISH_TIME_CMD = 2,
  BOTH_TIMES_CMD = 3,
  FISCAL_DATA = 4,
  EVENT_WITH_SIGNATURE = 5,
  EVENT_MFDSIZE = 6,
  TIMELESS_CMD_ZLIB = 7,
  INIT_TIME_CMD_ZLIB = 8,
  FINISH_TIME_CMD_ZLIB = 9,
  BOTH_TIMES_CMD_ZLIB = 10,
  FISCAL_DATA_ZLIB = 11,
  EVENT_WITH_SIGNATURE_ZLIB = 12,
  EVENT_MFDSIZE_ZLIB = 13,
  EVENT_WITH_INIT_SIG_ZLIB = 14,
  EVENT_WITH_HASH = 15,    // reserved: never written, never accepted
  EVENT_WITH_HASH_D = 16,  // reserved: never written, never accepted
  LOG_ITEM = 17,
  LOG_ITEM_COMPACTED_2 = 18
};

// Printer model, read from the container's footer; it decides the framing of
// the stored journal files.
enum MODELO_ECF { DESCONHECIDO = 0, VQ7100RXSZ = 1, VQ7100RXSZ_II = 2 };

// Selection mode of a report or search.
enum EModoParametro {
  DATA = 0,
  CRZ = 1,
  COO = 2,
  CCF = 3,
  CB_CFE = 4,
  TOTAL = 5
};

// Parameters of a journal file search. m_iSearchMode is a header element type
// (hDATE..hCCF) or hTOTAL (5) for every file.
struct SearchParameters {
  uint32_t m_iSearchMode;
  uint32_t m_iSearchIniValue;
  uint32_t m_iSearchEndValue;
  uint32_t m_bSearchFlag;      // 1 once the range has been entered
  uint32_t m_iRezFileCounter;  // journal files seen so far
};

namespace velqara {

// Header.
const uint32_t kHeaderElementSize = 5;    // type byte + 4-byte value
const uint32_t kHeaderMaxElements = 4;    // what a FileHeader holds
const uint32_t kHeaderOverhead = 2;       // the length byte and EOH
const uint8_t kHeaderTerminator = 0xFF;

// The header of every journal file the writer makes (the movement's file
// and its twins alike): these elements, in this order, so that its length
// byte is kJournalHeaderLength (22).
const uint8_t kJournalHeaderTypes[] = {hDATE, hCRZ, hCOO, hCCF};
const uint32_t kJournalHeaderElements =
    sizeof(kJournalHeaderTypes) / sizeof(kJournalHeaderTypes[0]);
const uint32_t kJournalHeaderLength =
    kJournalHeaderElements * kHeaderElementSize + kHeaderOverhead;
static_assert(kJournalHeaderElements <= kHeaderMaxElements,
              "a FileHeader holds the writer's header");

// Record envelope.
const uint32_t kRecordHeadSize = 3;      // type + 16-bit length
const uint32_t kLongRecordHeadSize = 5;  // type + 32-bit length
const uint32_t kCommandPayloadMax = 4096;    // stored command payload
const uint32_t kCommandInflatedMax = 8192;   // inflated command payload
const uint32_t kSnapshotPayloadMax = 65535;  // stored snapshot payload
const uint32_t kSnapshotInflatedMax = 65000; // inflated snapshot text
const uint32_t kCompressBufferSize = 4096;   // the writer's deflate buffer
const uint32_t kSignatureMax = 32;           // signature field of a record
const uint32_t kTimeFieldSize = 4;           // times and free space

// Container.
const uint32_t kSubFileHeadSize = 5;  // 4-byte size + type byte
const uint32_t kBlockSize = 32;       // length byte + 31 data bytes
const uint32_t kBlockDataSize = 31;
const uint8_t kNoSubFileType = 255;   // "no valid next sub-file"

// File names on the journal volume.
const char kRezExtension[] = ".REZ";
const char kRecExtension[] = ".REC";
const char kRefExtension[] = ".REF";
const size_t kExtensionLength = 4;

// Classifies a journal file name by its last four characters, case
// sensitively: ".REZ" REZ_FILE, ".REC" REC_FILE, ".REF" FD_REC_FILE; any
// other name, and a null one, UNKNOWN_FILE. (The logger service's message
// wrapper of the same name lives in storage/logger_service.h.)
int DetectLogExtensiontype(const char* name);

// Journal paths on the volume, from the calendar date of the file's opening
// time and its CRZ: year directory "2014", month directory "2014\03", file
// "2014\03/15030123.REZ" (the CRZ has at least four digits). Each writes a
// terminated text into out and returns its length, or -1 when it does not
// fit in size bytes (out then holds an empty text when size > 0).
int FormatJournalYearDir(int year, char* out, size_t size);
int FormatJournalMonthDir(int year, int month, char* out, size_t size);
int FormatJournalFilePath(int year, int month, int day, int crz, char* out,
                          size_t size);

// Big-endian helpers of the formats.
inline uint32_t ReadBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint16_t ReadBigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void WriteBigEndian32(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void WriteBigEndian16(uint16_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace velqara

#endif  // VELQARA_JOURNAL_JOURNAL_FORMAT_H_
