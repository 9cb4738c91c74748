/*
 * Turns a printed signature code into the identification fields of a document, and a 32-byte block
 * into Base64 text. CodigoBarrasToDoc or Base64ToDoc first rebuilds the signed block, RSA_Decrypt
 * recovers the document block from it, and GetInfo cuts that block into texts. No state is kept
 * between the steps, so the caller carries the buffers along and must check each result before
 * going on. All bit work counts from the most significant bit of byte 0, and the readers and
 * writers here depend on that shared order.
 */
#include "reports/decod_cod_barras.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <openssl/bn.h>
#include <openssl/err.h>

#include "foundation/log.h"
#include "reports/raw_rsa.h"

namespace {

const unsigned kBlockBits = DOC_BLOCK_SIZE * 8;
const unsigned kBarcodeGroups = 8;
const unsigned kBarcodeGroupLength = 10;
// 43 characters of 6 bits carry 258 bits, two more than the block's 256.
const unsigned kBase64Characters = 43;
// 23 groups of three digits make 69, the sum of the field lengths 14 + 9 + 14 + 18 + 14.
const unsigned kDigitGroups = 23;
const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bit 10, for example, is mask 0x20 of byte 1. Bits are only ever set, never cleared, so old
// content of the block would show through.
void SetBit(char* block, unsigned bit) {
  block[bit / 8] = static_cast<char>(static_cast<unsigned char>(block[bit / 8]) |
                                     (0x80u >> (bit % 8)));
}

bool GetBit(const char* block, unsigned bit) {
  return (static_cast<unsigned char>(block[bit / 8]) & (0x80u >> (bit % 8))) != 0;
}

// One bar-code group: an unsigned decimal number of at most ten characters,
// saturating at the largest 32-bit value.
uint32_t ReadGroup(const char* text) {
  unsigned i = 0;
  while (i < kBarcodeGroupLength && text[i] == ' ') ++i;
  // Ten digits can exceed 32 bits, so the sum is kept in 64. Clamping after each digit also keeps
  // the next multiplication far from overflow.
  uint64_t value = 0;
  for (; i < kBarcodeGroupLength && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

// Where each of the 69 digits goes: the field and its character position.
struct DigitTarget {
  char* text;
  unsigned position;
};

}  // namespace

BOOL DecodCodBarras::CodigoBarrasToDoc(const char* codigoBarras,
                                       char* signedDoc) {
  // Group i starts at character 10 * i whatever the group before it held, so a group cut short by
  // a non-digit does not shift the later ones. Group 1 fills bytes 4 to 7.
  for (unsigned i = 0; i < kBarcodeGroups; ++i)
    ConvertUIntToChar(signedDoc + 4 * i,
                      ReadGroup(codigoBarras + kBarcodeGroupLength * i));
  return 1;
}

int velqara::Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

BOOL DecodCodBarras::Base64ToDoc(const char* docBase64, char* document) {
  int values[kBase64Characters];
  // All characters are checked before any bit is set, so a refused text leaves the block as it
  // was.
  for (unsigned i = 0; i < kBase64Characters; ++i) {
    values[i] = velqara::Base64Value(docBase64[i]);
    if (values[i] < 0) return 0;
  }
  unsigned bit = 0;
  for (unsigned i = 0; i < kBase64Characters; ++i) {
    // The first 42 characters give 252 bits and the last one only its upper four; the bit limit
    // drops the other two.
    for (int b = 5; b >= 0 && bit < kBlockBits; --b, ++bit)
      if (values[i] & (1 << b)) SetBit(document, bit);
  }
  return 1;
}

BOOL DecodCodBarras::RSA_Decrypt(const unsigned char* signedDoc,
                                 unsigned char* document, const char* modulo,
                                 const char* exp) {
  const size_t kAnyLength = static_cast<size_t>(-1);
  BIGNUM* modulus = velqara::HexPrefixToBignum(modulo, kAnyLength);
  BIGNUM* exponent = velqara::HexPrefixToBignum(exp, kAnyLength);
  bool ok = modulus != nullptr && exponent != nullptr &&
            velqara::RawRsaPublic(modulus, exponent, signedDoc, DOC_BLOCK_SIZE,
                                  document, nullptr);
  // BN_free accepts null, so one cleanup serves the case where either text gave no number.
  // Clearing the error queue keeps a failure here from showing up in a later OpenSSL call on this
  // thread.
  BN_free(modulus);
  BN_free(exponent);
  ERR_clear_error();
  if (!ok) {
    // No partial result is left behind: GetInfo on the zeroed block finds no "QX1" and returns 0.
    memset(document, 0, DOC_BLOCK_SIZE);
    Velqara_GravaLog(
        "DecodCodBarras::RSA_Decrypt - Falha ao tentar desencriptar "
        "documento!");
    return 0;
  }
  return 1;
}

BOOL DecodCodBarras::GetInfo(const unsigned char* document, char* strCnpj,
                             char* strCOO, char* strDataInicial,
                             char* strNrFab, char* strValorDoc) {
  const char* block = reinterpret_cast<const char*>(document);
  unsigned value = 0;
  unsigned position = ConvertToNBits(&value, block, 0, 8);
  strNrFab[0] = static_cast<char>(value);
  position = ConvertToNBits(&value, block, position, 8);
  strNrFab[1] = static_cast<char>(value);

  // The 69 digits in group order: CNPJ, COO, date, serial 3-20, value.
  DigitTarget targets[kDigitGroups * 3];
  // The table lets a group straddle two fields. Group 4, counted from 0, holds digits 12 to 14:
  // the last two of the CNPJ and the first of the COO.
  unsigned n = 0;
  for (unsigned i = 0; i < DOC_CNPJ_LENGTH; ++i) targets[n++] = {strCnpj, i};
  for (unsigned i = 0; i < DOC_COO_LENGTH; ++i) targets[n++] = {strCOO, i};
  for (unsigned i = 0; i < 14; ++i) targets[n++] = {strDataInicial, i};
  for (unsigned i = 2; i < DOC_SERIAL_LENGTH; ++i) targets[n++] = {strNrFab, i};
  for (unsigned i = 0; i < DOC_VALUE_LENGTH; ++i) targets[n++] = {strValorDoc, i};

  for (unsigned group = 0; group < kDigitGroups; ++group) {
    position = ConvertToNBits(&value, block, position, 10);
    char digits[8];
    snprintf(digits, sizeof(digits), "%03u", value);  // 1000..1023: first 3
    for (unsigned k = 0; k < 3; ++k) {
      const DigitTarget& t = targets[group * 3 + k];
      t.text[t.position] = digits[k];
    }
  }
  // The flag group sits at bits 246 to 255, after 16 serial bits and 23 groups of 10. Any non-zero
  // value counts as set.
  ConvertToNBits(&value, block, position, 10);
  strDataInicial[14] = value != 0 ? 'V' : ' ';

  strCnpj[DOC_CNPJ_LENGTH] = '\0';
  strCOO[DOC_COO_LENGTH] = '\0';
  strDataInicial[DOC_DATE_LENGTH] = '\0';
  strNrFab[DOC_SERIAL_LENGTH] = '\0';
  strValorDoc[DOC_VALUE_LENGTH] = '\0';
  // The prefix spans both encodings: 'Q' and 'X' come from the raw bytes, '1' from the first
  // decimal digit of the serial.
  return strncmp(strNrFab, "QX1", 3) == 0 ? 1 : 0;
}

unsigned DecodCodBarras::ConvertToNBits(unsigned* a_uiValueOut,
                                        const char* a_cBufferIn,
                                        unsigned a_ucPosicaoAtualBit,
                                        unsigned a_ucSizeBitToConvert) {
  unsigned value = 0;
  // The limit also applies to the returned position, which advances by the bits really read.
  if (a_ucSizeBitToConvert > 32) a_ucSizeBitToConvert = 32;
  for (unsigned i = 0; i < a_ucSizeBitToConvert; ++i) {
    unsigned bit = a_ucPosicaoAtualBit + i;
    value = (value << 1) |
            (bit < kBlockBits && GetBit(a_cBufferIn, bit) ? 1u : 0u);
  }
  *a_uiValueOut = value;
  return a_ucPosicaoAtualBit + a_ucSizeBitToConvert;
}

char* DecodCodBarras::ConvertUIntToChar(char* a_cBufferOut,
                                        unsigned a_uiValueIn) {
  for (int i = 0; i < 4; ++i)
    a_cBufferOut[i] = static_cast<char>((a_uiValueIn >> (24 - 8 * i)) & 0xFF);
  return a_cBufferOut;
}

BOOL DocToBase64(const char* document, char* docBase64) {
  unsigned bit = 0;
  for (unsigned i = 0; i < kBase64Characters; ++i) {
    int value = 0;
    // The last character covers bits 252 to 257; the two beyond the block read as zero, and
    // Base64ToDoc ignores them on the way back.
    for (int b = 0; b < 6; ++b, ++bit)
      value = (value << 1) | (bit < kBlockBits && GetBit(document, bit) ? 1 : 0);
    docBase64[i] = kBase64Alphabet[value];
  }
  docBase64[kBase64Characters] = '=';
  return 1;
}
