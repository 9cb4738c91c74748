/*
 * Looks up the Env's clock on each call, falling back to time(); local time is broken down from
 * that same reading.
 */
#include "foundation/clock.h"

#include "foundation/env.h"

namespace velqara {

int64_t ClockNow() {
  int64_t (*now)() = CurrentEnv().now;
  if (now != nullptr) return now();
  return static_cast<int64_t>(time(nullptr));
}

bool ClockLocalNow(struct tm* out) {
  if (out == nullptr) return false;
  time_t now = static_cast<time_t>(ClockNow());
  return localtime_r(&now, out) != nullptr;
}

}  // namespace velqara
