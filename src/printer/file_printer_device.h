// FilePrinterDevice: prints plain 48-column text into a file; the text
// second copy of the journal and the fiscal-memory reading install it.
//
// Bytes are written as stored (Windows-1252); a 49th character on a line
// starts a new one ('\n' line ends). A logo is written as the line
// "|-Bitmap-|", a barcode margin setting as "|-Barcode Margin-|", a paper cut
// as two tabs and "><"; barcodes, graphics, attributes and alignment leave
// no trace. Stored texts that hold a control byte (below 20, 7F, or any byte
// from 80 up) run through the escape-language scanner with the device's own
// interpreter.
//
// Lifecycle: construct with the path, OpenOutFile, print, CloseOutFile, then
// destroy (the destructor closes a file left open). The path is used as
// given; a path longer than the system allows is refused by OpenOutFile.
// Any failed write or close is remembered: CloseOutFile then returns 0 and
// the report must be treated as not written. One thread; no locks.
#ifndef VELQARA_PRINTER_FILE_PRINTER_DEVICE_H_
#define VELQARA_PRINTER_FILE_PRINTER_DEVICE_H_

#include <limits.h>
#include <stdio.h>

#include "platform/stand_ins/serial_interface.h"
#include "printer/lines_trigger.h"
#include "printer/nf_interpreter.h"
#include "printer/printer_device.h"

class FilePrinterDevice : public PrinterDevice {
 public:
  static constexpr int INTERNAL_STRING_SIZE = 1024;
  static constexpr int COLS = 48;

  explicit FilePrinterDevice(const char* p_strFileName);
  ~FilePrinterDevice() override;

  // Creates or empties the file: 1, or 0 when it cannot be opened (or the
  // path is too long).
  int OpenOutFile();
  // Closes the file: 1 when everything was written, 0 when a write or the
  // close failed.
  int CloseOutFile();
  // True once a write to the file has failed.
  bool HasWriteError() const { return m_bWriteError; }
  // The single writer of the file: writes `s` up to its zero byte with the
  // 48-column wrap and the lines trigger; returns the bytes consumed.
  int Puts(const char* s);
  // Moves the write position n bytes back (nothing is truncated); 0, or -1
  // when the seek fails (position unchanged).
  int ReturnLines(int n);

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
  int PrintBarcode(EBarcodeType, const char*, int, uint32_t) override {
    return 0;
  }
  void SetBarcodeSize(int, int) override {}
  void SetBarcodeFont(EFontType, EHRIPosition) override {}
  void SetBarcodeMargin(int left, int right) override;
  int PrintRaw(const char* data, int data_size) override;
  int PrintBitmap(Bitmap* bitmap) override;
  int PaperCut(EPaperCutType type, int option) override;
  void SetCodepage(ECodepage) override {}
  int GetGraphicWidth() override { return 0; }
  PrinterStatus GetStatus() override;
  int PrintGraphic8(const uint8_t*, uint32_t) override { return 0; }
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
  int PrintCharacter(char c) override;
  int PrintString(const char* s, int size) override;
  void SetMaxLines(int) override {}
  EPrinterType GetPrinterType() override { return FILE_PRN; }

 private:
  void Put(char c);

  FILE* m_oFile;
  char m_strFileName[PATH_MAX];
  bool m_bNameTooLong;
  bool m_bWriteError;
  char internalString[INTERNAL_STRING_SIZE];
  EHRIPosition font_pos;
  EFontType font_type;
  EAlignment align;
  int m_ColCounter;
  LinesTrigger m_Trigger;
  CBufferInterface m_Comm;
  NFInterpreter m_NFI;
};

// True when one of the first `size` bytes is a control byte of the stored
// texts: below 20, 7F, or (read as a signed byte) any byte from 80 up.
bool HasControlByte(const char* s, int size);

#endif  // VELQARA_PRINTER_FILE_PRINTER_DEVICE_H_
