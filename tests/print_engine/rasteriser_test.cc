// Characters through code pages, glyphs, attributes and size multiples into
// dot rows.
#include <errno.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "print_engine/code_pages.h"
#include "print_engine/engine_fixture.h"
#include "print_engine/glyph_sets.h"

namespace velqara {
namespace {

// Dot (column x, row y) of a raster given as lines.
bool At(const std::vector<std::string>& lines, int x, int y) {
  // Outside the raster there is no dot. The tests rely on this when they compare shifted lines,
  // where x - 232 is negative for the first 232 columns.
  if (y < 0 || y >= int(lines.size()) || x < 0 || x >= int(lines[y].size())) {
    return false;
  }
  return lines[y][x] == '#';
}

// Lays one character with the given setup and prints the line; returns its
// band(s) as lines, columns 0 to 639.
class CharacterRasterTest : public EngineTest {
 protected:
  // The band height is read after the text is laid and before Feed() clears the line. Only that
  // many rows are returned, so the line spacing is left out: 24 rows at normal height, 48 at
  // double height.
  std::vector<std::string> PrintLine(const std::string& text) {
    const size_t before = Rows();
    Text(text);
    const uint32_t height = engine_.m_WorkLineHeight;
    Feed();
    return Lines(Raster(before, height));
  }
};

TEST_F(CharacterRasterTest, CentredLineOfTenCharactersStartsAtColumn240) {
  // Ten cells of 12 dots take 120 of the 584 dots between columns 8 and 592. Half of the remaining
  // 464 is 232, so the centred line starts at 8 + 232 = 240, and each of its dots lies 232 columns
  // right of the left-aligned one.
  const std::vector<std::string> left = PrintLine("HHHHHHHHHH");
  Run(CMD_SET_ALIGNMENT, 1);
  const std::vector<std::string> centred = PrintLine("HHHHHHHHHH");
  ASSERT_EQ(left.size(), 24u);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(At(centred, x, y), At(left, x - 232, y)) << x << "," << y;
    }
  }
  Run(CMD_SET_ALIGNMENT, 2);
  const std::vector<std::string> right = PrintLine("HHHHHHHHHH");
  // Right aligned, the 120 dots end at column 592 and so start at 472. One row is compared to fix
  // the position.
  EXPECT_EQ(right[12].substr(592 - 120, 120), left[12].substr(8, 120));
}

TEST_F(CharacterRasterTest, SizeMultiplesRepeatEveryDot) {
  const std::vector<std::string> one = PrintLine("A");
  struct Size {
    uint32_t width, height;
  };
  for (const Size s : {Size{2, 2}, Size{1, 3}, Size{3, 1}, Size{1, 8}}) {
    Run(CMD_SET_CHAR_MULTIPLE_WIDTH, s.width);
    Run(CMD_SET_CHAR_MULTIPLE_HEIGHT, s.height);
    const std::vector<std::string> big = PrintLine("A");
    ASSERT_EQ(big.size(), 24u * s.height);  // 8 x: eight bands
    for (int y = 0; y < int(big.size()); ++y) {
      for (int x = 8; x < 8 + 12 * int(s.width); ++x) {
        // Integer division maps each enlarged dot back to its source. At triple width, columns 14
        // to 16 all come from column 8 + 6 / 3 = 10 of the plain character.
        ASSERT_EQ(At(big, x, y), At(one, 8 + (x - 8) / int(s.width), y / int(s.height)))
            << s.width << "x" << s.height << " at " << x << "," << y;
      }
    }
    EXPECT_EQ(engine_.m_WorkLineIndex, 8);  // printed and cleared
  }
  // The cell doubles with its spacing.
  Run(CMD_SET_CHAR_MULTIPLE_WIDTH, 2);
  Run(CMD_SET_CHAR_MULTIPLE_HEIGHT, 1);
  Run(CMD_SET_SIDE_SPACING, RIGHT_SIDE, 3);
  Text("A");
  // The position is read before any feed, while the character is still laid: 8 + 2 * 15 = 38.
  EXPECT_EQ(engine_.m_WorkLineIndex, 8 + 2 * (12 + 3));
}

