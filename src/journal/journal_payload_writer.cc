/*
 * Encodes command frames and compact sale items into the byte layouts that journal records store.
 * EncodeCompactItemBody builds the body in a local array, taking its last two bytes from the tax
 * and decimals encoders, and copies it out only once its length is known to fit.
 * EncodeCommandFrame writes straight into the caller's buffer without a size check, so the room
 * must be there beforehand.
 */
#include "journal/journal_payload_writer.h"

#include <string.h>

#include "foundation/util.h"
#include "journal/journal_payload_format.h"

namespace velqara {

namespace {

size_t BoundedLength(const char* text, size_t limit) {
  if (text == nullptr) return 0;
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

}  // namespace

uint32_t EncodeCommandFrame(int code, const unsigned char* parameters,
                            uint32_t parameter_size, unsigned char* out) {
  out[host_frame::kStart] = host_frame::kSOH;
  out[host_frame::kSequence] = kOwnFrameSequence;
  host_frame::EncodeCode(code, &out[host_frame::kCode], &out[host_frame::kExtension]);
  out[host_frame::kLengthLow] = static_cast<unsigned char>(parameter_size & 0xFF);
  out[host_frame::kLengthHigh] = static_cast<unsigned char>((parameter_size >> 8) & 0xFF);
  if (parameter_size > 0) memcpy(out + host_frame::kControlBytes, parameters, parameter_size);
  uint32_t end = host_frame::kControlBytes + parameter_size;
  // The start byte stays out of the sum. Without parameters, end is 6: the sum covers bytes 1 to 5
  // and the frame is 7 bytes long.
  out[end] = host_frame::SumBytes(out + host_frame::kSequence, end - host_frame::kSequence);
  return end + 1;
}

uint8_t EncodeTaxByte(const char* kind, int index) {
  int number = 0;
  // Two characters are enough to tell one-letter kinds from the rest; a null or empty kind has
  // length 0 and takes the else branch.
  size_t length = BoundedLength(kind, 2);
  if (length == 1) {
    switch (kind[0]) {
      case 'S': number = 1; break;
      case 'I': number = 2; break;
      case 'F': number = 3; break;
      case 'N': number = 4; break;
      default: number = 0; break;
    }
  } else {
    number = 5;
    if (length == 2 && kind[1] == 'S') {
      if (kind[0] == 'F') number = 6;
      if (kind[0] == 'N') number = 7;
    }
  }
  // "FS" with index 3 gives 6 << 5 | 3 = 0xC3.
  return static_cast<uint8_t>(number << 5 | (index & kTaxIndexMask));
}

uint8_t EncodeDecimalsByte(int item_type, char calculation,
                           int quantity_decimals, int value_decimals) {
  // Calculation 'T' with 3 quantity and 2 value decimals gives 0x40 | 0x18 | 0x02 = 0x5A.
  return static_cast<uint8_t>((item_type != 0 ? kDecimalsItemTypeBit : 0) |
                              (calculation == 'T' ? kDecimalsTruncateBit : 0) |
                              (quantity_decimals & 7) << 3 | (value_decimals & 7));
}

uint32_t EncodeCompactItemBody(const CompactItemFields& item, unsigned char* out,
                               uint32_t size) {
  if (out == nullptr) return 0;
  // Longest case, a 14-character text code: 1 + 14 + 1 + 233 + 3 + 4 + 4 + 2 = 262 bytes.
  unsigned char body[kItemBodyMax];
  uint32_t n = 0;
  // Counting one past the maximum exposes a longer code: 15 digits must become text, since their
  // first 14 would read as a different number.
  size_t full_length = BoundedLength(item.code, kItemCodeMax + 1);
  size_t code_length = full_length > kItemCodeMax ? kItemCodeMax : full_length;
  bool numeric = full_length <= kItemCodeMax;
  for (size_t i = 0; numeric && i < code_length; ++i) {
    numeric = item.code[i] >= '0' && item.code[i] <= '9';
  }
  if (numeric) {
    // The length keeps leading zeros recoverable: "007" is stored as 0x13 and the value 7. An
    // empty code also counts as numeric, giving 0x10 and six zero bytes.
    body[n++] = static_cast<unsigned char>(kItemCodeKindNumeric << 4 | code_length);
    uint64_t value = 0;  // at most 14 digits: below 2^47
    for (size_t i = 0; i < code_length; ++i) value = value * 10 + (item.code[i] - '0');
    for (int shift = 40; shift >= 0; shift -= 8) {
      body[n++] = static_cast<unsigned char>(value >> shift);
    }
  } else {
    body[n++] = static_cast<unsigned char>(code_length);
    memcpy(body + n, item.code, code_length);
    n += static_cast<uint32_t>(code_length);
  }
  size_t description_length = BoundedLength(item.description, kItemDescriptionMax);
  body[n++] = static_cast<unsigned char>(description_length);
  if (description_length > 0) memcpy(body + n, item.description, description_length);
  n += static_cast<uint32_t>(description_length);
  size_t unit_length = BoundedLength(item.unit, kItemUnitBytes);
  for (uint32_t i = 0; i < kItemUnitBytes; ++i) {
    body[n++] = i < unit_length ? static_cast<unsigned char>(item.unit[i]) : 0;
  }
  n += Util::EncodeInt(item.quantity, body + n, kItemQuantityBytes);
  n += Util::EncodeInt(item.unit_value, body + n, kItemValueBytes);
  body[n++] = EncodeTaxByte(item.tax_kind, item.tax_index);
  body[n++] = EncodeDecimalsByte(0, item.calculation, item.quantity_decimals,
                                 item.value_decimals);
  if (n > size) return 0;
  memcpy(out, body, n);
  return n;
}

}  // namespace velqara
