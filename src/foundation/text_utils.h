// Text helpers of the library's report code: the date arguments of the
// exported functions, temporary files, and the character clean-ups of SQL
// statements and report fields. All work in place on terminated strings and
// touch only the bytes of the text (and its terminator).
#ifndef VELQARA_FOUNDATION_TEXT_UTILS_H_
#define VELQARA_FOUNDATION_TEXT_UTILS_H_

#include "foundation/rtc_time.h"

// A date argument to a moment. The text (6 to 19 characters) must hold 6,
// 8 or 14 digits once everything else is removed: DDMMYY (years 2000 to
// 2099), DDMMYYYY or DDMMYYYYhhmmss, with or without separators
// ("01/05/2016", "010516", "01052016102030"). 0 when it is not a valid date.
RtcAbsoluteTime StrToDate(const char* strDate);
// The same into *date, answering whether the text names a valid date: the
// moment alone cannot say so for "01/01/1970", which is the zero moment.
bool StrToDate(const char* strDate, RtcAbsoluteTime* date);

// Removes the file; 1 on success, else logs the failure and returns 0.
int RemoveTempFile(const char* strFileName);

// Copies only the digits of in to out and terminates out (out needs room
// for strlen(in) + 1 bytes).
void RetiraCaracter(const char* in, char* out);

// Replaces every `from` by `to` (from must not be the terminator).
char* CharReplace(char* str, char from, char to);
// Removes every toRemove, closing the gaps.
char* CharRemove(char* str, char toRemove);
// Removes leading and trailing blanks (' ' only).
char* CharTrim(char* str);
// Change only 'A'..'Z' / 'a'..'z'.
char* StrToLower(char* str);
char* StrToUpper(char* str);

// Writes in to out padded to len with c (at most 20 padding characters):
// before the text when reverse is 0, after it otherwise. Returns the length
// written. out needs room for strlen(in) + 21 bytes.
int PreencheComChar(const char* in, char* out, int len, char c, int reverse);

// 1 when one of the first `tam` characters of the field, before its
// terminator, is not '0'; 0 for an empty field or one of '0's only (a CNPJ,
// serial number or registration made of zeros is no value).
int CheckFieldValid(const char* field, int tam);

#endif  // VELQARA_FOUNDATION_TEXT_UTILS_H_
