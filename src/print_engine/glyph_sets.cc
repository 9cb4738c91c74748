/*
 * Gives glyph widths and passes glyph lookups on to FontGlyph.
 */
#include "print_engine/glyph_sets.h"

int GlyphWidth(FONT_SIZE font) { return font == FONT_12X24 ? 12 : 9; }

const uint8_t* FindGlyph(FONT_SIZE font, uint16_t code_point) {
  return FontGlyph(font, code_point);
}
