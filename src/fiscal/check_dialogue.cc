/*
 * Finishes a printed confirmation text, waits for the operator's keys through the installed
 * keyboard routine or the default one, and prints the cancellation on any negative answer.
 */
#include "fiscal/check_dialogue.h"

#include "mode_manager/mode_service.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"

int CheckConfirmByKeyboard(int keycount, int timeout) {
  CheckKeyboardConfirm confirm = InstalledFirmwareServices().check_keyboard_confirm;
  return (confirm != nullptr ? confirm : ConfirmByKeyboard)(keycount, timeout);
}

bool EndDialogueAndConfirm(PrinterDevice* printer, bool rule_before_cancel) {
  printer->NewLine(2);
  printer->HorizontalRule();
  printer->NewLine(12);
  printer->LeftAlign();
  // The 40 s start after this wait, so printing the prompt does not use them up.
  printer->WaitPrinting();
  if (CheckConfirmByKeyboard(5, 40) >= 0) return true;
  printer->CenterAlign();
  if (rule_before_cancel) printer->HorizontalRule();
  printer->Print("%s", "Cancelado pelo Usu\xE1rio");
  printer->NewLine(1);
  printer->HorizontalRule();
  printer->NewLine(12);
  printer->WaitPrinting();
  return false;
}
