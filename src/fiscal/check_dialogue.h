// The operator's answer to a check's confirmation dialogue.
//
// The clock adjustment and the table clearing print a confirmation text and
// wait until the operator presses "Confirma" `keycount` times within
// `timeout` seconds. CheckConfirmByKeyboard answers 0 when the operator
// confirmed and a negative number when the operator cancelled, the time ran
// out, the printer is not ready or the keyboard is busy.
//
// The answer is the mode manager's ConfirmByKeyboard (the keyboard and the
// printer of the global printer device, the platform clock). Tests may
// install another with SetCheckKeyboardConfirm (null: ConfirmByKeyboard
// again), which returns the one it replaces. Not synchronised.
#ifndef VELQARA_FISCAL_CHECK_DIALOGUE_H_
#define VELQARA_FISCAL_CHECK_DIALOGUE_H_

typedef int (*CheckKeyboardConfirm)(int keycount, int timeout);

int CheckConfirmByKeyboard(int keycount, int timeout);
CheckKeyboardConfirm SetCheckKeyboardConfirm(CheckKeyboardConfirm confirm);

#endif  // VELQARA_FISCAL_CHECK_DIALOGUE_H_
