/*
 * Carries out the crypto chip's calls with OpenSSL, behind an operations table placed in the
 * Board. The table's static functions reach the living chip through g_chip; Session stores a key
 * group and index, and a later Encrypt or Decrypt uses the key found there. SharedKeys picks the
 * key set: a seeded one while a holder lives, else one kept in a directory, else one generated
 * once. The signing and key text helpers draw on the same set without going through the table.
 * KeepKeysIn has to run before anything causes keys to be generated.
 */
#include "platform/host/software_crypto_chip.h"
#include "platform/host/host_board.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace velqara {

namespace {

SoftwareCryptoChip* g_chip = nullptr;

// --- Keys -------------------------------------------------------------------

EVP_PKEY* GenerateKey(int bits) {
  // Stays null when a step fails, so callers see a failed generation as a null key.
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  if (ctx != nullptr && EVP_PKEY_keygen_init(ctx) > 0 &&
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) > 0)
    EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

// A key from its numbers; d (and the factors) may be null for a public key.
EVP_PKEY* KeyFromNumbers(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d,
                         const BIGNUM* p, const BIGNUM* q, const BIGNUM* dp,
                         const BIGNUM* dq, const BIGNUM* qinv) {
  EVP_PKEY* key = nullptr;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
  // d decides for the whole private half: when it is given, p, q, dp, dq and qinv must be given
  // too. The caller keeps ownership of the numbers and frees them afterwards.
  if (d != nullptr) {
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, p);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, q);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv);
  }
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  if (params != nullptr && ctx != nullptr && EVP_PKEY_fromdata_init(ctx) > 0)
    EVP_PKEY_fromdata(ctx, &key,
                      d != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                      params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  return key;
}

// The RSA key of exponent 65537 made of the primes p and q, when they differ,
// their product has `bits` bits and 65537 has an inverse; null otherwise.
EVP_PKEY* KeyFromPrimes(const BIGNUM* p, const BIGNUM* q, int bits, BN_CTX* ctx) {
  EVP_PKEY* key = nullptr;
  BIGNUM *n = BN_new(), *e = BN_new(), *d = BN_new(), *p1 = BN_new();
  BIGNUM *q1 = BN_new(), *phi = BN_new(), *dp = BN_new(), *dq = BN_new();
  BIGNUM* qinv = BN_new();
  // The first failing step ends the chain and leaves key null. With p = 11 and q = 17, n is 187 (8
  // bits) and phi is 10 * 16 = 160; 65537 mod 160 is 97, whose inverse d is 33, since 97 * 33 =
  // 3201 = 20 * 160 + 1. Then dp = 33 mod 10 = 3, dq = 33 mod 16 = 1, and qinv = 2, since 17 * 2 =
  // 34 = 3 * 11 + 1.
  if (n != nullptr && e != nullptr && d != nullptr && p1 != nullptr && q1 != nullptr &&
      phi != nullptr && dp != nullptr && dq != nullptr && qinv != nullptr &&
      BN_cmp(p, q) != 0 && BN_set_word(e, 65537) == 1 && BN_mul(n, p, q, ctx) == 1 &&
      BN_num_bits(n) == bits && BN_sub(p1, p, BN_value_one()) == 1 &&
      BN_sub(q1, q, BN_value_one()) == 1 && BN_mul(phi, p1, q1, ctx) == 1 &&
      BN_mod_inverse(d, e, phi, ctx) != nullptr && BN_mod(dp, d, p1, ctx) == 1 &&
      BN_mod(dq, d, q1, ctx) == 1 && BN_mod_inverse(qinv, q, p, ctx) != nullptr)
    key = KeyFromNumbers(n, e, d, p, q, dp, dq, qinv);
  BN_free(n), BN_free(e), BN_free(d), BN_free(p1), BN_free(q1), BN_free(phi);
  BN_free(dp), BN_free(dq), BN_free(qinv);
  return key;
}

