// The bytes of the host protocol on a command interface, in both
// directions: the command frame the host sends (and the journal keeps as
// received), its one-byte transmissions, the printer's one-byte and
// six-byte answers and its reply package.
//
// Host to printer:
//   SYN                   synchronise
//   ENQ, SPR              the status request: reply package number SPR
//   command frame         SOH, SEQ, CMD, EXT, LEN low, LEN high (the six
//                         control bytes), LEN parameter bytes (at most
//                         1024), CHK
// Printer to host:
//   ACK                   the frame was taken
//   NAK or WAK, CAT, RET0, three zeros
//                         refused: a bad frame (NAK), busy (WAK)
//   SYN, SEQ              the answer to SYN
//   reply package         SOH, SEQ, CMD, EXT, CAT, RET0-RET3, TBR (16 bits,
//                         low byte first), TBR data bytes (at most 4096),
//                         CHK
//
// A command code below 255 travels as CMD with EXT 0; any other as CMD
// 0xFF and EXT the code less 255 (modulo 256), and reads back as 255 plus
// EXT. CHK is the 8-bit sum of every byte between SOH and CHK.
//
// Constants and pure functions only: no state, safe from any thread. The
// functions read and write only the bytes they are given; no value of them
// makes one fail.
#ifndef VELQARA_PROTOCOL_HOST_FRAME_H_
#define VELQARA_PROTOCOL_HOST_FRAME_H_

#include <stddef.h>
#include <stdint.h>

namespace host_frame {

// The one-byte transmissions.
constexpr uint8_t kSOH = 0x01;
constexpr uint8_t kENQ = 0x05;
constexpr uint8_t kACK = 0x06;
constexpr uint8_t kWAK = 0x11;
constexpr uint8_t kNAK = 0x15;
constexpr uint8_t kSYN = 0x16;

// The command frame: positions of its control bytes, its sizes.
constexpr uint32_t kStart = 0;  // SOH
constexpr uint32_t kSequence = 1;
constexpr uint32_t kCode = 2;
constexpr uint32_t kExtension = 3;
constexpr uint32_t kLengthLow = 4;
constexpr uint32_t kLengthHigh = 5;
constexpr uint32_t kControlBytes = 6;
constexpr uint32_t kMaxParameters = 1024;
constexpr uint32_t kFraming = kControlBytes + 1;  // every byte but the parameters
constexpr uint32_t kMaxFrameSize = kFraming + kMaxParameters;

// The code byte of the codes that travel with an extension byte, and the
// code an extension byte of 0 stands for.
constexpr uint8_t kExtendedCode = 0xFF;
constexpr int32_t kExtendedCodeBase = 255;

// The command code of a code byte and its extension byte.
inline int32_t DecodeCode(uint8_t code, uint8_t extension) {
  return code == kExtendedCode ? kExtendedCodeBase + extension : code;
}

// The code byte and the extension byte that carry `code`.
inline void EncodeCode(int32_t code, uint8_t* code_byte, uint8_t* extension) {
  if (code >= kExtendedCodeBase) {
    *code_byte = kExtendedCode;
    *extension = static_cast<uint8_t>((code - kExtendedCodeBase) & 0xFF);
  } else {
    *code_byte = static_cast<uint8_t>(code & 0xFF);
    *extension = 0;
  }
}

// LEN of the six control bytes at `control`, as sent (not limited).
inline uint32_t ParameterCount(const uint8_t* control) {
  return control[kLengthLow] + 256u * control[kLengthHigh];
}

// `sum` plus the `count` bytes at `bytes`, modulo 256: CHK is the sum of
// the bytes it follows but SOH.
inline uint8_t SumBytes(const uint8_t* bytes, size_t count, uint8_t sum = 0) {
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

}  // namespace host_frame

// The printer's answers: the bytes it sends, the positions of the reply
// package's fields, its sizes and the status bits of RET0.
namespace reply_format {
using host_frame::kACK;
using host_frame::kNAK;
using host_frame::kSOH;
using host_frame::kSYN;
using host_frame::kWAK;
constexpr int kSeq = 1;
constexpr int kCmd = 2;
constexpr int kExt = 3;
constexpr int kCat = 4;
constexpr int kRet = 5;  // four bytes
constexpr int kTbr = 9;  // two bytes
constexpr int kData = 11;
constexpr int kFraming = 12;         // every byte but the data
constexpr int kMaxData = 4096;
constexpr int kPackageSize = kMaxData + kFraming;
constexpr int kRefusalSize = 6;      // NAK and WAK
// RET0 of the status-only package.
constexpr uint8_t kStatusLastPackage = 1;
constexpr uint8_t kStatusPaperNearEnd = 2;
constexpr uint8_t kStatusIntervention = 4;  // the mode includes MIT or MIL
constexpr uint8_t kStatusCoverOpen = 8;
constexpr uint8_t kStatusNoPaper = 0x10;
}  // namespace reply_format

#endif  // VELQARA_PROTOCOL_HOST_FRAME_H_
