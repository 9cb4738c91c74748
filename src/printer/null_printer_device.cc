/*
 * Builds a fixed ready status, setting every field because the record has no default values.
 */
#include "printer/null_printer_device.h"

PrinterStatus NullPrinterDevice::GetStatus() {
  PrinterStatus status;
  status.coverOpen = 0;
  status.paperPresent = 1;
  status.paperNearEnd = 0;
  status.cutterError = 0;
  status.headOverheat = 0;
  status.headLowVoltage = 0;
  status.drawerState = 1;
  return status;
}
