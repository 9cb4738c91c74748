#include "printer/text_console.h"

#include <stdarg.h>
#include <string.h>

TextConsole::TextConsole(FILE* out)
    : out_(out),
      internalString{},
      font_pos(HRI_POSITION_TOP),
      font_type(FONT_NORMAL),
      align(LEFT_ALIGN) {}

int TextConsole::Puts(const char* s) {
  if (s == nullptr) return 0;
  int count = 0;
  for (; s[count] != '\0'; ++count) {
    fputc(s[count], Out());
    if (s[count] == '\n' && m_Trigger.CountLine()) {
      fputs(m_Trigger.m_LinesMessage, Out());
      fputc('\n', Out());
    }
  }
  return count;
}

void TextConsole::HorizontalRule() {
  PrintRepeat("-", COLS);
  NewLine(1);
}

void TextConsole::NewLine(int n) {
  for (int i = 0; i < n; ++i) Print("\n");
}

int TextConsole::Print(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int length = FormatText(internalString, sizeof(internalString), fmt, args);
  va_end(args);
  if (length <= 0) return length;
  Puts(internalString);
  return static_cast<int>(strlen(internalString));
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

void TextConsole::SetBarcodeMargin(int, int) { Print("|-Barcode Margin-|\n"); }

int TextConsole::PrintRaw(const char* data, int data_size) {
  for (int i = 0; data != nullptr && i < data_size; ++i) Print("%c", data[i]);
  return 0;
}

int TextConsole::PrintBitmap(Bitmap*) {
  Print("|-Bitmap-|\n");
  return 0;
}

int TextConsole::PaperCut(EPaperCutType, int) {
  return Print("\n\n\t\t><\n\n");
}

int TextConsole::PrintGraphic8(const uint8_t*, uint32_t) { return Print("x"); }

void TextConsole::SetLinesTrigger(int lines, const char* msg, int msg_size) {
  m_Trigger.Set(lines, msg, msg_size);
}

int TextConsole::PrintString(const char* s, int size) {
  if (s == nullptr || size <= 0) return 0;
  size_t length = strnlen(s, static_cast<size_t>(size));
  for (size_t i = 0; i < length; ++i) {
    const char text[2] = {s[i], '\0'};
    Puts(text);
  }
  return size;
}
