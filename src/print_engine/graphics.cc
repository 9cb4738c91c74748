// The print engine's graphics: column graphics, raster lines, bitmaps,
// linear barcodes with their human-readable text, PDF417 and the QR request.
//
// Every row sent to the mechanism stays inside the 640-dot line: a bar row,
// PDF417 row or bitmap row whose place would reach past the last dot is not
// printed at all.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "barcode/barcode.h"
#include "barcode/pdf417.h"
#include "print_engine/executer.h"

namespace {

constexpr int kBlockRows = CExecuter::kBandRows;                      // 24
constexpr int kBlockBytes = kBlockRows * CExecuter::kRowBytes;        // 1,920
constexpr int kBitmapBlockRows = 768;                                 // 61,440 bytes
constexpr int kPdf417MaxRows = 90;
constexpr int kBlankRowsAfterBars = 8;

// Barcode types of the printer device's numbering.
enum : uint32_t { kTypePdf417 = 9, kTypeQrCode = 13 };

// Module widening: row v of the table for f holds the f bytes that repeat
// every bit of v f times, most significant bit first.
struct WideningTable {
  // Four bytes suffice for the widest table; the narrower ones leave the trailing bytes zero, so
  // callers copy just f bytes.
  uint8_t row[256][4];
};

// Output dot `out` takes source bit 7 - out / f. With f = 2, v = 0x81 gives 0xC0, 0x03: dots 0 and
// 1 come from bit 7, dots 14 and 15 from bit 0.
constexpr WideningTable MakeWideningTable(int f) {
  WideningTable t{};
  for (int v = 0; v < 256; ++v) {
    for (int out = 0; out < 8 * f; ++out) {
      if ((v >> (7 - out / f)) & 1) {
        t.row[v][out / 8] |= static_cast<uint8_t>(0x80 >> (out % 8));
      }
    }
  }
  return t;
}

constexpr WideningTable Table1To2 = MakeWideningTable(2);
constexpr WideningTable Table1To3 = MakeWideningTable(3);
constexpr WideningTable Table1To4 = MakeWideningTable(4);

bool DotAt(const uint8_t* row, int x) {
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

void SetDot(uint8_t* row, int x) {
  row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Dots in use: up to the end of the last non-zero byte; 0 for a blank row.
int UsedWidth(const uint8_t* row) {
  // The result is a multiple of 8: if byte 9 is the last one with a dot, the width is 80 even when
  // just its leftmost dot is set.
  for (int k = CExecuter::kRowBytes - 1; k >= 0; --k) {
    if (row[k] != 0) return 8 * (k + 1);
  }
  return 0;
}

// PrintBarcode passes the zero-terminated text, a right limit, the module width, the left offset
// and the row to fill, and takes 0 as success.
typedef int (*LinearEntry)(const char*, int, int, int, unsigned char*);

// The encoder of a linear type; null for PDF417, QR and unknown types.
LinearEntry EncoderOf(uint32_t type) {
  // The position in this array is the barcode type, so the null must stay to hold the place of
  // type 9. Type 13 lies past the end and gets null from the bounds check.
  static const LinearEntry kEntries[] = {
      UPCA, UPCE,  EAN13, EAN8,    Code39, I25, CodaBar,
      Code93, Code128, nullptr, ISBN, MSI, Plessey};
  return type < sizeof(kEntries) / sizeof(kEntries[0]) ? kEntries[type]
                                                        : nullptr;
}

}  // namespace

// Each group of 3 bytes is one column of band 0, copied as it stands. One or two bytes left over
// at the end are ignored, and columns from the right margin on are dropped.
void CExecuter::PrintGraphic(const uint8_t* data, uint32_t count) {
  if (data == nullptr) return;
  SetWorkLineHeight(kBandRows);
  for (uint32_t i = 0; i + 3 <= count; i += 3) {
    if (m_WorkLineIndex >= m_LogicalRightMargin) return;
    memcpy(m_WorkLine[0][m_WorkLineIndex++], data + i, 3);
  }
}

void CExecuter::PrintGraphic8(const uint8_t* data, uint32_t count) {
  if (data == nullptr) return;
  SetWorkLineHeight(kBandRows);
  for (uint32_t i = 0; i < count; ++i) {
    if (m_WorkLineIndex >= m_LogicalRightMargin) return;
    uint32_t column = 0;  // bit 7 becomes the top three dots
    for (int bit = 7; bit >= 0; --bit) {
      // Each source dot becomes three, so 8 dots fill the 24 rows. Bit 7 lands in bits 23 to 21;
      // 0x81 gives 0xE00007, stored as 0xE0, 0x00, 0x07.
      if ((data[i] >> bit) & 1) column |= 7u << (3 * bit);
    }
    uint8_t* c = m_WorkLine[0][m_WorkLineIndex++];
    c[0] = static_cast<uint8_t>(column >> 16);
    c[1] = static_cast<uint8_t>(column >> 8);
    c[2] = static_cast<uint8_t>(column);
  }
}

int CExecuter::PrintMultipleLines(const uint8_t* data, uint32_t count,
                                  uint32_t width, bool raw) {
  // The stack copy below holds 24 rows, so a larger count must be refused before the memcpy. The
  // data must supply 80 bytes for each row counted.
  if (count > static_cast<uint32_t>(kBandRows)) return -1;
  if (count == 0 || data == nullptr) return 0;
  uint8_t lines[kBlockBytes];
  // LineAlign rewrites rows in place, so it works on a copy and the caller's data stays untouched.
  memcpy(lines, data, count * kRowBytes);
  if (!raw) {
    // The limit is applied while the value is still unsigned, so a huge width becomes 640 and not
    // a negative int.
    const int size = static_cast<int>(std::min<uint32_t>(width, kDots));
    for (uint32_t i = 0; i < count; ++i) LineAlign(lines + i * kRowBytes, size);
  }
  MechanismWriteCheck(m_Mechanism, lines, int64_t(count) * kRowBytes);
  return 0;
}

// Left dot of an object `size` dots wide under the current m_Alignment. With a 640-dot area and
// zero left margins, 200 dots start at 220 when centred and at 440 when right-aligned.
int CExecuter::AlignedStart(int size) const {
  switch (m_Alignment) {
    case 1:
      return m_PhysicalLeftMargin +
             (m_LogicalRightMargin - m_LogicalLeftMargin) / 2 - size / 2;
    case 2:
      return m_LogicalRightMargin - size + m_PhysicalLeftMargin;
    default:
      return m_LogicalLeftMargin;
  }
}

// Moves a row to its aligned place. It reads m_Alignment through AlignedStart, which is why
// callers that need another placement change that field around the call. Dots that would land
// outside the line are dropped.
int CExecuter::LineAlign(uint8_t* line, int size) {
  size = std::max(0, std::min(size, m_LogicalRightMargin - m_LogicalLeftMargin));
  const int start = AlignedStart(size);
  // The moved row is built apart because source and target dots overlap; it replaces the original
  // only when complete.
  uint8_t out[kRowBytes] = {};
  // Whole bytes of the source, as the row is moved 8 dots at a time.
  const int end = std::min((size + 7) / 8 * 8, kDots);
  for (int x = 0; x < end; ++x) {
    const int to = start + x;
    if (DotAt(line, x) && to >= 0 && to < kDots) SetDot(out, to);
  }
  memcpy(line, out, kRowBytes);
  return 0;
}

int CExecuter::PrintBitmap1Plane(const uint8_t* bits, int source_width,
                                 int height, uint32_t options) {
  if (bits == nullptr || source_width <= 0 || height <= 0) return 0;
  const bool double_width = (options & 1) != 0;
  const bool double_height = (options & 2) != 0;
  int width = source_width * (double_width ? 2 : 1);
  // A bitmap that is too wide is cropped on the right, not scaled.
  width = std::min(width, m_LogicalRightMargin);
  int left = m_LogicalLeftMargin;
  int alignment = m_Alignment;
  // A non-zero absolute position replaces both the left margin and the alignment; zero counts as
  // not set.
  if (m_AbsolutePosition != 0) {
    left = static_cast<int>(std::min<uint32_t>(m_AbsolutePosition, kDots));
    alignment = 0;
  }
  int start = left;
  if (alignment == 1) {
    start = left + (m_LogicalRightMargin - left) / 2 - width / 2;
  } else if (alignment == 2) {
    start = m_LogicalRightMargin - width;
  }
  if (start < 0 || start + width > kDots) return 0;  // would leave the line

  uint8_t* block = static_cast<uint8_t*>(malloc(kBitmapBlockRows * kRowBytes));
  if (block == nullptr) return -12;
  int rows = 0;
  // Collects rows and writes them out whenever 768 are waiting. A bitmap of 400 rows at double
  // height makes one write of 768 rows here and leaves 32 for the write after the loop.
  auto emit = [&](const uint8_t* row) {
    memcpy(block + rows * kRowBytes, row, kRowBytes);
    if (++rows == kBitmapBlockRows) {
      MechanismWriteCheck(m_Mechanism, block, int64_t(rows) * kRowBytes);
      rows = 0;
    }
  };
  for (int y = 0; y < height; ++y) {
    uint8_t row[kRowBytes] = {};
    for (int x = 0; x < width; ++x) {
      // Source rows follow each other without padding, so a row can begin inside a byte. With a
      // width of 10, dot x = 3 of row 2 is bit 23: byte 2, lowest bit. The product is 64-bit so
      // that large bitmaps do not overflow.
      const int64_t bit = int64_t(y) * source_width + (double_width ? x / 2 : x);
      if ((bits[bit / 8] >> (7 - bit % 8)) & 1) SetDot(row, start + x);
    }
    emit(row);
    if (double_height) emit(row);
  }
  MechanismWriteCheck(m_Mechanism, block, int64_t(rows) * kRowBytes);
  free(block);
  return 0;
}

// The block is filled once and a prefix of it is sent as often as needed: 60 rows go out as 24, 24
// and 12. Zero or negative `times` writes nothing.
void CExecuter::WriteRepeatedRow(const uint8_t* row, int times) {
  uint8_t block[kBlockBytes];
  for (int r = 0; r < kBlockRows; ++r) memcpy(block + r * kRowBytes, row, kRowBytes);
  while (times > 0) {
    const int n = std::min(times, kBlockRows);
    MechanismWriteCheck(m_Mechanism, block, int64_t(n) * kRowBytes);
    times -= n;
  }
}

// Closes a started text line, checks the line limit, then branches on the type. A linear code is
// encoded as a single dot row, aligned and repeated to the bar height, with its text above, below
// or both. Returns -1 when the line limit is reached and -3 when the row cannot be encoded or
// placed.
int CExecuter::PrintBarcode(uint32_t type, const char* data, int datalen,
                            bool use_bc_lmargin, uint32_t extra) {
  if (data == nullptr || datalen <= 0) return 0;
  if (!AtLineStart()) LineFeed(true);

  const bool above = m_HRI_Position == 1 || m_HRI_Position == 3;
  const bool below = m_HRI_Position == 2 || m_HRI_Position == 3;
  // Zero means no limit. The bars and each text line must fit: with a limit of 10 and both texts,
  // a counter of 7 passes and 8 is refused.
  if (m_MaxLines != 0) {
    const int text_lines = (above ? 1 : 0) + (below ? 1 : 0);
    if (m_LinesCounter + text_lines >= m_MaxLines) return -1;
    ++m_LinesCounter;  // the bars' line
  }

  std::string text;
  // The encoders take a C string, while the input comes with a length; the copy adds the
  // terminating zero.
  text.assign(data, static_cast<size_t>(datalen));
  // A margin below 1 is none.
  const bool margin_flag = use_bc_lmargin && m_BarcodeLeftMargin >= 1;
  const int offset = margin_flag ? m_BarcodeLeftMargin : 0;

  // The four parameters are packed one to a byte, highest first: 0x02030400 means ecc 2, height 3,
  // width 4 and codewords 0.
  if (type == kTypePdf417) {
    return PrintPDF417(static_cast<int>(extra >> 24),
                       static_cast<int>((extra >> 16) & 0xFF),
                       static_cast<int>((extra >> 8) & 0xFF),
                       static_cast<int>(extra & 0xFF), text.data(), datalen,
                       use_bc_lmargin);
  }
  if (type == kTypeQrCode) {
    return PrintQRCode(static_cast<int>(extra >> 24),
                       (extra & 0x10000) ? 'M' : 'Q',
                       static_cast<int>((extra >> 17) & 0x7F),
                       static_cast<int>((extra >> 8) & 0xFF),
                       static_cast<int>(extra & 0xFF), text.data(), datalen,
                       use_bc_lmargin);
  }
  const LinearEntry encoder = EncoderOf(type);
  uint8_t row[kRowBytes] = {};
  if (encoder == nullptr ||
      encoder(text.c_str(), m_LogicalRightMargin - offset + 1, m_BarcodeWidth,
              offset, row) != 0) {
    return -3;
  }
  const int used = UsedWidth(row);
  if (used == 0) return -3;
  const int alignment = m_Alignment;
  // An explicit barcode margin wins over the alignment, so the row is placed as left-aligned.
  if (margin_flag) m_Alignment = 0;
  const int size = std::min(used, m_LogicalRightMargin - m_LogicalLeftMargin);
  // Checked beforehand because LineAlign silently drops dots beyond the line, which would print a
  // cut-off code.
  const bool fits = size > 0 && AlignedStart(size) + size <= kDots;
  if (fits) LineAlign(row, used);
  // Restored ahead of the failure return, so that a refused barcode leaves the alignment as it
  // was.
  m_Alignment = alignment;
  if (!fits) return -3;

  // The span of dark modules.
  int first = -1;
  int last = -1;
  // Measured on the row after alignment, so the text is centred on where the bars really print.
  for (int x = 0; x < kDots; ++x) {
    if (!DotAt(row, x)) continue;
    if (first < 0) first = x;
    last = x;
  }

  // The text in a plain font of its own; the caller's attributes return.
  const uint32_t saved_flags = m_CurrentFlags;
  const uint32_t saved_line_flags = m_LineFlags;
  const uint32_t saved_multiples[4] = {m_CurrentMultipleHeight,
                                       m_CurrentMultipleWidth,
                                       m_LineMultipleHeight,
                                       m_LineMultipleWidth};
  // The line values must be reset along with the current ones: ConvertCharToWorkLine ORs the two
  // sets of flags and takes the larger multiple, so either alone would still show.
  m_CurrentFlags = m_LineFlags = 0;
  m_CurrentMultipleHeight = m_CurrentMultipleWidth = 1;
  m_LineMultipleHeight = m_LineMultipleWidth = 1;
  int glyph_width = m_NormalFont == FONT_12X24 ? 12 : 9;
  if (m_HRI_Font == 2) {
    // ATTR_CONDENSED makes GetGlyph choose m_SmallFont, which SetFont sets to the 9-dot font in
    // both cases; hence the width of 9.
    m_CurrentFlags |= ATTR_CONDENSED;
    glyph_width = 9;
  }
  // strlen stops at the first zero byte, as PrintString does, so the width matches the characters
  // printed.
  const int text_width = static_cast<int>(strlen(text.c_str())) *
                         (glyph_width + static_cast<int>(m_RightSideSpacing));
  // Bars from dot 100 to 299 and a 120-dot text give 100 + 100 - 60 = 140.
  const int text_start = first + (last - first + 1) / 2 - text_width / 2;
  auto print_text = [&] {
    const int saved_alignment = m_Alignment;
    // text_start is already a dot position; with centring or right alignment in force the line
    // would be shifted a second time.
    m_Alignment = 0;
    SetColumnPosition(text_start);
    PrintString(text.c_str(), static_cast<uint32_t>(text.size()));
    LineFeed(true);
    m_Alignment = saved_alignment;
  };

  // Bars go straight to the mechanism while text passes through the work line, so the upper text
  // has to be fed out before the bars are written.
  if (above) print_text();
  WriteRepeatedRow(row, m_BarcodeHeight);
  PrintAndFeed(kBlankRowsAfterBars, false, false);
  if (below) print_text();

  m_CurrentFlags = saved_flags;
  m_LineFlags = saved_line_flags;
  m_CurrentMultipleHeight = saved_multiples[0];
  m_CurrentMultipleWidth = saved_multiples[1];
  m_LineMultipleHeight = saved_multiples[2];
  m_LineMultipleWidth = saved_multiples[3];
  return 0;
}

// The symbol holds exactly the data given. Module widths outside 1 to 4
// print nothing; the line is fed in every case.
int CExecuter::PrintPDF417(int ecc, int height, int width, int codewords,
                           const char* data, int datalen, bool) {
  const int margin = std::max(m_BarcodeLeftMargin, 0);
  PDF417_struct symbol;
  // Zeroed first because PDF417_Finish runs at the end even when the checks below skip
  // PDF417_Init.
  memset(&symbol, 0, sizeof(symbol));
  bool built = false;
  // The upper limit on datalen keeps the uint16_t cast below from truncating it.
  if (width >= 1 && width <= 4 && datalen > 0 && datalen <= 0xFFFF) {
    const int cap = m_LogicalRightMargin - margin - m_PhysicalLeftMargin;
    int dots = cap;
    if (codewords > 0) {
      const int unit = 8 * width;
      // A codeword is 17 modules wide; the 4 extra allow for the start and stop patterns and the
      // row indicators. Three codewords at width 2 need 7 * 17 * 2 = 238 dots, rounded up to 240,
      // so that row_bytes comes out whole: 15.
      dots = (codewords + 4) * 17 * width;
      dots = std::min((dots + unit - 1) / unit * unit, cap);
    }
    const int row_bytes = dots / (8 * width);
    if (row_bytes > 0) {
      PDF417_Init(&symbol, reinterpret_cast<const uint8_t*>(data),
                  static_cast<uint16_t>(datalen), ecc, row_bytes);
      built = IsOK(&symbol) && BmpRows(&symbol) <= kPdf417MaxRows;
    }
  }
  // Symbol bytes are placed on byte boundaries, so the margin is rounded down to whole bytes: 20
  // dots become 2 bytes, or 16 dots.
  const int shift = (margin + m_PhysicalLeftMargin) / 8;
  if (built && shift + BmpCols(&symbol) * width <= kRowBytes) {
    const int alignment = m_Alignment;
    // The symbol is centred whatever the caller's alignment. The loop below leaves with break, not
    // return, so the restore after it is reached.
    m_Alignment = 1;
    uint8_t block[kBlockBytes];
    int rows = 0;
    for (int r = 0; r < BmpRows(&symbol); ++r) {
      const uint8_t* source = Bmp(&symbol, r);
      uint8_t row[kRowBytes] = {};
      for (int k = 0; k < BmpCols(&symbol); ++k) {
        uint8_t* to = row + shift + k * width;
        switch (width) {
          case 2: memcpy(to, Table1To2.row[source[k]], 2); break;
          case 3: memcpy(to, Table1To3.row[source[k]], 3); break;
          case 4: memcpy(to, Table1To4.row[source[k]], 4); break;
          default: *to = source[k]; break;
        }
      }
      const int used = UsedWidth(row);
      const int size =
          std::min(used, m_LogicalRightMargin - m_LogicalLeftMargin);
      if (AlignedStart(size) + size > kDots) break;  // would leave the line
      LineAlign(row, used);
      // Module height is made by repeating the finished row; a height of 0 prints no rows.
      for (int h = 0; h < height; ++h) {
        memcpy(block + rows * kRowBytes, row, kRowBytes);
        if (++rows == kBlockRows) {
          MechanismWriteCheck(m_Mechanism, block, int64_t(rows) * kRowBytes);
          rows = 0;
        }
      }
    }
    // Sends the rows of the last, partly filled block.
    MechanismWriteCheck(m_Mechanism, block, int64_t(rows) * kRowBytes);
    m_Alignment = alignment;
  }
  PDF417_Finish(&symbol);
  LineFeed(true);
  return 0;
}

int CExecuter::PrintQRCode(int, char, int, int, int, const char*, int, bool) {
  return 0;
}
