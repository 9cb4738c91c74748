#include "fiscaldata/time_manager_ccd_rg.h"

#include "foundation/rtc_time.h"
#include "platform/os/kernel.h"

namespace {

// The watch's clock: an answer of the platform clock call is returned as it
// is; a platform clock that fills its record is read; otherwise (always on
// Linux, where the platform clock fills nothing) the injectable clock's
// local time.
struct WatchClock {
  bool answered;  // the platform call answered non-zero
  uint32_t answer;
  uint32_t seconds;
  uint32_t millis_part;
};

WatchClock ReadWatchClock() {
  static TIME platform_record = {0, 0};
  WatchClock clock = {false, 0, 0, 0};
  int answer = GetTime(&platform_record);
  if (answer != 0) {
    clock.answered = true;
    clock.answer = static_cast<uint32_t>(answer);
    return clock;
  }
  if (platform_record.sec != 0 || platform_record.nsec != 0) {
    clock.seconds = platform_record.sec;
    clock.millis_part = platform_record.nsec / 1000000u;
    return clock;
  }
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  clock.seconds = now.Seconds();
  return clock;
}

}  // namespace

uint32_t TimeManagerCcdRg::currentTimeSeconds() {
  WatchClock clock = ReadWatchClock();
  return clock.answered ? clock.answer : clock.seconds;
}

uint32_t TimeManagerCcdRg::currentTimeMillis() {
  WatchClock clock = ReadWatchClock();
  if (clock.answered) return clock.answer;
  return clock.seconds * 1000u + clock.millis_part;
}

int TimeManagerCcdRg::checkTimeForCancelCcdRg() const {
  if (!IsRunning(startTime)) return 0;
  uint32_t elapsed =
      currentTimeMillis() - static_cast<uint32_t>(startTime) * 1000u;
  return static_cast<int32_t>(elapsed) > maxTimeOpenedMillis ? 1 : 0;
}
