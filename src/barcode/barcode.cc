// The common pipeline of the linear encoders: the work record, the size
// check, the rasteriser and the entry functions.
#include "barcode/barcode.h"

#include <string.h>

#include <new>

#include "barcode/width_string.h"

namespace {

// One byte more than the longest text, so a text of the full 127 characters still ends in a zero.
constexpr size_t kTextBuffer = BARCODE_TEXT_MAX + 1;

// The width of one character of a width string; 0 for the markers.
int WidthOf(char c) {
  // Digits stand for themselves and letters continue from 1, so the guard "a1a" gives the widths
  // 1, 1, 1 and 'b' gives 2.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  return 0;
}

// Markers must be told apart from a real zero width, because Barcode_out_print skips them without
// changing from bar to space.
bool IsMarker(char c) { return c == '+' || c == '-'; }

// One row being drawn: bits from `index` on, `ratio` dots per module.
struct RowBits {
  unsigned char* bytes;
  int size_bits;
  int index;
  int ratio;

  // Sets bits only, so the row must start zeroed. Dots outside the row are dropped, yet index
  // still advances, which keeps later elements in place. Dot 10, for example, is bit 0x20 of byte
  // 1.
  void Bar(int modules) {
    for (int n = modules * ratio; n > 0; --n, ++index) {
      if (index >= 0 && index < size_bits) {
        bytes[index / 8] |= static_cast<unsigned char>(0x80 >> (index % 8));
      }
    }
  }
  void Space(int modules) { index += modules * ratio; }
};

}  // namespace

void WidthString::Add(const char* widths) {
  for (; *widths != '\0'; ++widths) Add(*widths);
}

// One place stays reserved for the terminator, so text is a valid string after each character
// added. A character that does not fit is dropped and overflow is set; Barcode_SetPartial later
// refuses such a string, so encoders need not check each Add.
void WidthString::Add(char width) {
  if (length + 1 >= kCapacity) {
    overflow = true;
    return;
  }
  text[length++] = width;
  text[length] = '\0';
}

// Returns -1 so that an encoder can record the error and leave in one statement.
int Barcode_Refuse(Barcode_Item* item) {
  item->error = BARCODE_ERR_IN_INV;
  return -1;
}

int Barcode_TotalModules(const char* partial) {
  int total = 0;
  for (; *partial != '\0'; ++partial) total += WidthOf(*partial);
  return total;
}

// Last step of an encoder. The item owns the copy made here, and a string from an earlier run is
// released first. Barcode_Position must have run before: on a fresh item width and ratio are 0 and
// the size check refuses every symbol.
int Barcode_SetPartial(Barcode_Item* item, const WidthString& widths) {
  if (widths.overflow || widths.length == 0) return Barcode_Refuse(item);
  delete[] item->partial;
  item->partial = new (std::nothrow) char[widths.length + 1];
  if (item->partial == nullptr) {
    item->error = BARCODE_ERR_MEMORY;
    return -1;
  }
  memcpy(item->partial, widths.text, widths.length + 1);
  // The margin counts in the size: every dot drawn lies inside the width.
  int total = Barcode_TotalModules(item->partial);
  // The comparison is strict, so at least one dot must remain free. A symbol of 57 modules with
  // margin 10 and ratio 2 takes 134 dots and needs a width of at least 135.
  if ((total + item->margin) * item->ratio >= item->width) {
    return Barcode_Refuse(item);
  }
  return 0;
}

Barcode_Item* Barcode_Create(const char* text) {
  if (text == nullptr) return nullptr;
  Barcode_Item* item = new (std::nothrow) Barcode_Item();
  if (item == nullptr) return nullptr;
  item->ascii = new (std::nothrow) char[kTextBuffer]();
  if (item->ascii == nullptr) {
    delete item;
    return nullptr;
  }
  // The copy stops one byte short of the buffer, whose zeroed last byte then terminates a text
  // that was cut. Barcode_Draw checks the length first, so its texts are not cut.
  strncpy(item->ascii, text, kTextBuffer - 1);
  return item;
}

// Frees what the item owns; pbSaida belongs to the caller and is left alone.
void Barcode_Delete(Barcode_Item* item) {
  if (item == nullptr) return;
  delete[] item->ascii;
  delete[] item->partial;
  delete item;
}

// The limits are applied while the values are still int, so the casts to int16_t below cannot
// change them.
int Barcode_Position(Barcode_Item* item, int width, int ratio, int margin) {
  if (width < 0) width = 0;
  if (width > BARCODE_ROW_DOTS) width = BARCODE_ROW_DOTS;
  if (margin < 0) margin = 0;
  if (margin > BARCODE_ROW_DOTS) margin = BARCODE_ROW_DOTS;
  if (ratio <= 0) ratio = 1;
  if (ratio > 5) ratio = 6;
  item->width = static_cast<int16_t>(width);
  item->ratio = static_cast<int16_t>(ratio);
  item->margin = static_cast<int16_t>(margin);
  return 0;
}

