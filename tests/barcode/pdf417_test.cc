#include "barcode/pdf417.h"

#include <stdint.h>

#include <vector>

#include "gtest/gtest.h"

namespace {

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 101 + 7);
  return data;
}

// Row sizes in bytes: floor(bytes x 8 / 17) codewords fit a row, four of
// them start, stop and the row indicators.
TEST(Pdf417Test, Counts) {
  struct Case {
    const char* name;
    int length, level, row_size;
    bool built;
    int rows, data_columns, data_codewords, latch, pads;
  } cases[] = {
      // 2 + 10 data and 8 correction codewords, one pad: 21 in 7 rows of 3.
      {"12 bytes level 2", 12, 2, 15, true, 7, 3, 13, 924, 1},
      {"7 bytes", 7, 2, 15, true, 6, 3, 10, 901, 2},
      {"row of 11 bytes", 12, 2, 11, true, 20, 1, 12, 924, 0},
      {"row of 10 bytes", 12, 2, 10, false, 0, 0, 0, 0, 0},
      // 1 column at level 1: 86 data and 4 correction codewords, 90 rows.
      {"90 rows", 100, 1, 11, true, 90, 1, 86, 901, 0},
      {"91 rows", 101, 1, 11, false, 91, 1, 87, 0, 0},
      {"level 0", 12, 0, 15, false, 0, 0, 0, 0, 0},
      {"level 9", 12, 9, 15, false, 0, 0, 0, 0, 0},
      {"level 8", 12, 8, 73, true, 18, 30, 28, 924, 16},
      // 17 bytes hold 8 codewords exactly, without the stop pattern's last
      // module: one data column fewer. 18 bytes keep all four.
      {"stop pattern room", 12, 2, 17, true, 7, 3, 13, 924, 1},
      {"18 bytes", 12, 2, 18, true, 5, 4, 12, 924, 0},
      // One byte: 3 data and 4 correction codewords fill a third of a row
      // of 14; the symbol still has 3 rows.
      {"3 rows at least", 1, 1, 40, true, 3, 14, 38, 901, 35},
      // 29 columns: 924 + 4 = 928 codewords in 32 rows; one byte more
      // needs 929 and is refused.
      {"928 codewords", 1106, 1, 71, true, 32, 29, 924, 901, 0},
      {"929 codewords", 1107, 1, 71, false, 33, 29, 953, 0, 0},
      // 37 codewords a row: 33 data columns, more than a symbol may have.
      {"33 columns", 12, 2, 80, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = Bytes(c.length);
    PDF417_struct s;
    PDF417_Init(&s, data.data(), static_cast<uint16_t>(c.length), c.level,
                c.row_size);
    ASSERT_EQ(c.built, IsOK(&s));
    if (c.rows != 0) {
      EXPECT_EQ(c.rows, BmpRows(&s));
      EXPECT_EQ(c.data_columns + 2, s.codeWordsPerRow);
      EXPECT_EQ(c.data_codewords, s.codeWords.dataCodeWordsNumber);
    }
    if (c.built) {
      EXPECT_EQ(c.row_size, BmpCols(&s));
      EXPECT_EQ(2 << c.level, s.codeWords.errorCorrectionCodeWordsNumber);
      EXPECT_EQ(c.data_codewords, s.codeWords.dataCodeWords[0]);
      EXPECT_EQ(c.latch, s.codeWords.dataCodeWords[1]);
      for (int i = c.data_codewords - c.pads; i < c.data_codewords; ++i) {
        EXPECT_EQ(900, s.codeWords.dataCodeWords[i]) << i;
      }
      EXPECT_NE(900, s.codeWords.dataCodeWords[c.data_codewords - c.pads - 1]);
    }
    PDF417_Finish(&s);
    EXPECT_FALSE(IsOK(&s));
  }
}

TEST(Pdf417Test, ByteCompaction) {
  // Six bytes read as one 48-bit number, five base-900 digits; the rest
  // one codeword each.
  const uint8_t data[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80};
  PDF417_struct s;
  PDF417_Init(&s, data, 8, 1, 20);
  ASSERT_TRUE(IsOK(&s));
  // 2^48 - 1 = 281474976710655 = 429 x 900^4 + 11 x 900^3 + 71 x 900^2 +
  // 222 x 900 + 855.
  const uint16_t expected[] = {901, 429, 11, 71, 222, 855, 0x00, 0x80};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(expected[i], s.codeWords.dataCodeWords[i + 1]) << i;
  }
  PDF417_Finish(&s);
}

