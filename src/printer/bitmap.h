// Bitmap: a monochrome picture of one bit per pixel; BitmapStatic: a Bitmap
// over a fixed static buffer, whose single instance is the logo store.
//
// Pixels form one continuous bit stream in row order, left to right, with no
// gap at a row's end: pixel (x, y) is bit x + y * width of the stream, the
// first pixel of each byte in its most significant bit. A set bit is a
// printed dot. A picture needs width * height / 8 bytes, rounded up.
//
// Drawing outside the picture is ignored pixel by pixel; the composite
// operations (PutBitmap, PutCharacter, PutString) refuse as a whole with
// FALSE instead of clipping. A Bitmap releases only data it allocated
// itself (Init); SetBitmap wraps a caller's buffer, which must outlive it.
// Not thread-safe.
#ifndef VELQARA_PRINTER_BITMAP_H_
#define VELQARA_PRINTER_BITMAP_H_

#include <stdint.h>

#include "foundation/rtc_time.h"  // BOOL
// The 12 x 24 character font Font12_Set00: 256 glyphs of 36 bytes indexed by
// the character's unsigned (Windows-1252) value, which is its Latin-1 code
// point for every printable byte from A0 up. A glyph is 12 columns, left to
// right, of 3 bytes each; byte j of a column holds rows 8j to 8j + 7, the
// top dot in bit 7. The print engine shares it.
#include "print_engine/fonts/font_sets.h"

class Bitmap {
 public:
  // No data, sides -1, not valid, not owning.
  Bitmap();
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // Allocates a cleared picture and owns it; the current data is forgotten
  // without being released (Free first). Invalid with no data when the
  // allocation fails.
  void Init(int width, int height);
  // Releases owned data; data it does not own is left alone.
  void Free();
  // Wraps the caller's buffer without copying or owning it. A null buffer
  // or a side of 0 or less leaves the bitmap invalid with sides -1.
  void SetBitmap(int width, int height, uint8_t* data);

  // c not 0 sets the pixel, 0 clears it.
  void PutPixel(int x, int y, int c);
  // The 8 bits of p to (x..x+7, y) / (x, y..y+7), bit 7 first.
  void PutPixelsX(int x, int y, uint8_t p);
  void PutPixelsY(int x, int y, uint8_t p);
  // 1 for a set pixel; 0 for a clear one or outside the picture.
  int GetPixel(int x, int y) const;
  // The 8 pixels from (x, y) to the right / downwards, (x, y) in bit 7.
  uint8_t GetPixelsX(int x, int y) const;
  uint8_t GetPixelsY(int x, int y) const;

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  uint8_t* GetBitmap() const { return data; }
  bool IsValid() const { return valid; }

  // Copies the whole source with its top-left corner at (x, y); FALSE and
  // nothing copied when it would pass an edge or x or y is negative.
  BOOL PutBitmap(int x, int y, const Bitmap* bitmap_src);
  // Replaces the 12 x 24 cell at (x, y) with the character's glyph; FALSE
  // and nothing drawn when the cell would pass an edge.
  BOOL PutCharacter(int x, int y, char character);
  // Draws up to string_length characters (stopping at a zero byte), 12
  // pixels apart from x. FALSE and nothing drawn when y + 24 passes the
  // bottom or string_length * 12 exceeds the width.
  BOOL PutString(int x, int y, const char* string, int string_length);

  // Bytes of a picture of the given sides, rounded up.
  static int64_t ByteCount(int width, int height);

 protected:
  bool Inside(int x, int y) const;

  uint8_t* data;
  int width;
  int height;
  bool valid;
  bool mustfree;
};

class BitmapStatic : public Bitmap {
 public:
  static constexpr int kStaticSize = 41472;  // 576 x 576 dots

  BitmapStatic();
  ~BitmapStatic() {}

  // The process-wide logo store.
  static BitmapStatic* getInstance();

  // Copies the picture's width * height / 8 bytes (rounded up) into the
  // store. Sides of 0 or less, a null source or a picture larger than the
  // store leave it invalid with sides -1.
  void SetBitmap(int width, int height, const uint8_t* source);
  // The same size tests; clears the picture's bytes instead of copying.
  void Init(int width, int height);
  // The store's buffer is never released.
  void Free() {}

 private:
  bool Fits(int width, int height);

  uint8_t data_static[kStaticSize];
};

#endif  // VELQARA_PRINTER_BITMAP_H_
