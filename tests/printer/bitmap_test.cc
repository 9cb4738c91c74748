#include "printer/bitmap.h"

#include <string.h>

#include <vector>

#include "gtest/gtest.h"

namespace {

TEST(BitmapTest, GeometryOfTheBitStream) {
  struct Case {
    int width, height;
    int64_t bytes;
  } cases[] = {{10, 2, 3}, {8, 1, 1}, {9, 1, 2}, {7, 3, 3}, {640, 24, 1920},
               {576, 576, 41472}, {1, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, Bitmap::ByteCount(c.width, c.height))
        << c.width << "x" << c.height;
  }

  // Pixel (0, 1) of a 10-pixel-wide picture is bit number 10 of the stream:
  // byte 1, bit 5. Rows do not start on byte boundaries.
  Bitmap b;
  b.Init(10, 2);
  ASSERT_TRUE(b.IsValid());
  b.PutPixel(0, 1, 1);
  EXPECT_EQ(0x00, b.GetBitmap()[0]);
  EXPECT_EQ(0x20, b.GetBitmap()[1]);
  EXPECT_EQ(0x00, b.GetBitmap()[2]);
  EXPECT_EQ(1, b.GetPixel(0, 1));
  b.PutPixel(9, 1, 1);  // the last bit of the stream: byte 2, bit 4
  EXPECT_EQ(0x10, b.GetBitmap()[2]);
  b.PutPixel(0, 1, 0);
  EXPECT_EQ(0x00, b.GetBitmap()[1]);
}

TEST(BitmapTest, EightPixelWritesAndReads) {
  Bitmap row;
  row.Init(8, 1);
  row.PutPixelsX(0, 0, 0x81);
  EXPECT_EQ(0x81, row.GetBitmap()[0]);
  EXPECT_EQ(0x81, row.GetPixelsX(0, 0));

  // A run that crosses a byte boundary and the picture's edge.
  Bitmap wide;
  wide.Init(12, 9);
  wide.PutPixelsX(6, 0, 0xFF);  // pixels 6-11 land, 12 and 13 are outside
  EXPECT_EQ(0x03, wide.GetBitmap()[0]);
  EXPECT_EQ(0xF0, wide.GetBitmap()[1]);
  EXPECT_EQ(0xFC, wide.GetPixelsX(6, 0));  // outside reads as 0

  wide.PutPixelsY(3, 1, 0xA5);  // rows 1-8, bit 7 at the top
  EXPECT_EQ(0xA5, wide.GetPixelsY(3, 1));
  EXPECT_EQ(1, wide.GetPixel(3, 1));
  EXPECT_EQ(0, wide.GetPixel(3, 2));
  EXPECT_EQ(1, wide.GetPixel(3, 8));
}

TEST(BitmapTest, OutsideCoordinatesReadZeroAndWriteNothing) {
  Bitmap b;
  b.Init(8, 2);
  memset(b.GetBitmap(), 0xFF, 2);
  const int outside[][2] = {{8, 0}, {0, -1}, {-1, 0}, {0, 2}, {100, 100}};
  for (const auto& xy : outside) {
    EXPECT_EQ(0, b.GetPixel(xy[0], xy[1]));
    b.PutPixel(xy[0], xy[1], 0);
  }
  EXPECT_EQ(0xFF, b.GetBitmap()[0]);
  EXPECT_EQ(0xFF, b.GetBitmap()[1]);

  Bitmap empty;  // no picture at all
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(-1, empty.GetWidth());
  empty.PutPixel(0, 0, 1);
  EXPECT_EQ(0, empty.GetPixel(0, 0));
}

TEST(BitmapTest, WrappedBufferIsNotOwned) {
  uint8_t buffer[4] = {0, 0, 0, 0};
  {
    Bitmap b;
    b.SetBitmap(8, 4, buffer);
    EXPECT_TRUE(b.IsValid());
    b.PutPixel(7, 3, 1);
    b.Free();  // not owned: left alone and still drawn on
    EXPECT_TRUE(b.IsValid());
  }
  EXPECT_EQ(0x01, buffer[3]);

  Bitmap refused;
  refused.SetBitmap(0, 4, buffer);
  EXPECT_FALSE(refused.IsValid());
  EXPECT_EQ(-1, refused.GetHeight());
  refused.SetBitmap(8, 4, nullptr);
  EXPECT_FALSE(refused.IsValid());
}

TEST(BitmapTest, PutBitmapRefusesAsAWhole) {
  Bitmap target, source;
  target.Init(16, 4);
  source.Init(4, 2);
  source.PutPixel(0, 0, 1);
  source.PutPixel(3, 1, 1);
  EXPECT_EQ(1, target.PutBitmap(12, 2, &source));
  EXPECT_EQ(1, target.GetPixel(12, 2));
  EXPECT_EQ(1, target.GetPixel(15, 3));
  Bitmap untouched;
  untouched.Init(16, 4);
  EXPECT_EQ(0, untouched.PutBitmap(13, 0, &source));  // right edge
  EXPECT_EQ(0, untouched.PutBitmap(0, 3, &source));   // bottom edge
  EXPECT_EQ(0, untouched.PutBitmap(-1, 0, &source));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(0, untouched.GetBitmap()[i]);
}

TEST(BitmapTest, CharacterCellsAndStrings) {
  Bitmap b;
  b.Init(48, 24);
  std::vector<uint8_t> before(b.GetBitmap(), b.GetBitmap() + 144);
  EXPECT_EQ(0, b.PutCharacter(48 - 11, 0, 'A'));  // cell passes the edge
  EXPECT_EQ(before, std::vector<uint8_t>(b.GetBitmap(), b.GetBitmap() + 144));

  ASSERT_EQ(1, b.PutCharacter(48 - 12, 0, 'A'));
  const uint8_t* glyph = Font12_Set00.glyph[static_cast<uint8_t>('A')];
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(glyph[3 * i + j], b.GetPixelsY(36 + i, 8 * j)) << i << j;
    }
  }

  // The cell is replaced, clear glyph bits included.
  Bitmap filled;
  filled.Init(12, 24);
  memset(filled.GetBitmap(), 0xFF, 36);
  filled.PutCharacter(0, 0, ' ');
  for (int i = 0; i < 36; ++i) EXPECT_EQ(0, filled.GetBitmap()[i]);

  Bitmap line;
  line.Init(48, 24);
  EXPECT_EQ(0, line.PutString(0, 0, "ABCDE", 5));  // 60 pixels > 48
  for (int i = 0; i < 144; ++i) ASSERT_EQ(0, line.GetBitmap()[i]);
  EXPECT_EQ(1, line.PutString(0, 0, "ABCD", 4));
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(Font12_Set00.glyph['A' + c][3 * 5 + 1],
              line.GetPixelsY(12 * c + 5, 8));
  }
  EXPECT_EQ(0, line.PutString(0, 1, "A", 1));  // y + 24 passes the bottom
}