// Key generation refuses moduli this small, so the 256-bit document key is
// put together from two 128-bit primes.
EVP_PKEY* GenerateSmallKey(int bits) {
  EVP_PKEY* key = nullptr;
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = BN_new(), *q = BN_new();
  for (int tries = 0; ctx != nullptr && p != nullptr && q != nullptr && tries < 100 &&
                      key == nullptr;
       ++tries) {
    // KeyFromPrimes answers null for an unsuitable pair, and the loop then draws two new primes,
    // up to 100 times.
    if (BN_generate_prime_ex2(p, bits / 2, 0, nullptr, nullptr, nullptr, ctx) &&
        BN_generate_prime_ex2(q, bits / 2, 0, nullptr, nullptr, nullptr, ctx))
      key = KeyFromPrimes(p, q, bits, ctx);
  }
  BN_free(p), BN_free(q);
  BN_CTX_free(ctx);
  return key;
}

// One full key set, owning its keys. The forger and authority keys have no slot in FindSlot, so
// the chip's calls cannot use them; only the static signing and text helpers do.
struct Keys {
  EVP_PKEY* maker;
  EVP_PKEY* forger;
  EVP_PKEY* file;
  EVP_PKEY* document;
  EVP_PKEY* driver;
  EVP_PKEY* authority[2];
};

// --- Keys drawn from a seed ---------------------------------------------------

// Bytes of SHA-256(seed, 0, name, 0, counter) for counter 0, 1, ...
class SeededStream {
 public:
  // The zero bytes keep seed and name apart: "ab" with "c" and "a" with "bc" would otherwise hash
  // the same input.
  SeededStream(const std::string& seed, const char* name)
      : prefix_(seed + std::string(1, '\0') + name + std::string(1, '\0')) {}
  // Unused bytes of a block carry over to the next call. A 512-bit prime takes 64 bytes, so the
  // first draw uses counters 0 and 1 and the second 2 and 3; two 128-bit primes share the block of
  // counter 0.
  bool Next(unsigned char* out, size_t size) {
    while (size > 0) {
      if (used_ == sizeof block_) {
        std::string input = prefix_;
        // The counter goes in as four bytes, high byte first: 1 becomes 00 00 00 01. Another order
        // would give other keys for the same seed.
        for (int shift = 24; shift >= 0; shift -= 8)
          input += static_cast<char>((counter_ >> shift) & 0xFF);
        ++counter_;
        unsigned int length = 0;
        if (EVP_Digest(input.data(), input.size(), block_, &length, EVP_sha256(),
                       nullptr) != 1 ||
            length != sizeof block_)
          return false;
        used_ = 0;
      }
      *out++ = block_[used_++];
      --size;
    }
    return true;
  }

 private:
  const std::string prefix_;
  uint32_t counter_ = 0;
  unsigned char block_[32] = {};
  // Starting as if the block were used up makes the first Next compute one.
  size_t used_ = sizeof block_;
};

// The first prime at or after a starting point of `bits` bits (its two top
// bits and its low bit set) drawn from the stream; null when none is found.
BIGNUM* SeededPrime(SeededStream* stream, int bits, BN_CTX* ctx) {
  std::vector<unsigned char> bytes(static_cast<size_t>(bits / 8));
  BIGNUM* p = BN_new();
  for (int draw = 0; p != nullptr && draw < 100; ++draw) {
    if (!stream->Next(bytes.data(), bytes.size())) break;
    // With both top bits set each prime is at least 0.75 * 2^512 for a 512-bit draw, so the
    // product is at least 0.5625 * 2^1024 and has the full 1024 bits.
    bytes[0] |= 0xC0;
    // An odd start lets the search below step by 2 and skip the even numbers.
    bytes.back() |= 0x01;
    if (BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), p) == nullptr) break;
    // When adding 2 carries the number past its bit length, the search stops and a fresh starting
    // point is drawn.
    for (int step = 0; step < 100000 && BN_num_bits(p) == bits; ++step) {
      // The caller now owns p and must free it.
      if (BN_check_prime(p, ctx, nullptr) == 1) return p;
      if (BN_add_word(p, 2) != 1) break;
    }
  }
  BN_free(p);
  return nullptr;
}

