/*
 * Packs a document's identification into a fixed bit block and has it signed.
 * AssinaturaDigital_Get collects the data from the controller and its caller,
 * AssinaturaDigital_Assina has AssinaturaDigital_MontaBloco build the block, and CSignature signs
 * it. The block comes from a string of decimal digits, cut into groups of three and written as
 * ten-bit numbers, so the order and width of the fields decide every bit after them. Two further
 * functions turn a finished signature into bar code digits or Base64.
 */
#include "fiscaldata/assinatura_doc.h"

#include <stdio.h>
#include <string.h>

#include "fiscaldata/contador.h"
#include "fiscaldata/cupom.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/signature.h"

namespace {

const int kBlockBits = ASSINATURA_DOC_SIZE * 8;
const int kCnpjDigits = 14;
const int kCnpjFilledTo = 15;
// The fill goes behind the digits, not in front: a 12-character CNPJ gets "00" at its end within
// the 14 characters used.
const int kCnpjShortest = 13;  // this long or shorter: filled with '0'
const int kCooDigits = 9;
const int kSerialWidth = 20;
const int kSerialDigits = 18;  // serial characters 3 to 20
const int kValueDigits = 14;
// The digit string has 14 + 9 + 8 + 6 + 18 + 14 = 69 characters, which makes 23 groups of three.
// Changing a field width breaks this count.
const int kGroups = 23;
const unsigned kSummerTime = 512;

// Relies on the numeric order of the status values: whatever lies between the two bounds counts as
// carrying a value.
bool CarriesValue(int status) {
  return (status >= CUPOM_STATUS_ABERTO_SEM_ITENS &&
          status <= CUPOM_STATUS_TOTALIZADO) ||
         status == CUPOM_STATUS_FECHADO;
}

// Appends exactly `width` characters of `text` (the text is at least that
// long by construction) and returns the new end.
char* Put(char* out, const char* text, int width) {
  memcpy(out, text, width);
  return out + width;
}

// The serial formatted as "%020s0": right-aligned in 20 characters with
// blanks in front, then '0' (22 bytes with the terminator).
void SerialText(const char* serial, char* out) {
  // The length is capped at 20, so a serial that fills its field needs no terminator.
  int length = static_cast<int>(strnlen(serial, kSerialWidth));
  memset(out, ' ', kSerialWidth);
  memcpy(out + kSerialWidth - length, serial, length);
  out[kSerialWidth] = '0';
  out[kSerialWidth + 1] = '\0';
}

}  // namespace

// Writes 69 characters and a terminator, so a_cDigitos needs at least 70 bytes. The fields follow
// each other without separators.
void AssinaturaDigital_TextoDigitos(const AssinaturaDigitalDados& a_Dados,
                                    char* a_cDigitos) {
  char* out = a_cDigitos;

  char cnpj[kCnpjFilledTo + 1] = {};
  int length = static_cast<int>(strnlen(a_Dados.CNPJ, kCnpjFilledTo));
  memcpy(cnpj, a_Dados.CNPJ, length);
  if (length <= kCnpjShortest) memset(cnpj + length, '0', kCnpjFilledTo - length);
  out = Put(out, cnpj, kCnpjDigits);

  char coo[16];
  snprintf(coo, sizeof(coo), "%09d", a_Dados.COO);
  out = Put(out, coo, kCooDigits);

  char date[16] = {}, time[16] = {};
  a_Dados.DataHora.ToStrDate("ddmmyyyy", date);
  a_Dados.DataHora.ToStrTime("hhmmss", time);
  out = Put(out, date, 8);
  out = Put(out, time, 6);

  char serial[kSerialWidth + 2];
  SerialText(a_Dados.NrFabr, serial);
  // Skips the first two characters, which MontaBloco writes into the block as whole bytes, and
  // leaves out the '0' that SerialText appends.
  out = Put(out, serial + 2, kSerialDigits);

  char value[48];
  // The zeros stand for the value when the status carries none: digits then points at them and the
  // field becomes 14 zeros.
  memset(value, '0', sizeof(value) - 1);
  value[sizeof(value) - 1] = '\0';
  const char* digits = value;
  if (CarriesValue(a_Dados.CupomStatus))
    digits = a_Dados.ValorTotal.ToString(value, sizeof(value), FIN_STR_4, 2,
                                         kValueDigits);
  char field[kValueDigits];
  // Right-aligns the text over zeros: "1050" becomes "00000000001050". A text longer than 14
  // characters keeps its first 14.
  int n = static_cast<int>(strnlen(digits, kValueDigits));
  memset(field, '0', sizeof(field));
  memcpy(field + kValueDigits - n, digits, n);
  out = Put(out, field, kValueDigits);
  *out = '\0';
}

// Fills 8 + 8 bits of serial characters, 23 groups of 10 bits and 10 bits for summer time, 256
// bits in all.
void AssinaturaDigital_MontaBloco(const AssinaturaDigitalDados& a_Dados,
                                  unsigned char* a_cBloco) {
  char* block = reinterpret_cast<char*>(a_cBloco);
  // Needed because ConvertToNBits only sets bits and never clears one.
  memset(block, 0, ASSINATURA_DOC_SIZE);
  char serial[kSerialWidth + 2];
  SerialText(a_Dados.NrFabr, serial);
  char digits[ASSINATURA_DOC_DIGITS_SIZE + 1];
  AssinaturaDigital_TextoDigitos(a_Dados, digits);

  unsigned position = 0;
  position = AssinaturaDigital_ConvertToNBits(
      block, position, static_cast<unsigned char>(serial[0]), 8);
  position = AssinaturaDigital_ConvertToNBits(
      block, position, static_cast<unsigned char>(serial[1]), 8);
  for (int g = 0; g < kGroups; ++g) {
    // Groups run across field borders: the fifth takes the last two CNPJ digits and the first COO
    // digit. Three digits give at most 999, which fits ten bits; "123" becomes 0001111011.
    const char* group = digits + 3 * g;
    int value = AssinaturaDigital_CharToInt(group[0], group[1], group[2]);
    position = AssinaturaDigital_ConvertToNBits(
        block, position, static_cast<unsigned>(value), 10);
  }
  // 512 is the highest of the ten bits, so summer time sets the first bit of this last group and
  // leaves the other nine 0.
  AssinaturaDigital_ConvertToNBits(block, position,
                                   a_Dados.HorarioVerao == 1 ? kSummerTime : 0,
                                   10);
}

