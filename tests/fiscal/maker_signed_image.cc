#include "fiscal/maker_signed_image.h"

#include "fiscal/uploader_format.h"
#include "foundation/md5.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/signature.h"

namespace velqara_test {

std::string SignImage(std::string image, Signer signer) {
  const size_t body = image.size() - upload_format::kSignatureSize;
  unsigned char block[128] = {};
  MD5_CTX md5;
  MD5Init(&md5);
  MD5Update(&md5, reinterpret_cast<const unsigned char*>(image.data()),
            static_cast<unsigned>(body));
  MD5Final(block + 112, &md5);
  std::string hex;
  if (signer == Signer::kMaker) hex = velqara::SoftwareCryptoChip::MakerSign(block);
  if (signer == Signer::kOther) hex = velqara::SoftwareCryptoChip::ForgerSign(block);
  unsigned char signature[128] = {};
  if (!hex.empty()) CSignature::StreamASCIItoHex(hex.c_str(), signature, 256);
  image.replace(body, 128, reinterpret_cast<const char*>(signature), 128);
  return image;
}

}  // namespace velqara_test
