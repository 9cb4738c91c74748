// The signature check of a CF-e XML document: the signature block and value
// scans, the digest that skips the value, and the key text. Input: the key
// text, a zero byte, then the document.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reports/validate_cfe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = velqara_fuzz::SplitInput(data, size, 2);
  const std::string& key = parts[0];
  const std::string& document = parts[1];
  velqara_fuzz::WritePrivateFile(document);
  const char* path = velqara_fuzz::PrivateFile().c_str();
  {
    ValidateCFeFile validator;
    validator.validateCFe(path, key.c_str());
  }
  {
    ValidateCFeFile validator;
    if (validator.findSignatureTag(path)) {
      char signature[ValidateCFeFile::kSignatureTextMax + 1];
      if (validator.findSignatureValue(path, signature, sizeof(signature))) {
        if (strlen(signature) > ValidateCFeFile::kSignatureTextMax) abort();
        unsigned char digest[16];
        validator.digestWithoutSignatureValue(path, digest);
      }
    }
  }
  // The Base64 reader on the key text, into an output of the size it needs.
  const unsigned int in_size = static_cast<unsigned int>(
      key.size() < 255 ? key.size() : 255);
  std::vector<unsigned char> out((in_size * 6 + 7) / 8 + 1, 0);
  ValidateCFeFile::Base64ToStreamHex(key.c_str(), out.data(), in_size);
  return 0;
}
