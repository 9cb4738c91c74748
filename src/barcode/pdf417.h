// PDF417 encoder: a byte string becomes a PDF417 symbol (byte compaction,
// error-correction levels 1 to 8) drawn as a bitmap of one bit per module
// and one bitmap row per symbol row.
//
// A row of the bitmap holds, most significant bit of byte 0 first: the
// start pattern, the left row indicator, the data-column codewords, the
// right row indicator and the stop pattern; the rest of the row is 0.
//
// PDF417_Init builds the symbol into the structure, which owns the bitmap
// and the codeword arrays until PDF417_Finish. When no symbol can be built
// (level outside 1-8, fewer than 5 codewords per row, more than 30 data
// columns, more than 90 rows, more than 928 codewords, no memory) the
// structure holds no bitmap and IsOK is false; the counts stay readable.
// Not thread-safe; a structure is used by one thread at a time.
#ifndef VELQARA_BARCODE_PDF417_H_
#define VELQARA_BARCODE_PDF417_H_

#include <stdint.h>

enum {
  PDF417_MAX_ROWS = 90,
  PDF417_MIN_ROWS = 3,
  PDF417_MAX_DATA_COLUMNS = 30,
  PDF417_MAX_CODEWORDS = 928,
  PDF417_PAD = 900,
  PDF417_LATCH_BYTE = 901,       // byte compaction, any length
  PDF417_LATCH_BYTE_SIX = 924,   // byte compaction, a multiple of 6 bytes
  PDF417_MODULES = 17,           // modules of a codeword
  PDF417_STOP_MODULES = 18
};

struct PDF417_codeWords {
  uint16_t* dataCodeWords;             // descriptor, latch, data, pads
  uint16_t* errorCorrectionCodeWords;  // highest order first
  uint16_t dataCodeWordsNumber;
  uint16_t errorCorrectionCodeWordsNumber;
};

struct PDF417_struct {
  PDF417_codeWords codeWords;
  uint16_t codeWordsPerRow;  // data columns + 2 row indicators
  uint8_t* bitPtr;
  uint8_t mask;
  uint8_t* bmp;       // bmpRows x bmpCols bytes; null when no symbol
  uint32_t bmpSize;
  uint16_t bmpRows;
  uint16_t bmpCols;   // row size in bytes, as requested
  uint8_t eccLevel;
};

// Builds the symbol of `length` bytes at the error-correction level with
// rows of rowSize bytes. Any bitmap the structure held is forgotten, not
// released (PDF417_Finish first).
void PDF417_Init(PDF417_struct* symbol, const uint8_t* data, uint16_t length,
                 int level, int rowSize);
bool IsOK(const PDF417_struct* symbol);
// The bytes of a row (0-based), or null outside the symbol.
const uint8_t* Bmp(const PDF417_struct* symbol, int row);
int BmpRows(const PDF417_struct* symbol);
int BmpCols(const PDF417_struct* symbol);
// Releases the bitmap and the codeword arrays.
void PDF417_Finish(PDF417_struct* symbol);

// The coefficients of the error-correction generator polynomial of a level
// (1 to 8), highest order first without the leading 1: 2^(level + 1)
// values. Null for another level.
const uint16_t* PDF417_Coefficients(int level);
// The 17 modules of a codeword (0 to 928) of a cluster (0, 3 or 6): bit 16
// is the first module, a set bit a bar.
uint32_t PDF417_Pattern(int cluster, int codeword);

#endif  // VELQARA_BARCODE_PDF417_H_
