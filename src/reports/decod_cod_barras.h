// DecodCodBarras: reads a document's printed signature code back into the
// document's identification.
//
// The code is a 32-byte block signed with the printer's 256-bit document
// key, printed as 80 decimal digits (eight big-endian 32-bit numbers) or as
// 44 Base64 characters (43 of the standard alphabet and '='). The raw RSA
// public operation with the host's modulus and exponent (hexadecimal texts)
// recovers the document block, whose bit fields (most significant bit of
// byte 0 first) are: two 8-bit serial characters, then 24 groups of 10 bits;
// groups 1 to 23 each stand for three decimal digits ("%03d") dealt out to
// CNPJ (14), COO (9), date and time ddmmyyyyhhmmss (14), serial characters 3
// to 20 (18) and value in cents (14); group 24 is the summer-time flag.
//
// The object holds no data; every operation works on caller-owned buffers
// of the sizes given, never past them. Only RSA_Decrypt logs.
#ifndef VELQARA_REPORTS_DECOD_COD_BARRAS_H_
#define VELQARA_REPORTS_DECOD_COD_BARRAS_H_

#include "foundation/rtc_time.h"  // BOOL

enum {
  DOC_BLOCK_SIZE = 32,
  DOC_BARCODE_LENGTH = 80,
  DOC_BASE64_LENGTH = 44,
  DOC_CNPJ_LENGTH = 14,
  DOC_COO_LENGTH = 9,
  DOC_DATE_LENGTH = 15,   // 14 digits and 'V' or a blank
  DOC_SERIAL_LENGTH = 20,
  DOC_VALUE_LENGTH = 14
};

class DecodCodBarras {
 public:
  DecodCodBarras() {}
  ~DecodCodBarras() {}

  // Reads the 80 characters (eight groups of ten, each an unsigned decimal
  // number: leading blanks skipped, stopping at the first non-digit, above
  // 4294967295 taken as 4294967295) into the 32-byte block. Always 1.
  BOOL CodigoBarrasToDoc(const char* codigoBarras, char* signedDoc);
  // ORs the first 256 of the 258 bits of the first 43 Base64 characters
  // into the 32-byte block (which the caller zeroed); 0 at a character
  // outside the alphabet.
  BOOL Base64ToDoc(const char* docBase64, char* document);
  // Raw RSA public operation on the 32-byte signed block into the 32-byte
  // document. The modulus must be exactly 32 bytes long and above the block;
  // 0 (logged) otherwise or for texts without hexadecimal digits.
  BOOL RSA_Decrypt(const unsigned char* signedDoc, unsigned char* document,
                   const char* modulo, const char* exp);
  // Unpacks the document into the five texts (buffers of the DOC_*_LENGTH
  // plus one bytes), each terminated; 1 when the serial number begins with
  // "QX1", else 0 (the texts are filled either way).
  BOOL GetInfo(const unsigned char* document, char* strCnpj, char* strCOO,
               char* strDataInicial, char* strNrFab, char* strValorDoc);

  // Clears *a_uiValueOut and reads a_ucSizeBitToConvert bits (at most 32)
  // from bit a_ucPosicaoAtualBit of the 32-byte block, most significant
  // first; bits past the block read as 0. The position after the field.
  unsigned ConvertToNBits(unsigned* a_uiValueOut, const char* a_cBufferIn,
                          unsigned a_ucPosicaoAtualBit,
                          unsigned a_ucSizeBitToConvert);
  // The value as 4 bytes, most significant first; a_cBufferOut.
  char* ConvertUIntToChar(char* a_cBufferOut, unsigned a_uiValueIn);
};

// The Base64 text of a 32-byte block: 43 characters (the last group filled
// with zero bits) and '=' into a buffer the caller zeroed; no terminator. 1.
BOOL DocToBase64(const char* document, char* docBase64);

namespace velqara {

// The six-bit value of a standard Base64 character (A-Z, a-z, 0-9, '+',
// '/'), or -1.
int Base64Value(char c);

}  // namespace velqara

#endif  // VELQARA_REPORTS_DECOD_COD_BARRAS_H_
