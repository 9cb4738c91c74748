/*
 * Converts between a 32-bit count of seconds and calendar fields, and parses and prints such
 * times. Both directions use DaysBeforeYear and cum_days_in_month, so a valid date survives the
 * trip to seconds and back; IsValid tests exactly that, and Set stores only what IsValid accepts.
 * SetFromStr and GetCurrentDateTime store through Set, while the pattern printers break the
 * seconds down into an RtcCalendar and hand its fields to FormatByPattern. The summer-time flag
 * comes from a bridge command.
 */
#include "foundation/rtc_time.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/clock.h"

const unsigned long matlong[5] = {0, 1, 60, 3600, 86400};

// The 13th entry is the length of the year, so entry[m] - entry[m - 1] gives the days of month m
// for December too.
const uint16_t cum_days_in_month[2][13] = {
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
};

const char* const MonthsLongPT[12] = {
    "JANEIRO", "FEVEREIRO", "MAR\xC7O",    "ABRIL",   "MAIO",     "JUNHO",
    "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO",
};

namespace {

const int kLeapRow = 0;
const int kCommonRow = 1;
const uint32_t kSecondsPerDay = 86400;

// Leap days of the years before `year` (year 1 on), Gregorian.
uint32_t LeapDaysBefore(int year) {
  // For 2001, y is 2000 and the result 500 - 20 + 5 = 485; for 1970 it is 492 - 19 + 4 = 477. The
  // difference, 8, is the leap days from 1972 to 2000.
  const int y = year - 1;
  return static_cast<uint32_t>(y / 4 - y / 100 + y / 400);
}

// Days from 1970-01-01 to the first day of `year` (1970 on).
uint32_t DaysBeforeYear(int year) {
  return static_cast<uint32_t>(year - 1970) * 365u + LeapDaysBefore(year) -
         LeapDaysBefore(1970);
}

// The parameter has 64 bits so that a sum of two 32-bit counts arrives whole; added in 32 bits it
// could wrap to a small value and pass the limit.
uint32_t LimitToMaxTime(uint64_t seconds) {
  return seconds > kRtcMaxTime ? kRtcMaxTime : static_cast<uint32_t>(seconds);
}

// Days before `month` within a year of the given row; a month outside the
// table adds nothing (such a calendar value never validates).
uint32_t DaysBeforeMonth(int row, unsigned month) {
  if (month < 1 || month > 13) return 0;
  return cum_days_in_month[row][month - 1];
}

// Writes `value` zero-padded to `width` digits at out; returns the count.
int WritePadded(char* out, int width, long value) {
  char digits[32];
  int n = snprintf(digits, sizeof(digits), "%0*ld", width, value);
  memcpy(out, digits, static_cast<size_t>(n));
  return n;
}

// Walks a pattern and replaces each run of one of `letters` by its field.
// values[i] belongs to letters[i]; a run of exactly two 'y' prints the year
// modulo 1000.
char* FormatByPattern(const char* pattern, const char* letters,
                      const long* values, char* out) {
  char* w = out;
  const char* p = pattern;
  while (*p != '\0') {
    // The loop condition keeps the terminator out of here; strchr would find it at the end of
    // letters and give an index past values.
    const char* hit = strchr(letters, *p);
    if (hit == nullptr) {
      *w++ = *p++;
      continue;
    }
    int run = 0;
    while (p[run] == *p) ++run;
    long value = values[hit - letters];
    if (*p == 'y' && run == 2) value %= 1000;
    // The run length is a minimum width: year 2024 under a single 'y' still writes four digits.
    w += WritePadded(w, run, value);
    p += run;
  }
  *w = '\0';
  return out;
}

}  // namespace

bool RtcIsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int RtcDaysInMonth(int month, int year) {
  if (month < 1 || month > 12) return 0;
  const int row = RtcIsLeapYear(year) ? kLeapRow : kCommonRow;
  return cum_days_in_month[row][month] - cum_days_in_month[row][month - 1];
}

// ---------------------------------------------------------------- RtcCalendar

RtcCalendar::RtcCalendar()
    : second(0), minute(0), hour(0), day(1), day_of_week(0), month(1),
      year(1970) {}

