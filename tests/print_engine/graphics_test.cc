// The engine's graphics, raster lines, bitmaps, barcodes and PDF417, read
// back from the mechanism recorder's rows.
#include <string.h>

#include <string>

#include "gtest/gtest.h"
#include "print_engine/engine_fixture.h"

namespace velqara {
namespace {

// The three symbologies drawn here. GraphicsTest passes them as the first argument of
// CMD_PRINT_BARCODE.
constexpr uint32_t kCode128 = 8;
constexpr uint32_t kPdf417 = 9;
constexpr uint32_t kQrCode = 13;

// Packs four bytes into the extra argument of a PDF417 request, from the top byte down: level, row
// height, module width, columns. Pdf417Options(2, 3, 2, 4) gives 0x02030204. Each value has to
// stay below 256 or it spills into the field above it.
uint32_t Pdf417Options(int level, int row_height, int module, int columns) {
  return uint32_t(level) << 24 | uint32_t(row_height) << 16 |
         uint32_t(module) << 8 | uint32_t(columns);
}

class GraphicsTest : public EngineTest {
 protected:
  // The margin argument is a flag, not a distance: 1 asks for the margin stored by
  // CMD_SET_BARCODE_MARGIN and 0 ignores it. Only the PDF417 tests pass a value in extra.
  void Barcode(uint32_t type, const std::string& text, uint32_t margin = 1,
               uint32_t extra = 0) {
    Run(CMD_PRINT_BARCODE, type, margin, extra, text);
  }
  bool Blank(size_t first, size_t count) const {
    return Raster(first, count).find('#') == std::string::npos;
  }
};

TEST_F(GraphicsTest, TextAboveAndBelowTheBarsThenEightBlankRows) {
  Run(CMD_SET_HRI_POSITION, 3);
  Run(CMD_SET_BARCODE_HEIGHT, 30);
  Barcode(kCode128, "1234");
  // Text band 24 + spacing 10, bars 30, blank 8, text band 24 + 10.
  ASSERT_EQ(Rows(), 34u + 30 + 8 + 34);
  EXPECT_FALSE(Blank(0, 24));
  const std::string bar = Raster(34, 1);
  EXPECT_NE(bar.find('#'), std::string::npos);
  // Every one of the 30 bar rows must equal the first one, so the bars are solid and exactly as
  // high as the height set.
  for (size_t r = 34; r < 64; ++r) EXPECT_EQ(Raster(r, 1), bar);
  EXPECT_TRUE(Blank(64, 8));
  EXPECT_FALSE(Blank(72, 24));
  EXPECT_EQ(Raster(0, 24), Raster(72, 24));  // the same text twice
  // The text is centred on the bars.
  const int bars_mid = (FirstDot(bar) + EndDot(bar)) / 2;
  const int text_mid = (FirstDot(Raster(0, 24)) + EndDot(Raster(0, 24))) / 2;
  // The two midpoints may differ by up to 12 dots, the width of one normal character cell.
  EXPECT_LE(std::abs(bars_mid - text_mid), 12);
  EXPECT_TRUE(engine_.AtLineStart());
}

TEST_F(GraphicsTest, LineLimitLeavesRoomForTheBarsAndTheirText) {
  struct Case {
    uint32_t position;
    bool printed;
  } cases[] = {{3, false}, {1, false}, {4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // The limit is set to 0 and then to 3 in each case, so that every case starts its count afresh
    // before the two feeds.
    Run(CMD_SET_MAX_LINES, 0);
    Run(CMD_SET_MAX_LINES, 3);
    Feed();
    Feed();  // one line left
    const size_t before = Rows();
    Run(CMD_SET_HRI_POSITION, c.position);
    Barcode(kCode128, "42");
    // With one line left, positions 3 and 1 need room for text besides the bars and print nothing,
    // while position 4 prints the bars alone.
    EXPECT_EQ(Rows() > before, c.printed);
    EXPECT_TRUE(engine_.AtLineStart());
  }
}

TEST_F(GraphicsTest, MarginFlagAlignsLeftOnlyForAMarginOfOneOrMore) {
  // Position 4 adds no text and the bars are one row high, so each barcode takes 1 + 8 = 9 rows.
  // The four barcodes therefore start at rows 0, 9, 18 and 27.
  Run(CMD_SET_HRI_POSITION, 4);
  Run(CMD_SET_BARCODE_HEIGHT, 1);
  Barcode(kCode128, "42");  // left aligned, no margin
  const int left = FirstDot(Raster(0, 1));
  Run(CMD_SET_ALIGNMENT, 1);
  Run(CMD_SET_BARCODE_MARGIN, 0, 0);
  Barcode(kCode128, "42");  // margin 0: the flag is dropped, centred
  const std::string centred = Raster(9, 1);
  const int gap_left = FirstDot(centred) - engine_.m_LogicalLeftMargin;
  const int gap_right = engine_.m_LogicalRightMargin - EndDot(centred);
  EXPECT_LE(std::abs(gap_left - gap_right), 16);
  Run(CMD_SET_BARCODE_MARGIN, 0, 16);
  Barcode(kCode128, "42");  // margin 16 modules of 3 dots, left aligned
  EXPECT_EQ(FirstDot(Raster(18, 1)), left + 16 * 3);
  // The margin of 16 is still stored here, so an exact match with the earlier centred row shows
  // that the cleared flag alone restores the alignment.
  Barcode(kCode128, "42", 0);  // a request without the margin: centred
  EXPECT_EQ(Raster(27, 1), centred);
}

TEST_F(GraphicsTest, BarcodesThatCannotBeDrawnPrintNothing) {
  struct Case {
    const char* what;
    uint32_t type;
    std::string text;
    int margin;
  } cases[] = {
      {"type without encoder", 20, "1234", 0},
      {"refused text", 0, "ABC", 0},
      {"margin past the line", kCode128, "1234", 600},
      {"QR request", kQrCode, "qr data", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The margin is set in every case because it stays in force until changed; otherwise the 600
    // would carry over into the QR case.
    Run(CMD_SET_BARCODE_MARGIN, 0, static_cast<uint32_t>(c.margin));
    Text("AB");  // a line with content is fed first
    const size_t before = Rows();
    Barcode(c.type, c.text);
    // The 34 rows are the band of "AB" and its spacing, so the refused barcode added no rows of
    // its own.
    EXPECT_EQ(Rows(), before + 34);
    EXPECT_TRUE(engine_.AtLineStart());
  }
}

TEST_F(GraphicsTest, Pdf417FeedsTheLineWhetherPrintedOrNot) {
  struct Case {
    const char* what;
    uint32_t options;
    int margin;
    bool printed;
  } cases[] = {
      {"level 0", Pdf417Options(0, 3, 2, 4), 0, false},
      {"module width 5", Pdf417Options(2, 3, 5, 4), 0, false},
      {"module width 0", Pdf417Options(2, 3, 0, 4), 0, false},
      {"margin past the line", Pdf417Options(2, 3, 2, 4), 600, false},
      {"printed", Pdf417Options(2, 3, 2, 4), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(CMD_SET_BARCODE_MARGIN, 0, static_cast<uint32_t>(c.margin));
    const size_t before = Rows();
    Barcode(kPdf417, "PDF417 data", 1, c.options);
    // A fed empty line is a blank band of 24 rows and the spacing of 10.
    ASSERT_EQ(Rows() > before + 34, c.printed);
    // A refused symbol leaves only the blank feed, while a printed one puts its dots ahead of it.
    EXPECT_EQ(Blank(before, Rows() - before), !c.printed);
    EXPECT_TRUE(Blank(Rows() - 34, 34));
  }
}

TEST_F(GraphicsTest, Pdf417WithoutColumnsFillsTheWidth) {
  Barcode(kPdf417, "columns as many as fit", 1, Pdf417Options(1, 2, 1, 0));
  ASSERT_GT(Rows(), 34u);
  // The last 34 rows are the empty line fed after the symbol, so they are cut off before
  // measuring.
  const std::string symbol = Raster(0, Rows() - 34);
  const int width = engine_.m_LogicalRightMargin - engine_.m_LogicalLeftMargin;
  // A PDF417 symbol grows by 17 modules for each data column, which is 17 dots at module width 1.
  // The slack of 24 dots covers one such step.
  EXPECT_GE(EndDot(symbol) - FirstDot(symbol), width - 24);
  EXPECT_LE(EndDot(symbol), engine_.m_LogicalRightMargin);
  // Each symbol row is repeated for the row height.
  EXPECT_EQ(Raster(0, 1), Raster(1, 1));
}

TEST_F(GraphicsTest, EightDotGraphicTriplesEachBit) {
  // Each byte is one dot column with its top bit uppermost. Bit 7 of 0x80 fills rows 0 to 2 of the
  // first column, and bit 0 of 0x01 fills rows 21 to 23 of the second.
  Run(CMD_PRINT_GRAPHIC_8, 0, 0, 0, std::string("\x80\x01", 2));
  Feed();
  const int x = engine_.m_LogicalLeftMargin;
  EXPECT_EQ(Raster(0, 3, x, x + 2), "#.\n#.\n#.\n");
  EXPECT_TRUE(Blank(3, 18));
  EXPECT_EQ(Raster(21, 3, x, x + 2), ".#\n.#\n.#\n");
}

TEST_F(GraphicsTest, ColumnGraphicsStopAtTheRightMargin) {
  // Three bytes make one column of 24 dots, so this is 700 solid columns, more than fit between
  // the margins.
  Run(CMD_PRINT_GRAPHIC, 0, 0, 0, std::string(3 * 700, '\xFF'));
  Feed();
  EXPECT_EQ(FirstDot(Raster(0, 24)), engine_.m_LogicalLeftMargin);
  EXPECT_EQ(EndDot(Raster(0, 24)), engine_.m_LogicalRightMargin);
}

TEST_F(GraphicsTest, RasterLinesAlignedOrRawAndAtMost24) {
  // A raster row is passed as 80 bytes, 640 dots, even when only 8 dots of it are to be printed.
  std::string line(80, '\0');
  line[0] = '\xFF';  // dots 0 to 7
  Run(CMD_SET_ALIGNMENT, 2);
  Run(CMD_PRINT_MULTIPLE_LINES, 2, 8, 0, line + line);
  Run(CMD_PRINT_MULTIPLE_LINES, 1, 8, 1, line);
  // 25 rows are one too many, and the whole request is refused rather than cut to 24: the count
  // below is 2 + 1 + 0 = 3.
  Run(CMD_PRINT_MULTIPLE_LINES, 25, 8, 1, std::string(25 * 80, '\xFF'));
  ASSERT_EQ(Rows(), 3u);
  const int start = engine_.m_LogicalRightMargin - 8 +
                    engine_.m_PhysicalLeftMargin;
  EXPECT_EQ(FirstDot(Raster(0, 2)), start);
  EXPECT_EQ(EndDot(Raster(0, 2)), start + 8);
  // The raw row starts at dot 0 despite the right alignment still in force.
  EXPECT_EQ(Raster(2, 1, 0, 10), "########..\n");
}

TEST_F(GraphicsTest, BitmapRowsNeverLeaveTheLine) {
  uint8_t pixels[8 * 2];
  memset(pixels, 0xFF, sizeof(pixels));
  // The bitmap is 64 dots, or 8 bytes, wide and 2 rows high. Mode 3 makes it 128 dots by 4 rows.
  EXPECT_EQ(engine_.PrintBitmap1Plane(pixels, 64, 2, 3), 0);  // doubled both ways
  ASSERT_EQ(Rows(), 4u);
  EXPECT_EQ(EndDot(Raster(0, 4)) - FirstDot(Raster(0, 4)), 128);
  // From this position the bitmap has no room on the line. The call still returns 0, but no row is
  // added.
  engine_.m_AbsolutePosition = 600;
  EXPECT_EQ(engine_.PrintBitmap1Plane(pixels, 64, 2, 0), 0);
  EXPECT_EQ(Rows(), 4u);
}

}  // namespace
}  // namespace velqara
