// NullPrinterDevice: the device that prints nothing.
//
// The report-database and CF-e roads install it, and the recovery of
// fiscal data replays commands into a local one. Every operation does
// nothing; the results are fixed: the printing and keyboard operations
// answer 0, PrintCharacter 1, PrintString its size, CanPrint 0 (documents
// that depend on it print their "cannot print" form), GetStatus cover
// closed, paper present, no fault and drawer flag 1. No state, no locks.
#ifndef VELQARA_PRINTER_NULL_PRINTER_DEVICE_H_
#define VELQARA_PRINTER_NULL_PRINTER_DEVICE_H_

#include "printer/printer_device.h"

class NullPrinterDevice : public PrinterDevice {
 public:
  // Declared for symmetry with the thermal device; unused here.
  static constexpr int GRAPHIC_WIDTH = 640;
  static constexpr int INTERNAL_STRING_SIZE = 1024;
  static constexpr int RULE_WIDTH = 640;
  static constexpr int RULE_HEIGHT = 6;
  static constexpr int RULE_START = 1;
  static constexpr int RULE_END = 4;

  NullPrinterDevice() {}
  ~NullPrinterDevice() override {}

  void HorizontalRule() override {}
  void NewLine(int) override {}
  int Print(const char*, ...) override { return 0; }
  void ExpandedOn() override {}
  void ExpandedOff() override {}
  void CondensedOn() override {}
  void CondensedOff() override {}
  void SuperScriptOn() override {}
  void SuperScriptOff() override {}
  void BoldOn() override {}
  void BoldOff() override {}
  void ItalicOn() override {}
  void ItalicOff() override {}
  void UnderlineOn() override {}
  void UnderlineOff() override {}
  void LeftAlign() override {}
  void CenterAlign() override {}
  void RightAlign() override {}
  int PrintBarcode(EBarcodeType, const char*, int, uint32_t) override {
    return 0;
  }
  void SetBarcodeSize(int, int) override {}
  void SetBarcodeFont(EFontType, EHRIPosition) override {}
  void SetBarcodeMargin(int, int) override {}
  int PrintRaw(const char*, int) override { return 0; }
  int PrintBitmap(Bitmap*) override { return 0; }
  int PaperCut(EPaperCutType, int) override { return 0; }
  void SetCodepage(ECodepage) override {}
  int GetGraphicWidth() override { return 0; }
  PrinterStatus GetStatus() override;
  int PrintGraphic8(const uint8_t*, uint32_t) override { return 0; }
  int PrintGraphic24(const uint8_t*, uint32_t) override { return 0; }
  void SetLinesTrigger(int, const char*, int) override {}
  void WaitPrinting() override {}
  int TakeKeyboardOwnership() override { return 0; }
  int ReleaseKeyboard() override { return 0; }
  int ReadKey(int) override { return 0; }
  int GetKey() override { return 0; }
  int SetKeyboardBeepTime(int) override { return 0; }
  void SetLedDownloadState() override {}
  void ClearLedDownloadState() override {}
  void SetLedCmbdState() override {}
  void ClearLedCmbdState() override {}
  BOOL CanPrint() override { return 0; }
  BOOL OpenCashDrawer(uint32_t, uint32_t) override { return 0; }
  void SetPrinterPriority(int) override {}
  void HorizontalTab() override {}
  void SetDefaultValues() override {}
  int PrintCharacter(char) override { return 1; }
  int PrintString(const char*, int size) override { return size; }
  void SetMaxLines(int) override {}
  EPrinterType GetPrinterType() override { return NULL_PRN; }
};

#endif  // VELQARA_PRINTER_NULL_PRINTER_DEVICE_H_