TEST_F(CharacterRasterTest, RotatedAtDoubleHeightFillsOneBand) {
  // A turned cell is 24 dots wide and 12 rows high, so double height brings it to 24 rows, still
  // one band, where an upright character would need two.
  Run(CMD_SET_CHAR_ATTRIBUTE, ATTR_ROTATED, 1);
  const std::vector<std::string> rotated = PrintLine("A");
  Run(CMD_SET_CHAR_MULTIPLE_HEIGHT, 2);
  const std::vector<std::string> tall = PrintLine("A");
  ASSERT_EQ(tall.size(), 24u);
  ASSERT_EQ(rotated.size(), 12u);
  // The turned glyph: glyph column x is row 12 + x, glyph row y column 23 - y.
  const uint8_t* glyph = FindGlyph(FONT_12X24, 'A');
  for (int x = 0; x < 12; ++x) {
    for (int y = 0; y < 24; ++y) {
      // A glyph column is three bytes with the top dot in the highest bit. Row 10, for example, is
      // bit 5 of the column's second byte.
      const bool dot = (glyph[3 * x + y / 8] >> (7 - y % 8)) & 1;
      // The glyph is turned clockwise: its left column becomes the top row and its top row the
      // rightmost column. The dot at glyph column 0, row 23 prints at column 8, row 0.
      ASSERT_EQ(At(rotated, 8 + 23 - y, x), dot);
      ASSERT_EQ(At(tall, 8 + 23 - y, 2 * x), dot);
      ASSERT_EQ(At(tall, 8 + 23 - y, 2 * x + 1), dot);
    }
  }
  // The character size is now the 24-dot width of the turned cell, not the 12 dots of the upright
  // one.
  EXPECT_EQ(engine_.m_CharSize, 24);
}

TEST_F(CharacterRasterTest, BoldThickensWithoutWideningTheCell) {
  const std::vector<std::string> plain = PrintLine("I");
  Run(CMD_SET_CHAR_ATTRIBUTE, ATTR_BOLD, 1);
  // The text is laid without PrintLine() so that the position can be checked before the feed
  // resets it. Bold must advance by the same 12 dots as plain text.
  Text("I");
  EXPECT_EQ(engine_.m_WorkLineIndex, 8 + 12);
  const size_t before = Rows();
  Feed();
  const std::vector<std::string> bold = Lines(Raster(before, 24));
  int added = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 8; x < 20; ++x) {
      // Bold is the glyph combined with itself shifted one dot to the right. Column 8 is the first
      // of the cell and has no neighbour to take a dot from.
      const bool want = At(plain, x, y) || (x > 8 && At(plain, x - 1, y));
      ASSERT_EQ(At(bold, x, y), want) << x << "," << y;
      added += want && !At(plain, x, y);
    }
    // A dot in the last column, 19, must not smear into the next cell at column 20.
    EXPECT_FALSE(At(bold, 20, y));
  }
  // Without this the test would also pass if the glyph left no room for any thickening.
  EXPECT_GT(added, 0);
}

TEST_F(CharacterRasterTest, ReverseWinsOverUnderline) {
  const std::vector<std::string> plain = PrintLine("A");
  Run(CMD_SET_CHAR_ATTRIBUTE, ATTR_UNDERLINE, 1);
  const std::vector<std::string> underlined = PrintLine("A");
  EXPECT_EQ(underlined[23].substr(8, 12), "############");
  // The underline stays switched on. If it were drawn first and then inverted, row 23 would come
  // out blank instead of being the inverse of the plain row.
  Run(CMD_SET_CHAR_ATTRIBUTE, ATTR_REVERSE, 1);
  const std::vector<std::string> reverse = PrintLine("A");
  for (int y = 0; y < 24; ++y) {
    for (int x = 8; x < 20; ++x) {
      ASSERT_EQ(At(reverse, x, y), !At(plain, x, y)) << x << "," << y;
    }
  }
}

