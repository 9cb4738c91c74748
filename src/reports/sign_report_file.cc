#include "reports/sign_report_file.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include "foundation/log.h"
#include "foundation/md5.h"
#include "foundation/output_file.h"
#include "reports/ead_key.h"
#include "reports/raw_rsa.h"
#include "reports/report_file.h"

namespace {

const size_t kBlockSize = 128;
const size_t kDigestPieceSize = 65536;
const int kKeyDerivationRounds = 5;

using velqara::ScopedFile;

// Size of the named file, or -1 when it cannot be opened in this mode.
int64_t SizeOf(const char* name, const char* mode) {
  ScopedFile f = velqara::OpenFile(name, mode);
  return velqara::FileSize(f.get());
}

enum AppendResult { kAppended, kNotOpened, kNotWritten };

// Appends n bytes. A report that cannot be opened for appending is left as
// it is; one whose write, flush or close fails is removed, being cut.
AppendResult AppendBytes(const char* name, const char* bytes, size_t n) {
  velqara::OutputFile f;
  if (!f.Append(name)) return kNotOpened;
  fwrite(bytes, 1, n, f.get());
  return f.Close() ? kAppended : kNotWritten;
}

// How the signing of a report ended: the EAD line is there (appended or
// already present), it could not be made (the report left as it was, but
// for a line feed already appended), or the report could not be written
// (and was removed).
enum EadResult { kEadPresent, kEadNotMade, kEadNotWritten };

// MD5 of the first size bytes of the file; false when fewer can be read.
bool DigestOfPrefix(const char* name, int64_t size, unsigned char digest[16]) {
  ScopedFile f = velqara::OpenFile(name, "rb");
  if (!f) return false;
  std::unique_ptr<unsigned char[]> piece(new unsigned char[kDigestPieceSize]);
  MD5_CTX ctx;
  MD5Init(&ctx);
  while (size > 0) {
    size_t n = size > static_cast<int64_t>(kDigestPieceSize)
                   ? kDigestPieceSize
                   : static_cast<size_t>(size);
    if (fread(piece.get(), 1, n, f.get()) != n) return false;
    MD5Update(&ctx, piece.get(), static_cast<unsigned>(n));
    size -= static_cast<int64_t>(n);
  }
  MD5Final(digest, &ctx);
  return true;
}

// Deciphers the stored private exponent into a 128-byte number; null on
// failure. The plaintext is wiped before it is freed.
BIGNUM* DecipherPrivateExponent(SignReportFile* signer) {
  unsigned char salt[velqara::kEadSaltSize];
  unsigned char phrase[velqara::kEadPassPhraseSize];
  velqara::BuildEadSalt(salt);
  velqara::BuildEadPassPhrase(phrase);
  EVP_CIPHER_CTX* e_ctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* d_ctx = EVP_CIPHER_CTX_new();
  BIGNUM* exponent = nullptr;
  if (e_ctx != nullptr && d_ctx != nullptr &&
      signer->aes_init(phrase, sizeof(phrase), salt, e_ctx, d_ctx) == 0) {
    int len = velqara::kEadPrivateCipherSize;
    unsigned char* plain = signer->aes_decrypt(d_ctx, velqara::kEadPrivateCipher,
                                               &len);
    if (plain != nullptr) {
      if (len >= static_cast<int>(kBlockSize))
        exponent = BN_bin2bn(plain, static_cast<int>(kBlockSize), nullptr);
      OPENSSL_cleanse(plain, static_cast<size_t>(len));
      free(plain);
    }
  }
  EVP_CIPHER_CTX_free(e_ctx);
  EVP_CIPHER_CTX_free(d_ctx);
  OPENSSL_cleanse(salt, sizeof(salt));
  OPENSSL_cleanse(phrase, sizeof(phrase));
  return exponent;
}

// Restarts the context with the key and IV it was set up with, runs *len
// bytes through it into a new buffer of *len + 16 bytes and sets *len to the
// output length; null on failure (the buffer is wiped and freed).
unsigned char* RunCipher(EVP_CIPHER_CTX* ctx, const unsigned char* in,
                         int* len) {
  if (ctx == nullptr || in == nullptr || len == nullptr || *len < 0)
    return nullptr;
  size_t room = static_cast<size_t>(*len) + 16;
  unsigned char* out = static_cast<unsigned char*>(malloc(room));
  if (out == nullptr) return nullptr;
  int part = 0, last = 0;
  if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, nullptr, -1) != 1 ||
      EVP_CipherUpdate(ctx, out, &part, in, *len) != 1 ||
      EVP_CipherFinal_ex(ctx, out + part, &last) != 1) {
    OPENSSL_cleanse(out, room);
    free(out);
    return nullptr;
  }
  *len = part + last;
  return out;
}

