/*
 * Raises a fixed-size block to an exponent modulo an RSA modulus through one shared routine, whose
 * flag picks ordinary or constant-time exponentiation. Arguments are checked before any big number
 * is created, and a failure in the arithmetic takes its reason from OpenSSL's error queue,
 * emptying it. A separate helper turns hexadecimal text into numbers the caller owns.
 */
#include "reports/raw_rsa.h"

#include <string.h>

#include <openssl/err.h>

namespace velqara {

namespace {

bool RawRsa(const BIGNUM* modulus, const BIGNUM* exponent, bool secret,
            const unsigned char* in, size_t size, unsigned char* out,
            std::string* reason) {
  // Cleared before the checks so that each refusal leaves zeros; in must not overlap out, or it is
  // wiped before being read.
  memset(out, 0, size);
  std::string ignored;
  std::string& why = reason != nullptr ? *reason : ignored;
  if (modulus == nullptr || exponent == nullptr || BN_is_negative(modulus) ||
      BN_is_zero(modulus)) {
    why = "invalid modulus";
    return false;
  }
  if (BN_is_negative(exponent) || BN_is_zero(exponent)) {
    why = "invalid exponent";
    return false;
  }
  // Leading zero bytes do not count: a 1024-bit modulus requires size 128.
  if (static_cast<size_t>(BN_num_bytes(modulus)) != size) {
    why = "data length does not match the modulus size";
    return false;
  }
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* base = BN_bin2bn(in, static_cast<int>(size), nullptr);
  BIGNUM* result = BN_new();
  BIGNUM* exp = BN_dup(exponent);
  bool ok = false;
  if (ctx == nullptr || base == nullptr || result == nullptr || exp == nullptr) {
    why = "out of memory";
  } else if (BN_ucmp(base, modulus) >= 0) {
    why = "data too large for modulus";
  } else {
    int done;
    if (secret) {
      // The flag is set on the copy, since the caller's exponent is const.
      BN_set_flags(exp, BN_FLG_CONSTTIME);
      done = BN_mod_exp_mont_consttime(result, base, exp, modulus, ctx, nullptr);
    } else {
      done = BN_mod_exp(result, base, exp, modulus, ctx);
    }
    // Padding keeps the block full width: a result of 5 with size 128 becomes 127 zero bytes, then
    // 0x05.
    if (done != 1 ||
        BN_bn2binpad(result, out, static_cast<int>(size)) !=
            static_cast<int>(size)) {
      memset(out, 0, size);
      why = TakeCryptoErrors();
      if (why.empty()) why = "modular exponentiation failed";
    } else {
      ok = true;
    }
  }
  // Reached with some pointers null after a failed allocation; these free functions accept null.
  BN_clear_free(exp);
  BN_clear_free(result);
  BN_clear_free(base);
  BN_CTX_free(ctx);
  return ok;
}

}  // namespace

bool RawRsaPublic(const BIGNUM* modulus, const BIGNUM* exponent,
                  const unsigned char* in, size_t size, unsigned char* out,
                  std::string* reason) {
  return RawRsa(modulus, exponent, false, in, size, out, reason);
}

bool RawRsaPrivate(const BIGNUM* modulus, const BIGNUM* private_exponent,
                   const unsigned char* in, size_t size, unsigned char* out,
                   std::string* reason) {
  return RawRsa(modulus, private_exponent, true, in, size, out, reason);
}

BIGNUM* HexPrefixToBignum(const char* text, size_t max_digits) {
  if (text == nullptr) return nullptr;
  std::string digits;
  for (size_t i = 0; i < max_digits && text[i] != '\0'; ++i) {
    char c = text[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
               (c >= 'A' && c <= 'F');
    if (!hex) break;
    digits += c;
  }
  if (digits.empty()) return nullptr;
  BIGNUM* number = nullptr;
  // BN_hex2bn returns the digits it consumed, so any other count means failure. Text "1F x" yields
  // 0x1F.
  if (BN_hex2bn(&number, digits.c_str()) != static_cast<int>(digits.size())) {
    BN_clear_free(number);
    return nullptr;
  }
  return number;
}

std::string TakeCryptoErrors() {
  std::string text;
  unsigned long code;
  // Each call removes the oldest entry of this thread's queue, including errors left by earlier
  // operations.
  while ((code = ERR_get_error()) != 0) {
    char line[256];
    ERR_error_string_n(code, line, sizeof(line));
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

}  // namespace velqara