// The order is second, minute, hour, the reverse of RtcAbsoluteTime::Set. Neither setter checks
// its values.
RtcCalendar* RtcCalendar::setTime(unsigned char s, unsigned char m,
                                  unsigned char h) {
  second = s;
  minute = m;
  hour = h;
  return this;
}

RtcCalendar* RtcCalendar::setDate(unsigned char d, unsigned char dw,
                                  unsigned char mo, unsigned short y) {
  day = d;
  day_of_week = dw;
  month = mo;
  year = y;
  return this;
}

RtcCalendar& RtcCalendar::operator=(RtcAbsoluteTime abs_t) {
  uint32_t s = abs_t.Seconds();
  uint32_t u = s / kSecondsPerDay;
  second = static_cast<uint8_t>(s % 60);
  minute = static_cast<uint8_t>((s / 60) % 60);
  hour = static_cast<uint8_t>((s / 3600) % 24);
  // Day 0, 1970-01-01, was a Thursday, which is 4 when Sunday is 0.
  day_of_week = static_cast<uint8_t>((u + 4) % 7);

  // The year of day u: u / 365 years on from 1970 is that year or the one
  // after it (the leap days of 32 bits of seconds are far fewer than 365).
  int y = 1970 + static_cast<int>(u / 365);
  while (y > 1970 && DaysBeforeYear(y) > u) --y;
  // For 1972-12-31, u is 1095 and u / 365 suggests 1973, but that year starts at day 1096, so y
  // steps back to 1972 and r is 1095 - 730 = 365. The month search then stops at 12 and the day is
  // 365 - 335 + 1 = 31.
  const uint32_t r = u - DaysBeforeYear(y);
  year = static_cast<uint16_t>(y);
  const int row = RtcIsLeapYear(y) ? kLeapRow : kCommonRow;
  int m = 1;
  while (m < 12 && cum_days_in_month[row][m] <= r) ++m;
  month = static_cast<uint8_t>(m);
  day = static_cast<uint8_t>(r - cum_days_in_month[row][m - 1] + 1);
  return *this;
}

// An impossible date moves on to a real one: 30/02/2023 comes back as 02/03/2023 and fails. The
// time fields are not compared, so they matter only when they carry past midnight, as hour 24
// does.
int RtcCalendar::IsValid() const {
  RtcAbsoluteTime t;
  t = *this;
  RtcCalendar back;
  back = t;
  return back.day == day && back.month == month && back.year == year ? 1 : 0;
}

char* RtcCalendar::DateAndTime(char* return_string) const {
  // Fields out of their range could give more than 19 characters: the
  // caller's 20 bytes are never passed.
  char text[64];
  snprintf(text, sizeof(text), "%02u/%02u/%04u %02u:%02u:%02u",
           static_cast<unsigned>(day), static_cast<unsigned>(month),
           static_cast<unsigned>(year), static_cast<unsigned>(hour),
           static_cast<unsigned>(minute), static_cast<unsigned>(second));
  // Every field prints at least its padded width, so the text has 19 characters or more and the 20
  // bytes copied are all initialized.
  text[19] = '\0';
  memcpy(return_string, text, 20);
  return return_string;
}

// ------------------------------------------------------------ RtcRelativeTime

RtcRelativeTime RtcRelativeTime::operator+(RtcRelativeTime t) const {
  return RtcRelativeTime(LimitToMaxTime(uint64_t{s} + t.s));
}

RtcRelativeTime RtcRelativeTime::operator-(RtcRelativeTime t) const {
  // The subtraction is unsigned, so a longer t has to be caught first or the result would wrap to
  // a huge duration.
  return RtcRelativeTime(t.s < s ? s - t.s : 0);
}

// Hours are not reduced modulo 24: 93600 seconds give "26:00:00".
int RelTime2str(RtcRelativeTime* srcRelativeTime, char* buf) {
  uint32_t s = srcRelativeTime->Seconds();
  return sprintf(buf, "%02lu:%02lu:%02lu",
                 static_cast<unsigned long>(s / 3600),
                 static_cast<unsigned long>((s / 60) % 60),
                 static_cast<unsigned long>(s % 60));
}

