// TextOutputDevice: the common part of the devices that turn printing into
// plain text lines (the text file and the console).
//
// Print formats into a 1024-byte string and hands it to the device's Puts;
// rules are 48 '-', line ends '\n'; a logo and a barcode margin setting
// become the tags "|-Bitmap-|" and "|-Barcode Margin-|"; raw bytes are
// printed one by one (a zero byte writes nothing). Attributes, alignment and
// code pages leave no trace. The keyboard is busy and no key is pressed;
// paper is present and documents can print.
#ifndef VELQARA_PRINTER_TEXT_OUTPUT_DEVICE_H_
#define VELQARA_PRINTER_TEXT_OUTPUT_DEVICE_H_

#include "printer/inert_printer_device.h"
#include "printer/lines_trigger.h"

class TextOutputDevice : public InertPrinterDevice {
 public:
  static constexpr int INTERNAL_STRING_SIZE = 1024;
  static constexpr int COLS = 48;

  // Writes `s` up to its zero byte; returns the bytes consumed.
  virtual int Puts(const char* s) = 0;

  void HorizontalRule() override;
  void NewLine(int n) override;
  // 0 for a null or empty format and -1 (nothing written) when the text
  // needs 1024 bytes or more; else the length of the text written.
  int Print(const char* fmt, ...) override
      __attribute__((format(printf, 2, 3)));
  void SetBarcodeMargin(int left, int right) override;
  int PrintRaw(const char* data, int data_size) override;
  int PrintBitmap(Bitmap* bitmap) override;
  PrinterStatus GetStatus() override { return ReadyPrinterStatus(1); }
  void SetLinesTrigger(int lines, const char* msg, int msg_size) override;
  int TakeKeyboardOwnership() override { return -16; }
  int GetKey() override { return -2; }
  BOOL CanPrint() override { return 1; }
  BOOL OpenCashDrawer(uint32_t, uint32_t) override { return 1; }

 protected:
  explicit TextOutputDevice(EHRIPosition position);

  char internalString[INTERNAL_STRING_SIZE];
  EHRIPosition font_pos;
  EFontType font_type;
  EAlignment align;
  LinesTrigger m_Trigger;
};

#endif  // VELQARA_PRINTER_TEXT_OUTPUT_DEVICE_H_
