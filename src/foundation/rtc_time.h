// Dates and times.
//
// Every moment is a count of whole seconds since 1970-01-01 00:00:00 in local
// time, held in 32 bits: RtcAbsoluteTime for a moment, RtcRelativeTime for a
// duration. 0 stands for "not set". Sums stop at kRtcMaxTime
// (2099-12-31 23:59:59) and differences never go below 0.
//
// RtcCalendar is the broken-down form. Its conversions follow the Gregorian
// calendar (2100 is a common year), as RtcIsLeapYear does.
// Only Set, SetFromStr and RtcCalendar::IsValid check a date; assigning an
// RtcCalendar directly converts whatever its fields hold.
//
// The text functions write into caller buffers with no size: the caller
// provides room for the pattern's output and a terminator (19 + 1 bytes for
// date and time).
//
// RtcTime, RtcAbsoluteTime, RtcRelativeTime and RtcCalendar are plain values,
// trivially copyable, and are stored byte for byte inside fixed-size records.
#ifndef VELQARA_FOUNDATION_RTC_TIME_H_
#define VELQARA_FOUNDATION_RTC_TIME_H_

#include <cstdint>
#include <type_traits>

#include "foundation/clock_bridge.h"

typedef int BOOL;

// 2099-12-31 23:59:59, the last moment that sums of times reach.
const uint32_t kRtcMaxTime = 4102444799u;

// The longest a fiscal day may operate: 26 hours, in seconds. Shared by the
// fiscal day and every unit that checks the operating time.
const uint32_t MAX_TEMPO_OPERACIONAL = 93600u;

// Ready-made times: zero, one second, one minute, one hour, one day.
extern const unsigned long matlong[5];

// Days before month k + 1; row 0 for leap years, row 1 for common years.
extern const uint16_t cum_days_in_month[2][13];

// Upper-case month names, Windows-1252.
extern const char* const MonthsLongPT[12];

class RtcAbsoluteTime;

// The Gregorian leap rule: divisible by 4, and not by 100 unless by 400.
// Every computation of the calendar in the system uses it.
bool RtcIsLeapYear(int year);

// Days of month 1 to 12 of `year`; 0 for any other month.
int RtcDaysInMonth(int month, int year);

class RtcCalendar {
 public:
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t day;
  uint8_t day_of_week;  // 0 is Sunday
  uint8_t month;
  uint16_t year;

  // 01/01/1970 00:00:00, a Thursday stored as day_of_week 0.
  RtcCalendar();

  RtcCalendar* setTime(unsigned char s, unsigned char m, unsigned char h);
  RtcCalendar* setDate(unsigned char d, unsigned char dw, unsigned char mo,
                       unsigned short y);

  RtcCalendar(const RtcCalendar&) = default;
  RtcCalendar& operator=(const RtcCalendar&) = default;
  RtcCalendar& operator=(RtcAbsoluteTime abs_t);

  // 1 when converting to seconds and back gives the same day, month and
  // year; else 0.
  int IsValid() const;

  // "dd/mm/yyyy hh:mm:ss" and a terminator (20 bytes); returns the buffer.
  char* DateAndTime(char* return_string) const;
};

class RtcTime {
 public:
  uint32_t s;

  uint32_t Seconds() const { return s; }
};

class RtcRelativeTime : public RtcTime {
 public:
  RtcRelativeTime() { s = 0; }
  RtcRelativeTime(unsigned long sec) { s = static_cast<uint32_t>(sec); }

  RtcRelativeTime& operator=(unsigned long sec) {
    s = static_cast<uint32_t>(sec);
    return *this;
  }
  RtcRelativeTime(const RtcRelativeTime&) = default;
  RtcRelativeTime& operator=(const RtcRelativeTime&) = default;

  RtcRelativeTime operator+(RtcRelativeTime t) const;  // saturates
  RtcRelativeTime operator-(RtcRelativeTime t) const;  // 0 when t is longer

  bool operator==(RtcRelativeTime t) const { return s == t.s; }
  bool operator!=(RtcRelativeTime t) const { return s != t.s; }
  bool operator>(RtcRelativeTime t) const { return s > t.s; }
  bool operator>=(RtcRelativeTime t) const { return s >= t.s; }
};

class RtcAbsoluteTime : public RtcTime {
 public:
  RtcAbsoluteTime() { s = 0; }

