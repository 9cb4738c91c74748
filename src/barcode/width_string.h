// WidthString: the width string an encoder builds before it hands it to its
// item (see barcode.h for the notation). A fixed buffer large enough for the
// longest text of every symbology; an append past it marks the string as
// overflowed instead of writing, and Barcode_SetPartial then refuses it.
#ifndef VELQARA_BARCODE_WIDTH_STRING_H_
#define VELQARA_BARCODE_WIDTH_STRING_H_

#include <stddef.h>

#include "barcode/barcode.h"

struct WidthString {
  static constexpr size_t kCapacity = 4096;

  char text[kCapacity];
  size_t length = 0;
  bool overflow = false;

  WidthString() { text[0] = '\0'; }
  void Add(const char* widths);
  void Add(char width);
};

// Copies the string into the item's `partial` and checks that the symbol
// fits the usable width with the margin. 0, or -1 with the item's error set
// (BARCODE_ERR_MEMORY, or BARCODE_ERR_IN_INV for an overflowed string or a
// symbol that does not fit).
int Barcode_SetPartial(Barcode_Item* item, const WidthString& widths);

// Refuses the item with BARCODE_ERR_IN_INV; -1.
int Barcode_Refuse(Barcode_Item* item);

#endif  // VELQARA_BARCODE_WIDTH_STRING_H_
