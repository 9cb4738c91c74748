// Draws a sample receipt with the print engine's glyph sets alone (no
// engine: each run of text is laid glyph by glyph with its font, size
// multiples and superscript or subscript shift) and writes it as a 1-bit
// PNG, to look at the glyphs as they print.
//
//   sample_receipt OUTPUT.png
#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "printer/engine/fonts/font_sets.h"

namespace {

// The width has to stay a multiple of 8: WritePng packs eight dots to a byte and reads row[x + b]
// without a bounds check. 576 gives 72 bytes a row.
constexpr int kWidth = 576;  // 48 columns of 12 dots

enum Place { kLeft, kCentre };

// The fields are filled by position in Text and Sized, so their order matters.
struct Run {
  std::u32string text;
  FONT_SIZE font = FONT_12X24;
  int width_multiple = 1;
  int height_multiple = 1;
  // Dot rows the glyph is moved down. Superscript glyphs use the top 17 of 24 rows, so 7 puts them
  // on rows 7 to 23 and loses no dot.
  int shift = 0;  // 7: subscript
};

struct Line {
  std::vector<Run> runs;
  Place place = kLeft;
};

class Canvas {
 public:
  // Works in two passes: the first measures the line, since the height fixes how many rows to
  // append and the width where a centred line starts; the second draws. Each call adds its rows
  // below those of earlier calls.
  void Print(const Line& line) {
    int height = 24, width = 0;
    for (const Run& run : line.runs) {
      height = std::max(height, 24 * run.height_multiple);
      width += Columns(run.font) * run.width_multiple * static_cast<int>(run.text.size());
    }
    const int top = static_cast<int>(rows_.size());
    rows_.resize(rows_.size() + static_cast<size_t>(height),
                 std::vector<bool>(kWidth, false));
    // The 16 double-width characters of the title take 16 * 12 * 2 = 384 dots, so x starts at 96.
    // A centred line wider than the canvas gets a negative x and loses dots at both ends in Set.
    int x = line.place == kCentre ? (kWidth - width) / 2 : 0;
    for (const Run& run : line.runs) {
      const int columns = Columns(run.font);
      // Runs rest on the line's bottom, as taller characters grow upwards.
      const int base = top + height - 24 * run.height_multiple;
      for (char32_t c : run.text) {
        const uint8_t* glyph = FontGlyph(run.font, c);
        for (int gx = 0; gx < columns; ++gx) {
          // Joins the column's three bytes with the top row in bit 23, so a right shift moves the
          // glyph down; dots pushed below bit 0 are dropped.
          uint32_t column = static_cast<uint32_t>(glyph[3 * gx]) << 16 |
                            glyph[3 * gx + 1] << 8 | glyph[3 * gx + 2];
          column >>= run.shift;
          for (int gy = 0; gy < 24; ++gy) {
            if (((column >> (23 - gy)) & 1) == 0) continue;
            // One glyph dot becomes a block of width_multiple by height_multiple dots.
            for (int i = 0; i < run.width_multiple; ++i) {
              for (int j = 0; j < run.height_multiple; ++j) {
                Set(x + gx * run.width_multiple + i, base + gy * run.height_multiple + j);
              }
            }
          }
        }
        x += columns * run.width_multiple;
      }
    }
  }

  // Compresses before opening the file, so a zlib failure leaves an existing file untouched.
  bool WritePng(const char* path) const {
    const uint32_t height = static_cast<uint32_t>(rows_.size());
    std::vector<uint8_t> raw;
    for (const std::vector<bool>& row : rows_) {
      raw.push_back(0);  // no filter
      for (int x = 0; x < kWidth; x += 8) {
        uint8_t byte = 0;
        for (int b = 0; b < 8; ++b) {
          // A greyscale PNG has 1 for white, whereas a true dot here is ink, hence the inversion.
          if (!row[x + b]) byte |= static_cast<uint8_t>(0x80 >> b);  // white
        }
        raw.push_back(byte);
      }
    }
    // Goes in as the worst-case size and comes back from compress2 as the real one, to which the
    // buffer is then cut.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                  9) != Z_OK) {
      return false;
    }
    packed.resize(packed_size);
    // Width and height are filled in below; then come bit depth 1, colour type 0 (greyscale) and
    // zeros for compression, filter and interlace.
    std::vector<uint8_t> header = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    Put32(&header[0], kWidth);
    Put32(&header[4], height);
    FILE* out = fopen(path, "wb");
    if (out == nullptr) return false;
    fwrite("\x89PNG\r\n\x1a\n", 1, 8, out);
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return fclose(out) == 0;
  }

