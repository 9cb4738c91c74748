/*
 * Prints operator notices on the current printer and counts key presses by polling it. Both notice
 * routines first check for text and a printer able to print, then set their own alignment and end
 * by waiting for the print.
 */
#include "mode_manager/operator_panel.h"

#include "foundation/clock.h"
#include "platform/os/kernel.h"
#include "printer/printer_device.h"

namespace {

// Null or empty text prints nothing at all, not even the rules and feeds.
bool CanShow(const char* msg) {
  if (msg == nullptr || msg[0] == '\0') return false;
  PrinterDevice* printer = CurrentPrinterDevice();
  return printer != nullptr && printer->CanPrint();
}

}  // namespace

void PrintMsgNormal(const char* msg) {
  if (!CanShow(msg)) return;
  PrinterDevice* device = CurrentPrinterDevice();
  device->CenterAlign();
  device->NewLine(2);
  device->HorizontalRule();
  device->NewLine(1);
  // Passed as an argument, so a percent sign in the text prints as it stands.
  device->Print("%s", msg);
  device->NewLine(2);
  device->HorizontalRule();
  device->NewLine(13);
  device->WaitPrinting();
}

void PrintMsgExpand(const char* msg, const char* msg_date, const char* msg_err) {
  if (!CanShow(msg)) return;
  PrinterDevice* device = CurrentPrinterDevice();
  device->LeftAlign();
  device->NewLine(1);
  device->BoldOn();
  device->ExpandedOn();
  device->Print("%s", " ******* ATEN\xC7\xC3O ******* ");
  device->NewLine(2);
  device->Print("%s", msg);
  device->NewLine(2);
  device->Print("  %s", msg_date != nullptr ? msg_date : "");
  device->NewLine(1);
  device->BoldOff();
  device->ExpandedOff();
  device->Print("  %s", msg_err != nullptr ? msg_err : "");
  device->NewLine(1);
  device->BoldOn();
  device->ExpandedOn();
  device->Print("%s", " *********************** ");
  device->BoldOff();
  device->ExpandedOff();
  device->NewLine(13);
  device->WaitPrinting();
}

uint8_t GetKeyCount(uint8_t MaxCount, uint8_t MinCount, uint8_t MaxSeconds) {
  PrinterDevice* device = CurrentPrinterDevice();
  if (device == nullptr) return 0;
  const int64_t end = velqara::ClockNow() + MaxSeconds;
  uint8_t count = 0;
  for (;;) {
    int key = device->GetKey();
    if (key == kKeyConfirm) break;
    // With MaxCount 3 and MinCount 1, four presses give 1, 2, 3, 1.
    if (key == kKeySelect) count = count < MaxCount ? static_cast<uint8_t>(count + 1) : MinCount;
    // Running out of time returns the count so far, just as the confirm key does, so the caller
    // cannot tell the two apart.
    if (MaxSeconds != 0 && velqara::ClockNow() > end) break;
    Sleep(kKeyPollMs);
  }
  return count;
}