void ClearCryptoErrors() { ERR_clear_error(); }

}  // namespace

BOOL SignReportFile::checkEADSignature(const char* strReportFileName) {
  if (strReportFileName == nullptr) return 0;
  ScopedFile f = velqara::OpenFile(strReportFileName, "rb");
  int64_t size = velqara::FileSize(f.get());
  if (size < static_cast<int64_t>(velqara::kEadLineSize)) return 0;
  char head[3];
  if (fseeko(f.get(), size - static_cast<off_t>(velqara::kEadLineSize),
             SEEK_SET) != 0 ||
      fread(head, 1, sizeof(head), f.get()) != sizeof(head))
    return 0;
  return memcmp(head, "EAD", 3) == 0 ? 1 : 0;
}

int SignReportFile::aes_init(const unsigned char* key_data, int key_data_len,
                             const unsigned char* salt, EVP_CIPHER_CTX* e_ctx,
                             EVP_CIPHER_CTX* d_ctx) {
  unsigned char key[32], iv[16];
  int size = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), salt, key_data,
                            key_data_len, kKeyDerivationRounds, key, iv);
  int result = -1;
  if (size == 32 &&
      EVP_EncryptInit_ex(e_ctx, EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
      EVP_DecryptInit_ex(d_ctx, EVP_aes_256_cbc(), nullptr, key, iv) == 1)
    result = 0;
  OPENSSL_cleanse(key, sizeof(key));
  OPENSSL_cleanse(iv, sizeof(iv));
  return result;
}

unsigned char* SignReportFile::aes_decrypt(EVP_CIPHER_CTX* e,
                                           const unsigned char* ciphertext,
                                           int* len) {
  return RunCipher(e, ciphertext, len);
}

unsigned char* SignReportFile::aes_encrypt(EVP_CIPHER_CTX* e,
                                           const unsigned char* plaintext,
                                           int* len) {
  return RunCipher(e, plaintext, len);
}

