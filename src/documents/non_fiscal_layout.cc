/*
 * Prints the GNF counter line, left open for the caller to end, and title lines, which end
 * themselves; neither checks the device for null.
 */
#include "documents/non_fiscal_layout.h"

#include "documents/document_frame.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "printer/printer_device.h"

void PrintGnfLine(PrinterDevice* device, FiscalDataController* fdc, RtcAbsoluteTime start) {
  PrintDocumentLine(device, fdc, start, " GNF:%09d", fdc->Contador_Get(COUNTER_GNF));
}

void PrintTitle(PrinterDevice* device, const char* text) {
  device->Print("%s", text);
  device->NewLine(1);
}
