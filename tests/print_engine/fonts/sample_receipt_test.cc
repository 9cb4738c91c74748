// A sample receipt printed through the print engine into the mechanism
// recorder, with the glyph sets: accented words in two code pages, a box
// drawn with box-drawing characters, condensed text, double size, and
// superscript and subscript. A few glyphs are pinned by their dots.
//
// With VELQARA_SAMPLE_PNG set to a path, the receipt is also written there
// as a PNG picture, to look at:
//   VELQARA_SAMPLE_PNG=tools/fonts/sample_receipt.png build/tests/test_print_engine --gtest_filter='SampleReceipt*'
#include <iconv.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "print_engine/engine_fixture.h"

namespace velqara {
namespace {

// UTF-8 text in the bytes of a code page, through the C library's converters.
std::string Encode(const char* code_page, const std::string& utf8) {
  iconv_t cd = iconv_open(code_page, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << code_page;
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out(utf8.size(), '\0');
  char* in_p = const_cast<char*>(utf8.data());
  char* out_p = &out[0];
  size_t in_left = utf8.size(), out_left = out.size();
  const size_t converted = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  EXPECT_NE(converted, static_cast<size_t>(-1)) << utf8;
  out.resize(out.size() - out_left);
  return out;
}

class SampleReceiptTest : public EngineTest {
 protected:
  // Lays `utf8` in a code page, then prints the line; the first row of the
  // line in the recorder.
  size_t Line(uint32_t code_page, const std::string& utf8) {
    Run(CMD_SET_CODEPAGE, code_page);
    Text(Encode(Name(code_page), utf8));
    return Print();
  }
  void Add(uint32_t code_page, const std::string& utf8) {
    Run(CMD_SET_CODEPAGE, code_page);
    Text(Encode(Name(code_page), utf8));
  }
  size_t Print() {
    const size_t first = Rows();
    Feed();
    return first;
  }
  void Attribute(uint32_t bits, bool on) { Run(CMD_SET_CHAR_ATTRIBUTE, bits, on, 0); }
  void Size(uint32_t width, uint32_t height) {
    Run(CMD_SET_CHAR_MULTIPLE_WIDTH, width);
    Run(CMD_SET_CHAR_MULTIPLE_HEIGHT, height);
  }

  // `width` dot columns from dot `x` of the 24 rows from `first`.
  std::string Cell(size_t first, int x, int width = 12) const {
    return Raster(first, 24, x, x + width);
  }

  static const char* Name(uint32_t code_page) {
    switch (code_page) {
      case CODEPAGE_850: return "CP850";
      case CODEPAGE_437: return "CP437";
      case CODEPAGE_860: return "CP860";
      case CODEPAGE_858: return "CP858";
      default: return "CP1252";
    }
  }
};

TEST_F(SampleReceiptTest, PrintsWithTheGlyphSets) {
  // Title: double width and height, centred.
  Run(CMD_SET_ALIGNMENT, 1);
  Size(2, 2);
  const size_t title = Line(CODEPAGE_WIN1252, "PADARIA SÃO JOÃO");
  Size(1, 1);
  Run(CMD_SET_ALIGNMENT, 0);
  const size_t address = Line(CODEPAGE_WIN1252, "Av. Brasil, 1.234 - Conceição - Ribeirão");

  // A frame of box-drawing characters (code page 850), lines touching.
  Run(CMD_SET_SPACE_LINES, 0, 1);
  const size_t top = Line(CODEPAGE_850, "╔══════════════════════════════════════════════╗");
  Line(CODEPAGE_850, "║          CUPOM FISCAL ELETRÔNICO             ║");
  Line(CODEPAGE_850, "╠══════════════════════════════════════════════╣");
  Line(CODEPAGE_850, "║ 001 PÃO FRANCÊS       0,500 kg x 14,90  7,45 ║");
  Line(CODEPAGE_850, "║ 002 AÇÚCAR CRISTAL    1 UN x 4,99       4,99 ║");
  Line(CODEPAGE_850, "║ 003 CAFÉ TORRADO      1 UN x 18,50     18,50 ║");
  Line(CODEPAGE_850, "║ 004 ÁGUA MINERAL      2 UN x 2,00       4,00 ║");
  Line(CODEPAGE_850, "╚══════════════════════════════════════════════╝");
  Run(CMD_SET_SPACE_LINES, 10, 1);

  Size(2, 2);
  const size_t total = Line(CODEPAGE_WIN1252, "TOTAL R$ 34,94");
  Size(1, 1);

  Attribute(ATTR_CONDENSED, true);
  const size_t condensed = Line(
      CODEPAGE_WIN1252, "Informações dos Tributos Incidentes (Lei Federal 12.741/2012)");
  Attribute(ATTR_CONDENSED, false);

  // Superscript and subscript beside normal text: m², H₂O.
  Add(CODEPAGE_WIN1252, "Área 25 m");
  Attribute(ATTR_SUPERSCRIPT, true);
  Add(CODEPAGE_WIN1252, "2");
  Attribute(ATTR_SUPERSCRIPT, false);
  Add(CODEPAGE_WIN1252, "  H");
  Attribute(ATTR_SUBSCRIPT, true);
  Add(CODEPAGE_WIN1252, "2");
  Attribute(ATTR_SUBSCRIPT, false);
  const size_t scripts = Line(CODEPAGE_WIN1252, "O   Café com leite à vontade");

  // Greek from code page 437 in both fonts; the euro sign; a byte that
  // Windows-1252 leaves undefined prints the box.
  Add(CODEPAGE_437, "αß Σσ µ ");
  Attribute(ATTR_CONDENSED, true);
  Add(CODEPAGE_437, "αß Σσ µ ");
  Attribute(ATTR_CONDENSED, false);
  Run(CMD_SET_CODEPAGE, CODEPAGE_WIN1252);
  Text("\x80 \x81");
  const size_t greek = Print();

  Run(CMD_SET_ALIGNMENT, 1);
  Attribute(ATTR_BOLD | ATTR_UNDERLINE, true);
  Line(CODEPAGE_WIN1252, "Obrigado pela preferência!");
  Attribute(ATTR_BOLD | ATTR_UNDERLINE, false);

  if (const char* path = getenv("VELQARA_SAMPLE_PNG")) {
    EXPECT_TRUE(mec_.WritePng(path)) << path;
  }

  // The title's rows are 48 high: two bands.
  EXPECT_EQ(address - title, 48u + 10u);

  // "ç" of "Conceição" (column 26), from the 12x24 Latin-1 set.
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
      Cell(address, 8 + 26 * 12));

  // The frame's corner joins the double lines to its right and below.
  EXPECT_EQ(
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "............\n"
      "....########\n"
      "....########\n"
      "....#.......\n"
      "....#.......\n"
      "....#..#####\n"
      "....#..#....\n"
      "....#..#....\n"
      "....#..#....\n"
      "....#..#....\n"
      "....#..#....\n"
      "....#..#....\n"
      "....#..#....\n"
      "....#..#....\n"
      "....#..#....\n"
      "....#..#....\n",
      Cell(top, 8));

  // The superscript 2 (after 9 characters) and the subscript 2 (3 cells
  // later) are the same 9-dot shape 7 rows apart.
  const std::string superscript = Cell(scripts, 8 + 9 * 12, 9);
  const std::string subscript = Cell(scripts, 8 + 9 * 12 + 9 + 3 * 12, 9);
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
      superscript);
  std::string lowered;
  for (int row = 0; row < 7; ++row) lowered += ".........\n";
  EXPECT_EQ(lowered + superscript.substr(0, 17 * 10), subscript);

  // Condensed: the 9-dot "I".
  EXPECT_EQ(
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n"
      "..#####..\n"
      "..#####..\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "....#....\n"
      "..#####..\n"
      "..#####..\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n"
      ".........\n",
      Cell(condensed, 8, 9));
  // Double size: the total's line is two bands high.
  EXPECT_EQ(condensed - total, 48u + 10u);

  // The Greek alpha of code page 437 in the 9x24 font is the first nine
  // columns of its 12x24 glyph; the undefined byte 0x81 prints the box.
  std::string twelve = Cell(greek, 8);
  std::string nine = Cell(greek, 8 + 8 * 12, 9);
  for (int row = 0; row < 24; ++row) twelve.erase(row * 10 + 9, 3);
  EXPECT_EQ(twelve, nine);
  const std::string box = Cell(greek, 8 + 8 * 12 + 8 * 9 + 2 * 12);
  EXPECT_EQ(".##########.\n", box.substr(3 * 13, 13));
  EXPECT_EQ(".#........#.\n", box.substr(10 * 13, 13));
}

}  // namespace
}  // namespace velqara
