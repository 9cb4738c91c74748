// Writes the print engine's glyph sets (src/print_engine/fonts/) by
// rasterising a monospaced TrueType font with FreeType into the 12 x 24,
// 9 x 24 and superscript cells.
//
//   make_font_sets FONT.ttf OUTPUT_DIR
//
// One source file a block (font_set_XX.cc) and one for the two boxes
// (font_boxes.cc). The output depends only on the font file and the
// FreeType version: the same inputs give the same bytes. Run it through
// tools/fonts/generate.sh.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr int kRows = 24;

// A cell and how the font is scaled into it. Sizes are in 1/64 pixel.
struct CellStyle {
  int columns;        // cell width in dots
  int width;          // dots the font's advance is scaled to, centred
  int rows;           // dot rows the glyph may use, from the top
  long x_size;        // horizontal pixels per em, 26.6
  long y_size;        // vertical pixels per em, 26.6
};

// A monochrome cell, [column][row].
struct Cell {
  int columns = 0;
  bool dot[12][kRows] = {};
};

// The boxes: a hollow rectangle inside the cell with a blank column on each
// side and blank rows above and below.
Cell Box(int columns) {
  Cell cell;
  cell.columns = columns;
  const int left = 1, right = columns - 2, top = 3, bottom = 20;
  for (int x = left; x <= right; ++x) {
    cell.dot[x][top] = cell.dot[x][bottom] = true;
  }
  for (int y = top; y <= bottom; ++y) {
    cell.dot[left][y] = cell.dot[right][y] = true;
  }
  return cell;
}

class Rasteriser {
 public:
  bool Open(const char* path) {
    if (FT_Init_FreeType(&library_) != 0) return false;
    if (FT_New_Face(library_, path, 0, &face_) != 0) return false;
    // Line height of the font (ascender to descender) and the advance of
    // its (single) glyph width, in font units.
    ascender_ = face_->ascender;
    height_ = face_->ascender - face_->descender;
    FT_UInt m = FT_Get_Char_Index(face_, 'M');
    if (m == 0 || FT_Load_Glyph(face_, m, FT_LOAD_NO_SCALE) != 0) return false;
    advance_ = face_->glyph->advance.x;
    return height_ > 0 && advance_ > 0;
  }
  ~Rasteriser() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  // Scales the font so that its advance spans `width` dots and its line
  // height `rows` dots.
  CellStyle Style(int columns, int width, int rows) const {
    CellStyle style;
    style.columns = columns;
    style.width = width;
    style.rows = rows;
    style.x_size = (64L * width * face_->units_per_EM + advance_ / 2) / advance_;
    style.y_size = (64L * rows * face_->units_per_EM + height_ / 2) / height_;
    return style;
  }

  bool Has(uint32_t code_point) const {
    return FT_Get_Char_Index(face_, code_point) != 0;
  }

  // The glyph in the cell, its advance centred, its baseline where the
  // font's ascender ends. Dots outside the cell are cut.
  Cell Render(const CellStyle& style, uint32_t code_point) {
    Cell cell;
    cell.columns = style.columns;
    FT_Set_Char_Size(face_, style.x_size, style.y_size, 72, 72);
    FT_UInt index = FT_Get_Char_Index(face_, code_point);
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) != 0 ||
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO) != 0) {
      return Box(style.columns);
    }
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    int baseline = static_cast<int>(
        (static_cast<long>(style.rows) * ascender_ + height_ / 2) / height_);
    int left = face_->glyph->bitmap_left + (style.columns - style.width) / 2;
    int top = baseline - face_->glyph->bitmap_top;
    // A shape that fits the cell but would pass one of its edges (an
    // underscore below a superscript cell) is moved inside it.
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    if (left + width > style.columns) left = style.columns - width;
    if (left < 0) left = 0;
    if (top + height > style.rows) top = style.rows - height;
    if (top < 0) top = 0;
    for (unsigned r = 0; r < bitmap.rows; ++r) {
      const uint8_t* line = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
      for (unsigned c = 0; c < bitmap.width; ++c) {
        if (((line[c / 8] >> (7 - c % 8)) & 1) == 0) continue;
        int x = left + static_cast<int>(c), y = top + static_cast<int>(r);
        if (x >= 0 && x < style.columns && y >= 0 && y < style.rows) {
          cell.dot[x][y] = true;
        }
      }
    }
    return cell;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  long ascender_ = 0, height_ = 0, advance_ = 0;
};

std::vector<uint8_t> ColumnBytes(const Cell& cell) {
  std::vector<uint8_t> bytes(static_cast<size_t>(cell.columns) * 3, 0);
  for (int x = 0; x < cell.columns; ++x) {
    for (int y = 0; y < kRows; ++y) {
      if (cell.dot[x][y]) bytes[3 * x + y / 8] |= static_cast<uint8_t>(0x80 >> (y % 8));
    }
  }
  return bytes;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char item[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    snprintf(item, sizeof item, i == 0 ? "0x%02X" : ",0x%02X", bytes[i]);
    text += item;
  }
  return text;
}

