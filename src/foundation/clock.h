// The one source of "now" for the whole library.
//
// Everything that needs the current date or time (RtcAbsoluteTime::
// GetCurrentDateTime, the log, the clock bridge) reads it here. The clock
// is the Env's (foundation/env.h): the host's system clock unless a host or
// a test installs another (platform/host/host_env.h has a fixed one).
//
//   ClockNow()            seconds since 1970-01-01 00:00:00 UTC (as time()).
//   ClockLocalNow(&tm)    the same moment broken down in the host's local
//                         time zone (TZ); false when it cannot be converted.
#ifndef VELQARA_FOUNDATION_CLOCK_H_
#define VELQARA_FOUNDATION_CLOCK_H_

#include <cstdint>
#include <ctime>

namespace velqara {

int64_t ClockNow();
bool ClockLocalNow(struct tm* out);

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_CLOCK_H_