TEST_F(CharacterRasterTest, SuperscriptAndSubscriptStandSevenRowsApart) {
  Run(CMD_SET_CHAR_ATTRIBUTE, ATTR_SUPERSCRIPT, 1);
  Text("2");
  // Superscript is switched off before subscript is switched on, so that the second digit carries
  // only one of the two attributes.
  Run(CMD_SET_CHAR_ATTRIBUTE, ATTR_SUPERSCRIPT, 0);
  Run(CMD_SET_CHAR_ATTRIBUTE, ATTR_SUBSCRIPT, 1);
  Text("2");
  EXPECT_EQ(engine_.m_WorkLineIndex, 8 + 9 + 9);  // the 9-dot set
  const size_t before = Rows();
  Feed();
  const std::vector<std::string> line = Lines(Raster(before, 24));
  int dots = 0;
  // Superscript rows 0 to 16 are compared with subscript rows 7 to 23. The first digit occupies
  // columns 8 to 16 and the second columns 17 to 25.
  for (int y = 0; y + 7 < 24; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool super = At(line, 8 + x, y);
      ASSERT_EQ(At(line, 17 + x, y + 7), super) << x << "," << y;
      dots += super;
    }
  }
  // Two blank cells would match as well, so at least one dot is required.
  EXPECT_GT(dots, 0);
}

TEST_F(CharacterRasterTest, UpsideDownPrintsBottomBandFirstMirrored) {
  Run(CMD_SET_CHAR_MULTIPLE_HEIGHT, 2);
  const std::vector<std::string> upright = PrintLine("AB");
  Run(CMD_SET_CHAR_ATTRIBUTE, ATTR_UPSIDE_DOWN, 1);
  const std::vector<std::string> turned = PrintLine("AB");
  ASSERT_EQ(turned.size(), 48u);
  for (int y = 0; y < 48; ++y) {
    for (int x = 8; x < 592; ++x) {
      // The whole printable line is turned by 180 degrees, not each character in its place: column
      // 8 of row 0 swaps with column 591 of row 47. The text thus ends up at the right, with its
      // lower band printed first.
      ASSERT_EQ(At(turned, x, y), At(upright, 8 + 592 - 1 - x, 47 - y))
          << x << "," << y;
    }
  }
}

TEST_F(CharacterRasterTest, CharacterWiderThanTheAreaIsDroppedAfterAFeed) {
  // The area is 48 dots wide, which holds four normal cells. At width 5 a single cell needs 60
  // dots and cannot fit even on an empty line.
  ASSERT_EQ(engine_.SetMargin(RIGHT_MARGIN, 48, false), 0);  // 8 to 56
  Text("AB");
  EXPECT_EQ(Rows(), 0u);
  Run(CMD_SET_CHAR_MULTIPLE_WIDTH, 5);  // a cell of 60 dots
  Text("A");  // "AB" is fed, then nothing is laid
  EXPECT_EQ(Rows(), 34u);
  EXPECT_NE(FirstDot(Raster(0, 24)), -1);
  EXPECT_TRUE(engine_.AtLineStart());
  // This feed prints whatever is still laid. Its 34 rows must be blank, which shows that the wide
  // character was dropped and not kept for the next line.
  Feed();
  EXPECT_EQ(FirstDot(Raster(34, 34)), -1);
}

// One lookup: the code page selected, the byte sent, and the code point the engine's table must
// hold for it.
struct CodePageCase {
  uint32_t codepage;
  uint8_t byte;
  uint16_t code_point;
};

TEST_F(CharacterRasterTest, CodePagesMapBytesToCodePoints) {
  const CodePageCase cases[] = {
      {CODEPAGE_850, 0x87, 0x00E7}, {CODEPAGE_WIN1252, 0x81, 0x0700},
      {CODEPAGE_437, 0xE0, 0x03B1}, {CODEPAGE_858, 0xD5, 0x20AC},
      {CODEPAGE_860, 0x84, 0x00E3}, {CODEPAGE_WIN1252, 0x80, 0x20AC},
      {CODEPAGE_850, 0x0A, 0x000A}, {9, 0xE0, 0x03B1},  // other: 437
  };
  for (const CodePageCase& c : cases) {
    Run(CMD_SET_CODEPAGE, c.codepage);
    EXPECT_EQ(engine_.Tab_CodePage[c.byte], c.code_point) << c.codepage;
  }
  // This depends on the unknown code page 9 being the last case: it falls back to 437, and the
  // engine stores 437 rather than the 9 it was given.
  EXPECT_EQ(engine_.m_Codepage, CODEPAGE_437);
}

