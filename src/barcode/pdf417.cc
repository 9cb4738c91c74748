// PDF417: byte compaction, Reed-Solomon error correction over GF(929), row
// indicators and the bitmap rows.
#include "barcode/pdf417.h"

#include <string.h>

#include <new>

#include "barcode/pdf417_tables.h"

namespace {

// Turns a byte string into a one-bit-per-module bitmap with one row per symbol row. PDF417_Init
// works out the geometry, allocates the arrays and calls Create, which fills the data codewords,
// derives the error-correction codewords from them and draws the rows. Drawing goes through a
// write cursor kept in the structure (bitPtr and mask), so BitInit must come before the first
// Insert of a row.
constexpr uint32_t kStartPattern = 0x1FEA8;  // 11111111010101000
constexpr uint32_t kStopPattern = 0x3FA29;   // 111111101000101001
constexpr int kMaxLevel = 8;

// The generator polynomials (x - 3)(x - 3^2)...(x - 3^k) over GF(929) of
// the levels 1 to 8, k = 2^(level + 1); the coefficients below the leading
// 1, highest order first (anAlpha1 ... anAlpha8).
struct Coefficients {
  // Indexed directly by level, so row 0 stays zero. A level uses only its first 2^(level + 1)
  // entries; level 8 fills all 512.
  uint16_t anAlpha[kMaxLevel + 1][512];

