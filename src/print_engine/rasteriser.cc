// The print engine's characters: code page to code point, glyph choice,
// laying the glyph into the work line with its attributes and size
// multiples, and the conversion of the work line into dot rows.
#include "print_engine/executer.h"

#include <string.h>

#include <algorithm>

#include "print_engine/code_pages.h"

namespace {

// Row v of the table for multiple f: the f bytes that repeat every bit of
// v f times, most significant bit first.
struct HeightMatrix {
  uint8_t row[256][8];
};

// Source bits are taken from the top down. With f = 3, 0xA0 gives 0xE3, 0x80, 0x00: bit 7 fills
// dots 0 to 2 and bit 5 dots 6 to 8.
constexpr HeightMatrix MakeHeightMatrix(int f) {
  HeightMatrix m{};
  for (int v = 0; v < 256; ++v) {
    for (int out = 0; out < 8 * f; ++out) {
      const int bit = 7 - out / f;  // source bit, most significant first
      if ((v >> bit) & 1) {
        m.row[v][out / 8] |= static_cast<uint8_t>(0x80 >> (out % 8));
      }
    }
  }
  return m;
}

constexpr HeightMatrix doubleHeightMatrix = MakeHeightMatrix(2);
constexpr HeightMatrix tripleHeightMatrix = MakeHeightMatrix(3);
constexpr HeightMatrix quadrupleHeightMatrix = MakeHeightMatrix(4);
constexpr HeightMatrix quintupleHeightMatrix = MakeHeightMatrix(5);
constexpr HeightMatrix sextupleHeightMatrix = MakeHeightMatrix(6);
constexpr HeightMatrix septupleHeightMatrix = MakeHeightMatrix(7);
constexpr HeightMatrix octupleHeightMatrix = MakeHeightMatrix(8);

// Indexed by the multiple itself. Entries 0 and 1 stay null because ExplodeChar looks up a table
// only for multiples above 1.
const HeightMatrix* const kHeightMatrix[9] = {
    nullptr,
    nullptr,
    &doubleHeightMatrix,
    &tripleHeightMatrix,
    &quadrupleHeightMatrix,
    &quintupleHeightMatrix,
    &sextupleHeightMatrix,
    &septupleHeightMatrix,
    &octupleHeightMatrix};

// Puts the top dot in bit 23, so a right shift moves the column's dots down.
uint32_t Column24(const uint8_t* c) {
  return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
}

void PutColumn24(uint8_t* c, uint32_t v) {
  c[0] = static_cast<uint8_t>(v >> 16);
  c[1] = static_cast<uint8_t>(v >> 8);
  c[2] = static_cast<uint8_t>(v);
}

bool Dot(const uint8_t* column, int row) {
  return (column[row / 8] >> (7 - row % 8)) & 1;
}

}  // namespace

// Stops at max_length or at the first zero byte, whichever comes first, so the text needs no
// terminator within max_length.
void CExecuter::PrintString(const char* text, uint32_t max_length) {
  if (text == nullptr) return;
  for (uint32_t i = 0; i < max_length && text[i] != '\0'; ++i) {
    PrintChar(static_cast<uint8_t>(text[i]));
  }
}

void CExecuter::PrintChar(uint8_t byte) {
  const uint16_t code_point = Tab_CodePage[byte];
  m_UnicodeChar = 0;
  ConvertCharToWorkLine(code_point);
}

// Besides returning the glyph, this sets m_CharSize and m_CharHeight from m_CharFlags, so the
// flags must be set before the call. Superscript and subscript take precedence over condensed.
// Rotation swaps the sides: a 12 x 24 glyph becomes a cell 24 wide and 12 high.
const uint8_t* CExecuter::GetGlyph(uint16_t code_point) {
  FONT_SIZE font = m_NormalFont;
  if (m_CharFlags & (ATTR_SUPERSCRIPT | ATTR_SUBSCRIPT)) {
    font = FONT_SOB;
  } else if (m_CharFlags & ATTR_CONDENSED) {
    font = m_SmallFont;
  }
  m_CharSize = static_cast<uint8_t>(GlyphWidth(font));
  if (m_CharFlags & ATTR_ROTATED) {
    m_CharHeight = m_CharSize;
    m_CharSize = kBandRows;
  } else {
    m_CharHeight = kBandRows;
  }
  return FindGlyph(font, code_point);
}