// The codewords, data first and highest order first, form a polynomial
// that every root 3, 3^2, ..., 3^k of the generator makes 0 modulo 929.
TEST(Pdf417Test, ErrorCorrectionSyndromesAreZero) {
  for (int level = 1; level <= 8; ++level) {
    for (int length : {1, 12, 100}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " length " << length);
      std::vector<uint8_t> data = Bytes(length);
      PDF417_struct s;
      PDF417_Init(&s, data.data(), static_cast<uint16_t>(length), level, 40);
      ASSERT_TRUE(IsOK(&s));
      std::vector<uint32_t> all(s.codeWords.dataCodeWords,
                                s.codeWords.dataCodeWords +
                                    s.codeWords.dataCodeWordsNumber);
      const int k = s.codeWords.errorCorrectionCodeWordsNumber;
      ASSERT_EQ(2 << level, k);
      all.insert(all.end(), s.codeWords.errorCorrectionCodeWords,
                 s.codeWords.errorCorrectionCodeWords + k);
      uint32_t root = 1;
      int nonzero = 0;
      for (int j = 1; j <= k; ++j) {
        root = root * 3 % 929;
        uint32_t value = 0;
        for (uint32_t c : all) value = (value * root + c) % 929;
        if (value != 0) ++nonzero;
      }
      EXPECT_EQ(0, nonzero);
      for (int j = 0; j < k; ++j) EXPECT_LT(s.codeWords.errorCorrectionCodeWords[j], 929);
      PDF417_Finish(&s);
    }
  }
}

// Every request either builds a symbol inside the standard's limits, its
// stop pattern inside the row, or builds nothing.
TEST(Pdf417Test, EveryBuiltSymbolIsWithinTheLimits) {
  std::vector<uint8_t> data = Bytes(2000);
  int built = 0;
  for (int row_size = -1; row_size <= 90; ++row_size) {
    for (int level = -1; level <= 10; ++level) {
      for (int length : {0, 1, 6, 100, 700, 2000}) {
        PDF417_struct s;
        PDF417_Init(&s, data.data(), static_cast<uint16_t>(length), level,
                    row_size);
        if (IsOK(&s)) {
          ++built;
          const int columns = s.codeWordsPerRow - 2;
          EXPECT_GE(BmpRows(&s), 3);
          EXPECT_LE(BmpRows(&s), 90);
          EXPECT_GE(columns, 1);
          EXPECT_LE(columns, 30);
          EXPECT_LE(BmpRows(&s) * columns, 928);
          EXPECT_LE(17 * (columns + 4) + 1, 8 * row_size);
        }
        PDF417_Finish(&s);
      }
    }
  }
  EXPECT_GT(built, 0);
}

bool Bit(const uint8_t* row, int i) { return row[i / 8] & (0x80 >> (i % 8)); }

uint32_t Bits(const uint8_t* row, int from, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) v = v << 1 | Bit(row, from + i);
  return v;
}

TEST(Pdf417Test, RowLayout) {
  std::vector<uint8_t> data = Bytes(12);
  PDF417_struct s;
  PDF417_Init(&s, data.data(), 12, 2, 17);  // 3 data columns, see above
  ASSERT_TRUE(IsOK(&s));
  const int columns = s.codeWordsPerRow - 2;
  for (int r = 0; r < BmpRows(&s); ++r) {
    SCOPED_TRACE(r);
    const uint8_t* row = Bmp(&s, r);
    EXPECT_EQ(0x1FEA8u, Bits(row, 0, 17));  // start 11111111010101000
    const int stop = 17 * (columns + 3);
    EXPECT_EQ(0x3FA29u, Bits(row, stop, 18));  // 111111101000101001
    EXPECT_EQ(120, stop + 18);  // the row holds 136 modules
    EXPECT_EQ(0u, Bits(row, 120, 16));
    // Every codeword of the row in the row's cluster: 4 bars, 17 modules.
    for (int c = 0; c < columns + 2; ++c) {
      uint32_t pattern = Bits(row, 17 * (c + 1), 17);
      bool found = false;
      for (int cw = 0; cw < 929 && !found; ++cw) {
        found = PDF417_Pattern((r % 3) * 3, cw) == pattern;
      }
      EXPECT_TRUE(found) << c;
    }
  }
  EXPECT_EQ(nullptr, Bmp(&s, BmpRows(&s)));
  PDF417_Finish(&s);
}

// The pattern table: 4 bars and 4 spaces of 1 to 6 modules in 17, each
// codeword in the cluster that its bars give, no pattern twice.
TEST(Pdf417Test, PatternTableShape) {
  for (int cluster : {0, 3, 6}) {
    std::vector<bool> seen(1 << 17);
    for (int cw = 0; cw < 929; ++cw) {
      uint32_t p = PDF417_Pattern(cluster, cw);
      ASSERT_TRUE(p & 0x10000) << cw;
      ASSERT_FALSE(p & 1) << cw;
      int widths[8] = {}, e = 0;
      for (int i = 16; i >= 0; --i) {
        bool bar = p >> i & 1;
        if (i < 16 && bar != static_cast<bool>(p >> (i + 1) & 1)) ++e;
        ASSERT_LT(e, 8) << cw;
        ++widths[e];
      }
      ASSERT_EQ(7, e) << cw;
      for (int w : widths) ASSERT_TRUE(w >= 1 && w <= 6) << cw;
      EXPECT_EQ(cluster,
                (widths[0] - widths[2] + widths[4] - widths[6] + 9) % 9) << cw;
      EXPECT_FALSE(seen[p]) << cw;
      seen[p] = true;
    }
  }
}

}  // namespace
