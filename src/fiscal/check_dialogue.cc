#include "fiscal/check_dialogue.h"

#include "fiscal/modes/mode_service.h"

namespace {

CheckKeyboardConfirm g_confirm = ConfirmByKeyboard;

}  // namespace

int CheckConfirmByKeyboard(int keycount, int timeout) { return g_confirm(keycount, timeout); }

CheckKeyboardConfirm SetCheckKeyboardConfirm(CheckKeyboardConfirm confirm) {
  CheckKeyboardConfirm previous = g_confirm;
  g_confirm = confirm != nullptr ? confirm : ConfirmByKeyboard;
  return previous;
}