// Settles the attributes, measures the cell, feeds the line if it does not fit, draws the glyph at
// single size into band 0 and leaves the effects and multiples to ExplodeChar.
void CExecuter::ConvertCharToWorkLine(uint16_t code_point) {
  // The attributes and multiples in force for this character.
  uint32_t flags;
  if (m_KanjiMode) {
    flags = m_KanjiCurrentFlags | m_KanjiLineFlags;
    m_CharMultipleHeight =
        std::max(m_KanjiCurrentMultipleHeight, m_KanjiLineMultipleHeight);
    m_CharMultipleWidth =
        std::max(m_KanjiCurrentMultipleWidth, m_KanjiLineMultipleWidth);
  } else {
    // Character and line settings combine: attributes add up and the larger multiple wins, so a
    // value of 1 on one side leaves the other in force.
    flags = m_CurrentFlags | m_LineFlags;
    m_CharMultipleHeight =
        std::max(m_CurrentMultipleHeight, m_LineMultipleHeight);
    m_CharMultipleWidth = std::max(m_CurrentMultipleWidth, m_LineMultipleWidth);
  }
  const uint32_t previous_flags = m_CharFlags;
  m_CharFlags = flags;
  // Called for the sizes it sets, which the cell width below needs; the glyph itself is fetched
  // once the character is known to fit.
  GetGlyph(code_point);

  const uint32_t left_offset = m_KanjiMode ? m_KanjiLeftSideSpacing : 0;
  const uint32_t spacing = m_KanjiMode
                               ? m_KanjiLeftSideSpacing + m_KanjiRightSideSpacing
                               : m_RightSideSpacing;
  // Spacing is multiplied with the glyph: 12 dots plus 2 of spacing at width 2 take 28. The 64-bit
  // arithmetic keeps large spacing values from wrapping.
  const uint64_t cell =
      uint64_t(m_CharMultipleWidth) * (uint64_t(m_CharSize) + spacing);
  auto fits = [&] {
    return int64_t(m_WorkLineIndex) + int64_t(cell) + m_HalfColumn / 2 <=
           m_LogicalRightMargin;
  };
  if (!fits()) {
    // The feed belongs to the line before: it sees that line's attributes.
    m_CharFlags = previous_flags;
    LineFeed(false);
    m_CharFlags = flags;
    if (!fits()) return;  // wider than the whole area: dropped
  }
  const uint8_t* glyph = GetGlyph(code_point);

  SetWorkLineHeight(uint32_t(m_CharHeight) * m_CharMultipleHeight);

  const int cell_start = m_WorkLineIndex;
  const int offset = static_cast<int>(left_offset * m_CharMultipleWidth);
  // ExplodeChar inverts from the glyph onwards, so the spacing to its left is blackened here.
  // Height multiplication starts at the cell, so it stretches this part too.
  if ((flags & ATTR_REVERSE) && offset > 0) {
    const int bands = (m_CharHeight + 23) / 24;
    for (int b = 0; b < bands; ++b) {
      for (int c = cell_start; c < cell_start + offset; ++c) {
        memset(m_WorkLine[b][c], 0xFF, 3);
      }
    }
  }
  const int glyph_start = cell_start + offset;
  if (flags & ATTR_ROTATED) {
    // Turned 90 degrees clockwise, resting on the bottom of band 0: glyph
    // column x becomes dot row 24 - H + x, glyph row y cell column 23 - y.
    const int h = m_CharHeight;
    // Rotated dots are ORed in one by one, so old contents of the cell must be cleared first.
    for (int c = 0; c < kBandRows; ++c) memset(m_WorkLine[0][glyph_start + c], 0, 3);
    for (int x = 0; x < h; ++x) {
      for (int y = 0; y < kBandRows; ++y) {
        if (!Dot(glyph + 3 * x, y)) continue;
        // For a 12-column glyph, column 0 goes to dot row 12 and column 11 to row 23; glyph row 0
        // ends up in the rightmost cell column.
        const int row = kBandRows - h + x;
        m_WorkLine[0][glyph_start + 23 - y][row / 8] |=
            static_cast<uint8_t>(0x80 >> (row % 8));
      }
    }
  } else {
    memcpy(m_WorkLine[0][glyph_start], glyph, size_t(m_CharSize) * 3);
  }
  // Keeps the start of this cell, while m_WorkLineIndex moves to the end of the single-size glyph.
  // ExplodeChar relies on the latter and advances it for multiples and spacing.
  m_SavedWorkLineIndex = cell_start;
  m_WorkLineIndex = glyph_start + m_CharSize;
  ExplodeChar(cell_start, glyph_start, spacing);
}

