#include "print_engine/fonts/font_sets.h"

#include <iconv.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "printer/bitmap.h"

namespace {

int GlyphBytes(FONT_SIZE font) {
  return font == FONT_12X24 ? kFont12GlyphBytes : kFont09GlyphBytes;
}

const uint8_t* Box(FONT_SIZE font) {
  return font == FONT_12X24 ? FONT_12_BLANK : FONT_09_BLANK;
}

bool IsBox(FONT_SIZE font, const uint8_t* glyph) {
  return memcmp(glyph, Box(font), static_cast<size_t>(GlyphBytes(font))) == 0;
}

bool IsBlank(FONT_SIZE font, const uint8_t* glyph) {
  for (int i = 0; i < GlyphBytes(font); ++i) {
    if (glyph[i] != 0) return false;
  }
  return true;
}

// The glyph as 24 text rows of '#' (dot) and '.', one character a column.
std::string Picture(const uint8_t* glyph, int columns) {
  std::string text;
  for (int row = 0; row < 24; ++row) {
    for (int x = 0; x < columns; ++x) {
      text += (glyph[3 * x + row / 8] >> (7 - row % 8)) & 1 ? '#' : '.';
    }
    text += '\n';
  }
  return text;
}

// The code point of a byte in a published code page, through the C
// library's converters; 0x0700 where the code page leaves the byte undefined.
class CodePage {
 public:
  explicit CodePage(const char* name) : cd_(iconv_open("UCS-4BE", name)) {}
  ~CodePage() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  uint32_t CodePoint(uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* in_p = in;
    char* out_p = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) ||
        sizeof out - out_left != 4) {
      return 0x0700;
    }
    return static_cast<uint32_t>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
  }

 private:
  iconv_t cd_;
};

const char* const kCodePages[] = {"CP850", "CP437", "CP860", "CP858", "CP1252"};
const FONT_SIZE kFonts[] = {FONT_12X24, FONT_09X24, FONT_SOB};
const uint32_t kBlocks[] = {0x00, 0x01, 0x03, 0x04, 0x05, 0x20, 0x25, 0x26};

bool HasSets(uint32_t code_point) {
  for (uint32_t block : kBlocks) {
    if (code_point >> 8 == block) return true;
  }
  return false;
}

