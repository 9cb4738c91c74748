// The printed symbols read back by an outside barcode reader (its reading
// functions only): the symbols are drawn as a scanner would see them on
// paper, each dot 2 x 2 pixels with white quiet zones, and must read to the
// text, check characters as the reader reports them.
//
// Built only where the reader library is installed (VELQARA_BARCODE_READER);
// elsewhere the tests report themselves skipped.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "barcode/barcode.h"
#include "barcode/pdf417.h"

#if VELQARA_BARCODE_READER
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

// The reader's own lookup of a 17-module codeword pattern (bit 16 the first
// module, a bar set): the codeword, or -1 for a pattern of no cluster.
namespace ZXing {
namespace Pdf417 {
class CodewordDecoder {
 public:
  static int GetCodeword(int symbol);
};
}  // namespace Pdf417
}  // namespace ZXing
#endif

namespace {

constexpr int kScale = 2;       // pixels per dot, both ways
constexpr int kQuietPixels = 48;

// A grey picture, white 255 and black 0.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Picture(int dots_wide, int dots_high)
      : width(dots_wide * kScale + 2 * kQuietPixels),
        height(dots_high * kScale + 2 * kQuietPixels),
        pixels(static_cast<size_t>(width) * height, 255) {}

  void Dot(int x, int y) {
    for (int dy = 0; dy < kScale; ++dy) {
      for (int dx = 0; dx < kScale; ++dx) {
        pixels[static_cast<size_t>(kQuietPixels + y * kScale + dy) * width +
               kQuietPixels + x * kScale + dx] = 0;
      }
    }
  }
  // One row of dots (bit 7 of byte 0 first), repeated `repeat` times.
  void Row(const uint8_t* bits, int dots, int y, int repeat) {
    for (int r = 0; r < repeat; ++r) {
      for (int x = 0; x < dots; ++x) {
        if (bits[x / 8] & (0x80 >> (x % 8))) Dot(x, y + r);
      }
    }
  }
};

#if VELQARA_BARCODE_READER

ZXing::Result Read(const Picture& p, ZXing::BarcodeFormat format) {
  ZXing::DecodeHints hints;
  hints.setFormats(format)
      .setTryHarder(true)
      .setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read)
      .setReturnCodabarStartEnd(true)
      .setValidateCode39CheckSum(true);
  return ZXing::ReadBarcode(
      ZXing::ImageView(p.pixels.data(), p.width, p.height,
                       ZXing::ImageFormat::Lum),
      hints);
}

TEST(BarcodeReaderTest, LinearSymbolsReadBack) {
  using ZXing::BarcodeFormat;
  struct Case {
    int (*entry)(const char*, int, int, int, unsigned char*);
    std::string text;
    int ratio;
    BarcodeFormat format;
    std::string read;
  } cases[] = {
      {UPCA, "03600029145", 1, BarcodeFormat::UPCA, "036000291452"},
      {UPCA, "03600029145 12", 1, BarcodeFormat::UPCA, "036000291452 12"},
      {UPCA, "03600029145 51234", 1, BarcodeFormat::UPCA,
       "036000291452 51234"},
      {UPCE, "123456", 1, BarcodeFormat::UPCE, "01234565"},
      {UPCE, "123450", 2, BarcodeFormat::UPCE, "01234505"},
      {EAN13, "590123412345", 1, BarcodeFormat::EAN13, "5901234123457"},
      {EAN13, "590123412345 12", 1, BarcodeFormat::EAN13,
       "5901234123457 12"},
      {EAN13, "590123412345 51234", 2, BarcodeFormat::EAN13,
       "5901234123457 51234"},
      {EAN13, "978020137962 07", 1, BarcodeFormat::EAN13,
       "9780201379624 07"},
      {EAN8, "9638507", 1, BarcodeFormat::EAN8, "96385074"},
      {EAN8, "5512345", 3, BarcodeFormat::EAN8, "55123457"},
      {ISBN, "85-7522-085-X", 1, BarcodeFormat::EAN13, "7898575220854"},
      {ISBN, "857522085 51234", 1, BarcodeFormat::EAN13,
       "7898575220854 51234"},
      {Code39, "abc", 1, BarcodeFormat::Code39, "ABC"},
      {Code39, "CODE-39 $/+%.", 1, BarcodeFormat::Code39, "CODE-39 $/+%."},
      {Code93, "k", 2, BarcodeFormat::Code93, "k"},
      {Code93, "Code 93 [full] ASCII!", 1, BarcodeFormat::Code93,
       "Code 93 [full] ASCII!"},
      {Code128, "1234", 2, BarcodeFormat::Code128, "1234"},
      {Code128, "12A", 1, BarcodeFormat::Code128, "12A"},
      {Code128, "A\tb", 1, BarcodeFormat::Code128, "A\tb"},
      {Code128, "\x01" "ab\x02" "c", 1, BarcodeFormat::Code128,
       "\x01" "ab\x02" "c"},
      {Code128, "x1234567y12345", 1, BarcodeFormat::Code128,
       "x1234567y12345"},
      {Code128, "Nota 0123 ok\x1f", 1, BarcodeFormat::Code128,
       "Nota 0123 ok\x1f"},
      {CodaBar, "123", 1, BarcodeFormat::Codabar, "A123B"},
      {CodaBar, "C45-$:/.+D", 1, BarcodeFormat::Codabar, "C45-$:/.+D"},
      {I25, "123456", 1, BarcodeFormat::ITF, "123456"},
      {I25, "1234567", 2, BarcodeFormat::ITF, "01234567"},
      {I25, "9876543210", 1, BarcodeFormat::ITF, "9876543210"},
  };
  constexpr int kBarHeight = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char row[BARCODE_ROW_BYTES] = {};
    ASSERT_EQ(0, c.entry(c.text.c_str(), BARCODE_ROW_DOTS, c.ratio, 0, row));
    Picture p(BARCODE_ROW_DOTS, kBarHeight);
    p.Row(row, BARCODE_ROW_DOTS, 0, kBarHeight);
    ZXing::Result result = Read(p, c.format);
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(c.format, result.format());
    EXPECT_EQ(c.read, result.text());
  }
}