// An RSA key of `bits` bits and exponent 65537 whose primes come from the
// stream of (seed, name).
EVP_PKEY* SeededKey(const std::string& seed, const char* name, int bits) {
  SeededStream stream(seed, name);
  EVP_PKEY* key = nullptr;
  BN_CTX* ctx = BN_CTX_new();
  // A pair that KeyFromPrimes rejects is followed by the next bytes of the same stream, so retries
  // give the same key for the same seed too.
  for (int tries = 0; ctx != nullptr && tries < 20 && key == nullptr; ++tries) {
    BIGNUM* p = SeededPrime(&stream, bits / 2, ctx);
    BIGNUM* q = p != nullptr ? SeededPrime(&stream, bits / 2, ctx) : nullptr;
    const bool drawn = q != nullptr;
    if (drawn) key = KeyFromPrimes(p, q, bits, ctx);
    BN_free(p), BN_free(q);
    // No prime came out of the stream, which ends the search at once; only a rejected pair is
    // worth another try.
    if (!drawn) break;
  }
  BN_CTX_free(ctx);
  return key;
}

// EVP_PKEY_free ignores null, so a set with some keys missing can be passed, as SeededKeys does
// when a draw fails.
void FreeKeys(Keys* keys) {
  if (keys == nullptr) return;
  EVP_PKEY_free(keys->maker);
  EVP_PKEY_free(keys->forger);
  EVP_PKEY_free(keys->file);
  EVP_PKEY_free(keys->document);
  EVP_PKEY_free(keys->driver);
  EVP_PKEY_free(keys->authority[0]);
  EVP_PKEY_free(keys->authority[1]);
  delete keys;
}

// The keys of the last seed asked for (kept for the next holder of the same
// seed), and whether a holder is alive.
Keys* g_seeded_keys = nullptr;
// Changed together with g_seeded_keys, so it names the seed of the set held there.
std::string g_seeded_seed;
bool g_seeded_in_use = false;

// Keys read from (or first written to) a directory, when the process keeps
// them there; else keys generated at first use.
Keys* g_kept_keys = nullptr;
bool g_keys_generated = false;

// The choice is made afresh on each call, so a reference should not be kept across the start or
// end of a seeded holder: a later holder with another seed frees the old set.
const Keys& SharedKeys() {
  if (g_seeded_in_use) return *g_seeded_keys;
  if (g_kept_keys != nullptr) return *g_kept_keys;
  // Runs once, the first time neither a seeded nor a kept set is there. The flag it sets makes
  // KeepKeysIn refuse from then on.
  static const Keys keys = [] {
    g_keys_generated = true;
    return Keys{GenerateKey(1024),     GenerateKey(1024), GenerateKey(1024),
                GenerateSmallKey(256), GenerateKey(1024), {GenerateKey(1024), GenerateKey(1024)}};
  }();
  return keys;
}

// The key kept in `path`, or a new one of `bits` written there (0600).
EVP_PKEY* KeptKey(const std::string& path, EVP_PKEY* (*generate)(int), int bits,
                  std::string* error) {
  if (FILE* in = fopen(path.c_str(), "rb")) {
    EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    fclose(in);
    // A file that opens but holds no readable key is an error; no new key is made in its place.
    if (key == nullptr) *error = path + ": not a private key";
    return key;
  }
  EVP_PKEY* key = generate(bits);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  bool written = key != nullptr && out != nullptr &&
                 PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (out != nullptr) {
    // fclose comes first so that it runs even after a failed write, and its result counts because
    // buffered bytes may reach the file only here.
    written = fclose(out) == 0 && written;
  } else if (fd >= 0) {
    // Without a stream from fdopen nothing else owns the descriptor.
    close(fd);
  }
  if (!written) {
    *error = path + ": cannot be written";
    EVP_PKEY_free(key);
    unlink(path.c_str());
    return nullptr;
  }
  return key;
}

// Size in bytes: 128 for a 1024-bit key, 32 for the 256-bit document key, 0 for a missing one.
int KeySize(EVP_PKEY* key) { return key != nullptr ? EVP_PKEY_get_size(key) : 0; }

