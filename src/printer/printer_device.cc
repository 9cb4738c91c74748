/*
 * Keeps the process-wide device pointer, swapped and read atomically without a lock, and the
 * helpers devices share for repeating a text, formatting it and reporting a ready status.
 */
#include "printer/printer_device.h"

#include <stdio.h>

#include <atomic>

#include "platform/os/kernel.h"

namespace {

// Published with release order, loaded with acquire order: a thread that
// sees the pointer sees the device it points to constructed.
std::atomic<PrinterDevice*> printerDevice{nullptr};

}  // namespace

PrinterDevice* CurrentPrinterDevice() { return printerDevice.load(std::memory_order_acquire); }

PrinterDevice* SetCurrentPrinterDevice(PrinterDevice* device) {
  return printerDevice.exchange(device, std::memory_order_acq_rel);
}

int PrinterDevice::PrintRepeat(const char* str, int n) {
  int total = 0;
  for (int i = 0; i < n; ++i) {
    int printed = Print("%s", str);
    // A negative result is skipped, not subtracted: results of 5, -1 and 5 total 10.
    if (printed > 0) total += printed;
  }
  return total;
}

void PrinterDevice::waitPrinterDevice() {
  while (CurrentPrinterDevice() == nullptr) {
    Sleep(100);
  }
}

int PrinterDevice::FormatText(char* buf, int size, const char* fmt,
                              va_list args) {
  if (size > 0) buf[0] = '\0';
  if (fmt == nullptr || fmt[0] == '\0') return 0;
  if (size <= 0) return -1;
  int length = vsnprintf(buf, static_cast<size_t>(size), fmt, args);
  // vsnprintf returns the length the whole text needs, terminator excluded, so with size 8 a text
  // of 8 characters returns 8 and is refused, while 7 fit.
  if (length < 0 || length >= size) {
    buf[0] = '\0';
    return -1;
  }
  return length;
}

PrinterStatus ReadyPrinterStatus(BOOL drawerState) {
  PrinterStatus status;
  status.coverOpen = 0;
  status.paperPresent = 1;
  status.paperNearEnd = 0;
  status.cutterError = 0;
  status.headOverheat = 0;
  status.headLowVoltage = 0;
  status.drawerState = drawerState;
  return status;
}