// The order of the steps matters. Bold, italic and subscript work on the single-size glyph in band
// 0, then width and height are multiplied, then spacing is added. Reverse and underline come last
// so that they cover the spacing as well.
void CExecuter::ExplodeChar(int cell_start, int g, uint32_t spacing) {
  const uint32_t flags = m_CharFlags;
  const int size = m_CharSize;
  uint8_t(*band0)[3] = m_WorkLine[0];

  if (flags & ATTR_BOLD) {
    // Goes from right to left so that each column picks up its neighbour's original dots; the
    // other way round, a dot would smear across the whole glyph.
    for (int c = g + size - 1; c > g; --c) {
      for (int k = 0; k < 3; ++k) band0[c][k] |= band0[c - 1][k];
    }
  }
  if (flags & ATTR_ITALIC) {
    // Slants by thirds: the top 8 rows move two columns right, the middle 8 one, and the bottom 8
    // stay. Right to left again, to read columns not yet changed.
    for (int c = g + size - 1; c >= g + 2; --c) {
      band0[c][0] = band0[c - 2][0];
      band0[c][1] = band0[c - 1][1];
    }
    band0[g][0] = band0[g + 1][0] = 0;
    band0[g][1] = 0;
  }
  if (flags & ATTR_SUBSCRIPT) {
    for (int c = g; c < g + size; ++c) {
      // Lowers the glyph by 7 dots; the lowest 7 rows of its cell are lost.
      PutColumn24(band0[c], Column24(band0[c]) >> 7);
    }
  }
  const uint32_t mw = m_CharMultipleWidth;
  if (mw > 1) {
    const int bands = static_cast<int>((m_WorkLineHeight + 23) / 24);
    for (int b = 0; b < bands; ++b) {
      // The last column is spread first, since its copies land at or beyond its own place. At
      // width 2, column 5 fills 10 and 11 before column 4 fills 8 and 9.
      for (int c = size - 1; c >= 0; --c) {
        uint8_t column[3];
        memcpy(column, m_WorkLine[b][g + c], 3);
        for (uint32_t k = 0; k < mw; ++k) {
          memcpy(m_WorkLine[b][g + c * int(mw) + int(k)], column, 3);
        }
      }
    }
    m_WorkLineIndex = g + size * static_cast<int>(mw);
    spacing *= mw;
  }
  const uint32_t f = m_CharMultipleHeight;
  if (f > 1) {
    // At most 24 * 8 = 192, which still fits the 8-bit field.
    m_CharHeight = static_cast<uint8_t>(m_CharHeight * f);
    const HeightMatrix& table = *kHeightMatrix[f];
    for (int c = m_WorkLineIndex - 1; c >= cell_start; --c) {
      uint8_t source[3];
      // Band 0 is both source and target, so the column is saved before it is overwritten.
      memcpy(source, m_WorkLine[0][c], 3);
      // Output byte n counts from the bottom: n = 3 x band + 2 - byte.
      for (int b = static_cast<int>(f) - 1; b >= 0; --b) {
        for (int k = 0; k < 3; ++k) {
          // Band 0 is the bottom of the line and band f - 1 the top. With f = 2, the top byte of
          // band 1 has n = 5 and takes byte 0 of the widened source[0]; the bottom byte of band 0
          // has n = 0 and takes byte 1 of the widened source[2].
          const int n = 3 * b + 2 - k;
          m_WorkLine[b][c][k] =
              table.row[source[2 - n / int(f)]][f - 1 - uint32_t(n) % f];
        }
      }
    }
  }
  // Hands out extra width one dot per character, at a cost of 2 each: a value of 5 widens the next
  // two characters and leaves 1. The fit test in ConvertCharToWorkLine reserves the whole
  // remainder.
  if (m_HalfColumn >= 2) {
    m_HalfColumn = static_cast<uint8_t>(m_HalfColumn - 2);
    spacing += 1;
  }
  m_WorkLineIndex = static_cast<int>(
      std::min<int64_t>(int64_t(m_WorkLineIndex) + spacing, m_LogicalRightMargin));
  // Reverse excludes underline: a character with both attributes is inverted only.
  if (flags & ATTR_REVERSE) {
    const int bands = std::min((m_CharHeight + 23) / 24, kBands);
    for (int b = 0; b < bands; ++b) {
      for (int c = g; c < m_WorkLineIndex; ++c) {
        for (int k = 0; k < 3; ++k) m_WorkLine[b][c][k] ^= 0xFF;
      }
    }
  } else if (flags & (ATTR_DOUBLE_UNDERLINE | ATTR_UNDERLINE)) {
    // The underline is drawn in the lowest rows of band 0 after the height step, so it stays one
    // or two dots thick at any multiple.
    const uint8_t bits = (flags & ATTR_DOUBLE_UNDERLINE) ? 0x03 : 0x01;
    for (int c = cell_start; c < m_WorkLineIndex; ++c) band0[c][2] |= bits;
  }
}