// Raw RSA without padding: the private operation (m^d) or the public one
// (m^e) over exactly one modulus-sized block.
bool RawOperation(EVP_PKEY* key, bool private_key, const unsigned char* in,
                  size_t in_size, unsigned char* out, size_t* out_size) {
  // On entry *out_size is the room in out, on return the bytes written. OpenSSL also refuses a
  // block whose number is not below the modulus.
  if (key == nullptr || in_size != static_cast<size_t>(KeySize(key))) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  bool ok = ctx != nullptr;
  if (ok) {
    // Signing without padding or digest is the bare private power, and verify-recover the bare
    // public one. The results are compared with 0 because these calls can also fail with negative
    // values.
    ok = (private_key ? EVP_PKEY_sign_init(ctx)
                      : EVP_PKEY_verify_recover_init(ctx)) > 0 &&
         EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) > 0;
  }
  if (ok) {
    ok = (private_key ? EVP_PKEY_sign(ctx, out, out_size, in, in_size)
                      : EVP_PKEY_verify_recover(ctx, out, out_size, in,
                                                in_size)) > 0;
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Gives 256 lower-case hex digits, or an empty string when the operation fails, as for a key whose
// modulus is not 128 bytes.
std::string SignHex(EVP_PKEY* key, const unsigned char block[128]) {
  unsigned char out[128];
  size_t size = sizeof(out);
  if (!RawOperation(key, true, block, 128, out, &size)) return "";
  return Hex(out, size);
}

std::string PublicPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string text;
  if (bio != nullptr && PEM_write_bio_PUBKEY(bio, key) > 0) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    text.assign(data, static_cast<size_t>(size));
  }
  BIO_free(bio);
  return text;
}

bool WriteBig(EVP_PKEY* key, const char* name, unsigned char* out, int size) {
  BIGNUM* value = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &value) <= 0) return false;
  // Writes big-endian with zeros in front: 65537 in four bytes is 00 01 00 01. A number too large
  // for size makes the call fail.
  bool ok = BN_bn2binpad(value, out, size) == size;
  BN_free(value);
  return ok;
}

// --- The chip ---------------------------------------------------------------

// The key in a slot and whether its private half may be used.
struct Slot {
  // Borrowed from the key set or from the chip's fisco_ array; users of a slot must not free it.
  EVP_PKEY* key;
  bool private_key;
};

}  // namespace

// The chip's side of the operations table. The calls answer -22 for a missing chip or pointer and
// -5 for a refused or failed operation; the unnamed first int is ignored.
struct SoftwareChipCalls {
  // In groups 2, 3 and 5, index 1 is the public view and index 2 the private view of one key. A
  // null key means no such slot, or a group 4 slot that PutKey has not filled.
  static Slot FindSlot(int group, int index) {
    const Keys& k = SharedKeys();
    switch (group) {
      case 1:
        if (index == 1) return {k.maker, false};
        break;
      case 2:
        if (index == 1 || index == 2) return {k.file, index == 2};
        break;
      case 3:
        if (index == 1 || index == 2) return {k.document, index == 2};
        break;
      case 4:
        if (index >= 1 && index <= 5 && g_chip != nullptr)
          return {static_cast<EVP_PKEY*>(g_chip->fisco_[index]), false};
        break;
      case 5:
        if (index == 1 || index == 2) return {k.driver, index == 2};
        break;
    }
    return {nullptr, false};
  }

