#include "reports/validate_mfd_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "foundation/hex.h"
#include "foundation/log.h"
#include "foundation/side_thread.h"
#include "platform/services/information_footer_format.h"
#include "reports/raw_rsa.h"
#include "reports/report_file.h"

namespace {

const char kFooterTag[] = "<" FOOTER_INFO ">";
const char kSignatureTag[] = FOOTER_ASSINATURA ">";  // after its '<'
const int64_t kTailWindow = kFooterWindow;
// The hash reads in pieces that stay in the processor's cache; a larger
// buffer costs its page faults on every call.
const size_t kReadBufferSize = 65536;
const size_t kSignatureDigits = 256;
const size_t kSignedBlockSize = 128;
const size_t kKeyTextMin = 256;
const size_t kExponentTextMax = 256;
// The least file size whose hash runs on a thread of its own beside an
// export's replay (about 0.4 ms of hashing).
const int64_t kHashBesideMinimum = 256 * 1024;

using velqara::FileSize;
using velqara::ScopedFile;

ScopedFile OpenForReading(const char* name) {
  return velqara::OpenFile(name, "rb");
}

// The size of the file, -1 when it cannot be opened.
int64_t SizeOfFile(const char* name) {
  ScopedFile f = OpenForReading(name);
  return f ? FileSize(f.get()) : -1;
}

void BytesToUpperHex(const unsigned char* in, size_t n, std::string* out) {
  char text[2 * kSignedBlockSize + 1] = {};
  if (n > 0) bin2hex(in, static_cast<int>(n), text, sizeof(text));
  *out += text;
}

}  // namespace

const char* velqara::HostKeyExponentText(const char* printerKey) {
  const char* bar = printerKey != nullptr ? strchr(printerKey, '|') : nullptr;
  if (bar == nullptr || strlen(printerKey) < kKeyTextMin ||
      strlen(bar + 1) > kExponentTextMax) {
    Velqara_GravaLog(
        "Erro no parametro chave da impressora - O tamanho nao confere com o "
        "esperado!");
    return nullptr;
  }
  return bar + 1;
}

int64_t ValidateMFDFile::findLastData(const char* strMfdFileName) {
  ScopedFile f = OpenForReading(strMfdFileName);
  if (!f) return 0;
  int64_t size = FileSize(f.get());
  if (size <= 0) return 0;
  // Only the last 1000 bytes are searched; a shorter file is searched whole.
  int64_t start = size > kTailWindow ? size - kTailWindow : 0;
  std::string tail(static_cast<size_t>(size - start), '\0');
  if (fseeko(f.get(), static_cast<off_t>(start), SEEK_SET) != 0 ||
      fread(&tail[0], 1, tail.size(), f.get()) != tail.size())
    return 0;
  size_t at = tail.find(kFooterTag);
  if (at == std::string::npos) return size;
  int64_t signed_length = start + static_cast<int64_t>(at) - 2;
  return signed_length > 0 ? signed_length : 0;
}

BOOL ValidateMFDFile::findSignature(const char* strMfdFileName, int64_t origin,
                                    char* signature) {
  if (signature == nullptr) return 0;
  memset(signature, 0, kSignatureDigits + 1);
  ScopedFile f = OpenForReading(strMfdFileName);
  if (!f || origin < 0 ||
      fseeko(f.get(), static_cast<off_t>(origin), SEEK_SET) != 0)
    return 0;
  const size_t tag_length = sizeof(kSignatureTag) - 1;
  int c;
  while ((c = fgetc(f.get())) != EOF) {
    if (c != '<') continue;
    char tag[sizeof(kSignatureTag)] = {};
    size_t got = fread(tag, 1, tag_length, f.get());
    if (got != tag_length) return 0;
    if (memcmp(tag, kSignatureTag, tag_length) != 0) continue;
    if (fread(signature, 1, kSignatureDigits, f.get()) != kSignatureDigits) {
      memset(signature, 0, kSignatureDigits + 1);
      return 0;
    }
    signature[kSignatureDigits] = '\0';
    return 1;
  }
  return 0;
}