int Barcode_out_print(Barcode_Item* item) {
  if (item->partial == nullptr || item->pbSaida == nullptr) {
    item->error = BARCODE_ERR_MEMORY;
    return -1;
  }
  const char* p = item->partial;
  int width = item->width;
  if (width == 0) width = Barcode_TotalModules(p) + 1;
  if (width > BARCODE_ROW_DOTS) width = BARCODE_ROW_DOTS;
  // The row covers every dot of the usable width, a last partial byte too.
  unsigned char vector[BARCODE_ROW_BYTES] = {};
  // Rounds up to whole bytes: a width of 100 dots gives 13 bytes. The cap on width keeps this
  // within the 80 bytes of vector.
  int bytes = (width + 7) / 8;
  RowBits row = {vector, bytes * 8, 0, item->ratio};
  // The first character is the leading space, so it is consumed here together with the margin and
  // the loop starts on a bar.
  row.Space(item->margin + WidthOf(*p));
  bool bar = true;
  for (++p; *p != '\0'; ++p) {
    // Skipping before the toggle keeps the alternation intact across a marker.
    if (IsMarker(*p)) continue;
    if (bar) {
      row.Bar(WidthOf(*p));
    } else {
      row.Space(WidthOf(*p));
    }
    bar = !bar;
  }
  // The caller's row is written only here, after all checks, so a failed call leaves it as it was.
  memcpy(item->pbSaida, vector, bytes);
  return 0;
}

int Barcode_Draw(Barcode_Encoder encoder, int flags, const char* text,
                 int width, int ratio, int margin, unsigned char* row,
                 int* error) {
  // Checked before Barcode_Create, which would silently shorten the text and let a wrong symbol be
  // printed.
  if (text != nullptr && strlen(text) > BARCODE_TEXT_MAX) {
    *error = BARCODE_ERR_IN_INV;
    return -1;
  }
  Barcode_Item* item = Barcode_Create(text);
  if (item == nullptr) {
    *error = BARCODE_ERR_MEMORY;
    return -1;
  }
  Barcode_Position(item, width, ratio, margin);
  int result = -1;
  if (row != nullptr) {
    item->pbSaida = row;
    item->flags = flags;
    // The encoder must succeed first, since it builds the width string that Barcode_out_print
    // reads.
    if (encoder(item) == 0 && Barcode_out_print(item) == 0) result = 0;
  }
  // Written only on failure, so a later success does not clear it, and read before the item is
  // deleted.
  if (result != 0) *error = item->error;
  Barcode_Delete(item);
  return result;
}

namespace {

constexpr int kTypes = 13;
// Static storage starts at zero, so an entry that has not failed yet reads as BARCODE_ERR_NOT.
int entry_errors[kTypes];

int Entry(int type, Barcode_Encoder encoder, int flags, const char* text,
          int width, int ratio, int margin, unsigned char* row) {
  return Barcode_Draw(encoder, flags, text, width, ratio, margin, row,
                      &entry_errors[type]);
}

}  // namespace

int Barcode_EntryError(int type) {
  return type >= 0 && type < kTypes ? entry_errors[type] : BARCODE_ERR_NOT;
}

int UPCA(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(0, Barcode_upca_encode, 0, t, w, r, m, row);
}
int UPCE(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(1, Barcode_upce_encode, 0, t, w, r, m, row);
}
int EAN13(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(2, Barcode_ean13_encode, 0, t, w, r, m, row);
}
int EAN8(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(3, Barcode_ean8_encode, 0, t, w, r, m, row);
}
int Code39(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(4, Barcode_39_encode, 0, t, w, r, m, row);
}
int I25(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(5, Barcode_i25_encode, 0, t, w, r, m, row);
}
int CodaBar(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(6, Barcode_cbr_encode, BARCODE_NO_CHECKSUM, t, w, r, m, row);
}
int Code93(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(7, Barcode_93_encode, 0, t, w, r, m, row);
}
int Code128(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(8, Barcode_128_encode, 0, t, w, r, m, row);
}
int ISBN(const char* t, int w, int r, int m, unsigned char* row) {
  // Type number 9 is not used by these entries, so the numbering jumps from 8 to 10.
  return Entry(10, Barcode_isbn_encode, 0, t, w, r, m, row);
}
int MSI(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(11, Barcode_msi_encode, 0, t, w, r, m, row);
}
int Plessey(const char* t, int w, int r, int m, unsigned char* row) {
  return Entry(12, Barcode_pls_encode, 0, t, w, r, m, row);
}
