// The printer's own notices and keys, as the mode manager uses them: a
// framed notice, an expanded warning, and the count of key presses the
// operator makes within a time limit.
//
// All print on the global printerDevice and do nothing while it is absent
// or cannot print (CanPrint 0). Texts are Windows-1252. The key count polls
// the device's keys every kKeyPollMs through the platform's Sleep and
// measures its limit on the platform clock, so a test's fixed clock and
// replaced sleep make the wait cost nothing.
#ifndef VELQARA_MODE_MANAGER_OPERATOR_PANEL_H_
#define VELQARA_MODE_MANAGER_OPERATOR_PANEL_H_

#include <stdint.h>

constexpr unsigned kKeyPollMs = 10;
// The two front-panel keys.
constexpr int kKeySelect = 1;
constexpr int kKeyConfirm = 2;

// Centred between two rules, then 13 line feeds and a wait for the print.
void PrintMsgNormal(const char* msg);
// " ******* ATENÇÃO ******* ", the message, the date and the error line, in
// bold expanded type but the error line.
void PrintMsgExpand(const char* msg, const char* msg_date, const char* msg_err);

// Counts presses of kKeySelect until kKeyConfirm comes or MaxSeconds (0: no
// limit) have passed: each press adds 1 while the count is below MaxCount,
// else sets it to MinCount. The count reached; 0 without a printer device.
uint8_t GetKeyCount(uint8_t MaxCount, uint8_t MinCount, uint8_t MaxSeconds);

#endif  // VELQARA_MODE_MANAGER_OPERATOR_PANEL_H_
