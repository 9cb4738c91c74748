// The signature check of a downloaded file: the footer search, the
// signature text and the host's key text. Input: the key text, a zero
// byte, then the file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reports/validate_mfd_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = velqara_fuzz::SplitInput(data, size, 2);
  const std::string& key = parts[0];
  const std::string& file = parts[1];
  velqara_fuzz::WritePrivateFile(file);
  const char* path = velqara_fuzz::PrivateFile().c_str();
  velqara::HostKeyExponentText(key.c_str());
  ValidateMFDFile validator;
  validator.validateMFD(path, key.c_str());
  int64_t signed_length = validator.findLastData(path);
  if (signed_length < 0 || signed_length > static_cast<int64_t>(file.size())) {
    abort();
  }
  char signature[257];
  signature[256] = 'x';
  if (validator.findSignature(path, signed_length, signature) &&
      signature[256] != '\0') {
    abort();
  }
  return 0;
}
