// Layout of the command payloads inside journal records, shared by the
// journal's writers and its readers.
//
// Command payload (types 0-3, 5, 6 and the zlib twins, after the fields in
// front of it that journal/journal_record.h splits off):
//
//   version (1) | control bytes (6) | parameters (LEN) | checksum (1)
//
// that is, a version byte and the host's command frame as received
// (protocol/host_frame.h): SOH, sequence, code (0xFF for codes above 254),
// extension (code - 255 after 0xFF, else 0), LEN low byte, LEN high byte;
// the checksum is the 8-bit sum of control bytes 1 to 5 and the parameters.
//
// Compact sale-item payload (types 17 and 18): version, the six control
// bytes of a sale-item frame whose LEN is the body's length, the body, and
// the checksum over control bytes 1 to 5 and the body. Body:
//
//   code descriptor (1)  bits 7-4 kind (1 numeric, 0 text), bits 3-0 length L
//   code                 numeric: 6 bytes, unsigned 48-bit big-endian value;
//                        text: L characters
//   description length D (1), then D characters (D at most 233)
//   unit (3)             NUL-filled
//   quantity             variable-length integer (Util::EncodeInt)
//   unit value           variable-length integer
//   tax byte (1)         bits 7-5 tax kind, bits 4-0 tax index
//   decimals byte (1)    bit 7 item type, bit 6 calculation ('T' when set),
//                        bits 5-3 quantity decimals, bits 2-0 value decimals

#ifndef VELQARA_JOURNAL_JOURNAL_PAYLOAD_FORMAT_H_
#define VELQARA_JOURNAL_JOURNAL_PAYLOAD_FORMAT_H_

#include <stdint.h>

#include "protocol/host_frame.h"

namespace velqara {

// Command payload.
const uint32_t kPayloadVersionOffset = 0;
const uint32_t kPayloadControlOffset = 1;
const uint32_t kPayloadParameterOffset =  // version + control bytes
    kPayloadControlOffset + host_frame::kControlBytes;
const uint32_t kPayloadOverhead = kPayloadParameterOffset + 1;  // ... + checksum
const uint8_t kOwnFrameSequence = 0x01;  // frames the firmware builds itself

// Compact sale-item body.
const uint8_t kItemCodeKindNumeric = 1;  // high nibble of the descriptor
const uint32_t kItemCodeMax = 14;
const uint32_t kItemNumericCodeBytes = 6;
const uint32_t kItemDescriptionMax = 233;
const uint32_t kItemUnitBytes = 3;
const uint32_t kItemQuantityBytes = 4;         // type 18
const uint32_t kLogItemQuantityBytes = 3;      // type 17
const uint32_t kItemValueBytes = 4;
const uint32_t kItemBodyMax = 262;
const uint32_t kItemRebuildBufferSize = 2048;  // a rebuilt sale-item payload
const uint8_t kDecimalsItemTypeBit = 0x80;
const uint8_t kDecimalsTruncateBit = 0x40;     // calculation 'T'; else 'A'
const uint32_t kTaxKindCount = 8;
const uint8_t kTaxIndexMask = 0x1F;

// Tax kind letters by the kind number of the tax byte.
extern const char* const kTaxKindLetters[kTaxKindCount];

// The journal's total size in bytes, against which the free space of a
// free-space record is turned into a percentage.
const uint32_t kJournalTotalBytes = 981467136;

}  // namespace velqara

#endif  // VELQARA_JOURNAL_JOURNAL_PAYLOAD_FORMAT_H_