namespace {

// Streams the first `length` bytes of the file through OpenSSL's MD5 (on a
// long journal about a quarter quicker than the portable one) into
// digest->hex; on failure digest->failure is the line to log. Neither logs
// nor reads the clock, so that it may run on a thread of its own; it gives
// up between pieces once *abandon is set.
void HashSignedBytes(const char* strMfdFileName, int64_t length,
                     const std::atomic<bool>* abandon,
                     velqara::SignedDigest* digest) {
  digest->failure = "Falha ao carregar o arquivo!";
  ScopedFile f = OpenForReading(strMfdFileName);
  if (!f) {
    digest->failure = "Falha ao abrir o arquivo!";
    return;
  }
  std::unique_ptr<unsigned char[]> buffer(
      new (std::nothrow) unsigned char[kReadBufferSize]);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md5(EVP_MD_CTX_new(),
                                                          EVP_MD_CTX_free);
  if (!buffer || !md5 ||
      EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1)
    return;
  int64_t left = length;
  while (left > 0) {
    if (abandon != nullptr && abandon->load(std::memory_order_relaxed))
      return;
    size_t piece = left > static_cast<int64_t>(kReadBufferSize)
                       ? kReadBufferSize
                       : static_cast<size_t>(left);
    if (fread(buffer.get(), 1, piece, f.get()) != piece ||
        EVP_DigestUpdate(md5.get(), buffer.get(), piece) != 1)
      return;
    left -= static_cast<int64_t>(piece);
  }
  unsigned char bytes[16];
  unsigned int digest_length = 0;
  if (EVP_DigestFinal_ex(md5.get(), bytes, &digest_length) != 1 ||
      digest_length != sizeof(bytes))
    return;
  digest->hex.clear();
  BytesToUpperHex(bytes, sizeof(bytes), &digest->hex);
  digest->failure = nullptr;
}

// The check's steps after the hash: the footer's signature, opened with the
// host's key, must carry the digest.
BOOL SignatureCarriesDigest(const char* strMfdFileName, int64_t signed_length,
                            const std::string& digest_hex,
                            const char* printerKey) {
  char signature[kSignatureDigits + 1];
  ValidateMFDFile file;
  if (!file.findSignature(strMfdFileName, signed_length, signature)) {
    Velqara_GravaLog("Arquivo MFD nao possui assinatura!");
    return 0;
  }

  const char* exponent_text = velqara::HostKeyExponentText(printerKey);
  if (exponent_text == nullptr) return 0;

  BIGNUM* modulus = velqara::HexPrefixToBignum(printerKey, kKeyTextMin);
  BIGNUM* exponent =
      velqara::HexPrefixToBignum(exponent_text, kExponentTextMax);
  BIGNUM* signature_number =
      velqara::HexPrefixToBignum(signature, kSignatureDigits);
  unsigned char block[kSignedBlockSize] = {};
  unsigned char recovered[kSignedBlockSize] = {};
  std::string reason;
  bool done = false;
  if (modulus == nullptr || exponent == nullptr ||
      signature_number == nullptr) {
    reason = "key or signature without hexadecimal digits";
  } else if (BN_bn2binpad(signature_number, block, sizeof(block)) !=
             static_cast<int>(sizeof(block))) {
    reason = "signature longer than the block";
  } else {
    done = velqara::RawRsaPublic(modulus, exponent, block, sizeof(block),
                                 recovered, &reason);
  }
  if (!done) {
    std::string line = "Falha na opera\xE7\xE3o RSA: " + reason;
    Velqara_GravaLog(line.c_str());
    memset(recovered, 0, sizeof(recovered));
  }
  BN_free(modulus);
  BN_free(exponent);
  BN_free(signature_number);
  ERR_clear_error();

  // The recovered block as text without its leading zero bytes; the digest
  // stands at characters 3 to 34 (after the block's first byte, 0x10).
  size_t first = 0;
  while (first < sizeof(recovered) && recovered[first] == 0) ++first;
  std::string recovered_hex;
  BytesToUpperHex(recovered + first, sizeof(recovered) - first, &recovered_hex);
  if (recovered_hex.size() >= 34 &&
      recovered_hex.compare(2, 32, digest_hex) == 0) {
    Velqara_GravaLog("Assinatura valida");
    return 1;
  }
  Velqara_GravaLog("Assinatura invalida");
  return 0;
}

}  // namespace

BOOL velqara::CheckInputSignature(const char* strMfdFileName,
                                  const char* printerKey,
                                  const SignedDigest* hashed) {
  Velqara_GravaLog("Validando assinatura digital");
  int64_t signed_length = hashed != nullptr
                              ? hashed->signed_length
                              : ValidateMFDFile().findLastData(strMfdFileName);
  if (signed_length == 0) {
    Velqara_GravaLog("Arquivo informado n\xE3o encontrado!");
    return 0;
  }
  if (printerKey == nullptr) {
    Velqara_GravaLog(
        "Chave da impressora n\xE3o foi informada, arquivo n\xE3o ser\xE1 "
        "validado!");
    return 0;
  }
  SignedDigest digest;
  if (hashed == nullptr) {
    HashSignedBytes(strMfdFileName, signed_length, nullptr, &digest);
    hashed = &digest;
  }
  if (hashed->failure != nullptr) {
    Velqara_GravaLog(hashed->failure);
    return 0;
  }
  return SignatureCarriesDigest(strMfdFileName, signed_length, hashed->hex,
                                printerKey);
}

BOOL ValidateMFDFile::validateMFD(const char* strMfdFileName,
                                  const char* printerKey) {
  return velqara::CheckInputSignature(strMfdFileName, printerKey, nullptr);
}

velqara::InputSignatureCheck::InputSignatureCheck(const char* file,
                                                  const char* key)
    : has_key_(key != nullptr), key_(key != nullptr ? key : "") {
  // While the log is on (foundation/log.h: VELQARA_LOG set) the check's
  // lines must come first, before the replay's. A short file is hashed in
  // less time than a thread takes to start.
  if (file == nullptr || key == nullptr || getenv("VELQARA_LOG") != nullptr ||
      SizeOfFile(file) < kHashBesideMinimum) {
    verdict_ = CheckInputSignature(file, key, nullptr);
    decided_ = true;
    return;
  }
  file_ = file;
  if (!hasher_.Start([this] { Hash(); })) Hash();
}

velqara::InputSignatureCheck::~InputSignatureCheck() {
  abandon_.store(true, std::memory_order_relaxed);
  hasher_.Join();
}

void velqara::InputSignatureCheck::Hash() {
  hashed_.signed_length = ValidateMFDFile().findLastData(file_.c_str());
  if (hashed_.signed_length > 0) {
    HashSignedBytes(file_.c_str(), hashed_.signed_length, &abandon_, &hashed_);
  }
}

BOOL velqara::InputSignatureCheck::Verdict() {
  if (!decided_) {
    hasher_.Join();
    verdict_ = CheckInputSignature(file_.c_str(), has_key_ ? key_.c_str() : nullptr,
                                   &hashed_);
    decided_ = true;
  }
  return verdict_;
}
