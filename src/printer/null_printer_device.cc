#include "printer/null_printer_device.h"

PrinterStatus NullPrinterDevice::GetStatus() { return ReadyPrinterStatus(1); }