  // The private power is used only by Encrypt on a private slot. With group 2, index 2, Encrypt
  // computes m^d, while Decrypt there computes m^e, just as both calls do with index 1.
  static int Operate(CRYPTOCHIP_PACKAGE* package, bool encrypt) {
    if (g_chip == nullptr || package == nullptr || package->Source == nullptr ||
        package->Dest == nullptr)
      return -22;
    Slot slot = FindSlot(g_chip->session_.KeyGroup, g_chip->session_.KeyIndex);
    if (slot.key == nullptr) return -5;
    int size = KeySize(slot.key);
    // The source must be exactly one modulus long, 128 bytes for the file key and 32 for the
    // document key; the destination may be larger.
    if (package->SourceLen != size || package->DestLen < size) return -5;
    size_t out_size = static_cast<size_t>(package->DestLen);
    if (!RawOperation(slot.key, encrypt && slot.private_key, package->Source,
                      static_cast<size_t>(size), package->Dest, &out_size))
      return -5;
    package->DestLen = static_cast<int>(out_size);
    return 0;
  }
  static int Encrypt(int, CRYPTOCHIP_PACKAGE* package) {
    return Operate(package, true);
  }
  static int Decrypt(int, CRYPTOCHIP_PACKAGE* package) {
    return Operate(package, false);
  }
  static int Random(int, CRYPTOCHIP_PACKAGE* package) {
    if (package == nullptr || package->Dest == nullptr || package->DestLen < 0)
      return -22;
    return RAND_bytes(package->Dest, package->DestLen) == 1 ? 0 : -5;
  }
  static int Session(int, CRYPTOCHIP_SESSION* session) {
    if (g_chip == nullptr || session == nullptr) return -22;
    if (g_chip->session_refused_) return -5;
    // The session is copied whole and its group and index are not checked here; a pair without a
    // key shows up as -5 in Operate. A refused session leaves the previous one in force.
    g_chip->session_ = *session;
    return 0;
  }
  static int PutKey(int, CRYPTOCHIP_KEY* key) {
    if (g_chip == nullptr || key == nullptr || key->Module == nullptr ||
        key->Expoent == nullptr)
      return -22;
    // The index is checked before it is used on fisco_.
    if (key->KeyGroup != 4 || key->KeyIndex < 1 || key->KeyIndex > 5) return -5;
    // A slot is written once: a second key for it is refused as long as this chip lives, and Erase
    // does not empty it.
    if (g_chip->fisco_[key->KeyIndex] != nullptr) return -5;
    BIGNUM* n = BN_bin2bn(key->Module, key->ModuleLen, nullptr);
    BIGNUM* e = BN_bin2bn(key->Expoent, key->ExpoentLen, nullptr);
    EVP_PKEY* stored = nullptr;
    // Exactly 1024 bits are required, so a stored key works on 128-byte blocks like the built-in
    // 1024-bit ones.
    if (n != nullptr && e != nullptr && BN_num_bits(n) == 1024 && !BN_is_zero(e))
      stored = KeyFromNumbers(n, e, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr);
    BN_free(n);
    BN_free(e);
    if (stored == nullptr) return -5;
    // The chip owns the key from here; its destructor frees it.
    g_chip->fisco_[key->KeyIndex] = stored;
    return 0;
  }
  // Looks up the group and index given in the key itself, not those of the session. Only the
  // modulus and exponent are written, so a private slot yields its public half.
  static int ReadKey(int, CRYPTOCHIP_KEY* key) {
    if (key == nullptr || key->Module == nullptr || key->Expoent == nullptr)
      return -22;
    Slot slot = FindSlot(key->KeyGroup, key->KeyIndex);
    if (slot.key == nullptr) return -2;
    if (key->ModuleLen < KeySize(slot.key) || key->ExpoentLen < 4) return -22;
    memset(key->Module, 0, key->ModuleLen);
    memset(key->Expoent, 0, key->ExpoentLen);
    // The modulus is aligned to the end of the whole buffer: with ModuleLen 256, a 128-byte
    // modulus starts at offset 128. The exponent instead fills the first four bytes, and any room
    // after them stays zero.
    if (!WriteBig(slot.key, OSSL_PKEY_PARAM_RSA_N, key->Module, key->ModuleLen) ||
        !WriteBig(slot.key, OSSL_PKEY_PARAM_RSA_E, key->Expoent, 4))
      return -5;
    return 0;
  }
  static int GetId(int, CRYPTOCHIP_ID* id) {
    if (id == nullptr) return -22;
    memset(id, 0, sizeof(*id));
    strcpy(id->m_ChipName, "SOFTCHIP");
    static const unsigned char kSerial[8] = {0x01, 0x23, 0x45, 0x67,
                                             0x89, 0xAB, 0xCD, 0xEF};
    memcpy(id->m_SerialNumber, kSerial, sizeof(kSerial));
    strcpy(id->m_FirmwareVersion, "1.0");
    if (g_chip != nullptr) {
      // A longer version is cut; the last byte stays zero from the memset, so the text is always
      // ended.
      strncpy(id->m_Version, g_chip->version_.c_str(), sizeof(id->m_Version) - 1);
    }
    return 0;
  }
  static int Status(int, char* status) {
    if (g_chip == nullptr || status == nullptr) return -22;
    if (g_chip->status_fails_) return -5;
    *status = g_chip->status_;
    return 0;
  }
  static int Erase(int) {
    if (g_chip == nullptr) return -22;
    // Changes only the count and the status; the stored keys and the session stay.
    ++g_chip->erases_;
    g_chip->status_ = 0;
    return 0;
  }
  static int Reset(int) {
    if (g_chip == nullptr) return -22;
    // Counted even when the reset is set to fail, in which case the status stays as it was.
    ++g_chip->resets_;
    if (!g_chip->reset_works_) return -5;
    g_chip->status_ = 7;
    return 0;
  }
};

