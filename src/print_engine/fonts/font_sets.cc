/*
 * Finds the bitmap of a code point: the high byte selects a row of kFontSetTable, the font a
 * column in it, and the low byte a glyph within that set. Code points without a row fall back to a
 * blank box or, for FONT_SOB, to one fixed set.
 */
#include "print_engine/fonts/font_sets.h"

namespace {

// The stride travels with the set, not the font, because the 0x03 row has a 12-column set in the
// FONT_09X24 place.
constexpr GlyphSet Wide(const Font12Table& set) {
  return {set.glyph[0], kFont12GlyphBytes};
}
constexpr GlyphSet Narrow(const Font09Table& set) {
  return {set.glyph[0], kFont09GlyphBytes};
}

}  // namespace

// Indexed by FONT_SIZE: FONT_09X24, FONT_12X24, FONT_SOB.
const FontSetRow kFontSetTable[kFontSetRows] = {
    {0x00, {Narrow(Font09_Set00), Wide(Font12_Set00), Narrow(Font09_SetSob00)}},
    {0x01, {Narrow(Font09_Set01), Wide(Font12_Set01), Narrow(Font09_SetSob25)}},
    {0x03, {Wide(Font12_Set03), Wide(Font12_Set03), Narrow(Font09_SetSob25)}},
    {0x04, {Narrow(Font09_Set04), Wide(Font12_Set04), Narrow(Font09_SetSob25)}},
    {0x05, {Narrow(Font09_Set05), Wide(Font12_Set05), Narrow(Font09_SetSob25)}},
    {0x20, {Narrow(Font09_Set20), Wide(Font12_Set20), Narrow(Font09_SetSob25)}},
    {0x25, {Narrow(Font09_Set25), Wide(Font12_Set25), Narrow(Font09_SetSob25)}},
    {0x26, {Narrow(Font09_Set26), Wide(Font12_Set26), Narrow(Font09_SetSob25)}},
};

const uint8_t* FontGlyph(FONT_SIZE font, uint32_t code_point) {
  const int index = font == FONT_09X24 || font == FONT_SOB ? font : FONT_12X24;
  const uint8_t* box = index == FONT_12X24 ? FONT_12_BLANK : FONT_09_BLANK;
  if (code_point < 0x20) return box;
  const uint32_t block = code_point >> 8;
  const uint32_t low = code_point & 0xFF;
  for (const FontSetRow& row : kFontSetTable) {
    if (row.block == block) {
      const GlyphSet& set = row.set[index];
      // For 0x2502 the row is 0x25 and the glyph starts 2 strides into the set.
      return set.glyphs + low * set.stride;
    }
  }
  // Any other block: the box, but the superscript font reads its glyph
  // from the 0x25 superscript set.
  if (index == FONT_SOB) return Font09_SetSob25.glyph[low];
  return box;
}
