/*
 * Turns a millisecond delay into an end time in seconds and nanoseconds and tests later clock
 * readings against it. Start and IsTimeout share one clock: the environment's hook, or
 * CLOCK_MONOTONIC when none is set.
 */
#include "platform/os/timeout_timer.h"

#include <time.h>

#include "foundation/env.h"

namespace velqara {
namespace {

}  // namespace

void ReadPlatformClock(TIME* now) {
  void (*clock)(uint32_t*, uint32_t*) = CurrentEnv().monotonic;
  if (clock != nullptr) {
    clock(&now->sec, &now->nsec);
    return;
  }
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  now->sec = static_cast<uint32_t>(ts.tv_sec);
  now->nsec = static_cast<uint32_t>(ts.tv_nsec);
}

}  // namespace velqara

TimeoutTimer::TimeoutTimer() : start_time{0, 0}, end_time{0, 0}, ms(0) {}

TimeoutTimer* TimeoutTimer::Start(unsigned milliseconds) {
  ms = milliseconds;
  velqara::ReadPlatformClock(&start_time);
  // From nsec 900000000, 1250 ms gives 1150000000 here: one second carries over, so the end is 2 s
  // on at nsec 150000000.
  uint64_t nsec = static_cast<uint64_t>(start_time.nsec) +
                  static_cast<uint64_t>(milliseconds % 1000) * 1000000u;
  end_time.sec = start_time.sec + milliseconds / 1000 +
                 static_cast<uint32_t>(nsec / 1000000000u);
  end_time.nsec = static_cast<uint32_t>(nsec % 1000000000u);
  return this;
}

int TimeoutTimer::IsTimeout() {
  TIME now = {0, 0};
  velqara::ReadPlatformClock(&now);
  if (now.sec > end_time.sec) return 1;
  return (now.sec == end_time.sec && now.nsec >= end_time.nsec) ? 1 : 0;
}