// Prints the work line from its top band down, then clears it. m_WorkLineHeight must be at least
// 1, because bands - 1 is used as an index, and m_PageLines must not be 0, because it is a
// divisor.
void CExecuter::PrepareToPrint() {
  const int bands = static_cast<int>((m_WorkLineHeight + 23) / 24);
  memset(m_PrintableLine, 0, sizeof(m_PrintableLine));
  if (m_CurrentFlags & ATTR_UPSIDE_DOWN) {
    // Upside down, the bottom band has to come out first; ConvertWorkLineToPrintableLine turns
    // each band itself.
    for (int b = 0; b < bands; ++b) {
      ConvertWorkLineToPrintableLine(b);
      PrintPrintableLine(0, kBandRows);
    }
  } else {
    // The top band may be partly used, with its dots at the bottom. A height of 36 gives 2 bands
    // and 12 top rows, so rows 12 to 23 of band 1 print first.
    const int top_rows =
        static_cast<int>(m_WorkLineHeight) - kBandRows * (bands - 1);
    ConvertWorkLineToPrintableLine(bands - 1);
    PrintPrintableLine(kBandRows - top_rows, top_rows);
    for (int b = bands - 2; b >= 0; --b) {
      ConvertWorkLineToPrintableLine(b);
      PrintPrintableLine(0, kBandRows);
    }
  }
  m_PrintedLines = static_cast<uint16_t>((m_PrintedLines + kBandRows * bands) %
                                         m_PageLines);
  ClearWorkLine();
}

