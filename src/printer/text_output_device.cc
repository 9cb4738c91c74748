/*
 * Reduces rules, line feeds, raw bytes and tags to text that the derived class's Puts writes.
 * Print formats into the one shared internalString, so a Puts that called Print would overwrite
 * the text it is reading.
 */
#include "printer/text_output_device.h"

#include <stdarg.h>
#include <string.h>

TextOutputDevice::TextOutputDevice(EHRIPosition position)
    : internalString{},
      font_pos(position),
      font_type(FONT_NORMAL),
      align(LEFT_ALIGN) {}

void TextOutputDevice::HorizontalRule() {
  PrintRepeat("-", COLS);
  NewLine(1);
}

void TextOutputDevice::NewLine(int n) {
  for (int i = 0; i < n; ++i) Print("\n");
}

int TextOutputDevice::Print(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int length = FormatText(internalString, sizeof(internalString), fmt, args);
  va_end(args);
  if (length <= 0) return length;
  Puts(internalString);
  // Measured up to the first zero byte, where Puts stops too: a zero byte printed with "%c"
  // returns 0.
  return static_cast<int>(strlen(internalString));
}

void TextOutputDevice::SetBarcodeMargin(int, int) {
  Print("|-Barcode Margin-|\n");
}

int TextOutputDevice::PrintRaw(const char* data, int data_size) {
  for (int i = 0; data != nullptr && i < data_size; ++i) Print("%c", data[i]);
  return 0;
}

int TextOutputDevice::PrintBitmap(Bitmap*) {
  Print("|-Bitmap-|\n");
  return 0;
}

void TextOutputDevice::SetLinesTrigger(int lines, const char* msg,
                                       int msg_size) {
  m_Trigger.Set(lines, msg, msg_size);
}
