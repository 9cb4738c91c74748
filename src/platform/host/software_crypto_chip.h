// A software crypto chip for the tests and the tools: installs itself behind the platform's
// Cryptochip* calls (the Board's `cryptochip`) for its lifetime and performs the
// chip's raw RSA operations (no padding) with OpenSSL.
//
// Keys are generated once per test process and shared by every chip:
//   group 1 index 1  the maker's intervention public key (the private half
//                    is the test's, as the maker: MakerSign)
//   group 2 index 1/2  the file key, public/private (1024 bits)
//   group 3 index 1/2  the document key, public/private (256 bits)
//   group 4 index 1-5  tax-authority slots, empty until PutKey stores one
//   group 5 index 1/2  the driver key, public/private (1024 bits)
// The enciphering call uses the key of the current session: its private half
// when the slot holds one, else its public half; the deciphering call always
// the public half. Reading a key writes the modulus big-endian over the whole
// modulus field and the exponent as 4 big-endian bytes at the start of the
// exponent field; an empty slot answers -2.
//
// Only one chip may exist at a time. Not thread-safe.
#ifndef VELQARA_PLATFORM_HOST_SOFTWARE_CRYPTO_CHIP_H_
#define VELQARA_PLATFORM_HOST_SOFTWARE_CRYPTO_CHIP_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/devices/hardware.h"

namespace velqara {

class SoftwareCryptoChip {
 public:
  SoftwareCryptoChip();   // installs the chip
  ~SoftwareCryptoChip();  // removes it, restoring what was installed before

  SoftwareCryptoChip(const SoftwareCryptoChip&) = delete;
  SoftwareCryptoChip& operator=(const SoftwareCryptoChip&) = delete;

  // The status byte the chip reports (7 normal), and whether a reset brings
  // it back to 7 (else the reset answers -5).
  void SetStatus(char status) { status_ = status; }
  // Makes the status read fail (-5).
  void SetStatusFails(bool fails) { status_fails_ = fails; }
  // The version text of the chip's identification (at most 19 characters).
  void SetVersion(const std::string& version) { version_ = version; }
  // Erases seen; an erase leaves the status at 0.
  int erases() const { return erases_; }
  void SetResetWorks(bool works) { reset_works_ = works; }
  int resets() const { return resets_; }
  // Refuses every session selection with -5.
  void SetSessionRefused(bool refused) { session_refused_ = refused; }
  // The last session selected.
  CRYPTOCHIP_SESSION last_session() const { return session_; }

  // Keeps the keys in `dir` (made 0700 when missing): each is read from its
  // PEM file there, or generated and written (0600) when the file is
  // missing, so that a program run again signs with the same keys. Must
  // come before any key is used in the process; false, with *error, when a
  // file cannot be read or written or keys are already in use.
  static bool KeepKeysIn(const std::string& dir, std::string* error);
  // For its lifetime, every chip and the static calls below use keys drawn
  // from `seed` instead of the process's own (kept or generated) keys; the
  // process's keys are back when it ends. The same seed gives the same keys
  // in every process and on every build: each prime is the first one found
  // from a starting point read from a SHA-256 stream of the seed and the
  // key's name, checked with OpenSSL, so a program that signs with them
  // writes the same bytes on every run (the sample generator). The keys of
  // the last seed are kept for the next holder of the same seed. One holder
  // at a time (a second one answers ok() false and changes nothing); not
  // thread-safe.
  class SeededKeys {
   public:
    explicit SeededKeys(const std::string& seed);
    ~SeededKeys();
    SeededKeys(const SeededKeys&) = delete;
    SeededKeys& operator=(const SeededKeys&) = delete;
    // False when the keys could not be made (or another holder is alive).
    bool ok() const { return ok_; }

   private:
    bool ok_ = false;
  };

  // The file key's public half as the host passes it to check downloaded
  // files: "MODULUS|EXPONENT", 256 and 8 upper-case hexadecimal digits.
  static std::string FilePublicKeyText();

  // PEM texts of the public keys (for the openssl command line).
  static std::string FilePublicKeyPem();
  static std::string DocumentPublicKeyPem();

  // The maker's raw private-key operation on a 128-byte block, as the 256
  // lower-case hexadecimal characters of an authorisation; "" when the block
  // is not below the modulus.
  static std::string MakerSign(const unsigned char block[128]);
  // The same with a key the chip does not know (a forger's).
  static std::string ForgerSign(const unsigned char block[128]);

  // Tax-authority key pairs held by the test (0 or 1): the raw private
  // operation as hexadecimal text, and the public key as the hexadecimal
  // texts that Program_Fisco_Key takes (256 digits; 8 digits).
  static std::string AuthoritySign(int which, const unsigned char block[128]);
  static std::string AuthorityModulusHex(int which);
  static std::string AuthorityExponentHex(int which);

  // The chip's raw public operation with the file key (128 bytes), for
  // checks that do not go through the signature service.
  static bool FilePublicOperation(const unsigned char in[128],
                                  unsigned char out[128]);

 private:
  friend struct SoftwareChipCalls;

  const CRYPTOCHIP_OPS* previous_;
  char status_ = 7;
  bool reset_works_ = true;
  bool session_refused_ = false;
  int resets_ = 0;
  bool status_fails_ = false;
  std::string version_;
  int erases_ = 0;
  CRYPTOCHIP_SESSION session_ = {};
  // Tax-authority slots 1 to 5: a stored public key each, empty when null.
  void* fisco_[6] = {};
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_SOFTWARE_CRYPTO_CHIP_H_