namespace {

// The entries are matched by position. Reset and Erase have the same signature, so swapping them
// would still compile. The null entry is an operation this chip does not provide.
const CRYPTOCHIP_OPS kSoftwareChip = {
    SoftwareChipCalls::Encrypt, SoftwareChipCalls::Decrypt,
    SoftwareChipCalls::Random,  nullptr,
    SoftwareChipCalls::Session, SoftwareChipCalls::PutKey,
    SoftwareChipCalls::ReadKey, SoftwareChipCalls::GetId,
    SoftwareChipCalls::Status,  SoftwareChipCalls::Reset,
    SoftwareChipCalls::Erase};

}  // namespace

SoftwareCryptoChip::SoftwareCryptoChip() {
  // Settles the key set before the chip is installed, so slow generation happens here and not in
  // the first chip call.
  SharedKeys();
  g_chip = this;
  previous_ = velqara::ChangeBoard(&velqara::Board::cryptochip, &kSoftwareChip);
}

SoftwareCryptoChip::~SoftwareCryptoChip() {
  // The previous table goes back first, so calls through the Board no longer reach this chip while
  // its keys are freed.
  velqara::ChangeBoard(&velqara::Board::cryptochip, previous_);
  for (void* key : fisco_) EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
  g_chip = nullptr;
}

bool SoftwareCryptoChip::KeepKeysIn(const std::string& dir, std::string* error) {
  // Once a set has been generated or kept, another one would no longer match signatures and key
  // texts already handed out.
  if (g_kept_keys != nullptr || g_keys_generated) {
    *error = "the keys are already in use";
    return false;
  }
  // An existing directory is accepted and keeps its own permissions.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = dir + ": " + strerror(errno);
    return false;
  }
  struct Wanted {
    const char* name;
    EVP_PKEY* (*generate)(int);
    int bits;
  } const wanted[] = {
      {"maker.pem", GenerateKey, 1024},         {"forger.pem", GenerateKey, 1024},
      {"file.pem", GenerateKey, 1024},          {"document.pem", GenerateSmallKey, 256},
      {"driver.pem", GenerateKey, 1024},        {"authority1.pem", GenerateKey, 1024},
      {"authority2.pem", GenerateKey, 1024},
  };
  // Starting with nulls lets the failure path free the whole array, whichever key failed. Files
  // written before the failure stay and are read by the next attempt.
  EVP_PKEY* keys[7] = {};
  for (int i = 0; i < 7; ++i) {
    keys[i] = KeptKey(dir + "/" + wanted[i].name, wanted[i].generate, wanted[i].bits, error);
    if (keys[i] == nullptr) {
      for (EVP_PKEY* key : keys) EVP_PKEY_free(key);
      return false;
    }
  }
  // The order of wanted must follow the fields of Keys. This set is kept until the process ends.
  g_kept_keys = new Keys{keys[0], keys[1], keys[2], keys[3], keys[4], {keys[5], keys[6]}};
  return true;
}