const char kPreamble[] =
    "// Generated by tools/fonts/make_font_sets.cc (tools/fonts/generate.sh)\n"
    "// from DejaVu Sans Mono (fonts-dejavu-core, permissive licence), rasterised\n"
    "// with FreeType in monochrome, hinted: the font's advance scaled to the\n"
    "// cell width (8 of the 9 dots for superscript glyphs) and its ascender-to-\n"
    "// descender height to the 24 rows of the cell (the top 17 rows for\n"
    "// superscript glyphs); a shape that would pass an edge of the cell is moved\n"
    "// inside it. A code point the font lacks holds the set's box. Do not edit;\n"
    "// regenerate.\n";

struct SetSpec {
  const CellStyle* style;
  const char* name;
};

bool WriteBlock(Rasteriser& font, const std::string& dir, int block,
                const std::vector<SetSpec>& sets, const std::vector<uint8_t>& box12,
                const std::vector<uint8_t>& box09) {
  char file_name[64];
  snprintf(file_name, sizeof file_name, "font_set_%02X.cc", block);
  std::string path = dir + "/" + file_name;
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  fputs(kPreamble, out);
  fputs("#include \"print_engine/fonts/font_sets.h\"\n", out);
  for (const SetSpec& set : sets) {
    bool wide = set.style->columns == 12;
    fprintf(out, "\nconst %s %s = {{\n", wide ? "Font12Table" : "Font09Table", set.name);
    for (int low = 0; low < 256; ++low) {
      uint32_t code_point = static_cast<uint32_t>(block * 256 + low);
      std::vector<uint8_t> bytes;
      if (code_point < 0x20 || !font.Has(code_point)) {
        bytes = wide ? box12 : box09;
      } else {
        bytes = ColumnBytes(font.Render(*set.style, code_point));
      }
      fprintf(out, "  {%s},  // U+%04X\n", Hex(bytes).c_str(), code_point);
    }
    fputs("}};\n", out);
  }
  return fclose(out) == 0;
}

bool WriteBoxes(const std::string& dir, const std::vector<uint8_t>& box12,
                const std::vector<uint8_t>& box09) {
  std::string path = dir + "/font_boxes.cc";
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  fputs(kPreamble, out);
  fputs("#include \"print_engine/fonts/font_sets.h\"\n\n", out);
  fprintf(out, "const uint8_t FONT_12_BLANK[kFont12GlyphBytes] = {%s};\n",
          Hex(box12).c_str());
  fprintf(out, "const uint8_t FONT_09_BLANK[kFont09GlyphBytes] = {%s};\n",
          Hex(box09).c_str());
  return fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FONT.ttf OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  Rasteriser font;
  if (!font.Open(argv[1])) {
    fprintf(stderr, "%s: cannot open the font %s\n", argv[0], argv[1]);
    return 1;
  }
  const std::string dir = argv[2];
  const CellStyle s12 = font.Style(12, 12, kRows);
  const CellStyle s09 = font.Style(9, 9, kRows);
  const CellStyle sob = font.Style(9, 8, 17);
  const std::vector<uint8_t> box12 = ColumnBytes(Box(12));
  const std::vector<uint8_t> box09 = ColumnBytes(Box(9));

  struct Block {
    int block;
    bool nine;         // has a 9 x 24 set of its own
    bool superscript;  // has a superscript set of its own
  };
  const Block blocks[] = {{0x00, true, true},  {0x01, true, false},
                          {0x03, false, false}, {0x04, true, false},
                          {0x05, true, false},  {0x20, true, false},
                          {0x25, true, true},   {0x26, true, false}};
  for (const Block& b : blocks) {
    char n12[32], n09[32], nsob[32];
    snprintf(n12, sizeof n12, "Font12_Set%02X", b.block);
    snprintf(n09, sizeof n09, "Font09_Set%02X", b.block);
    snprintf(nsob, sizeof nsob, "Font09_SetSob%02X", b.block);
    std::vector<SetSpec> sets = {{&s12, n12}};
    if (b.nine) sets.push_back({&s09, n09});
    if (b.superscript) sets.push_back({&sob, nsob});
    if (!WriteBlock(font, dir, b.block, sets, box12, box09)) {
      fprintf(stderr, "%s: cannot write block %02X into %s\n", argv[0], b.block,
              dir.c_str());
      return 1;
    }
  }
  if (!WriteBoxes(dir, box12, box09)) {
    fprintf(stderr, "%s: cannot write the boxes into %s\n", argv[0], dir.c_str());
    return 1;
  }
  return 0;
}
