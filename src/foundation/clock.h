// The one source of "now" for the whole library.
//
// Everything that needs the current date or time (RtcAbsoluteTime::
// GetCurrentDateTime, the log, the clock bridge) reads it here, so tests can
// fix the time. By default the clock is the host's system clock.
//
//   ClockNow()            seconds since 1970-01-01 00:00:00 UTC (as time()).
//   ClockLocalNow(&tm)    the same moment broken down in the host's local
//                         time zone (TZ); false when it cannot be converted.
//   SetFixedClock(t)      from now on ClockNow() answers t (UTC seconds).
//   SetFixedLocalClock(d, mo, y, h, mi, s)
//                         fixes the clock at that local date and time in the
//                         current TZ; false when the date cannot be formed.
//   UseSystemClock()      back to the system clock.
//   ScopedFixedClock      fixes the clock for one scope, then restores the
//                         system clock.
//   SetClockSource(f)     from now on ClockNow() answers f() (null: back to
//                         the fixed or system clock); for a host that keeps
//                         the printer's own clock (the printer simulator, the
//                         sample generator). Answers the source it replaces.
//
// The setters are meant for tests and that host; they are thread-safe but
// the library never calls them.
#ifndef VELQARA_FOUNDATION_CLOCK_H_
#define VELQARA_FOUNDATION_CLOCK_H_

#include <cstdint>
#include <ctime>

namespace velqara {

int64_t ClockNow();
bool ClockLocalNow(struct tm* out);

void SetFixedClock(int64_t utc_seconds);
bool SetFixedLocalClock(int day, int month, int year, int hour, int minute,
                        int second);
void UseSystemClock();
typedef int64_t (*ClockSource)();
ClockSource SetClockSource(ClockSource source);

class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(int64_t utc_seconds) { SetFixedClock(utc_seconds); }
  ScopedFixedClock(int day, int month, int year, int hour, int minute,
                   int second) {
    SetFixedLocalClock(day, month, year, hour, minute, second);
  }
  ~ScopedFixedClock() { UseSystemClock(); }
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
};

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_CLOCK_H_
