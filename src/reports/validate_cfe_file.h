// ValidateCFeFile: checks the signature that a CF-e XML document carries.
//
// The document holds, inside its "AssinaturaDigital" block, an "Assinatura"
// element whose text is the RSA signature (hexadecimal digits, either case)
// of the MD5 of the document as it would be with that text left out (its
// tags kept). The host supplies the public key as text: the modulus as
// hexadecimal digits (256 of them), '|', and the exponent as hexadecimal
// digits.
//
// The digest is computed while streaming the document and skipping the
// signature text; no copy of the document is written anywhere, and the
// document is never modified. One object serves one check: the scans leave
// the span of the signature text in the two position fields. Every failure
// is one log line and the answer 0; the check fails closed.
#ifndef VELQARA_REPORTS_VALIDATE_CFE_FILE_H_
#define VELQARA_REPORTS_VALIDATE_CFE_FILE_H_

#include <stdint.h>

#include "foundation/rtc_time.h"  // BOOL

class ValidateCFeFile {
 public:
  // Longest signature text read, and the length of a valid one (256
  // hexadecimal digits).
  static const int kSignatureTextMax = 256;

  ValidateCFeFile() : m_SignStartPos(0), m_SignEndPos(0) {}
  ~ValidateCFeFile() {}

  // 1 when the document's signature is valid for the key text, else 0. A
  // signature text that is not exactly kSignatureTextMax hexadecimal digits
  // counts as no signature.
  BOOL validateCFe(const char* strXmlFileName, const char* printerKey);

  // Whether the document holds an opening signature-block tag followed
  // later by "</AssinaturaD"...; the opening tag's position goes into
  // m_SignStartPos.
  BOOL findSignatureTag(const char* strXmlFileName);
  // From m_SignStartPos, copies the text of the first "<Assinatura>"
  // element into signature (cleared first to signatureSize bytes; at most
  // kSignatureTextMax characters and a terminator are written, so it needs
  // kSignatureTextMax + 1 bytes) and records its span. 0 when the element
  // is not found or its text is longer than kSignatureTextMax.
  BOOL findSignatureValue(const char* strXmlFileName, char* signature,
                          int signatureSize);
  // The MD5 of the document without the recorded signature text; 0 (after
  // logging why) when it cannot be read.
  BOOL digestWithoutSignatureValue(const char* strXmlFileName,
                                   unsigned char digest[16]);

  // Decodes Base64 text: the first InSize - 1 characters of StrIn (at most
  // 255 are looked at) through the standard alphabet, the last one dropped,
  // their 6-bit groups ORed into StrOut (cleared by the caller) while fewer
  // than InSize * 6 / 8 - 1 whole bytes are filled. StrOut needs
  // (InSize * 6 + 7) / 8 bytes. 0 at the first character outside the
  // alphabet.
  static BOOL Base64ToStreamHex(const char* StrIn, unsigned char* StrOut,
                                unsigned int InSize);

  // One past the offset where the signature text begins (the opening tag's
  // offset between the two scans), and the offset of the '<' that ends it.
  int64_t m_SignStartPos;
  int64_t m_SignEndPos;
};

#endif  // VELQARA_REPORTS_VALIDATE_CFE_FILE_H_
