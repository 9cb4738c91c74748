// Where a basic-software image lies on the serial flash "spiflash0" and what
// marks it complete: shared by the uploader that writes it and by whatever
// reads it back.
#ifndef VELQARA_LIVE_SERVICES_UPLOADER_FORMAT_H_
#define VELQARA_LIVE_SERVICES_UPLOADER_FORMAT_H_

#include <stdint.h>

namespace upload_format {

// The candidate half begins at this flash address; it is also the largest
// image.
constexpr uint32_t kCandidateStart = 0x420000;
constexpr uint32_t kAreaSize = 0x420000;
// Image offsets: the version (major, minor, patch) and the flags page.
constexpr uint32_t kVersionOffset = 7392;
constexpr uint32_t kFlagsOffset = 8448;
// The flags page's first little-endian word once the image is complete; its
// second word may not exceed kSizeWordLimit.
constexpr uint32_t kMarker = 0x19710524;
constexpr uint32_t kSizeWordLimit = 0x41FFFF;
// The image ends in a raw RSA signature of this many bytes, made with the
// maker's key over the MD5 digest of every byte before it: the signed block
// is 112 zero bytes and the 16-byte digest.
constexpr uint32_t kSignatureSize = 128;
// A download or export of the image reads its size from the flags page's
// second word (byte kSizeWordOffset), sends kDownloadHeaderBytes more than
// that, and never more than kMaxDownloadBytes in all.
constexpr uint32_t kSizeWordOffset = 4;
constexpr uint32_t kDownloadHeaderBytes = 256;
constexpr uint32_t kMaxDownloadBytes = 4u * 1024 * 1024;
// Data bytes in one upload packet.
constexpr uint32_t kPacketBytes = 1021;

}  // namespace upload_format

#endif  // VELQARA_LIVE_SERVICES_UPLOADER_FORMAT_H_
