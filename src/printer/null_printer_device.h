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

#include "printer/inert_printer_device.h"

class NullPrinterDevice : public InertPrinterDevice {
 public:
  // Declared for symmetry with the thermal device; unused here.
  static constexpr int GRAPHIC_WIDTH = 640;
  static constexpr int INTERNAL_STRING_SIZE = 1024;
  static constexpr int RULE_WIDTH = 640;
  static constexpr int RULE_HEIGHT = 6;
  static constexpr int RULE_START = 1;
  static constexpr int RULE_END = 4;

  int Print(const char*, ...) override { return 0; }
  PrinterStatus GetStatus() override { return ReadyPrinterStatus(1); }
  int PrintCharacter(char) override { return 1; }
  int PrintString(const char*, int size) override { return size; }
  EPrinterType GetPrinterType() override { return NULL_PRN; }
};

#endif  // VELQARA_PRINTER_NULL_PRINTER_DEVICE_H_