TEST(BitmapStaticTest, LogoStoreLimitsAndCopy) {
  BitmapStatic* store = BitmapStatic::getInstance();
  EXPECT_EQ(store, BitmapStatic::getInstance());

  std::vector<uint8_t> logo(BitmapStatic::kStaticSize + 8, 0x5A);
  store->SetBitmap(576, 576, logo.data());
  ASSERT_TRUE(store->IsValid());
  EXPECT_EQ(576, store->GetWidth());
  EXPECT_EQ(0x5A, store->GetBitmap()[BitmapStatic::kStaticSize - 1]);
  EXPECT_NE(logo.data(), store->GetBitmap());  // copied, not wrapped

  uint8_t* buffer = store->GetBitmap();
  store->SetBitmap(577, 576, logo.data());
  EXPECT_FALSE(store->IsValid());
  EXPECT_EQ(-1, store->GetWidth());
  EXPECT_EQ(-1, store->GetHeight());
  EXPECT_EQ(buffer, store->GetBitmap());  // still the store's own buffer

  // A picture whose last byte is partly used copies that byte too.
  std::vector<uint8_t> previous(2, 0x00);
  store->SetBitmap(16, 1, previous.data());
  const uint8_t small[2] = {0xAA, 0xFF};
  store->SetBitmap(3, 3, small);  // 9 pixels: 2 bytes
  EXPECT_EQ(0xFF, store->GetBitmap()[1]);
  EXPECT_EQ(1, store->GetPixel(0, 0));
  EXPECT_EQ(1, store->GetPixel(2, 2));

  store->Init(8, 2);
  EXPECT_TRUE(store->IsValid());
  EXPECT_EQ(0, store->GetBitmap()[0]);
  EXPECT_EQ(0, store->GetBitmap()[1]);
  store->Free();
  EXPECT_TRUE(store->IsValid());
}

}  // namespace
