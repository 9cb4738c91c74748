// The codeword pattern table of PDF417, shared by the encoder and its tests.
#ifndef VELQARA_BARCODE_PDF417_TABLES_H_
#define VELQARA_BARCODE_PDF417_TABLES_H_

#include <stdint.h>

// [cluster / 3][codeword][byte]: 17 modules from bit 7 of byte 0.
extern const uint8_t PDF417_PatternTable[3][929][3];

#endif  // VELQARA_BARCODE_PDF417_TABLES_H_
