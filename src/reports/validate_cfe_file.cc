/*
 * Checks a signed XML document in several passes over the file, each opening it anew. The first
 * scan finds the signature block, the second copies the signature text and records its span, and
 * the third hashes everything outside that span. The hash is then compared with what the RSA
 * public operation recovers from the signature. The passes are tied together by m_SignStartPos and
 * m_SignEndPos, so they must run in this order on the same object and the file must not change
 * between them. A separate static helper decodes Base64 and uses none of this state.
 */
#include "reports/validate_cfe_file.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include <openssl/bn.h>
#include <openssl/err.h>

#include "foundation/log.h"
#include "foundation/md5.h"
#include "platform/services/signature.h"
#include "reports/decod_cod_barras.h"
#include "reports/raw_rsa.h"
#include "reports/report_file.h"
#include "reports/validate_mfd_file.h"

namespace {

const char kOpeningTagRest[] = "ssinaturaD";     // after "<" and one byte
const char kClosingTag[] = "/AssinaturaD";       // after "<"
const int64_t kClosingTagTail = 8;               // "igital>" and one more
const char kValueTagRest[] = "ssinatura>";       // after "<A"
// 128 bytes is a 1024-bit block, written as 256 hexadecimal digits, which matches
// kSignatureTextMax.
const size_t kBlockSize = 128;
const size_t kKeyTextMin = 256;
const size_t kExponentTextMax = 256;
const size_t kReadBufferSize = 65536;

using velqara::ScopedFile;

// Whether the n bytes are all hexadecimal digits (either case).
bool AllHexDigits(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
               (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

// Reads n bytes; false when the file ends first.
bool ReadExactly(FILE* f, char* out, size_t n) {
  return fread(out, 1, n, f) == n;
}

}  // namespace

BOOL ValidateCFeFile::findSignatureTag(const char* strXmlFileName) {
  ScopedFile f = velqara::OpenFile(strXmlFileName, "rb");
  if (!f) return 0;
  const size_t rest = sizeof(kOpeningTagRest) - 1;
  const size_t closing = sizeof(kClosingTag) - 1;
  char bytes[16];
  int c;
  bool opened = false;
  // The byte is kept in an int so that EOF stays distinct from a 0xFF byte in the document.
  while ((c = fgetc(f.get())) != EOF) {
    if (c != '<') continue;
    if (!opened) {
      int next = fgetc(f.get());
      if (next == EOF) return 0;
      if (next == '/') continue;
      // With '<' at offset 100, two bytes have been read and ftello gives 102, so 101 is stored:
      // one past the '<'. The next scan starts there, inside the tag.
      m_SignStartPos = static_cast<int64_t>(ftello(f.get())) - 1;
      if (!ReadExactly(f.get(), bytes, rest)) return 0;
      if (memcmp(bytes, kOpeningTagRest, rest) == 0) {
        opened = true;
      } else {
        m_SignStartPos = 0;
      }
    } else {
      if (!ReadExactly(f.get(), bytes, closing)) return 0;
      if (memcmp(bytes, kClosingTag, closing) == 0) {
        // A provisional end: findSignatureValue overwrites it with the end of the signature text
        // when it succeeds.
        m_SignEndPos = static_cast<int64_t>(ftello(f.get())) + kClosingTagTail;
        return 1;
      }
    }
  }
  return 0;
}

BOOL ValidateCFeFile::findSignatureValue(const char* strXmlFileName,
                                         char* signature, int signatureSize) {
  if (signature == nullptr || signatureSize < kSignatureTextMax + 1) return 0;
  // The clearing also supplies the terminator, since the copy loop below writes only the
  // characters themselves.
  memset(signature, 0, static_cast<size_t>(signatureSize));
  ScopedFile f = velqara::OpenFile(strXmlFileName, "rb");
  if (!f || m_SignStartPos < 0 ||
      fseeko(f.get(), static_cast<off_t>(m_SignStartPos), SEEK_SET) != 0)
    return 0;
  const size_t rest = sizeof(kValueTagRest) - 1;
  char bytes[16];
  int c;
  while ((c = fgetc(f.get())) != EOF) {
    if (c != '<') continue;
    if (fgetc(f.get()) != 'A') continue;
    if (!ReadExactly(f.get(), bytes, rest)) return 0;
    if (memcmp(bytes, kValueTagRest, rest) != 0) continue;
    // The element's text, up to the '<' that ends it.
    m_SignStartPos = static_cast<int64_t>(ftello(f.get())) + 1;
    int length = 0;
    while ((c = fgetc(f.get())) != EOF) {
      if (c == '<') {
        // For text at offsets 1000 to 1255 the closing '<' is at 1256: the start was stored as
        // 1001 and the end becomes 1256, so end - (start - 1) gives the length, 256.
        m_SignEndPos = static_cast<int64_t>(ftello(f.get())) - 1;
        return 1;
      }
      // Reached on the 257th character, before it is stored, so the last byte of the buffer keeps
      // its zero.
      if (length == kSignatureTextMax) {
        // Too long to be a signature: the element counts as not found.
        memset(signature, 0, static_cast<size_t>(signatureSize));
        return 0;
      }
      signature[length++] = static_cast<char>(c);
    }
    return 0;
  }
  return 0;
}

BOOL ValidateCFeFile::digestWithoutSignatureValue(const char* strXmlFileName,
                                                  unsigned char digest[16]) {
  ScopedFile f = velqara::OpenFile(strXmlFileName, "rb");
  if (!f) {
    Velqara_GravaLog("Falha ao abrir o arquivo!");
    return 0;
  }
  // Left out: offsets m_SignStartPos - 1 up to m_SignEndPos, the text alone.
  const int64_t skip_from = m_SignStartPos - 1;
  const int64_t skip_to = m_SignEndPos;
  std::string buffer(kReadBufferSize, '\0');
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&buffer[0]);
  cMD5 md5;
  int64_t offset = 0;
  size_t got;
  // The skipped span may fall anywhere in the pieces. With text at 1000 to 1255, a first piece of
  // 65536 bytes adds its first 1000 bytes and then the 64280 from offset 1256 on; later pieces lie
  // past the span and are added whole.
  while ((got = fread(bytes, 1, buffer.size(), f.get())) > 0) {
    int64_t end = offset + static_cast<int64_t>(got);
    // The part of this piece before the skipped span, then the part after.
    int64_t keep_to = end < skip_from ? end : skip_from;
    if (keep_to > offset)
      md5.update(bytes, static_cast<unsigned>(keep_to - offset));
    int64_t keep_from = offset > skip_to ? offset : skip_to;
    if (keep_from < end)
      md5.update(bytes + (keep_from - offset),
                 static_cast<unsigned>(end - keep_from));
    offset = end;
  }
  // fread answers 0 both at the end of the file and on an error, so without this test a broken
  // read would yield the digest of a shortened document.
  if (ferror(f.get())) {
    Velqara_GravaLog("Falha ao ler o arquivo!");
    return 0;
  }
  md5.final();
  memcpy(digest, md5.getMD5(), 16);
  return 1;
}

BOOL ValidateCFeFile::validateCFe(const char* strXmlFileName,
                                  const char* printerKey) {
  if (!findSignatureTag(strXmlFileName)) {
    Velqara_GravaLog("Tag de assinatura n\xE3o encontrada no arquivo XML");
    return 0;
  }
  // Only a whole signature of hexadecimal digits counts as one: the block's
  // conversion reads other letters as digit values above 15 (which spill
  // into the neighbouring digit) and a shorter text as trailing zeros, so
  // another text could pass for the signature.
  char signature[kSignatureTextMax + 1];
  // The length is taken from the recorded span, and findSignatureValue must have succeeded first,
  // as || ensures, for that span and the buffer to be meaningful.
  if (!findSignatureValue(strXmlFileName, signature, sizeof(signature)) ||
      m_SignEndPos - (m_SignStartPos - 1) != kSignatureTextMax ||
      !AllHexDigits(signature, kSignatureTextMax)) {
    Velqara_GravaLog("Valor da assinatura n\xE3o encontrada no arquivo XML");
    return 0;
  }
  unsigned char digest[16];
  if (!digestWithoutSignatureValue(strXmlFileName, digest)) return 0;

  const char* exponent_text = velqara::HostKeyExponentText(printerKey);
  // Leaving here is simple because no BIGNUM has been allocated yet.
  if (exponent_text == nullptr) return 0;

  // Two characters per byte.
  unsigned char block[kBlockSize] = {};
  CSignature::StreamASCIItoHex(signature, block, 2 * kBlockSize);

  BIGNUM* modulus = velqara::HexPrefixToBignum(printerKey, kKeyTextMin);
  BIGNUM* exponent =
      velqara::HexPrefixToBignum(exponent_text, kExponentTextMax);
  unsigned char recovered[kBlockSize] = {};
  // This reason is logged when either number is null, since && then skips RawRsaPublic; otherwise
  // that call receives the string to report its own failure.
  std::string reason = "key without hexadecimal digits";
  bool done = modulus != nullptr && exponent != nullptr &&
              velqara::RawRsaPublic(modulus, exponent, block, sizeof(block),
                                    recovered, &reason);
  // BN_free accepts null, so both calls are right even when only one number was built. Clearing
  // the error queue afterwards keeps old OpenSSL errors from showing up in later calls on this
  // thread.
  BN_free(modulus);
  BN_free(exponent);
  ERR_clear_error();
  if (!done) {
    std::string line = "Falha na opera\xE7\xE3o RSA: " + reason;
    Velqara_GravaLog(line.c_str());
    return 0;
  }
  return memcmp(recovered + 2, digest, sizeof(digest)) == 0 ? 1 : 0;
}

BOOL ValidateCFeFile::Base64ToStreamHex(const char* StrIn,
                                        unsigned char* StrOut,
                                        unsigned int InSize) {
  if (StrIn == nullptr || StrOut == nullptr || InSize == 0) return 0;
  const unsigned kCopied = 255;
  const unsigned mapped = InSize - 1;
  // Characters past the copied ones, or past the text's end, are outside
  // the alphabet.
  size_t length = strnlen(StrIn, kCopied);
  // The whole mapped range is checked before anything is written, so a refusal leaves StrOut
  // untouched. An InSize above 256 is refused too, because index 255 is past the copied length.
  for (unsigned i = 0; i < mapped; ++i) {
    if (i >= length || velqara::Base64Value(StrIn[i]) < 0) return 0;
  }
  // For InSize 9, 8 characters are checked and whole_bytes is 54 / 8 - 1 = 5. Seven characters
  // give 42 bits, which ends the loop before the eighth; the last 2 bits land in a sixth byte.
  const unsigned whole_bytes = InSize * 6 / 8 - 1;
  unsigned bits = 0;
  for (unsigned i = 0; i < mapped && bits / 8 < whole_bytes; ++i) {
    int value = velqara::Base64Value(StrIn[i]);
    for (int b = 5; b >= 0; --b, ++bits) {
      if (value & (1 << b))
        StrOut[bits / 8] |= static_cast<unsigned char>(0x80 >> (bits % 8));
    }
  }
  return 1;
}
