// TextConsole: prints text to standard output, with bracketed tags in place
// of barcodes, bitmaps and cuts. Nothing in the system constructs it; it
// serves firmware diagnostics. No column wrap; no escape-language scanning
// (stored texts are written as they stand). One thread; no locks.
#ifndef VELQARA_PRINTER_TEXT_CONSOLE_H_
#define VELQARA_PRINTER_TEXT_CONSOLE_H_

#include <stdio.h>

#include "printer/text_output_device.h"

class TextConsole : public TextOutputDevice {
 public:
  // Writes to standard output; `out` replaces it (tests).
  explicit TextConsole(FILE* out = nullptr);

  // Writes `s` up to its zero byte; the lines trigger counts its '\n's.
  int Puts(const char* s) override;

  // A line end, the human-readable text above and/or below as the HRI
  // position says, and the symbology's tag.
  int PrintBarcode(EBarcodeType type, const char* data, int size,
                   uint32_t extra) override;
  void SetBarcodeSize(int height, int width) override;
  void SetBarcodeFont(EFontType type, EHRIPosition position) override;
  int PaperCut(EPaperCutType type, int option) override;
  int PrintGraphic8(const uint8_t* data, uint32_t count) override;
  int PrintCharacter(char) override { return 0; }
  int PrintString(const char* s, int size) override;
  EPrinterType GetPrinterType() override { return CONSOLE_PRN; }

 private:
  FILE* Out() const { return out_ != nullptr ? out_ : stdout; }

  FILE* out_;
};

#endif  // VELQARA_PRINTER_TEXT_CONSOLE_H_