// Aligns one band, mirrors it if upside down and turns its columns into dot rows in
// m_PrintableLine. The band is changed in place, so it can be converted only once.
void CExecuter::ConvertWorkLineToPrintableLine(int band) {
  uint8_t(*line)[3] = m_WorkLine[band];
  const int left = m_LogicalLeftMargin;
  const int end = m_WorkLineIndex;
  int shift = 0;
  if (m_Alignment == 1) {
    // With the right margin at 640 and the text ending at 240, centring shifts by 200 and right
    // alignment by 400.
    shift = (m_LogicalRightMargin - end) / 2;
  } else if (m_Alignment == 2) {
    shift = m_LogicalRightMargin - end;
  }
  if (shift > 0 && end + shift <= kDots) {
    // Source and target ranges can overlap, so columns move from the right end first; the vacated
    // ones are then blanked.
    for (int c = end - 1; c >= left; --c) memcpy(line[c + shift], line[c], 3);
    for (int c = left; c < left + shift; ++c) memset(line[c], 0, 3);
  }
  const bool upside_down = (m_CurrentFlags & ATTR_UPSIDE_DOWN) != 0;
  if (upside_down) {
    const int half = (m_LogicalRightMargin - left) / 2;
    for (int i = 0; i < half; ++i) {
      const int a = left + i;
      // Mirror column of a: with the left margins 0 and m_PhysicalRightMargin 640, column 0
      // changes places with 639.
      const int b = m_PhysicalLeftMargin + m_PhysicalRightMargin - 1 - left - i;
      if (a < 0 || a >= kDots || b < 0 || b >= kDots) continue;
      uint8_t tmp[3];
      memcpy(tmp, line[a], 3);
      memcpy(line[a], line[b], 3);
      memcpy(line[b], tmp, 3);
    }
  }
  for (int r = 0; r < kBandRows; ++r) {
    for (int k = 0; k < kRowBytes; ++k) {
      uint8_t byte = 0;
      for (int j = 0; j < 8; ++j) {
        // Byte k of row r collects dot r of columns 8k to 8k + 7, the leftmost in bit 7.
        if (Dot(line[8 * k + j], r)) byte |= static_cast<uint8_t>(0x80 >> j);
      }
      m_PrintableLine[r][k] = byte;
    }
  }
  if (upside_down) {
    // Reversing the rows as well as the columns makes a half turn; the columns alone would give
    // mirror writing.
    for (int j = 0; j < kBandRows / 2; ++j) {
      uint8_t tmp[kRowBytes];
      memcpy(tmp, m_PrintableLine[j], kRowBytes);
      memcpy(m_PrintableLine[j], m_PrintableLine[23 - j], kRowBytes);
      memcpy(m_PrintableLine[23 - j], tmp, kRowBytes);
    }
  }
}

// The rows lie next to each other in m_PrintableLine, so a single write sends them; they are
// zeroed afterwards.
void CExecuter::PrintPrintableLine(int first_row, int rows) {
  MechanismWriteCheck(m_Mechanism, m_PrintableLine[first_row],
                      int64_t(rows) * kRowBytes);
  memset(m_PrintableLine[first_row], 0, size_t(rows) * kRowBytes);
}

// The small font is the 9-dot one in both cases, so condensed makes no difference with font 0.
// Other values return -1 and change nothing.
int CExecuter::SetFont(uint32_t font) {
  if (font == 0) {
    m_NormalFont = FONT_09X24;
    m_SmallFont = FONT_09X24;
    m_CharSize = 9;
  } else if (font == 1) {
    m_NormalFont = FONT_12X24;
    m_SmallFont = FONT_09X24;
    m_CharSize = 12;
  } else {
    return -1;
  }
  return 0;
}

void CExecuter::SetCodepage(uint32_t codepage) {
  if (codepage == m_Codepage) return;
  switch (codepage) {
    case CODEPAGE_850:
      Tab_CodePage = Codepage850;
      break;
    case CODEPAGE_860:
      Tab_CodePage = Codepage860;
      break;
    case CODEPAGE_858:
      Tab_CodePage = Codepage858;
      break;
    case CODEPAGE_WIN1252:
      Tab_CodePage = Windows1252;
      break;
    default:
      // Unknown values select 437, and that is also what gets stored, so m_Codepage keeps matching
      // the table and the early return above stays valid.
      codepage = CODEPAGE_437;
      Tab_CodePage = Codepage437;
      break;
  }
  m_Codepage = static_cast<ECodepage>(codepage);
}

// With line_start set, the change is refused with -1 once the line has been started. Kanji mode
// has flags of its own, so a change in one mode does not reach the other.
int CExecuter::SetCharAttribute(uint32_t bits, bool on, bool line_start) {
  if (line_start && !AtLineStart()) return -1;
  uint32_t& flags = m_KanjiMode ? m_KanjiCurrentFlags : m_CurrentFlags;
  flags = on ? (flags | bits) : (flags & ~bits);
  return 0;
}

// Clearing a bit here does not end an attribute that is also set for characters, since the two
// sets are ORed.
void CExecuter::SetLineAttribute(uint32_t bits, bool on) {
  uint32_t& flags = m_KanjiMode ? m_KanjiLineFlags : m_LineFlags;
  flags = on ? (flags | bits) : (flags & ~bits);
}

