/*
 * Writes printing to a stdio stream as plain text. Output ends in Puts, which also counts line
 * ends for the lines trigger: tags and barcodes come through the inherited Print, while
 * PrintString calls Puts directly. SetBarcodeFont only stores the text position, so it must
 * precede the PrintBarcode it should affect.
 */
#include "printer/text_console.h"

#include <string.h>

TextConsole::TextConsole(FILE* out)
    : TextOutputDevice(HRI_POSITION_TOP), out_(out) {}

int TextConsole::Puts(const char* s) {
  if (s == nullptr) return 0;
  int count = 0;
  for (; s[count] != '\0'; ++count) {
    fputc(s[count], Out());
    // The message and its line end bypass Puts, so they do not advance the trigger's count.
    if (s[count] == '\n' && m_Trigger.CountLine()) {
      fputs(m_Trigger.m_LinesMessage, Out());
      fputc('\n', Out());
    }
  }
  return count;
}

int TextConsole::PrintBarcode(EBarcodeType type, const char* data, int size,
                              uint32_t) {
  static const char* const kTags[] = {
      "|-UPCA-|\n",  "|-UPCE-|\n",   "|-EAN13-|\n",   "|-EAN8-|\n",
      "|-CODE39-|\n", "|-ITF-|\n",   "|-CODABAR-|\n", "|-CODE93-|\n",
      "|-CODE128-|\n", "|-PDF417-|\n", "|-ISBN-|\n",   "|-MSI-|\n",
      "|-PLESSEY-|\n",
  };
  char text[48];
  // The last byte of `size` is left out and the text is cut to fit: size 14 gives at most 13
  // characters, size 100 gives 47.
  int length = size - 1;
  if (length > 47) length = 47;
  if (length < 0 || data == nullptr) length = 0;
  int i = 0;
  for (; i < length && data[i] != '\0'; ++i) text[i] = data[i];
  text[i] = '\0';

  Print("\n");
  if (font_pos == HRI_POSITION_TOP || font_pos == HRI_POSITION_BOTH) {
    Print("%s\n", text);
  }
  if (type >= BC_UPCA && type <= BC_PLESSEY) {
    Print("%s", kTags[type]);
  } else {
    Print("|-invalid-|\n");
  }
  if (font_pos == HRI_POSITION_BOTTOM || font_pos == HRI_POSITION_BOTH) {
    Print("%s\n", text);
  }
  return 0;
}

void TextConsole::SetBarcodeSize(int, int) { Print("|-Barcode Size-|\n"); }

void TextConsole::SetBarcodeFont(EFontType type, EHRIPosition position) {
  if (type == FONT_DEFAULT) {
    font_type = FONT_NORMAL;
  } else if (type != FONT_UNKNOWN) {
    font_type = type;
  }
  if (position == HRI_POSITION_DEFAULT) {
    font_pos = HRI_POSITION_TOP;
  } else if (position != HRI_POSITION_UNKNOWN) {
    font_pos = position;
  }
}

int TextConsole::PaperCut(EPaperCutType, int) {
  return Print("\n\n\t\t><\n\n");
}

int TextConsole::PrintGraphic8(const uint8_t*, uint32_t) { return Print("x"); }

int TextConsole::PrintString(const char* s, int size) {
  if (s == nullptr || size <= 0) return 0;
  size_t length = strnlen(s, static_cast<size_t>(size));
  // Going character by character gives Puts the terminator that `s` may lack within `size`, and
  // keeps long texts clear of Print's buffer limit.
  for (size_t i = 0; i < length; ++i) {
    const char text[2] = {s[i], '\0'};
    Puts(text);
  }
  return size;
}