SoftwareCryptoChip::SeededKeys::SeededKeys(const std::string& seed) {
  // A second holder while one is alive changes nothing and does not set ok_, even for the same
  // seed.
  if (g_seeded_in_use) return;
  if (g_seeded_keys == nullptr || g_seeded_seed != seed) {
    FreeKeys(g_seeded_keys);
    // Cleared so that a failed draw below leaves no freed set behind; the null also forces a new
    // draw next time, whatever seed is remembered.
    g_seeded_keys = nullptr;
    // The names are part of the hashed input, so renaming one changes that key for every seed.
    Keys* keys = new Keys{SeededKey(seed, "maker", 1024),
                          SeededKey(seed, "forger", 1024),
                          SeededKey(seed, "file", 1024),
                          SeededKey(seed, "document", 256),
                          SeededKey(seed, "driver", 1024),
                          {SeededKey(seed, "authority1", 1024),
                           SeededKey(seed, "authority2", 1024)}};
    if (keys->maker == nullptr || keys->forger == nullptr || keys->file == nullptr ||
        keys->document == nullptr || keys->driver == nullptr ||
        keys->authority[0] == nullptr || keys->authority[1] == nullptr) {
      FreeKeys(keys);
      return;
    }
    g_seeded_keys = keys;
    g_seeded_seed = seed;
  }
  g_seeded_in_use = true;
  ok_ = true;
}

SoftwareCryptoChip::SeededKeys::~SeededKeys() {
  // Only the holder that took the set gives it up. The keys stay for a later holder with the same
  // seed, which then skips the slow draw.
  if (ok_) g_seeded_in_use = false;
}

std::string SoftwareCryptoChip::FilePublicKeyText() {
  unsigned char n[128], e[4];
  if (!WriteBig(SharedKeys().file, OSSL_PKEY_PARAM_RSA_N, n, 128) ||
      !WriteBig(SharedKeys().file, OSSL_PKEY_PARAM_RSA_E, e, 4)) {
    return "";
  }
  // 256 digits of modulus, a bar and 8 digits of exponent, ending in 00010001 for 65537. Hex
  // writes lower case, so the letters are raised below.
  std::string text = Hex(n, sizeof(n)) + "|" + Hex(e, sizeof(e));
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string SoftwareCryptoChip::FilePublicKeyPem() {
  return PublicPem(SharedKeys().file);
}

std::string SoftwareCryptoChip::DocumentPublicKeyPem() {
  return PublicPem(SharedKeys().document);
}

std::string SoftwareCryptoChip::MakerSign(const unsigned char block[128]) {
  return SignHex(SharedKeys().maker, block);
}

std::string SoftwareCryptoChip::ForgerSign(const unsigned char block[128]) {
  return SignHex(SharedKeys().forger, block);
}

std::string SoftwareCryptoChip::AuthoritySign(int which,
                                              const unsigned char block[128]) {
  // which must be 0 or 1, and is not checked: 0 is the key of authority1, 1 that of authority2.
  return SignHex(SharedKeys().authority[which], block);
}

std::string SoftwareCryptoChip::AuthorityModulusHex(int which) {
  unsigned char n[128];
  if (!WriteBig(SharedKeys().authority[which], OSSL_PKEY_PARAM_RSA_N, n, 128))
    return "";
  // 256 lower-case digits, unlike the upper-case text of the file key.
  return Hex(n, sizeof(n));
}

std::string SoftwareCryptoChip::AuthorityExponentHex(int which) {
  unsigned char e[4];
  if (!WriteBig(SharedKeys().authority[which], OSSL_PKEY_PARAM_RSA_E, e, 4))
    return "";
  return Hex(e, sizeof(e));
}

bool SoftwareCryptoChip::FilePublicOperation(const unsigned char in[128],
                                             unsigned char out[128]) {
  size_t size = 128;
  // Computes m^e with the file key, which undoes what Encrypt makes with group 2, index 2.
  return RawOperation(SharedKeys().file, false, in, 128, out, &size) &&
         size == 128;
}

}  // namespace velqara
