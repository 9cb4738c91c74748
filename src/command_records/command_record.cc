/*
 * Turns journal records back into command frames. DecodeCommandRecord picks the path by record
 * type: an ordinary command body goes straight to DecodeCommandPayload, while a compact sale item
 * is first expanded by RebuildCompactItem into the caller's buffer and then decoded the same way.
 * FittingControlBytes holds the one test of whether a command fits its body, so the full decoder
 * and CommandRecordControlBytes refuse by the same rule.
 */
#include "command_records/command_record.h"

#include <stdio.h>
#include <string.h>

#include "foundation/util.h"
#include "journal/journal_payload_format.h"
#include "platform/devices/prn_buffer.h"
#include "storage/component_logger.h"

namespace velqara {

// The position is the code: the top three bits of a tax byte index this table, so reordering the
// entries changes how stored items read.
const char* const kTaxKindLetters[kTaxKindCount] = {"T",  "S",  "I",  "F",
                                                    "N",  "IS", "FS", "NS"};

namespace {

// Reads a compact-item body between at and end; every take fails rather
// than pass end.
class BodyCursor {
 public:
  BodyCursor(const uint8_t* at, const uint8_t* end) : at_(at), end_(end) {}

  uint32_t Left() const { return static_cast<uint32_t>(end_ - at_); }
  const uint8_t* Take(uint32_t n) {
    // Comparing n with the bytes left, instead of forming at_ + n first, keeps an oversized n from
    // producing a pointer past the body.
    if (n > Left()) return nullptr;
    const uint8_t* p = at_;
    at_ += n;
    return p;
  }
  // A variable-length integer of at most max_bytes; a form the decoder
  // refuses reads as 0 and takes nothing.
  uint32_t TakeInt(uint32_t max_bytes) {
    unsigned value = 0;
    uint32_t limit = Left() < max_bytes ? Left() : max_bytes;
    at_ += Util::DecodeInt(&value, at_, limit);
    return value;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

// Copies n bytes into a terminated text of at most n characters (a NUL
// inside ends it, as a C field would).
void CopyField(const uint8_t* from, uint32_t n, char* to) {
  memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

int TakeSnapshotText(const JournalRecord& record, ComponentLogger* component) {
  if (!IsSnapshotRecordType(record.type)) return 0;
  PRN_BUFFER* text = AllocatePrnBuffer(record.body_length);
  if (text == nullptr) return 0;
  memcpy(text->m_Data, record.body, record.body_length);
  text->m_Length = record.body_length;
  // The component gets the buffer here, and this function does not release it afterwards. No
  // terminator is added, so m_Length marks the end of the text.
  component->SetComponentBuffer(text);
  return 1;
}

void KeepSignatureAndFreeSpace(const JournalRecord& record, char* signature,
                               uint32_t* free_space) {
  if (record.signature_size > 0) {
    memcpy(signature, record.signature, record.signature_size);
  }
  if (record.type == EVENT_MFDSIZE || record.type == EVENT_MFDSIZE_ZLIB) {
    *free_space = record.free_space;
  }
}

bool IsCommandRecordType(uint8_t type) {
  return RecordPayloadLimit(type) != 0 && !IsSnapshotRecordType(type);
}

int DecodeCommandRecord(const JournalRecord& record, uint8_t* item_buffer,
                        uint32_t item_capacity, CommandDataFisco* frame,
                        uint8_t* version) {
  const uint8_t* body = record.body;
  uint32_t length = record.body_length;
  switch (record.type) {
    case LOG_ITEM:
    case LOG_ITEM_COMPACTED_2: {
      // The checksum covers the compact bytes, so it is tested before the rebuild writes a
      // different text and LEN.
      if (record.type == LOG_ITEM && !VerifyLogItemCheckSum(body, length)) {
        return kCommandItemChecksumWrong;
      }
      int rebuilt = RebuildCompactItem(
          body, length,
          record.type == LOG_ITEM ? kLogItemQuantityBytes : kItemQuantityBytes,
          item_buffer, item_capacity);
      if (rebuilt < 0) return kCommandRebuildFailed;
      // The rebuilt payload has no checksum byte: the frame's is computed.
      if (!DecodeCommandPayload(item_buffer, static_cast<uint32_t>(rebuilt),
                                false, frame, version)) {
        return kCommandRecordBad;
      }
      frame->RecalculateChecksum();
      return kCommandDecoded;
    }
    default:
      if (!IsCommandRecordType(record.type)) return kCommandRecordBad;
      return DecodeCommandPayload(body, length, true, frame, version)
                 ? kCommandDecoded
                 : kCommandRecordBad;
  }
}

namespace {

// The control bytes of a logged command of `length` bytes, of which the
// first `held` are at body, and its parameter count; null when the command
// does not fit length, its LEN is above 1024 or its control bytes are not
// held.
const uint8_t* FittingControlBytes(const uint8_t* body, uint32_t held,
                                   uint32_t length, bool with_checksum,
                                   uint32_t* parameters) {
  // Both lengths must reach the parameters before LEN is read, since the count comes from the
  // control bytes themselves.
  if (length < kPayloadParameterOffset || held < kPayloadParameterOffset) {
    return nullptr;
  }
  const uint8_t* ctrl = body + kPayloadControlOffset;
  *parameters = host_frame::ParameterCount(ctrl);
  uint32_t needed =
      kPayloadParameterOffset + *parameters + (with_checksum ? 1 : 0);
  if (*parameters > host_frame::kMaxParameters || length < needed) return nullptr;
  return ctrl;
}

}  // namespace

bool CommandRecordControlBytes(const JournalRecord& record, uint8_t* ctrl) {
  // RebuildCompactItem replaces the LEN of a compact item, so its stored control bytes are not
  // those the decoded frame gets.
  if (record.type == LOG_ITEM || record.type == LOG_ITEM_COMPACTED_2 ||
      !IsCommandRecordType(record.type)) {
    return false;
  }
  uint32_t parameters;
  // The fit is judged on the whole body, passed bytes included, but only the held bytes are read,
  // so a command with some parameters not held can still give its control bytes.
  const uint8_t* found = FittingControlBytes(
      record.body, record.body_length,
      record.body_length + record.body_passed, true, &parameters);
  if (found == nullptr) return false;
  memcpy(ctrl, found, host_frame::kControlBytes);
  return true;
}

bool DecodeCommandPayload(const uint8_t* body, uint32_t length,
                          bool with_checksum, CommandDataFisco* cmdData,
                          uint8_t* version) {
  uint32_t parameters;
  const uint8_t* ctrl =
      FittingControlBytes(body, length, length, with_checksum, &parameters);
  // Refusal comes before the first write, so a rejected body leaves *version and the frame
  // unchanged.
  if (ctrl == nullptr) return false;
  *version = body[kPayloadVersionOffset];
  memcpy(cmdData->m_CtrlBuffer, ctrl, host_frame::kControlBytes);
  cmdData->SetCommandLength(ctrl);
  memcpy(cmdData->m_CmdBuffer, body + kPayloadParameterOffset, parameters);
  if (with_checksum) cmdData->m_Checksum = body[kPayloadParameterOffset + parameters];
  // DecodeCommandCode gets no argument and works from the frame, so the copies above must come
  // first.
  cmdData->m_Cmd = cmdData->DecodeCommandCode();
  return true;
}

int VerifyLogItemCheckSum(const uint8_t* payload, uint32_t length) {
  if (payload == nullptr || length < kPayloadOverhead) return 0;
  // The sum starts at the sequence byte and stops before the checksum. For a length of 20 it adds
  // the 17 bytes 2 to 18 and compares their 8-bit sum with byte 19.
  const uint32_t first = kPayloadControlOffset + host_frame::kSequence;
  return host_frame::SumBytes(payload + first, length - 1 - first) == payload[length - 1] ? 1 : 0;
}

int RebuildCompactItem(const uint8_t* payload, uint32_t length,
                       uint32_t quantity_bytes, uint8_t* out,
                       uint32_t capacity) {
  if (payload == nullptr || out == nullptr ||
      capacity < kItemRebuildBufferSize || length < kPayloadOverhead) {
    return -1;
  }
  // The body runs from the descriptor to the checksum byte.
  BodyCursor body(payload + kPayloadParameterOffset, payload + length - 1);

  const uint8_t* descriptor = body.Take(1);
  if (descriptor == nullptr) return -1;
  // The low four bits give the code's length and the high four its kind; the length is clipped so
  // that code has room for its terminator.
  uint32_t code_length = *descriptor & 0x0F;
  if (code_length > kItemCodeMax) code_length = kItemCodeMax;
  char code[kItemCodeMax + 1];
  if ((*descriptor >> 4) == kItemCodeKindNumeric) {
    const uint8_t* digits = body.Take(kItemNumericCodeBytes);
    if (digits == nullptr) return -1;
    uint64_t value = 0;
    for (uint32_t i = 0; i < kItemNumericCodeBytes; ++i) {
      value = value << 8 | digits[i];
    }
    char text[24];
    snprintf(text, sizeof(text), "%llu",
             static_cast<unsigned long long>(value));
    text[kItemCodeMax] = '\0';
    uint32_t text_length = static_cast<uint32_t>(strlen(text));
    // The stored number has no leading zeros, and the length restores them: bytes ending in 0x01
    // 0x02 after zeros give 258, which with length 6 becomes 000258. When the number has at least
    // as many digits as the length, its first code_length digits are kept.
    if (code_length > text_length) {
      uint32_t pad = code_length - text_length;
      memset(code, '0', pad);
      memcpy(code + pad, text, text_length + 1);
    } else {
      memcpy(code, text, code_length);
      code[code_length] = '\0';
    }
  } else {
    const uint8_t* text = body.Take(code_length);
    if (text == nullptr) return -1;
    CopyField(text, code_length, code);
  }

  const uint8_t* description_length = body.Take(1);
  if (description_length == nullptr ||
      *description_length > kItemDescriptionMax) {
    return -1;
  }
  const uint8_t* description_bytes = body.Take(*description_length);
  const uint8_t* unit_bytes =
      description_bytes == nullptr ? nullptr : body.Take(kItemUnitBytes);
  if (unit_bytes == nullptr) return -1;
  char description[kItemDescriptionMax + 1];
  CopyField(description_bytes, *description_length, description);
  char unit[kItemUnitBytes + 1];
  CopyField(unit_bytes, kItemUnitBytes, unit);

  // TakeInt cannot report a failure; a body with no bytes left here yields zeros and is refused at
  // the tax byte.
  uint32_t quantity = body.TakeInt(quantity_bytes);
  uint32_t value = body.TakeInt(kItemValueBytes);
  const uint8_t* tax_byte = body.Take(1);
  const uint8_t* decimals_byte =
      tax_byte == nullptr ? nullptr : body.Take(1);
  if (decimals_byte == nullptr) return -1;
  SSitTributaria tax = DecodeTaxByte(*tax_byte);
  int item_type, quantity_decimals, value_decimals;
  char calculation;
  DecodeDecimalsByte(*decimals_byte, &item_type, &calculation,
                     &quantity_decimals, &value_decimals);

  // payload and out must not overlap, as memcpy requires. The copied LEN is still the compact one
  // until it is overwritten below.
  memcpy(out, payload, kPayloadParameterOffset);
  char* text = reinterpret_cast<char*>(out + kPayloadParameterOffset);
  // Code 000258, description PAO, tax T index 1, unit UN, quantity 1500 with 3 decimals, value 250
  // with 2 and calculation T give 000258|PAO|T01|UN|1500|3|250|2|T| with LEN 33. The numbers stay
  // unscaled integers, each followed by its decimals.
  int written = snprintf(text, capacity - kPayloadParameterOffset,
                         "%s|%s|%s%02d|%s|%u|%d|%u|%d|%c|", code, description,
                         tax.m_cTipo, static_cast<int>(tax.m_iIndice), unit,
                         quantity, quantity_decimals, value, value_decimals,
                         calculation);
  if (written < 0 ||
      static_cast<uint32_t>(written) > host_frame::kMaxParameters) {
    return -1;
  }
  uint8_t* ctrl = out + kPayloadControlOffset;
  // LEN is split into two bytes: a text of 260 characters gives low 4 and high 1.
  ctrl[host_frame::kLengthLow] = static_cast<uint8_t>(written & 0xFF);
  ctrl[host_frame::kLengthHigh] = static_cast<uint8_t>(written >> 8);
  return static_cast<int>(kPayloadParameterOffset) + written;
}

SSitTributaria DecodeTaxByte(uint8_t a_byByte) {
  SSitTributaria tax;
  memset(&tax, 0, sizeof(tax));
  // The zeroed struct and the size less one keep m_cTipo terminated. Tax byte 0xA3 has kind 5 and
  // index 3, which the rebuilt text shows as IS03.
  strncpy(tax.m_cTipo, kTaxKindLetters[a_byByte >> 5], sizeof(tax.m_cTipo) - 1);
  tax.m_iIndice = a_byByte & kTaxIndexMask;
  return tax;
}

void DecodeDecimalsByte(uint8_t t_byCasas, int* a_iTipoItem,
                        char* a_cTipoCalculo, int* a_iCasasQuant,
                        int* a_iCasasValor) {
  if (a_iTipoItem != nullptr) {
    *a_iTipoItem = (t_byCasas & kDecimalsItemTypeBit) != 0 ? 1 : 0;
  }
  if (a_cTipoCalculo != nullptr) {
    *a_cTipoCalculo = (t_byCasas & kDecimalsTruncateBit) != 0 ? 'T' : 'A';
  }
  // 0xDA is 11 011 010 in binary: item type 1, calculation T, 3 quantity decimals and 2 value
  // decimals.
  if (a_iCasasQuant != nullptr) *a_iCasasQuant = (t_byCasas >> 3) & 7;
  if (a_iCasasValor != nullptr) *a_iCasasValor = t_byCasas & 7;
}

}  // namespace velqara
