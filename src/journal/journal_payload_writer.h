// The writer's encoders of journal command payloads (layout in
// journal/journal_payload_format.h): the frame of an executed command and
// the compact body of a sale item with its tax and decimals bytes.
//
// Pure functions over caller buffers; no allocation, no state, safe from any
// thread. They check only what keeps them inside the caller's buffer.

#ifndef VELQARA_JOURNAL_JOURNAL_PAYLOAD_WRITER_H_
#define VELQARA_JOURNAL_JOURNAL_PAYLOAD_WRITER_H_

#include <stdint.h>

#include "journal/journal_payload_format.h"

namespace velqara {

// Bytes a frame of `parameter_size` parameter bytes takes: the control
// bytes, the parameters and the checksum.
inline uint32_t CommandFrameSize(uint32_t parameter_size) {
  return host_frame::kControlBytes + parameter_size + 1;
}

// Writes the frame of `code` around `parameter_size` bytes of `parameters`
// (none when the size is 0) into `out`, which must hold
// CommandFrameSize(parameter_size) bytes: 0x01, sequence 1, the code (0xFF
// and code + 1 modulo 256 for codes above 254, else the code and 0), the
// length low byte first, the parameters and the 8-bit sum of bytes 1 to the
// last parameter. Returns the frame's length.
uint32_t EncodeCommandFrame(int code, const unsigned char* parameters,
                            uint32_t parameter_size, unsigned char* out);

// The tax byte: one-letter kinds "S" 1, "I" 2, "F" 3, "N" 4, any other 0;
// other kinds "IS" 5, "FS" 6, "NS" 7, any other (an empty or null kind too)
// 5; in bits 7-5, the index & 0x1F in bits 4-0.
uint8_t EncodeTaxByte(const char* kind, int index);

// The decimals byte: 0x80 for a non-zero item type, 0x40 for calculation
// 'T', (quantity decimals & 7) << 3, value decimals & 7.
uint8_t EncodeDecimalsByte(int item_type, char calculation,
                           int quantity_decimals, int value_decimals);

// The fields of a sale item that its compact body carries. Texts are
// NUL-terminated; the unit's first three bytes are used.
struct CompactItemFields {
  const char* code;         // at most 14 characters are kept
  const char* description;  // at most 233
  const char* unit;         // NUL-filled to 3 bytes
  uint32_t quantity;        // in units of 10^-quantity_decimals
  uint32_t unit_value;      // in units of 10^-value_decimals
  const char* tax_kind;
  int tax_index;
  int quantity_decimals;
  int value_decimals;
  char calculation;         // 'T' truncate, else 'A'
};

// Writes the compact body of `item` into `out` (`size` bytes; kItemBodyMax
// always suffice) and returns its length: a code of at most 14 digits as
// descriptor 0x10 | L and its 48-bit big-endian value, any other code as
// descriptor L and its characters (a longer code is cut to 14 and is text);
// the description length and text, the 3 unit bytes, the quantity and unit
// value as variable-length integers (nothing for a value of 2^29 or more),
// the tax byte and the decimals byte with item type 0. Returns 0 for a null
// buffer or one too small for this body.
uint32_t EncodeCompactItemBody(const CompactItemFields& item, unsigned char* out,
                               uint32_t size);

}  // namespace velqara

#endif  // VELQARA_JOURNAL_JOURNAL_PAYLOAD_WRITER_H_
