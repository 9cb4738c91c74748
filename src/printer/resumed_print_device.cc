#include "printer/resumed_print_device.h"

#include <stdarg.h>

bool ResumedPrintDevice::OnPaper() {
  if (next_ >= skip_) return false;
  ++next_;
  return true;
}

void ResumedPrintDevice::HorizontalRule() {
  if (OnPaper()) return;
  target_->HorizontalRule();
  Printed();
}

void ResumedPrintDevice::NewLine(int n) {
  if (OnPaper()) return;
  target_->NewLine(n);
  Printed();
}

int ResumedPrintDevice::Print(const char* fmt, ...) {
  char text[kTextSize];
  va_list args;
  va_start(args, fmt);
  const int length = FormatText(text, sizeof(text), fmt, args);
  va_end(args);
  if (length <= 0) return length;
  if (OnPaper()) return length;
  const int printed = target_->Print("%s", text);
  Printed();
  return printed;
}

int ResumedPrintDevice::PrintBarcode(EBarcodeType type, const char* data, int size,
                                     uint32_t extra) {
  if (OnPaper()) return 1;
  const int printed = target_->PrintBarcode(type, data, size, extra);
  Printed();
  return printed;
}

int ResumedPrintDevice::PrintRaw(const char* data, int data_size) {
  if (OnPaper()) return data_size;
  const int printed = target_->PrintRaw(data, data_size);
  Printed();
  return printed;
}

int ResumedPrintDevice::PrintBitmap(Bitmap* bitmap) {
  if (OnPaper()) return 1;
  const int printed = target_->PrintBitmap(bitmap);
  Printed();
  return printed;
}

int ResumedPrintDevice::PaperCut(EPaperCutType type, int option) {
  if (OnPaper()) return 1;
  const int cut = target_->PaperCut(type, option);
  Printed();
  return cut;
}

int ResumedPrintDevice::PrintGraphic8(const uint8_t* data, uint32_t count) {
  if (OnPaper()) return 1;
  const int printed = target_->PrintGraphic8(data, count);
  Printed();
  return printed;
}

int ResumedPrintDevice::PrintGraphic24(const uint8_t* data, uint32_t count) {
  if (OnPaper()) return 1;
  const int printed = target_->PrintGraphic24(data, count);
  Printed();
  return printed;
}

void ResumedPrintDevice::HorizontalTab() {
  if (OnPaper()) return;
  target_->HorizontalTab();
  Printed();
}

int ResumedPrintDevice::PrintCharacter(char c) {
  if (OnPaper()) return 1;
  const int printed = target_->PrintCharacter(c);
  Printed();
  return printed;
}

int ResumedPrintDevice::PrintString(const char* s, int size) {
  if (OnPaper()) return size;
  const int printed = target_->PrintString(s, size);
  Printed();
  return printed;
}
