#include "foundation/clock.h"

#include <atomic>

namespace velqara {

namespace {

std::atomic<bool> g_fixed{false};
std::atomic<int64_t> g_fixed_seconds{0};
std::atomic<ClockSource> g_source{nullptr};

}  // namespace

int64_t ClockNow() {
  ClockSource source = g_source.load(std::memory_order_acquire);
  if (source != nullptr) return source();
  if (g_fixed.load(std::memory_order_acquire)) {
    return g_fixed_seconds.load(std::memory_order_relaxed);
  }
  return static_cast<int64_t>(time(nullptr));
}

bool ClockLocalNow(struct tm* out) {
  if (out == nullptr) return false;
  time_t now = static_cast<time_t>(ClockNow());
  return localtime_r(&now, out) != nullptr;
}

void SetFixedClock(int64_t utc_seconds) {
  g_fixed_seconds.store(utc_seconds, std::memory_order_relaxed);
  g_fixed.store(true, std::memory_order_release);
}

bool SetFixedLocalClock(int day, int month, int year, int hour, int minute,
                        int second) {
  struct tm local = {};
  local.tm_mday = day;
  local.tm_mon = month - 1;
  local.tm_year = year - 1900;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  if (t == static_cast<time_t>(-1)) return false;
  SetFixedClock(static_cast<int64_t>(t));
  return true;
}

void UseSystemClock() { g_fixed.store(false, std::memory_order_release); }

ClockSource SetClockSource(ClockSource source) {
  return g_source.exchange(source, std::memory_order_acq_rel);
}

}  // namespace velqara
