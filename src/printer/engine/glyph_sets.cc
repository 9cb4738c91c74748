#include "printer/engine/glyph_sets.h"

#include "printer/bitmap.h"  // Font12_Set00

namespace {

// The missing-glyph box: a hollow rectangle over rows 3 to 20, one column
// in from each side of the cell.
struct Box {
  uint8_t bytes[12 * 3];
};

constexpr void SetDot(Box& box, int column, int row) {
  box.bytes[column * 3 + row / 8] |= static_cast<uint8_t>(0x80 >> (row % 8));
}

constexpr Box MakeBox(int width) {
  Box box{};
  const int left = 1;
  const int right = width - 2;
  for (int row = 3; row <= 20; ++row) {
    SetDot(box, left, row);
    SetDot(box, right, row);
  }
  for (int column = left; column <= right; ++column) {
    SetDot(box, column, 3);
    SetDot(box, column, 20);
  }
  return box;
}

constexpr Box FONT_12_BLANK = MakeBox(12);
constexpr Box FONT_09_BLANK = MakeBox(9);

bool IsBlank(const uint8_t* glyph) {
  for (int i = 0; i < 36; ++i) {
    if (glyph[i] != 0) return false;
  }
  return true;
}

}  // namespace

int GlyphWidth(FONT_SIZE font) { return font == FONT_12X24 ? 12 : 9; }

const uint8_t* FindGlyph(FONT_SIZE font, uint16_t code_point) {
  const uint8_t* box =
      font == FONT_12X24 ? FONT_12_BLANK.bytes : FONT_09_BLANK.bytes;
  // The Latin-1 shapes of the 12 x 24 set serve all three fonts (the 9-dot
  // fonts take their first nine columns); the space is the only blank one.
  if (code_point < 0x20 || code_point > 0xFF) return box;
  const uint8_t* glyph = Font12_Set00.glyph[code_point];
  if (code_point != 0x20 && IsBlank(glyph)) return box;
  return glyph;
}