  RtcAbsoluteTime& operator=(unsigned long sec) {
    s = static_cast<uint32_t>(sec);
    return *this;
  }
  RtcAbsoluteTime(const RtcAbsoluteTime&) = default;
  RtcAbsoluteTime& operator=(const RtcAbsoluteTime&) = default;
  RtcAbsoluteTime& operator=(RtcCalendar cal);  // no validation

  bool operator==(RtcAbsoluteTime t) const { return s == t.s; }
  bool operator!=(RtcAbsoluteTime t) const { return s != t.s; }
  bool operator<(RtcAbsoluteTime t) const { return s < t.s; }
  bool operator<=(RtcAbsoluteTime t) const { return s <= t.s; }
  bool operator>(RtcAbsoluteTime t) const { return s > t.s; }
  bool operator>=(RtcAbsoluteTime t) const { return s >= t.s; }

  RtcAbsoluteTime operator+(RtcRelativeTime t) const;  // saturates
  RtcAbsoluteTime operator-(RtcRelativeTime t) const;  // 0 when t is longer
  RtcRelativeTime operator-(RtcAbsoluteTime t) const;  // 0 when t is later

  // 1 and the value set when the date is valid; 0 and the value unchanged
  // otherwise (also for a field that does not fit its calendar field).
  int Set(int day, int month, int year, int hour, int minute, int second);

  // Parses str by a pattern of 'D', 'M', 'Y', 'h', 'm', 's' (for example
  // "DD/MM/YYYY hh:mm:ss"). All-zero fields leave the value unchanged and
  // return 1; otherwise returns what Set returns. Stops at the end of str
  // and considers at most 100 pattern characters.
  int SetFromStr(const char* szFormat, const char* str);

  // The clock's current local date and time; returns 1.
  int GetCurrentDateTime();

  // Pattern formatting: each run of 'd', 'm', 'y' (date) or 'h', 'm', 's'
  // (time) becomes the field zero-padded to the run's length ("yy" is the
  // year modulo 1000); other characters are copied. Return the buffer.
  char* ToStrDate(const char* szFormat, char* szData) const;
  char* ToStrTime(const char* szFormat, char* szHora) const;
  char* ToStrDate(char* szData) const;  // "dd/mm/yyyy"
  char* ToStrTime(char* szHora) const;  // "hh:mm:ss"
  char* ToStrDateTime(char* szDataHora) const;  // "dd/mm/yyyy hh:mm:ss"
  char* ToStrDateTime(const char* szDateFormat, const char* szTimeFormat,
                      char* szDataHora) const;
  // "ddmmyyyy" "hhmmss" then 'V' in summer time, else a blank (15 chars).
  char* ToStrDateTimeSummerFlag(char* szDataHoraSummerTime) const;

  // Asks the bridge for the summer-time state (command 57); returns the
  // bridge's result.
  int GetSummerTime(DEV_BRIDGE_CMD* dev_bridge);
  // 1 in summer time; 0 otherwise or when the request fails (always 0 on
  // this platform).
  int GetHorarioVerao();

  // The upper-case name of month 1 to 12; "" otherwise.
  static const char* GetTextMonthFull(int month);
};

static_assert(sizeof(RtcCalendar) == 8, "RtcCalendar is 8 bytes");
static_assert(sizeof(RtcAbsoluteTime) == 4, "RtcAbsoluteTime is 4 bytes");
static_assert(sizeof(RtcRelativeTime) == 4, "RtcRelativeTime is 4 bytes");
static_assert(std::is_trivially_copyable<RtcCalendar>::value, "byte copies");
static_assert(std::is_trivially_copyable<RtcAbsoluteTime>::value, "byte copies");
static_assert(std::is_trivially_copyable<RtcRelativeTime>::value, "byte copies");

// "hh:mm:ss" of a duration (hours not limited to 24); returns the count of
// characters written. buf needs room for the hours' digits plus 7 bytes.
int RelTime2str(RtcRelativeTime* srcRelativeTime, char* buf);

// A moment of the fiscal memory with its summer-time flag.
class LocalTimeStamp {
 public:
  RtcAbsoluteTime timeStamp;
  BOOL verao;  // 1 when taken in summer time

  LocalTimeStamp() : verao(0) {}
  LocalTimeStamp(const LocalTimeStamp& other) = default;
  LocalTimeStamp& operator=(const LocalTimeStamp& other) = default;
  virtual ~LocalTimeStamp() {}
};

#endif  // VELQARA_FOUNDATION_RTC_TIME_H_
