// Raw RSA operations without padding, as the library's signatures use them:
// a block read as a big-endian number, raised to an exponent modulo the
// modulus, written back as a block of the modulus's size.
//
// The operation is refused (false, with a one-line reason) unless the
// modulus is positive, is exactly `size` bytes long (its first byte not
// zero), the exponent is positive and the block, read as a number, is below
// the modulus. On a refusal `out` is left all zero. Nothing is logged.
#ifndef VELQARA_REPORTS_RAW_RSA_H_
#define VELQARA_REPORTS_RAW_RSA_H_

#include <stddef.h>

#include <string>

#include <openssl/bn.h>

namespace velqara {

// The public operation (verification, recovering a signed block).
bool RawRsaPublic(const BIGNUM* modulus, const BIGNUM* exponent,
                  const unsigned char* in, size_t size, unsigned char* out,
                  std::string* reason);

// The private operation (signing) in constant time; the exponent is secret.
bool RawRsaPrivate(const BIGNUM* modulus, const BIGNUM* private_exponent,
                   const unsigned char* in, size_t size, unsigned char* out,
                   std::string* reason);

// Reads the leading run of hexadecimal digits (either case) of at most
// max_digits characters of text, ignoring what follows it. Null when the
// text is null, has no leading hexadecimal digit, or memory runs out. The
// caller frees the number (BN_clear_free).
BIGNUM* HexPrefixToBignum(const char* text, size_t max_digits);

// The texts of the crypto library's pending errors, joined by "; ", and the
// queue cleared; "" when none is pending.
std::string TakeCryptoErrors();

}  // namespace velqara

#endif  // VELQARA_REPORTS_RAW_RSA_H_
