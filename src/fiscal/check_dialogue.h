// The operator's answer to a check's confirmation dialogue.
//
// The clock adjustment and the table clearing print a confirmation text and
// wait until the operator presses "Confirma" `keycount` times within
// `timeout` seconds. CheckConfirmByKeyboard answers 0 when the operator
// confirmed and a negative number when the operator cancelled, the time ran
// out, the printer is not ready or the keyboard is busy.
//
// The answer is the mode manager's ConfirmByKeyboard (the keyboard and the
// printer of the global printer device, the platform clock), or the one in
// the installed FirmwareServices' check_keyboard_confirm
// (platform/services/firmware_services.h).
#ifndef VELQARA_FISCAL_CHECK_DIALOGUE_H_
#define VELQARA_FISCAL_CHECK_DIALOGUE_H_

typedef int (*CheckKeyboardConfirm)(int keycount, int timeout);

int CheckConfirmByKeyboard(int keycount, int timeout);

class PrinterDevice;

// Ends a confirmation dialogue printed on `printer`: two line ends, a rule,
// twelve line ends, left alignment, the wait for printing, then the wait
// for "Confirma" pressed 5 times within 40 s. True when confirmed;
// otherwise prints the cancellation, centred ("Cancelado pelo Usuário"
// after a rule when `rule_before_cancel`), and answers false.
bool EndDialogueAndConfirm(PrinterDevice* printer, bool rule_before_cancel);

#endif  // VELQARA_FISCAL_CHECK_DIALOGUE_H_
