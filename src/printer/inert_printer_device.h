// InertPrinterDevice: the common base of the devices that have no printer
// behind them. Every operation does nothing and every result is 0, except
// the five each device must answer itself (Print, PrintCharacter,
// PrintString, GetStatus, GetPrinterType); a device overrides what it does
// differently. No state.
#ifndef VELQARA_PRINTER_INERT_PRINTER_DEVICE_H_
#define VELQARA_PRINTER_INERT_PRINTER_DEVICE_H_

#include "printer/printer_device.h"

// Lets a device write only the calls it cares about. The override marks tie each signature to
// PrinterDevice, so a changed signature there stops the build here instead of leaving a call
// unanswered.
class InertPrinterDevice : public PrinterDevice {
 public:
  void HorizontalRule() override {}
  void NewLine(int) override {}
  void ExpandedOn() override {}
  void ExpandedOff() override {}
  void CondensedOn() override {}
  void CondensedOff() override {}
  void SuperScriptOn() override {}
  void SuperScriptOff() override {}
  // A device that records attributes should override both halves of a pair, as
  // GetTextPrinterDevice does; with only the On half its record would never show where the
  // attribute ends.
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
  int PrintGraphic8(const uint8_t*, uint32_t) override { return 0; }
  int PrintGraphic24(const uint8_t*, uint32_t) override { return 0; }
  void SetLinesTrigger(int, const char*, int) override {}
  void WaitPrinting() override {}
  int TakeKeyboardOwnership() override { return 0; }
  int ReleaseKeyboard() override { return 0; }
  // Returns 0 at once, whatever the argument; a loop that waits here for a key would spin.
  int ReadKey(int) override { return 0; }
  int GetKey() override { return 0; }
  int SetKeyboardBeepTime(int) override { return 0; }
  void SetLedDownloadState() override {}
  void ClearLedDownloadState() override {}
  void SetLedCmbdState() override {}
  void ClearLedCmbdState() override {}
  // A device that is to be taken as ready has to override this, as GetTextPrinterDevice does with
  // 1.
  BOOL CanPrint() override { return 0; }
  BOOL OpenCashDrawer(uint32_t, uint32_t) override { return 0; }
  void SetPrinterPriority(int) override {}
  void HorizontalTab() override {}
  // Empty because there is no state here; a device that adds some resets it in its own override,
  // as GetTextPrinterDevice does with its captures.
  void SetDefaultValues() override {}
  void SetMaxLines(int) override {}
  void PassOverText(const char*, int) override {}
};

#endif  // VELQARA_PRINTER_INERT_PRINTER_DEVICE_H_