// A PDF417 symbol drawn with one dot per module and rows of 3 dots.
Picture DrawSymbol(const PDF417_struct& s) {
  constexpr int kRowHeight = 3;
  const int dots = BmpCols(&s) * 8;
  Picture p(dots, BmpRows(&s) * kRowHeight);
  for (int r = 0; r < BmpRows(&s); ++r) {
    p.Row(Bmp(&s, r), dots, r * kRowHeight, kRowHeight);
  }
  return p;
}

TEST(BarcodeReaderTest, Pdf417SymbolsReadBack) {
  // 900 bytes hold every byte value; the shorter texts mix high and low.
  std::vector<uint8_t> bytes(900);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  }
  std::vector<bool> values(256);
  for (uint8_t b : bytes) values[b] = true;
  ASSERT_EQ(std::vector<bool>(256, true), values);

  for (int level = 1; level <= 8; ++level) {
    for (int length : {1, 5, 6, 7, 12, 900}) {
      for (int row_size : {73, 17}) {
        SCOPED_TRACE(testing::Message() << "level " << level << ", " << length
                                        << " bytes, rows of " << row_size);
        std::vector<uint8_t> data(bytes.end() - length, bytes.end());
        PDF417_struct s;
        PDF417_Init(&s, data.data(), static_cast<uint16_t>(length), level,
                    row_size);
        // 900 bytes are 752 data codewords: above level 6 more than a
        // symbol holds. 90 rows of 3 columns hold 270 codewords: the
        // short texts up to level 7 (256 correction codewords).
        bool fits = row_size == 73 ? length < 900 || level <= 6
                                   : length < 900 && level <= 7;
        ASSERT_EQ(fits, IsOK(&s));
        if (!fits) continue;
        ZXing::Result result = Read(DrawSymbol(s), ZXing::BarcodeFormat::PDF417);
        PDF417_Finish(&s);
        ASSERT_TRUE(result.isValid());
        const ZXing::ByteArray& read = result.bytes();
        EXPECT_EQ(data, std::vector<uint8_t>(read.begin(), read.end()));
        EXPECT_EQ(std::to_string(level), result.ecLevel());
      }
    }
  }
}

// Every codeword pattern of the three clusters is the one the reader
// knows for that codeword.
TEST(BarcodeReaderTest, Pdf417PatternsAreTheReadersCodewords) {
  for (int cluster : {0, 3, 6}) {
    int wrong = 0;
    for (int cw = 0; cw < 929; ++cw) {
      int read = ZXing::Pdf417::CodewordDecoder::GetCodeword(
          static_cast<int>(PDF417_Pattern(cluster, cw)));
      if (read != cw) {
        ++wrong;
        ADD_FAILURE() << "cluster " << cluster << " codeword " << cw
                      << " reads " << read;
      }
    }
    EXPECT_EQ(0, wrong);
  }
}

#else

TEST(BarcodeReaderTest, ReaderNotInstalled) {
  GTEST_SKIP() << "no barcode reader library in this build";
}

#endif

}  // namespace