 private:
  static int Columns(FONT_SIZE font) { return font == FONT_12X24 ? 12 : 9; }

  // Dots outside the canvas are dropped, so an overlong line is cut and doesn't wrap.
  void Set(int x, int y) {
    if (x >= 0 && x < kWidth && y >= 0 && y < static_cast<int>(rows_.size())) {
      rows_[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
    }
  }

  // Most significant byte first, as PNG requires: 576 is stored as 00 00 02 40.
  static void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
  }

  // The length counts the data alone, while the CRC covers type and data.
  static void Chunk(FILE* out, const char* type, const std::vector<uint8_t>& data) {
    uint8_t word[4];
    Put32(word, static_cast<uint32_t>(data.size()));
    fwrite(word, 1, 4, out);
    fwrite(type, 1, 4, out);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), out);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // Skipped for the empty IEND, because crc32 given a null buffer returns its starting value and
    // would discard the CRC of the type.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    Put32(word, static_cast<uint32_t>(crc));
    fwrite(word, 1, 4, out);
  }

  std::vector<std::vector<bool>> rows_;
};

Run Text(std::u32string text) { return Run{std::move(text)}; }
Run Sized(std::u32string text, FONT_SIZE font, int width, int height, int shift = 0) {
  return Run{std::move(text), font, width, height, shift};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  // Framed lines hold 48 characters, the full 576 dots. The condensed line has 60, which fit only
  // at 9 dots each (540).
  const std::vector<Line> receipt = {
      {{Sized(U"PADARIA SÃO JOÃO", FONT_12X24, 2, 2)}, kCentre},
      {{Text(U"Av. Brasil, 1.234 - Conceição - Ribeirão")}, kLeft},
      {{Text(U"┌──────────────────────────────────────────────┐")}, kLeft},
      {{Text(U"│          CUPOM FISCAL ELETRÔNICO             │")}, kLeft},
      {{Text(U"╞══════════════════════════════════════════════╡")}, kLeft},
      {{Text(U"│ 001 PÃO FRANCÊS        0,500 kg x 14,90  7,45│")}, kLeft},
      {{Text(U"│ 002 AÇÚCAR CRISTAL     1 UN x 4,99       4,99│")}, kLeft},
      {{Text(U"│ 003 CAFÉ TORRADO       1 UN x 18,50     18,50│")}, kLeft},
      {{Text(U"│ 004 ÁGUA MINERAL       2 UN x 2,00       4,00│")}, kLeft},
      {{Text(U"└──────────────────────────────────────────────┘")}, kLeft},
      {{Sized(U"TOTAL R$ 34,94", FONT_12X24, 2, 2)}, kLeft},
      {{Sized(U"Condensado: Informações dos Tributos Incidentes (Lei 12.741)",
              FONT_09X24, 1, 1)},
       kLeft},
      {{Text(U"Área 25 m"), Sized(U"2", FONT_SOB, 1, 1), Text(U"   H"),
        Sized(U"2", FONT_SOB, 1, 1, 7), Text(U"O   x"), Sized(U"n+1", FONT_SOB, 1, 1),
        Text(U"  CO"), Sized(U"2", FONT_SOB, 1, 1, 7), Text(U"  € ½ ¼ º ª")},
       kLeft},
      {{Text(U"Greek αβγ "), Sized(U"αβγ", FONT_09X24, 1, 1),
        Text(U"  ░▒▓█ ♥♦♣♠ ☺ "), Text(U"\u0700\u221A")},
       kLeft},
      {{Text(U"Obrigado pela preferência! Volte sempre.")}, kCentre},
  };
  Canvas canvas;
  for (const Line& line : receipt) canvas.Print(line);
  if (!canvas.WritePng(argv[1])) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
