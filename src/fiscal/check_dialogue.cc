#include "fiscal/check_dialogue.h"

namespace {

int NotConfirmed(int, int) { return -1; }

CheckKeyboardConfirm g_confirm = NotConfirmed;

}  // namespace

int CheckConfirmByKeyboard(int keycount, int timeout) { return g_confirm(keycount, timeout); }

CheckKeyboardConfirm SetCheckKeyboardConfirm(CheckKeyboardConfirm confirm) {
  CheckKeyboardConfirm previous = g_confirm;
  g_confirm = confirm != nullptr ? confirm : NotConfirmed;
  return previous;
}
