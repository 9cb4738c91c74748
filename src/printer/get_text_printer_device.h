// GetTextPrinterDevice: captures what a stored text would print.
//
// The taxpayer programming command runs each raw text (which may hold
// escape-language codes) through this device: the plain capture keeps the
// printable characters; the filtered capture keeps them plus the codes of
// condensed, bold, italic and underline, so that printing the filtered text
// later reproduces those attributes. Every other operation leaves no trace.
// Each capture holds at most 256 bytes and no terminator.
//
// The interpreter and the channel belong to the user (Init); the device
// points them at itself for every text. One thread; no locks.
#ifndef VELQARA_PRINTER_GET_TEXT_PRINTER_DEVICE_H_
#define VELQARA_PRINTER_GET_TEXT_PRINTER_DEVICE_H_

#include "printer/inert_printer_device.h"

class CBufferInterface;
class NFInterpreter;

class GetTextPrinterDevice : public InertPrinterDevice {
 public:
  static constexpr int INTERNAL_STRING_SIZE = 256;
  static constexpr int GRAPHIC_WIDTH = 640;
  static constexpr int RULE_WIDTH = 640;
  static constexpr int RULE_HEIGHT = 6;
  static constexpr int RULE_START = 1;
  static constexpr int RULE_END = 4;

  // Init must follow before any text.
  GetTextPrinterDevice();

  // Keeps the interpreter and the channel, then empties both captures.
  void Init(NFInterpreter* nfi, CBufferInterface* bi);

  // Copy the plain / filtered capture into `out` (at most outsize - 1 bytes)
  // and terminate it: the bytes copied, or -22 for a null `out` or an
  // outsize of 0 or less.
  int GetString(char* out, int outsize) const;
  int GetFiltered(char* out, int outsize) const;

  // Formats (256-byte limit) and captures through PrintString.
  int Print(const char* fmt, ...) override
      __attribute__((format(printf, 2, 3)));
  void CondensedOn() override;
  void CondensedOff() override;
  void BoldOn() override;
  void BoldOff() override;
  void ItalicOn() override;
  void ItalicOff() override;
  void UnderlineOn() override;
  void UnderlineOff() override;
  int GetGraphicWidth() override { return GRAPHIC_WIDTH; }
  PrinterStatus GetStatus() override { return ReadyPrinterStatus(0); }
  BOOL CanPrint() override { return 1; }
  BOOL OpenCashDrawer(uint32_t, uint32_t) override { return 1; }
  // Empties both captures.
  void SetDefaultValues() override;
  // Captures one character; 1.
  int PrintCharacter(char c) override;
  // Runs the `size` bytes through the escape-language scanner, always;
  // returns size.
  int PrintString(const char* s, int size) override;
  EPrinterType GetPrinterType() override { return TEXT_PRN; }

 private:
  void AddFiltered(const char* code, int length);
  static int CopyOut(const char* capture, int length, char* out, int outsize);

  CBufferInterface* m_Comm;
  NFInterpreter* m_NFI;
  char internalString[INTERNAL_STRING_SIZE];
  char savedString[INTERNAL_STRING_SIZE];
  char filteredString[INTERNAL_STRING_SIZE];
  int savedPos;
  int filteredPos;
};

#endif  // VELQARA_PRINTER_GET_TEXT_PRINTER_DEVICE_H_
