// Glyph lookup of the print engine: the glyph of a code point in one of the
// three fonts, in the work line's column form (3 bytes a column, byte 0 the
// top third, bit 7 its upper dot): 12 columns for FONT_12X24, 9 for
// FONT_09X24 and FONT_SOB (the superscript set).
//
// The sets are chosen by the code point's block of 256; a code point below
// 0x20, one in a block without a set, or one its set lacks gives the
// missing-glyph box of the font in use. The returned glyph is static.
#ifndef VELQARA_PRINT_ENGINE_GLYPH_SETS_H_
#define VELQARA_PRINT_ENGINE_GLYPH_SETS_H_

#include <stdint.h>

#include "print_engine/fonts/font_sets.h"  // FONT_SIZE, the sets

// Columns of a glyph of `font`: 12 or 9.
int GlyphWidth(FONT_SIZE font);

// Never null.
const uint8_t* FindGlyph(FONT_SIZE font, uint16_t code_point);

#endif  // VELQARA_PRINT_ENGINE_GLYPH_SETS_H_
