// TextConsole: prints text to standard output, with bracketed tags in place
// of barcodes, bitmaps and cuts. Nothing in the system constructs it; it
// serves firmware diagnostics. No column wrap; no escape-language scanning
// (stored texts are written as they stand). One thread; no locks.
#ifndef VELQARA_PRINTER_TEXT_CONSOLE_H_
#define VELQARA_PRINTER_TEXT_CONSOLE_H_

#include <stdio.h>

#include "printer/lines_trigger.h"
#include "printer/printer_device.h"

class TextConsole : public PrinterDevice {
 public:
  static constexpr int INTERNAL_STRING_SIZE = 1024;
  static constexpr int COLS = 48;

  // Writes to standard output; `out` replaces it (tests).
  explicit TextConsole(FILE* out = nullptr);

  // Writes `s` up to its zero byte; the lines trigger counts its '\n's.
  int Puts(const char* s);

  void HorizontalRule() override;
  void NewLine(int n) override;
  int Print(const char* fmt, ...) override
      __attribute__((format(printf, 2, 3)));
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
  // A line end, the human-readable text above and/or below as the HRI
  // position says, and the symbology's tag.
  int PrintBarcode(EBarcodeType type, const char* data, int size,
                   uint32_t extra) override;
  void SetBarcodeSize(int height, int width) override;
  void SetBarcodeFont(EFontType type, EHRIPosition position) override;
  void SetBarcodeMargin(int left, int right) override;
  int PrintRaw(const char* data, int data_size) override;
  int PrintBitmap(Bitmap* bitmap) override;
  int PaperCut(EPaperCutType type, int option) override;
  void SetCodepage(ECodepage) override {}
  int GetGraphicWidth() override { return 0; }
  PrinterStatus GetStatus() override { return ReadyPrinterStatus(1); }
  int PrintGraphic8(const uint8_t* data, uint32_t count) override;
  int PrintGraphic24(const uint8_t*, uint32_t) override { return 0; }
  void SetLinesTrigger(int lines, const char* msg, int msg_size) override;
  void WaitPrinting() override {}
  int TakeKeyboardOwnership() override { return -16; }
  int ReleaseKeyboard() override { return 0; }
  int ReadKey(int) override { return 0; }
  int GetKey() override { return -2; }
  int SetKeyboardBeepTime(int) override { return 0; }
  void SetLedDownloadState() override {}
  void ClearLedDownloadState() override {}
  void SetLedCmbdState() override {}
  void ClearLedCmbdState() override {}
  BOOL CanPrint() override { return 1; }
  BOOL OpenCashDrawer(uint32_t, uint32_t) override { return 1; }
  void SetPrinterPriority(int) override {}
  void HorizontalTab() override {}
  void SetDefaultValues() override {}
  int PrintCharacter(char) override { return 0; }
  int PrintString(const char* s, int size) override;
  void SetMaxLines(int) override {}
  EPrinterType GetPrinterType() override { return CONSOLE_PRN; }

 private:
  FILE* Out() const { return out_ != nullptr ? out_ : stdout; }

  FILE* out_;
  char internalString[INTERNAL_STRING_SIZE];
  EHRIPosition font_pos;
  EFontType font_type;
  EAlignment align;
  LinesTrigger m_Trigger;
};

#endif  // VELQARA_PRINTER_TEXT_CONSOLE_H_
