// Millisecond time-outs and the millisecond clock of the firmware.
//
// Both read the platform clock: GetTime leaves its record untouched on this
// platform, so they read the host's monotonic clock instead (ReadPlatformClock);
// a time-out therefore expires as it does on the printer. The clock is the
// Env's `monotonic` (foundation/env.h).
#ifndef VELQARA_PLATFORM_OS_TIMEOUT_TIMER_H_
#define VELQARA_PLATFORM_OS_TIMEOUT_TIMER_H_

#include <stdint.h>

#include "platform/os/kernel.h"

namespace velqara {

// Seconds and nanoseconds (below 10^9) of the platform clock.
void ReadPlatformClock(TIME* now);

}  // namespace velqara

class TimeoutTimer {
 public:
  TimeoutTimer();  // all fields 0

  // Arms the time-out `milliseconds` from now; returns this.
  TimeoutTimer* Start(unsigned milliseconds);

  // 1 once the clock has reached the end time, else 0.
  int IsTimeout();

 private:
  TIME start_time;
  TIME end_time;
  unsigned ms;
};

// The platform clock in milliseconds, wrapping in 32 bits. Each unit that
// includes this header has its own copy with its own time record.
static inline uint32_t currentTimeMillis() {
  static TIME record;
  velqara::ReadPlatformClock(&record);
  return record.sec * 1000u + record.nsec / 1000000u;
}

#endif  // VELQARA_PLATFORM_OS_TIMEOUT_TIMER_H_