namespace {

// The EAD line of the first size bytes of the report into line (259 bytes
// and a terminator): null, or the log line of the failure.
const char* MakeEadLine(SignReportFile* signer, const char* strReportFileName,
                        int64_t size, char* line) {
  unsigned char digest[16];
  if (!DigestOfPrefix(strReportFileName, size, digest)) {
    return "Falha ao carregar o arquivo!";
  }
  BIGNUM* private_exponent = DecipherPrivateExponent(signer);
  if (private_exponent == nullptr) {
    ClearCryptoErrors();
    return "";
  }
  BIGNUM* modulus = velqara::HexPrefixToBignum(velqara::kEadModulusHex, 256);
  unsigned char block[kBlockSize];
  block[0] = 0x10;
  memcpy(block + 1, digest, sizeof(digest));
  memset(block + 1 + sizeof(digest), '0', kBlockSize - 1 - sizeof(digest));
  unsigned char signature[kBlockSize];
  std::string reason;
  bool ok = velqara::RawRsaPrivate(modulus, private_exponent, block,
                                   sizeof(block), signature, &reason);
  BN_clear_free(private_exponent);
  BN_free(modulus);
  ClearCryptoErrors();
  if (!ok) return "Falha ao criar a chave EAD!";
  memcpy(line, "EAD", 3);
  for (size_t i = 0; i < kBlockSize; ++i)
    snprintf(line + 3 + 2 * i, 3, "%02X", signature[i]);
  return nullptr;
}

EadResult AppendLine(const char* strReportFileName, const char* line) {
  AppendResult appended =
      AppendBytes(strReportFileName, line, velqara::kEadLineSize);
  if (appended != kAppended) {
    Velqara_GravaLog("Falha ao abrir o arquivo!");
    return appended == kNotWritten ? kEadNotWritten : kEadNotMade;
  }
  return kEadPresent;
}

EadResult AppendEadLine(SignReportFile* signer,
                        const char* strReportFileName) {
  if (signer->checkEADSignature(strReportFileName)) return kEadPresent;
  int64_t size =
      strReportFileName != nullptr ? SizeOf(strReportFileName, "r+b") : -1;
  if (size < 0) {
    Velqara_GravaLog("Falha ao abrir o arquivo!");
    return kEadNotMade;
  }
  // A report of 64k + 55 bytes gets a line feed; the digest covers only the
  // size taken before it.
  if (size % 64 == 55) {
    AppendResult appended = AppendBytes(strReportFileName, "\n", 1);
    if (appended != kAppended) {
      Velqara_GravaLog("Falha ao abrir o arquivo!");
      return appended == kNotWritten ? kEadNotWritten : kEadNotMade;
    }
  }
  char line[velqara::kEadLineSize + 1];
  const char* failure = MakeEadLine(signer, strReportFileName, size, line);
  if (failure != nullptr) {
    if (failure[0] != '\0') Velqara_GravaLog(failure);
    return kEadNotMade;
  }
  return AppendLine(strReportFileName, line);
}

}  // namespace

BOOL SignReportFile::generateEAD(const char* strReportFileName) {
  return AppendEadLine(this, strReportFileName) == kEadPresent ? 1 : 0;
}

namespace velqara {

std::string EadNoticeLine(const char* printerKey, bool damaged) {
  std::string text =
      damaged ? "EAD nao foi possivel gerar a assinatura EAD pois o arquivo "
                "original possui registros danificados!"
      : printerKey == nullptr
          ? "EAD nao foi possivel gerar a assinatura EAD, pois a chave da "
            "impressora n\xE3o foi encontrada!"
          : "EAD nao foi possivel gerar a assinatura EAD pois o arquivo "
            "original nao possui uma assinatura digital valida!";
  text.resize(kEadLineSize - 4, ' ');
  return text + "/EAD";
}

std::string EadLineAhead(const char* strReportFileName) {
  SignReportFile signer;
  if (strReportFileName == nullptr ||
      signer.checkEADSignature(strReportFileName)) {
    return std::string();
  }
  int64_t size = SizeOf(strReportFileName, "r+b");
  if (size <= 0 || size % 64 == 55) return std::string();
  char line[kEadLineSize + 1];
  if (MakeEadLine(&signer, strReportFileName, size, line) != nullptr) {
    return std::string();
  }
  return std::string(line, kEadLineSize);
}

int CloseSignedReport(const char* strReportFileName, BOOL inputValid,
                      const char* printerKey, const char* signingLine,
                      bool crlfAfterNotice, const std::string& readyLine,
                      bool damaged) {
  if (strReportFileName == nullptr) return 0;
  if (inputValid && !damaged) {
    int64_t size = SizeOf(strReportFileName, "r+b");
    if (size <= 0) return 0;
    Velqara_GravaLog(signingLine);
    SignReportFile signer;
    EadResult outcome = readyLine.size() == kEadLineSize
                            ? AppendLine(strReportFileName, readyLine.data())
                            : AppendEadLine(&signer, strReportFileName);
    Velqara_GravaLog("Gera\xE7\xE3o da assinatura concluida");
    if (outcome == kEadNotWritten) return 4;
    return outcome == kEadPresent ? 0 : 7;
  }
  std::string notice = EadNoticeLine(printerKey, damaged);
  if (crlfAfterNotice) notice += "\r\n";
  return AppendBytes(strReportFileName, notice.data(), notice.size()) ==
                 kNotWritten
             ? 4
             : 0;
}

}  // namespace velqara
