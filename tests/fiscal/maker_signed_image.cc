/*
 * SignImage hashes everything before the image's last 128 bytes, puts the digest at the end of a
 * 128-byte block, has the software crypto chip sign that block and writes the signature over those
 * last bytes.
 */
#include "fiscal/maker_signed_image.h"

#include <string.h>

#include "live_services/uploader_format.h"
#include "foundation/md5.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"

namespace velqara_test {

std::string SignImage(std::string image, Signer signer) {
  // The subtraction is unsigned, so an image shorter than the signature would wrap to a huge
  // length.
  const size_t body = image.size() - upload_format::kSignatureSize;
  unsigned char block[128] = {};
  if (signer == Signer::kMakerPkcs1) {
    static const unsigned char kMd5DigestInfo[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08,
                                                   0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d,
                                                   0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
    // This gives 128 - 16 - 18 = 94: FF fills bytes up to 92, and byte 93 keeps its zero as the
    // separator.
    const size_t info_at = sizeof block - 16 - sizeof kMd5DigestInfo;
    memset(block, 0xFF, info_at - 1);
    block[0] = 0x00;
    block[1] = 0x01;
    memcpy(block + info_at, kMd5DigestInfo, sizeof kMd5DigestInfo);
  }
  MD5_CTX md5;
  MD5Init(&md5);
  MD5Update(&md5, reinterpret_cast<const unsigned char*>(image.data()),
            static_cast<unsigned>(body));
  MD5Final(block + 112, &md5);
  std::string hex;
  if (signer == Signer::kMaker || signer == Signer::kMakerPkcs1) {
    hex = velqara::SoftwareCryptoChip::MakerSign(block);
  }
  if (signer == Signer::kOther) hex = velqara::SoftwareCryptoChip::ForgerSign(block);
  unsigned char signature[128] = {};
  if (!hex.empty()) CSignature::StreamASCIItoHex(hex.c_str(), signature, 256);
  image.replace(body, 128, reinterpret_cast<const char*>(signature), 128);
  return image;
}

}  // namespace velqara_test
