/*
 * Builds a search key from left to right in one caller buffer through bounded appends, and checks
 * a key by computing its last two digits again. A check digit is taken over whatever the buffer
 * holds at that moment, so the two must be appended last and one after the other. Building and
 * checking share AppendCheckDigit and therefore follow the same rule.
 */
#include "fiscaldata/chave_de_busca.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace velqara {

namespace {

// Appends src to the key held in dst (capacity bytes), keeping at most
// capacity - 1 characters and a terminator.
void AppendBounded(char* dst, size_t capacity, const char* src) {
  // Capping the count at capacity - 1 keeps the subtraction below from wrapping; on a full buffer
  // room is 0 and just the terminator is written again.
  size_t used = strnlen(dst, capacity - 1);
  size_t room = capacity - 1 - used;
  size_t count = strnlen(src, room);
  memcpy(dst + used, src, count);
  dst[used + count] = '\0';
}

// "%02d" into a 3-byte buffer: a value outside 0 to 99 keeps only its first
// two characters.
void AppendTwoDigits(char* dst, size_t capacity, int a_nValue) {
  char piece[16];
  snprintf(piece, sizeof(piece), "%02d", a_nValue);
  piece[2] = '\0';
  AppendBounded(dst, capacity, piece);
}

void AppendCheckDigit(char* dst, size_t capacity) {
  char piece[16];
  snprintf(piece, sizeof(piece), "%01d", Modulo11(dst));
  AppendBounded(dst, capacity, piece);
}

}  // namespace

void DocumentNumberFromCOO(int a_nCOO, char* a_sNumero) {
  char piece[16];
  // The remainder keeps the sign: 1234567 gives "567" and 5 gives "005", but -123 prints as "-123"
  // and is cut to "-12".
  snprintf(piece, sizeof(piece), "%03d", a_nCOO % 1000);
  memcpy(a_sNumero, piece, 3);
  a_sNumero[3] = '\0';
}

int Modulo11(const char* a_sText) {
  if (a_sText == nullptr) return 0;
  size_t length = strlen(a_sText);
  int64_t sum = 0;
  int64_t weight = 2;
  // For "12" the sum is 2 x 2 + 1 x 3 = 7, and 70 modulo 11 gives 4. Over "124" the sum is 8 + 6 +
  // 4 = 18, and 180 modulo 11 gives 4 again, so the pair is "44".
  for (size_t i = length; i > 0; --i, ++weight) {
    uint8_t value = static_cast<uint8_t>(
        static_cast<unsigned char>(a_sText[i - 1]) - 48u);
    sum += static_cast<int64_t>(value) * weight;
  }
  int digit = static_cast<int>((10 * sum) % 11);
  return digit == 10 ? 0 : digit;
}

char* BuildChaveDeBusca(char* a_sChave, const char* a_sSerial, int a_nCCF,
                        RtcAbsoluteTime a_DataAbertura,
                        const char* a_sNumero) {
  const size_t capacity = kChaveDeBuscaDigits + 1;
  memset(a_sChave, 0, capacity);
  // The serial's two leading characters as signed bytes (the library's
  // char), then the rest of it.
  static const char kNoSerial[3] = {0, 0, 0};
  // Three zero bytes are needed because serial + 2 is read as a text of its own.
  const char* serial = a_sSerial != nullptr ? a_sSerial : kNoSerial;
  // 'A' becomes "00" and 'C' becomes "02".
  AppendTwoDigits(a_sChave, capacity,
                  static_cast<signed char>(serial[0]) - 'A');
  AppendTwoDigits(a_sChave, capacity,
                  static_cast<signed char>(serial[1]) - 'A');
  AppendBounded(a_sChave, capacity, serial + 2);

  char piece[16];
  // Nine is a minimum width: a ten-digit counter shifts everything after it.
  snprintf(piece, sizeof(piece), "%09d", a_nCCF);
  AppendBounded(a_sChave, capacity, piece);
  char date[16];
  a_DataAbertura.ToStrDate("ddmmyyyy", date);
  AppendBounded(a_sChave, capacity, date);
  char number[4] = {0, 0, 0, 0};
  // The fourth byte stays zero and ends the text.
  if (a_sNumero != nullptr) strncpy(number, a_sNumero, 3);
  AppendBounded(a_sChave, capacity, number);
  AppendCheckDigit(a_sChave, capacity);
  AppendCheckDigit(a_sChave, capacity);
  return a_sChave;
}

int CheckChaveDeBusca(const char* a_sChave, int a_nSize) {
  if (a_sChave == nullptr || a_nSize != kChaveDeBuscaDigits) return 0;
  char rebuilt[64];
  memset(rebuilt, 0, sizeof(rebuilt));
  // A zero byte among these 42 makes the new digits land on it, so the comparison below fails.
  memcpy(rebuilt, a_sChave, kChaveDeBuscaSemDV);
  AppendCheckDigit(rebuilt, sizeof(rebuilt));
  AppendCheckDigit(rebuilt, sizeof(rebuilt));
  return strncmp(rebuilt, a_sChave, kChaveDeBuscaDigits) == 0 &&
                 strlen(rebuilt) == kChaveDeBuscaDigits &&
                 a_sChave[kChaveDeBuscaDigits] == '\0'
             ? 1
             : 0;
}

}  // namespace velqara
