// Linear barcode encoders: a text becomes one row of dots that the print
// engine repeats for the bar height.
//
// Every entry function (UPCA ... Plessey) takes the text (zero-terminated),
// the usable width in dots, the module width in dots, the left margin in
// modules and the caller's 80-byte output row, and returns 0 with the row
// filled (leftmost dot in bit 7 of byte 0; dots past the symbol are 0) or
// -1 with the row untouched. The reason of the last failure of each entry
// is kept per symbology and read with Barcode_EntryError; it is
// BARCODE_ERR_MEMORY when memory ran out and BARCODE_ERR_IN_INV for a text
// the symbology refuses, a text of more than 127 characters, a symbol that
// does not fit the usable width or a bad add-on; a null row fails with
// BARCODE_ERR_NOT.
//
// Inside, an encoder turns the text into a width string (Barcode_Item's
// `partial`): the leading space width, then the widths of bar, space, bar,
// ... in modules, a digit 1-9 or a letter a-z for 1-26 (guard bars); '+' and
// '-' are markers that take no width. The encoders are also callable on an
// item of their own (Barcode_Create), for the fixed Code 128 forms that no
// entry function carries.
//
// Nothing here is thread-safe: requests come one at a time from the engine
// task (the per-symbology errors are process-wide).
#ifndef VELQARA_BARCODE_BARCODE_H_
#define VELQARA_BARCODE_BARCODE_H_

#include <stdint.h>

enum {
  BARCODE_ERR_NOT = 0,
  BARCODE_ERR_MEMORY = 1,
  BARCODE_ERR_IN_INV = 2
};

enum {
  BARCODE_NO_CHECKSUM = 0x200,  // Barcode_Item::flags: no check character
  BARCODE_TEXT_MAX = 127,       // longest text accepted
  BARCODE_ROW_BYTES = 80,       // one 640-dot line
  BARCODE_ROW_DOTS = 640
};

struct Barcode_Item {
  int flags;
  char* ascii;             // copy of the text (128-byte buffer)
  char* partial;           // width string, made by the encoder
  unsigned char* pbSaida;  // caller's output row
  int16_t width;           // usable width in dots
  int16_t ratio;           // module width in dots, 1 to 6
  int16_t xoff;            // always 0
  int16_t margin;          // left margin in modules
  int16_t error;           // BARCODE_ERR_*
};

// A zeroed item holding a copy of the text; null when memory runs out or the
// text is null. Released with Barcode_Delete.
Barcode_Item* Barcode_Create(const char* text);
void Barcode_Delete(Barcode_Item* item);
// Width (capped at the row's 640 dots; below 0 taken as 0), margin (below 0
// taken as 0) and module width (0 or less gives 1, above 5 gives 6). 0.
int Barcode_Position(Barcode_Item* item, int width, int ratio, int margin);

// Encoders: verify the item's text, build its width string and check that
// it fits; 0, or -1 with item->error set.
int Barcode_upca_encode(Barcode_Item* item);
int Barcode_upce_encode(Barcode_Item* item);
int Barcode_ean13_encode(Barcode_Item* item);
int Barcode_ean8_encode(Barcode_Item* item);
int Barcode_isbn_encode(Barcode_Item* item);
int Barcode_39_encode(Barcode_Item* item);
int Barcode_93_encode(Barcode_Item* item);
int Barcode_128_encode(Barcode_Item* item);      // automatic code sets
int Barcode_128b_encode(Barcode_Item* item);     // set B only
int Barcode_128c_encode(Barcode_Item* item);     // set C, pairs of digits
int Barcode_128raw_encode(Barcode_Item* item);   // decimal symbol values
int Barcode_cbr_encode(Barcode_Item* item);
int Barcode_i25_encode(Barcode_Item* item);
int Barcode_msi_encode(Barcode_Item* item);
int Barcode_pls_encode(Barcode_Item* item);

// Modules of a width string: the leading space and every bar and space.
int Barcode_TotalModules(const char* partial);
// Draws the item's width string into its output row; 0, or -1 with
// BARCODE_ERR_MEMORY when there is no width string or no row.
int Barcode_out_print(Barcode_Item* item);

// The whole pipeline with an encoder of the list above.
typedef int (*Barcode_Encoder)(Barcode_Item* item);
int Barcode_Draw(Barcode_Encoder encoder, int flags, const char* text,
                 int width, int ratio, int margin, unsigned char* row,
                 int* error);

// Entry functions, one per symbology (see the top of this file).
int UPCA(const char* text, int width, int ratio, int margin, unsigned char* row);
int UPCE(const char* text, int width, int ratio, int margin, unsigned char* row);
int EAN13(const char* text, int width, int ratio, int margin, unsigned char* row);
int EAN8(const char* text, int width, int ratio, int margin, unsigned char* row);
int Code39(const char* text, int width, int ratio, int margin, unsigned char* row);
int I25(const char* text, int width, int ratio, int margin, unsigned char* row);
int CodaBar(const char* text, int width, int ratio, int margin, unsigned char* row);
int Code93(const char* text, int width, int ratio, int margin, unsigned char* row);
int Code128(const char* text, int width, int ratio, int margin, unsigned char* row);
int ISBN(const char* text, int width, int ratio, int margin, unsigned char* row);
int MSI(const char* text, int width, int ratio, int margin, unsigned char* row);
int Plessey(const char* text, int width, int ratio, int margin, unsigned char* row);

// The last error of an entry function, by barcode type number (UPC-A 0,
// UPC-E 1, EAN-13 2, EAN-8 3, Code 39 4, ITF 5, Codabar 6, Code 93 7,
// Code 128 8, ISBN 10, MSI 11, Plessey 12); BARCODE_ERR_NOT for others.
int Barcode_EntryError(int type);

#endif  // VELQARA_BARCODE_BARCODE_H_