// ------------------------------------------------------------ RtcAbsoluteTime

RtcAbsoluteTime& RtcAbsoluteTime::operator=(RtcCalendar cal) {
  // The day count in 16 bits and the seconds in 32 bits, as the printer's
  // clock keeps them.
  int year = cal.year;
  // A year before 1970 gives a negative count that wraps. The conversion back never yields a year
  // below 1970, so IsValid rejects such a date.
  uint32_t days = year >= 1970 ? DaysBeforeYear(year)
                               : static_cast<uint32_t>((year - 1970) * 365);
  int row = RtcIsLeapYear(year) ? kLeapRow : kCommonRow;
  days += DaysBeforeMonth(row, cal.month);
  days += static_cast<uint32_t>(cal.day) - 1;
  days &= 0xFFFF;
  // The product is taken modulo 2^32. Day 49710, 2106-02-07, is the last that can fit; later dates
  // wrap to earlier ones, which IsValid notices because the date changes.
  s = days * kSecondsPerDay + uint32_t{cal.hour} * 3600 +
      uint32_t{cal.minute} * 60 + cal.second;
  return *this;
}

RtcAbsoluteTime RtcAbsoluteTime::operator+(RtcRelativeTime t) const {
  RtcAbsoluteTime sum;
  sum.s = LimitToMaxTime(uint64_t{s} + t.Seconds());
  return sum;
}

RtcAbsoluteTime RtcAbsoluteTime::operator-(RtcRelativeTime t) const {
  RtcAbsoluteTime diff;
  // The limit still matters in a difference, because assigning a plain number can store a moment
  // beyond kRtcMaxTime.
  diff.s = t.Seconds() < s ? LimitToMaxTime(s - t.Seconds()) : 0;
  return diff;
}

RtcRelativeTime RtcAbsoluteTime::operator-(RtcAbsoluteTime t) const {
  return RtcRelativeTime(t.s < s ? LimitToMaxTime(s - t.s) : 0);
}

int RtcAbsoluteTime::Set(int day, int month, int year, int hour, int minute,
                         int second) {
  // A field that does not fit its calendar slot would wrap into another,
  // seemingly valid value: refuse it.
  if (day < 0 || day > 0xFF || month < 0 || month > 0xFF || year < 0 ||
      year > 0xFFFF || hour < 0 || hour > 0xFF || minute < 0 ||
      minute > 0xFF || second < 0 || second > 0xFF) {
    return 0;
  }
  RtcCalendar cal;
  // The weekday can be 0 because the conversion to seconds ignores it.
  cal.setDate(static_cast<unsigned char>(day), 0,
              static_cast<unsigned char>(month),
              static_cast<unsigned short>(year));
  cal.setTime(static_cast<unsigned char>(second),
              static_cast<unsigned char>(minute),
              static_cast<unsigned char>(hour));
  if (!cal.IsValid()) return 0;
  *this = cal;
  return 1;
}

// Pattern and text advance together, one character each, so a digit belongs to the letter at the
// same index. Digits gather in collected until the field has two, or four for 'Y', and only then
// is the field stored. With "DD/MM/YYYY" and "05/11/2023", day becomes 5 at index 1, month 11 at
// index 4 and year 2023 at index 9.
int RtcAbsoluteTime::SetFromStr(const char* szFormat, const char* str) {
  const int kMaxPattern = 100;
  if (szFormat == nullptr || str == nullptr) return 0;
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  char collected[4];
  int count = 0;
  for (int i = 0; i < kMaxPattern && szFormat[i] != '\0' && str[i] != '\0';
       ++i) {
    int* field;
    switch (szFormat[i]) {
      case 'D': field = &day; break;
      case 'M': field = &month; break;
      case 'Y': field = &year; break;
      case 'h': field = &hour; break;
      case 'm': field = &minute; break;
      case 's': field = &second; break;
      // This continues the for loop: separators are skipped without being compared with the text.
      default: continue;
    }
    if (str[i] < '0' || str[i] > '9') continue;
    // A pattern such as "YYYD" reaches four digits under a letter that wants two, so they are not
    // consumed; without this reset the next digit would be written past collected.
    if (count == 4) count = 0;  // never more than a year's digits
    collected[count++] = str[i];
    int wanted = szFormat[i] == 'Y' ? 4 : 2;
    if (count == wanted) {
      int value = 0;
      for (int k = 0; k < count; ++k) value = value * 10 + (collected[k] - '0');
      *field = value;
      count = 0;
    }
  }
  // Fields that were never completed are still 0, so an empty text also ends here. A pattern with
  // only a time leaves day and month at 0, and Set then refuses any time but midnight.
  if (day == 0 && month == 0 && year == 0 && hour == 0 && minute == 0 &&
      second == 0) {
    return 1;
  }
  return Set(day, month, year, hour, minute, second);
}

