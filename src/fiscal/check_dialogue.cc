#include "fiscal/check_dialogue.h"

#include "fiscal/modes/mode_service.h"
#include "printer/printer_device.h"

namespace {

CheckKeyboardConfirm g_confirm = ConfirmByKeyboard;

}  // namespace

int CheckConfirmByKeyboard(int keycount, int timeout) { return g_confirm(keycount, timeout); }

CheckKeyboardConfirm SetCheckKeyboardConfirm(CheckKeyboardConfirm confirm) {
  CheckKeyboardConfirm previous = g_confirm;
  g_confirm = confirm != nullptr ? confirm : ConfirmByKeyboard;
  return previous;
}

bool EndDialogueAndConfirm(PrinterDevice* printer, bool rule_before_cancel) {
  printer->NewLine(2);
  printer->HorizontalRule();
  printer->NewLine(12);
  printer->LeftAlign();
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