TEST_F(CharacterRasterTest, UndefinedAndControlBytesPrintTheBox) {
  Run(CMD_SET_CODEPAGE, CODEPAGE_WIN1252);
  const std::vector<std::string> undefined = PrintLine("\x81");
  const std::vector<std::string> control = PrintLine("\x01");
  const std::vector<std::string> letter = PrintLine("A");
  // The undefined byte and the control byte take different code points, 0x0700 and 0x0001, yet
  // must give the same picture.
  EXPECT_EQ(undefined, control);
  EXPECT_NE(undefined, letter);
  std::string box;
  // Cuts the 12 columns of the first cell, from the left margin at 8, out of each row.
  for (int y = 0; y < 24; ++y) box += undefined[y].substr(8, 12) + "\n";
  EXPECT_EQ(box,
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
            "............\n");
}

// Every printable byte of every table against the system's converter.
TEST(CodePageTablesTest, MatchIconv) {
  struct Table {
    const char* name;
    const uint16_t* table;
  } tables[] = {{"CP850", Codepage850},
                {"CP437", Codepage437},
                {"CP860", Codepage860},
                {"CP858", Codepage858},
                {"CP1252", Windows1252}};
  for (const Table& t : tables) {
    // UTF-16BE writes the high byte first and no byte order mark, so the first two output bytes
    // are the code point: 0x80 in CP1252 gives 20 AC, hence 0x20AC.
    iconv_t cd = iconv_open("UTF-16BE", t.name);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << t.name;
    for (int byte = 0; byte < 256; ++byte) {
      // Controls and DEL must map to themselves and are checked without the converter.
      if (byte < 0x20 || byte == 0x7F) {
        EXPECT_EQ(t.table[byte], byte);
        continue;
      }
      char in[1] = {static_cast<char>(byte)};
      unsigned char out[4] = {};
      char* pin = in;
      char* pout = reinterpret_cast<char*>(out);
      size_t in_left = 1, out_left = sizeof(out);
      // Puts the converter back in its initial state, so that a byte it refused cannot affect the
      // next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const size_t rc = iconv(cd, &pin, &in_left, &pout, &out_left);
      // A byte the converter refuses is one the code page leaves undefined, and the table must
      // hold the engine's marker for it.
      const uint16_t want = rc == static_cast<size_t>(-1)
                                ? kUndefinedCodePoint
                                : static_cast<uint16_t>((out[0] << 8) | out[1]);
      EXPECT_EQ(t.table[byte], want) << t.name << " byte " << byte;
    }
    iconv_close(cd);
  }
}

TEST(MultiByteDecoderTest, AssemblesCodePoints) {
  CExecuter engine;
  // The decoders return how many more bytes the character needs, and m_UnicodeChar is complete
  // when they return 0. UCS-2 arrives high byte first.
  EXPECT_EQ(engine.GetCharUCS2(0x20), 1);
  EXPECT_EQ(engine.GetCharUCS2(0xAC), 0);
  EXPECT_EQ(engine.m_UnicodeChar, 0x20AC);
  // The lead byte E2 gives 0x2, and the continuation bytes give 0x02 and 0x2C. Joined as 4, 6 and
  // 6 bits they make 0x20AC.
  const uint8_t euro[] = {0xE2, 0x82, 0xAC};
  EXPECT_EQ(engine.GetCharUTF8(euro[0]), 2);
  EXPECT_EQ(engine.GetCharUTF8(euro[1]), 1);
  EXPECT_EQ(engine.GetCharUTF8(euro[2]), 0);
  EXPECT_EQ(engine.m_UnicodeChar, 0x20AC);
  // C3 announces one continuation byte. The 'A' that follows is not one, so the unfinished
  // character is discarded and 'A' is decoded on its own.
  EXPECT_EQ(engine.GetCharUTF8(0xC3), 1);
  EXPECT_EQ(engine.GetCharUTF8('A'), 0);  // no continuation: starts afresh
  EXPECT_EQ(engine.m_UnicodeChar, 'A');
}

}  // namespace
}  // namespace velqara
