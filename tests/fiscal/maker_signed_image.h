// Basic-software images for the upload tests: the last 128 bytes replaced
// by a raw signature over the MD5 of the bytes before them, made with the
// maker's key (the one the software crypto chip checks), with a key the chip
// does not know, or left as zeros.
#ifndef VELQARA_TESTS_FISCAL_MAKER_SIGNED_IMAGE_H_
#define VELQARA_TESTS_FISCAL_MAKER_SIGNED_IMAGE_H_

#include <string>

namespace velqara_test {

enum class Signer { kMaker, kOther, kNone };

// `image` (at least 128 bytes) with its signature in its last 128 bytes.
std::string SignImage(std::string image, Signer signer);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCAL_MAKER_SIGNED_IMAGE_H_