  Coefficients() {
    memset(anAlpha, 0, sizeof anAlpha);
    for (int level = 1; level <= kMaxLevel; ++level) {
      int k = 2 << level;
      uint32_t poly[513] = {1};  // poly[0] is the highest order
      int degree = 0;
      uint32_t root = 1;
      for (int i = 1; i <= k; ++i) {
        root = root * 3 % 929;
        // poly * (x - root)
        poly[degree + 1] = 0;
        // Runs downwards because each step needs the old poly[j - 1]. For the roots 3 and 9, the
        // coefficients after the leading 1 go from 926 to 917, 27, which is x^2 - 12x + 27 modulo
        // 929.
        for (int j = degree + 1; j >= 1; --j) {
          poly[j] = (poly[j] + 929 - poly[j - 1] * root % 929) % 929;
        }
        ++degree;
      }
      for (int j = 0; j < k; ++j) {
        anAlpha[level][j] = static_cast<uint16_t>(poly[j + 1]);
      }
    }
  }
};

// The table is built on the first call and shared by later ones.
const Coefficients& AllCoefficients() {
  static const Coefficients coefficients;
  return coefficients;
}

// 929 - (x * y mod 929): the negated product, 929 for a zero product.
uint32_t M929minusMod929(uint32_t x, uint32_t y) {
  return 929 - x * y % 929;
}

// Long division done as a shift register: e holds the remainder, highest order first, and each
// data codeword shifts it by one place. The data codewords must be final, descriptor and pads
// included, before this runs.
void GenerateErrorCorrectionCodes(PDF417_struct* s) {
  const uint16_t* a = PDF417_Coefficients(s->eccLevel);
  uint16_t* e = s->codeWords.errorCorrectionCodeWords;
  const int k = s->codeWords.errorCorrectionCodeWordsNumber;
  memset(e, 0, k * sizeof *e);
  for (int i = 0; i < s->codeWords.dataCodeWordsNumber; ++i) {
    uint32_t t = (s->codeWords.dataCodeWords[i] + e[0]) % 929;
    for (int j = 0; j < k - 1; ++j) {
      e[j] = static_cast<uint16_t>((e[j + 1] + M929minusMod929(t, a[j])) % 929);
    }
    e[k - 1] = static_cast<uint16_t>(M929minusMod929(t, a[k - 1]) % 929);
  }
  // The remainder is negated so that data plus check codewords divide evenly by the generator.
  // Zero is skipped because 929 - 0 would give 929, one past the last codeword.
  for (int j = 0; j < k; ++j) {
    if (e[j] != 0) e[j] = static_cast<uint16_t>(929 - e[j]);
  }
}

void GenerateCodeWords(PDF417_struct* s, const uint8_t* data,
                       uint16_t length) {
  uint16_t* cw = s->codeWords.dataCodeWords;
  int n = s->codeWords.dataCodeWordsNumber;
  // Pads go in first; whatever the data does not overwrite remains padding.
  for (int i = 0; i < n; ++i) cw[i] = PDF417_PAD;
  // The descriptor counts itself, the latch, the data and the pads, but not the error-correction
  // codewords.
  cw[0] = static_cast<uint16_t>(n);
  cw[1] = length % 6 == 0 ? PDF417_LATCH_BYTE_SIX : PDF417_LATCH_BYTE;
  int out = 2;
  int in = 0;
  for (; length - in >= 6; in += 6) {
    uint64_t group = 0;
    for (int b = 0; b < 6; ++b) group = group << 8 | data[in + b];
    // Six bytes are rewritten as five base-900 digits, last digit first; 256^6 is less than 900^5,
    // so they fit. The bytes 0 0 0 0 4 1 make 1025 and give 0 0 0 1 125.
    for (int c = 4; c >= 0; --c) {
      cw[out + c] = static_cast<uint16_t>(group % 900);
      group /= 900;
    }
    out += 5;
  }
  // The one to five bytes left over take a codeword each.
  for (; in < length; ++in) cw[out++] = data[in];
}

// Moves the writing position to the start of a bitmap row.
void BitInit(PDF417_struct* s, int row) {
  s->bitPtr = s->bmp + static_cast<uint32_t>(row) * s->bmpCols;
  s->mask = 0x80;
}

void BitSet(PDF417_struct* s) { *s->bitPtr |= s->mask; }
void BitReset(PDF417_struct* s) { *s->bitPtr &= static_cast<uint8_t>(~s->mask); }

// Writes the `bits` low bits of pattern, highest first.
void Insert(PDF417_struct* s, uint32_t pattern, int bits) {
  for (int b = bits - 1; b >= 0; --b) {
    if (pattern >> b & 1) {
      BitSet(s);
    } else {
      BitReset(s);
    }
    s->mask = static_cast<uint8_t>(s->mask >> 1);
    if (s->mask == 0) {
      s->mask = 0x80;
      ++s->bitPtr;
    }
  }
}

// Rows cycle through three facts: row count, level with row-count remainder, and column count.
// With 10 rows, 4 columns and level 2, row 4 gives 30 + 6 + 0 = 36.
int LeftRow(int row, int rows, int columns, int level) {
  int base = 30 * (row / 3);
  switch (row % 3) {
    case 0: return base + (rows - 1) / 3;
    case 1: return base + 3 * level + (rows - 1) % 3;
    default: return base + columns - 1;
  }
}

// Same three values as LeftRow in a different rotation, so one row's two indicators carry
// different facts.
int RightRow(int row, int rows, int columns, int level) {
  int base = 30 * (row / 3);
  switch (row % 3) {
    case 0: return base + columns - 1;
    case 1: return base + (rows - 1) / 3;
    default: return base + 3 * level + (rows - 1) % 3;
  }
}

void Create(PDF417_struct* s, const uint8_t* data, uint16_t length) {
  GenerateCodeWords(s, data, length);
  GenerateErrorCorrectionCodes(s);
  const int rows = s->bmpRows;
  const int columns = s->codeWordsPerRow - 2;
  const int level = s->eccLevel;
  const int data_count = s->codeWords.dataCodeWordsNumber;
  int next = 0;
  for (int r = 0; r < rows; ++r) {
    const int cluster = (r % 3) * 3;
    BitInit(s, r);
    Insert(s, kStartPattern, PDF417_MODULES);
    Insert(s, PDF417_Pattern(cluster, LeftRow(r, rows, columns, level)),
           PDF417_MODULES);
    // next runs on across rows, through the data and then the error correction; Init makes the two
    // counts add up to exactly rows * columns.
    for (int c = 0; c < columns; ++c, ++next) {
      int codeword =
          next < data_count
              ? s->codeWords.dataCodeWords[next]
              : s->codeWords.errorCorrectionCodeWords[next - data_count];
      Insert(s, PDF417_Pattern(cluster, codeword), PDF417_MODULES);
    }
    Insert(s, PDF417_Pattern(cluster, RightRow(r, rows, columns, level)),
           PDF417_MODULES);
    Insert(s, kStopPattern, PDF417_STOP_MODULES);
  }
}

}  // namespace

const uint16_t* PDF417_Coefficients(int level) {
  if (level < 1 || level > kMaxLevel) return nullptr;
  return AllCoefficients().anAlpha[level];
}

