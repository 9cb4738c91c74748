// Basic-software images for the upload tests: the last 128 bytes replaced
// by a raw signature over the MD5 of the bytes before them, made with the
// maker's key (the one the software crypto chip checks), with a key the chip
// does not know, or left as zeros; or the maker's raw signature of a
// PKCS#1 v1.5 block (00 01 FF .. 00, the MD5 DigestInfo, the digest) in
// place of the block of 112 zero bytes and the digest the rule asks for.
#ifndef VELQARA_TESTS_FISCAL_MAKER_SIGNED_IMAGE_H_
#define VELQARA_TESTS_FISCAL_MAKER_SIGNED_IMAGE_H_

#include <string>

namespace velqara_test {

enum class Signer { kMaker, kOther, kNone, kMakerPkcs1 };

// `image` (at least 128 bytes) with its signature in its last 128 bytes.
std::string SignImage(std::string image, Signer signer);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCAL_MAKER_SIGNED_IMAGE_H_
