// The keyboard print menu: with the SELEÇÃO key held at power-on the
// operator prints, without a host, the X reading, the complete or
// simplified fiscal-memory reading or the journal second copy. Choices,
// dates and CRZ or COO numbers are entered by counting SELEÇÃO presses and
// confirming with CONFIRMA, while the printer prints the value being
// edited; the chosen document becomes an internal command of interface 0,
// which the executor prints later.
//
// Everything prints on the global printerDevice and reads its keys with
// GetKey, sleeping kKeyPollMs between reads (the platform's Sleep, so a
// test's fixed clock costs no time); without a device nothing is printed
// and PrintByKeyBoard returns at once. A key wait has no time limit: the
// operator ends it. Printed texts are Windows-1252.
//
// Threads: the start-up runs PrintByKeyBoard once, on its own thread, while
// it owns the keyboard and the executor already runs; the command is
// appended under MainManagerLock, since both change the internal queue of
// interface 0 and its checksum.
#ifndef VELQARA_FIRMWARE_KEYBOARD_MENU_H_
#define VELQARA_FIRMWARE_KEYBOARD_MENU_H_

#include <stdint.h>

#include "foundation/rtc_time.h"

// The digits of a date being entered (digit values 0-9, not characters):
// day tens, day units, month tens, month units, year tens, year units; the
// year is 2000 plus the last two.
constexpr int kDateDigits = 6;
constexpr int kCrzDigits = 4;
constexpr int kCooDigits = 9;

// The modes (GetFiscalMode bits) in which a document may be printed: the
// X reading and the fiscal-memory readings (MNI, MO, MBT, MIT, MIL), the
// journal second copy (MO, MBT, MIT, MIL).
constexpr int kReadingModes = 0x3E;
constexpr int kSecondCopyModes = 0x3C;

// Runs the menu once: the menu, one choice, at most one dialogue, at most
// one queued command, one paper cut. Returns 0.
int PrintByKeyBoard();

// Lets the operator enter a date, its digits starting from `start` (day,
// month, year modulo 100) or from 00/00/00 without one. The date at
// 00:00:00 after AdjustDate; the zero time when the calendar rejects it.
RtcAbsoluteTime WaitForDate(const RtcAbsoluteTime* start);

// Lets the operator enter a CRZ (isCRZ 1, 4 digits) or a COO (9 digits),
// every digit starting at 0 (a start value is not used), and returns it.
unsigned WaitForCRZorCOO(int isCRZ, const int* start);

// The editing lines: a 'v' above digit i, a feed, the value, 12 feeds and a
// wait for the print. PrintNumber prints no marker for i above 15.
void PrintDate(const uint8_t* date, int i);
void PrintNumber(const uint8_t* digits, int count, int i);

// The highest value digit i of a date may take: 3 for the day tens; 1 for
// the day units after a day tens of 3, else 9; 1 for the month tens; 2 for
// the month units after a month tens of 1, else 9; 9 for the year digits.
int GetMaxDateValid(const uint8_t* date, int i);

// Clamps the year to 1970-2099, the month to 1-12 and the day to 1-31, then
// passes the date through the platform calendar (Cal2Time, Time2Cal), which
// gives the final fields. 0; -1 for a missing argument; -2 when the
// calendar rejects the date (31/02), the fields then 01/01/1970.
int AdjustDate(int* day, int* month, int* year);

#endif  // VELQARA_FIRMWARE_KEYBOARD_MENU_H_
