// The library's own EAD signing key (1024-bit RSA), in its stored form: the
// modulus and public exponent as hexadecimal text, and the private exponent
// only as an AES-256-CBC ciphertext (PKCS#7 padding) whose key and IV are
// derived with EVP_BytesToKey (SHA-1, 5 rounds) from a salt and a pass
// phrase that are built at run time, never stored as text.
//
// The public half is published as keys/ead_public.pem in the source tree.
#ifndef VELQARA_REPORTS_EAD_KEY_H_
#define VELQARA_REPORTS_EAD_KEY_H_

#include <stddef.h>

namespace velqara {

extern const char kEadModulusHex[];         // 256 digits
extern const char kEadPublicExponentHex[];  // 2 digits

enum {
  kEadPrivateCipherSize = 144,
  kEadSaltSize = 8,
  kEadPassPhraseSize = 22
};
extern const unsigned char kEadPrivateCipher[kEadPrivateCipherSize];

// Writes the salt and the pass phrase; the caller wipes them after use.
void BuildEadSalt(unsigned char salt[kEadSaltSize]);
void BuildEadPassPhrase(unsigned char phrase[kEadPassPhraseSize]);

}  // namespace velqara

#endif  // VELQARA_REPORTS_EAD_KEY_H_