// Joins 8 + 8 + 1 bits into 17. Neither argument is range-checked.
uint32_t PDF417_Pattern(int cluster, int codeword) {
  const uint8_t* p = PDF417_PatternTable[cluster / 3][codeword];
  return (static_cast<uint32_t>(p[0]) << 9) | (p[1] << 1) | (p[2] >> 7);
}

void PDF417_Init(PDF417_struct* s, const uint8_t* data, uint16_t length,
                 int level, int rowSize) {
  // Clearing first means every early return leaves bmp null, which is what IsOK tests.
  memset(s, 0, sizeof *s);
  if (level < 1 || level > kMaxLevel || rowSize <= 0 || rowSize > 0xFFFF) {
    return;
  }
  if (data == nullptr && length != 0) return;
  s->eccLevel = static_cast<uint8_t>(level);
  s->bmpCols = static_cast<uint16_t>(rowSize);
  const uint32_t ecc = 2u << level;
  uint32_t data_count = (length / 6u) * 5u + length % 6u + 2u;
  // Codewords in a row: start, two indicators, the columns, and the stop
  // pattern's 18th module, which must fall inside the row too.
  uint32_t per_row = static_cast<uint32_t>(rowSize) * 8u / PDF417_MODULES;
  if (per_row <= 4) return;
  uint32_t columns = per_row - 4;
  // With 17-byte rows, 136 bits hold 8 codewords but not the extra module, so 4 columns become 3;
  // 18-byte rows keep 4.
  if (PDF417_MODULES * per_row + 1 > static_cast<uint32_t>(rowSize) * 8u) {
    --columns;
  }
  if (columns < 1 || columns > PDF417_MAX_DATA_COLUMNS) return;
  s->codeWordsPerRow = static_cast<uint16_t>(columns + 2);
  // Rounded up, so the subtraction below cannot go negative. Eight bytes at level 2 in 4 columns
  // need 9 + 8 codewords, hence 5 rows and 12 data codewords, 3 of them pads.
  uint32_t rows = (data_count + ecc + columns - 1) / columns;
  if (rows < PDF417_MIN_ROWS) rows = PDF417_MIN_ROWS;
  data_count = rows * columns - ecc;  // pad codewords fill the last row
  s->bmpRows = static_cast<uint16_t>(rows);
  s->codeWords.dataCodeWordsNumber = static_cast<uint16_t>(data_count);
  s->codeWords.errorCorrectionCodeWordsNumber = static_cast<uint16_t>(ecc);
  // Checked after the counts are stored, so a caller can still read them when the symbol is too
  // large.
  if (rows > PDF417_MAX_ROWS || rows * columns > PDF417_MAX_CODEWORDS) return;

  s->codeWords.dataCodeWords = new (std::nothrow) uint16_t[data_count];
  s->codeWords.errorCorrectionCodeWords = new (std::nothrow) uint16_t[ecc];
  s->bmpSize = rows * static_cast<uint32_t>(rowSize);
  // The trailing parentheses zero the bitmap; Create never writes the bits after the stop pattern.
  s->bmp = new (std::nothrow) uint8_t[s->bmpSize]();
  if (s->codeWords.dataCodeWords == nullptr ||
      s->codeWords.errorCorrectionCodeWords == nullptr || s->bmp == nullptr) {
    delete[] s->bmp;
    s->bmp = nullptr;
    PDF417_Finish(s);
    return;
  }
  Create(s, data, length);
}

bool IsOK(const PDF417_struct* s) { return s->bmp != nullptr; }

const uint8_t* Bmp(const PDF417_struct* s, int row) {
  if (s->bmp == nullptr || row < 0 || row >= s->bmpRows) return nullptr;
  return s->bmp + static_cast<uint32_t>(row) * s->bmpCols;
}

// After a refusal for size this is the number of rows the data would have needed, possibly above
// 90.
int BmpRows(const PDF417_struct* s) { return s->bmpRows; }
int BmpCols(const PDF417_struct* s) { return s->bmpCols; }

// Nulling the pointers makes a second call harmless and turns IsOK false; the counts are kept.
void PDF417_Finish(PDF417_struct* s) {
  delete[] s->bmp;
  delete[] s->codeWords.dataCodeWords;
  delete[] s->codeWords.errorCorrectionCodeWords;
  s->bmp = nullptr;
  s->codeWords.dataCodeWords = nullptr;
  s->codeWords.errorCorrectionCodeWords = nullptr;
}