int RtcAbsoluteTime::GetCurrentDateTime() {
  struct tm local;
  if (velqara::ClockLocalNow(&local)) {
    // struct tm counts months from 0 and years from 1900. If the clock cannot be read or Set
    // refuses the date, the earlier value stays.
    Set(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
        local.tm_min, local.tm_sec);
  }
  return 1;
}

char* RtcAbsoluteTime::ToStrDate(const char* szFormat, char* szData) const {
  RtcCalendar cal;
  cal = *this;
  // The order must match the letters "dmy", since FormatByPattern pairs them by index. An 'm' is
  // the month here but the minute in ToStrTime, which is why date and time take separate patterns.
  const long values[] = {cal.day, cal.month, cal.year};
  return FormatByPattern(szFormat, "dmy", values, szData);
}

char* RtcAbsoluteTime::ToStrTime(const char* szFormat, char* szHora) const {
  RtcCalendar cal;
  cal = *this;
  const long values[] = {cal.hour, cal.minute, cal.second};
  return FormatByPattern(szFormat, "hms", values, szHora);
}

char* RtcAbsoluteTime::ToStrDate(char* szData) const {
  return ToStrDate("dd/mm/yyyy", szData);
}

char* RtcAbsoluteTime::ToStrTime(char* szHora) const {
  return ToStrTime("hh:mm:ss", szHora);
}

char* RtcAbsoluteTime::ToStrDateTime(char* szDataHora) const {
  return ToStrDateTime("dd/mm/yyyy", "hh:mm:ss", szDataHora);
}

char* RtcAbsoluteTime::ToStrDateTime(const char* szDateFormat,
                                     const char* szTimeFormat,
                                     char* szDataHora) const {
  ToStrDate(szDateFormat, szDataHora);
  size_t n = strlen(szDataHora);
  // The blank replaces the date's terminator; ToStrTime writes the new one.
  szDataHora[n] = ' ';
  ToStrTime(szTimeFormat, szDataHora + n + 1);
  return szDataHora;
}

char* RtcAbsoluteTime::ToStrDateTimeSummerFlag(
    char* szDataHoraSummerTime) const {
  ToStrDate("ddmmyyyy", szDataHoraSummerTime);
  ToStrTime("hhmmss", szDataHoraSummerTime + 8);
  RtcAbsoluteTime probe = *this;
  // The date fills bytes 0 to 7 and the time 8 to 13. The flag is the bridge's answer at the time
  // of this call; the moment held here is not sent with the request.
  szDataHoraSummerTime[14] = probe.GetHorarioVerao() == 1 ? 'V' : ' ';
  szDataHoraSummerTime[15] = '\0';
  return szDataHoraSummerTime;
}

int RtcAbsoluteTime::GetSummerTime(DEV_BRIDGE_CMD* dev_bridge) {
  dev_bridge->cmd = BRIDGE_CMD_GET_SUMMER_TIME;
  return bridge_command(dev_bridge);
}

int RtcAbsoluteTime::GetHorarioVerao() {
  DEV_BRIDGE_CMD request;
  memset(&request, 0, sizeof(request));
  // A result of 0 from the bridge means success; anything else is reported as no summer time.
  if (GetSummerTime(&request) != 0) return 0;
  return request.summer_time;
}

const char* RtcAbsoluteTime::GetTextMonthFull(int month) {
  if (month < 1 || month > 12) return "";
  return MonthsLongPT[month - 1];
}