namespace {

// Sets `chosen` to m and `other` to 1 when m is 1 to 8.
int SetMultiple(uint32_t m, uint32_t* chosen, uint32_t* other) {
  // A value out of range leaves both multiples as they were.
  if (m < 1 || m > 8) return -1;
  *chosen = m;
  *other = 1;
  return 0;
}

}  // namespace

// The other multiple goes back to 1 because the larger one wins: after a line width of 4, a
// character width of 2 would otherwise have no effect.
int CExecuter::SetCharMultipleWidth(uint32_t m) {
  return m_KanjiMode ? SetMultiple(m, &m_KanjiCurrentMultipleWidth,
                                   &m_KanjiLineMultipleWidth)
                     : SetMultiple(m, &m_CurrentMultipleWidth,
                                   &m_LineMultipleWidth);
}

int CExecuter::SetLineMultipleWidth(uint32_t m) {
  return m_KanjiMode ? SetMultiple(m, &m_KanjiLineMultipleWidth,
                                   &m_KanjiCurrentMultipleWidth)
                     : SetMultiple(m, &m_LineMultipleWidth,
                                   &m_CurrentMultipleWidth);
}

int CExecuter::SetCharMultipleHeight(uint32_t m) {
  return m_KanjiMode ? SetMultiple(m, &m_KanjiCurrentMultipleHeight,
                                   &m_KanjiLineMultipleHeight)
                     : SetMultiple(m, &m_CurrentMultipleHeight,
                                   &m_LineMultipleHeight);
}

int CExecuter::SetLineMultipleHeight(uint32_t m) {
  return m_KanjiMode ? SetMultiple(m, &m_KanjiLineMultipleHeight,
                                   &m_KanjiCurrentMultipleHeight)
                     : SetMultiple(m, &m_LineMultipleHeight,
                                   &m_CurrentMultipleHeight);
}

// Left spacing exists only in Kanji mode; outside it the request is ignored.
void CExecuter::SetSideSpacing(uint32_t side, uint32_t dots) {
  if (side == RIGHT_SIDE) {
    (m_KanjiMode ? m_KanjiRightSideSpacing : m_RightSideSpacing) = dots;
  } else if (side == LEFT_SIDE && m_KanjiMode) {
    m_KanjiLeftSideSpacing = dots;
  }
}

// Takes the high byte first: 0x20 then 0xAC builds 0x20AC. Returns 0 when m_UnicodeChar is
// complete and 1 while the low byte is awaited.
uint8_t CExecuter::GetCharUCS2(uint8_t byte) {
  if (m_CharState == 0) {
    m_UnicodeChar = static_cast<uint16_t>(byte << 8);
    m_CharState = 1;
  } else {
    m_UnicodeChar = static_cast<uint16_t>(m_UnicodeChar | byte);
    m_CharState = 0;
  }
  return m_CharState;
}

// Returns the number of bytes still awaited, so 0 means m_UnicodeChar can be used. For 0xE2, 0x82,
// 0xAC the value grows from 0x2 to 0x82 to 0x20AC while the state goes 2, 1, 0.
uint8_t CExecuter::GetCharUTF8(uint8_t byte) {
  // States: 0 idle; 1 and 2 one and two continuation bytes awaited.
  if (m_CharState != 0 && (byte & 0xC0) == 0x80) {
    m_UnicodeChar = static_cast<uint16_t>((m_UnicodeChar << 6) | (byte & 0x3F));
    --m_CharState;
    return m_CharState;
  }
  // A byte that does not continue the sequence starts afresh.
  m_CharState = 0;
  if (byte < 0x80) {
    m_UnicodeChar = byte;
  } else if ((byte & 0xE0) == 0xC0) {
    m_UnicodeChar = byte & 0x1F;
    m_CharState = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    m_UnicodeChar = byte & 0x0F;
    m_CharState = 2;
  } else {
    // Stray continuation bytes and the lead bytes of four-byte sequences end here and give code
    // point 0.
    m_UnicodeChar = 0;
  }
  return m_CharState;
}