BOOL AssinaturaDigital_Assina(const AssinaturaDigitalDados& a_Dados,
                              char* a_cBufferOut) {
  unsigned char block[ASSINATURA_DOC_SIZE];
  AssinaturaDigital_MontaBloco(a_Dados, block);
  return CSignature::Document(block,
                              reinterpret_cast<unsigned char*>(a_cBufferOut))
             ? 1
             : 0;
}

BOOL AssinaturaDigital_Get(FiscalDataController* a_pFD, int a_iCupomStatus,
                           char* a_cBufferOut, RtcAbsoluteTime a_dtExecStart,
                           Financial a_valorTotal) {
  if (a_pFD == nullptr || a_cBufferOut == nullptr) return 0;
  AssinaturaDigitalDados dados = {};
  a_pFD->DadosContribuinte_GetCNPJ(dados.CNPJ, sizeof(dados.CNPJ));
  // The COO is read at the moment of the call, so the counter must already stand at the document
  // being signed; the time and value come from the caller.
  dados.COO = a_pFD->Contador_Get(COUNTER_COO);
  dados.DataHora = a_dtExecStart;
  a_pFD->DadosECF_GetNrFabrECF(dados.NrFabr, sizeof(dados.NrFabr));
  dados.CupomStatus = a_iCupomStatus;
  dados.ValorTotal = a_valorTotal;
  dados.HorarioVerao = a_pFD->Conf_GetHorarioVerao();
  return AssinaturaDigital_Assina(dados, a_cBufferOut);
}

// Writes the value with its highest bit first and returns the next free position. Value 5 in ten
// bits from position 16 sets bits 23 and 25, that is 0x01 in byte 2 and 0x40 in byte 3.
unsigned AssinaturaDigital_ConvertToNBits(char* a_cBufferOut,
                                          unsigned a_ucPosicaoAtualBit,
                                          unsigned a_uiValueIn,
                                          unsigned a_ucSizeBitToConvert) {
  for (unsigned i = 0; i < a_ucSizeBitToConvert; ++i) {
    unsigned shift = a_ucSizeBitToConvert - 1 - i;
    // Shifting a 32-bit value by 32 or more is undefined, so wider fields get leading zeros
    // instead.
    unsigned bit = shift < 32 ? (a_uiValueIn >> shift) & 1u : 0u;
    unsigned p = a_ucPosicaoAtualBit + i;
    // Bits past the end of the block are dropped, though the returned position still counts them.
    if (bit != 0 && p < static_cast<unsigned>(kBlockBits))
      a_cBufferOut[p / 8] = static_cast<char>(
          static_cast<unsigned char>(a_cBufferOut[p / 8]) | (1u << (7 - p % 8)));
  }
  return a_ucPosicaoAtualBit + a_ucSizeBitToConvert;
}

// Reads like atoi over exactly three characters: leading blanks are skipped and the first
// non-digit ends the number. "  7" gives 7, "12A" gives 12, and no digits give 0.
int AssinaturaDigital_CharToInt(char c1, char c2, char c3) {
  const char text[3] = {c1, c2, c3};
  int i = 0;
  while (i < 3 && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < 3 && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int value = 0;
  while (i < 3 && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  return negative ? -value : value;
}

unsigned AssinaturaDigital_CharToInt2(int c1, int c2, int c3, int c4) {
  // The mask keeps a negative char from spreading its sign bits, and the unsigned shift keeps a
  // high first byte from overflowing. Bytes 0, 0, 1, 2 give 258.
  return (static_cast<unsigned>(c1 & 0xFF) << 24) |
         (static_cast<unsigned>(c2 & 0xFF) << 16) |
         (static_cast<unsigned>(c3 & 0xFF) << 8) |
         static_cast<unsigned>(c4 & 0xFF);
}

// Turns 32 signature bytes into eight numbers, four per string. Ten digits hold the largest 32-bit
// value, 4294967295, so each string grows by exactly 40 characters.
int AssinaturaDigital_GetCodigoBarras(char* a_cCodBarras1, char* a_cCodBarras2,
                                      const char* a_cAssinaturaDigital) {
  const unsigned char* b =
      reinterpret_cast<const unsigned char*>(a_cAssinaturaDigital);
  for (int word = 0; word < 8; ++word) {
    const unsigned char* w = b + 4 * word;
    char number[16];
    snprintf(number, sizeof(number), "%010u",
             AssinaturaDigital_CharToInt2(w[0], w[1], w[2], w[3]));
    // Appends, so both buffers must hold a terminated string beforehand, empty for a fresh code,
    // with room for 40 more characters.
    strcat(word < 4 ? a_cCodBarras1 : a_cCodBarras2, number);
  }
  return 0;
}

int AssinaturaDigital_GetBase64(char* a_cBufferOut,
                                const char* a_cAssinaturaDigital) {
  CSignature::StreamHexToBase64(
      reinterpret_cast<const unsigned char*>(a_cAssinaturaDigital), a_cBufferOut,
      ASSINATURA_DOC_SIZE);
  return 0;
}