TEST(FontSetsTest, EveryCodePageCharacterOfTheBlocksHasAGlyphInEachFont) {
  int checked = 0;
  for (const char* name : kCodePages) {
    CodePage page(name);
    ASSERT_TRUE(page.ok()) << name;
    for (int byte = 0x20; byte < 0x100; ++byte) {
      uint32_t code_point = page.CodePoint(static_cast<uint8_t>(byte));
      // DEL, the C1 controls and the spaces have no shape of their own.
      if (code_point == 0x7F || code_point == 0x20 || code_point == 0xA0 ||
          (code_point >= 0x80 && code_point < 0xA0) || !HasSets(code_point)) {
        continue;
      }
      for (FONT_SIZE font : kFonts) {
        const uint8_t* glyph = FontGlyph(font, code_point);
        EXPECT_FALSE(IsBlank(font, glyph))
            << name << " byte " << std::hex << byte << " font " << font;
        EXPECT_FALSE(IsBox(font, glyph))
            << name << " byte " << std::hex << byte << " font " << font;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 5 * 150);
}

TEST(FontSetsTest, ControlsUndefinedBytesAndOtherBlocksPrintTheBox) {
  CodePage cp1252("CP1252");
  ASSERT_TRUE(cp1252.ok());
  for (uint8_t undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    EXPECT_EQ(0x0700u, cp1252.CodePoint(undefined)) << int{undefined};
  }
  CodePage cp437("CP437");
  ASSERT_TRUE(cp437.ok());
  const uint32_t square_root = cp437.CodePoint(0xFB);  // U+221A: block 0x22
  EXPECT_EQ(0x221Au, square_root);

  struct Case {
    uint32_t code_point;
    FONT_SIZE font;
    bool box;
  } cases[] = {
      // Below 0x20: the box of the font in use, in every font.
      {0x00, FONT_12X24, true}, {0x0A, FONT_09X24, true}, {0x1F, FONT_SOB, true},
      {0x1B, FONT_12X24, true},
      // Undefined Windows-1252 bytes and blocks without sets.
      {0x0700, FONT_12X24, true}, {0x0700, FONT_09X24, true},
      {square_root, FONT_12X24, true}, {square_root, FONT_09X24, true},
      {0x10000, FONT_12X24, true}, {0xFFFF, FONT_09X24, true},
      // Code points the font lacks inside a block with sets: DEL, C1.
      {0x7F, FONT_12X24, true}, {0x81, FONT_09X24, true}, {0x9D, FONT_SOB, true},
      // The superscript font reads other blocks from the 0x25 set.
      {0x2261, FONT_SOB, false}, {0x0700, FONT_SOB, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.box, IsBox(c.font, FontGlyph(c.font, c.code_point)))
        << std::hex << c.code_point << " font " << c.font;
  }
  EXPECT_EQ(Font09_SetSob25.glyph[0x61], FontGlyph(FONT_SOB, 0x2261));
  // A font value outside the three is the 12x24 font.
  EXPECT_EQ(Font12_Set00.glyph[0x41], FontGlyph(static_cast<FONT_SIZE>(7), 0x41));
}

TEST(FontSetsTest, SetTableChoosesTheSetOfEachBlock) {
  struct Case {
    uint32_t code_point;
    FONT_SIZE font;
    const uint8_t* glyph;
  } cases[] = {
      {0xE7, FONT_12X24, Font12_Set00.glyph[0xE7]},
      {0xE7, FONT_09X24, Font09_Set00.glyph[0xE7]},
      {0xE7, FONT_SOB, Font09_SetSob00.glyph[0xE7]},
      {0x0153, FONT_09X24, Font09_Set01.glyph[0x53]},
      {0x0153, FONT_SOB, Font09_SetSob25.glyph[0x53]},
      {0x0416, FONT_12X24, Font12_Set04.glyph[0x16]},
      {0x05D0, FONT_09X24, Font09_Set05.glyph[0xD0]},
      {0x20AC, FONT_09X24, Font09_Set20.glyph[0xAC]},
      {0x2550, FONT_12X24, Font12_Set25.glyph[0x50]},
      {0x2550, FONT_SOB, Font09_SetSob25.glyph[0x50]},
      {0x2665, FONT_09X24, Font09_Set26.glyph[0x65]},
      {0x03A9, FONT_SOB, Font09_SetSob25.glyph[0xA9]},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.glyph, FontGlyph(c.font, c.code_point))
        << std::hex << c.code_point << " font " << c.font;
  }
}

TEST(FontSetsTest, NineDotGreekIsTheFirstNineColumnsOfTheTwelveDotGlyph) {
  CodePage cp437("CP437");
  ASSERT_TRUE(cp437.ok());
  const uint32_t alpha = cp437.CodePoint(0xE0);
  ASSERT_EQ(0x03B1u, alpha);
  const uint8_t* nine = FontGlyph(FONT_09X24, alpha);
  EXPECT_EQ(Picture(Font12_Set03.glyph[0xB1], 9), Picture(nine, 9));
  EXPECT_FALSE(IsBlank(FONT_09X24, nine));
  // The next Greek letter starts a whole 12x24 glyph further.
  EXPECT_EQ(Font12_Set03.glyph[0xB2], FontGlyph(FONT_09X24, alpha + 1));
}

TEST(FontSetsTest, SuperscriptGlyphsLeaveRoomForTheSubscriptShift) {
  // A subscript is the superscript glyph 7 rows lower: every superscript
  // dot lies in rows 0 to 16, so none leaves the 24-row cell.
  for (const Font09Table* set : {&Font09_SetSob00, &Font09_SetSob25}) {
    for (int g = 0; g < 256; ++g) {
      if (IsBox(FONT_SOB, set->glyph[g])) continue;
      for (int x = 0; x < kFont09Columns; ++x) {
        uint32_t column = static_cast<uint32_t>(set->glyph[g][3 * x]) << 16 |
                          set->glyph[g][3 * x + 1] << 8 | set->glyph[g][3 * x + 2];
        EXPECT_EQ(0u, column & 0x7Fu) << "glyph " << std::hex << g << " column " << x;
      }
    }
  }
}

TEST(FontSetsTest, BoxDrawingLinesJoinAcrossCells) {
  // Horizontal lines span every column and vertical lines every row, in
  // both normal fonts, so that frames drawn with them are unbroken.
  for (FONT_SIZE font : {FONT_12X24, FONT_09X24}) {
    const int columns = GlyphBytes(font) / 3;
    std::string horizontal = Picture(FontGlyph(font, 0x2500), columns);
    std::string vertical = Picture(FontGlyph(font, 0x2502), columns);
    std::string full = Picture(FontGlyph(font, 0x2588), columns);
    EXPECT_NE(std::string::npos, horizontal.find(std::string(columns, '#')))
        << horizontal;
    for (int row = 0; row < 24; ++row) {
      EXPECT_NE(std::string::npos,
                vertical.substr(row * (columns + 1), columns).find('#'))
          << "row " << row << "\n" << vertical;
    }
    EXPECT_EQ(std::string::npos, full.find('.')) << full;
  }
}

TEST(FontSetsTest, PinnedGlyphs) {
  // The missing-glyph box.
  EXPECT_EQ(
      "............\n"
      "............\n"
      "............\n"
      ".##########.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".#........#.\n"
      ".##########.\n"
      "............\n"
      "............\n"
      "............\n",
      Picture(FONT_12_BLANK, 12));
  // U+00E7, the c with cedilla (byte 0x87 in code page 850, 0xE7 in 1252).
  EXPECT_EQ(
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "....####....\n"
      "..#######...\n"
      "..##....#...\n"
      ".##.........\n"
      ".##.........\n"
      ".##.........\n"
      ".##.........\n"
      ".##.........\n"
      "..##....#...\n"
      "..#######...\n"
      "....####....\n"
      ".......#....\n"
      "........#...\n"
      "........#...\n"
      ".....###....\n"
      "............\n",
      Picture(Font12_Set00.glyph[0xE7], 12));
  // The superscript digit 2 (0x32): in the upper 17 rows.
  EXPECT_EQ(
      ".........\n"
      ".........\n"
      ".........\n"
      "..####...\n"
      ".##...##.\n"
      ".#.....#.\n"
      ".......#.\n"
      ".......#.\n"
      "......#..\n"
      ".....#...\n"
      "....#....\n"
      "...#.....\n"
      "..#......\n"
      ".#######.\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n",
      Picture(Font09_SetSob00.glyph[0x32], 9));
}

TEST(FontSetsTest, LogoStoreDrawsTheGeneratedLatinOneGlyphs) {
  // Bytes from A0 up are their Latin-1 code points in Windows-1252.
  Bitmap line;
  line.Init(24, 24);
  ASSERT_EQ(1, line.PutString(0, 0, "\xE7\xC3", 2));  // "çÃ"
  for (int c = 0; c < 2; ++c) {
    const uint8_t* glyph = FontGlyph(FONT_12X24, c == 0 ? 0xE7 : 0xC3);
    for (int x = 0; x < 12; ++x) {
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(glyph[3 * x + j], line.GetPixelsY(12 * c + x, 8 * j)) << c << x << j;
      }
    }
  }
}

}  // namespace
