/*
 * Changes the installed Env by installing altered copies, and supplies a clock that stands still
 * until told to move. The time lives in atomics that FixedNow reads without a lock, while changes
 * to the Env itself go through ChangeLock.
 */
#include "platform/host/host_env.h"

#include <atomic>
#include <ctime>
#include <deque>

namespace velqara {

const KernelPacing kNoLookupPause = {0, 90, false};
const KernelPacing kShortLookupPause = {1, 90, false};

std::mutex& ChangeLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

const Env* KeepAndInstall(const Env& env) {
  static std::deque<Env>* kept = new std::deque<Env>;
  kept->push_back(env);
  return InstallEnv(&kept->back());
}

void ScopedFields::Restore() {
  // Newest first, so a field changed twice, from 1 to 2 to 3, goes back to 2 and then to 1.
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) (*undo)();
  undo_.clear();
}

namespace {

// The fixed time while the fixed clock is on; the system's once released
// (a scope that saved FixedNow may put it back later).
std::atomic<bool> g_fixed_on{false};
std::atomic<int64_t> g_fixed_seconds{0};
int64_t FixedNow() {
  if (!g_fixed_on.load(std::memory_order_acquire)) return static_cast<int64_t>(time(nullptr));
  return g_fixed_seconds.load(std::memory_order_relaxed);
}

}  // namespace

void FixClock(int64_t utc_seconds) {
  // Stored before the flag's release, so a reader that sees the clock on also sees this time.
  g_fixed_seconds.store(utc_seconds, std::memory_order_relaxed);
  g_fixed_on.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> hold(ChangeLock());
  if (CurrentEnv().now != nullptr) return;  // fixed already, or a host's clock
  Env env = CurrentEnv();
  env.now = FixedNow;
  KeepAndInstall(env);
}

bool FixLocalClock(int day, int month, int year, int hour, int minute, int second) {
  struct tm local = {};
  local.tm_mday = day;
  local.tm_mon = month - 1;
  local.tm_year = year - 1900;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime decide whether daylight saving applies. It also normalises out-of-range fields: 31
  // April becomes 1 May.
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  if (t == static_cast<time_t>(-1)) return false;
  FixClock(static_cast<int64_t>(t));
  return true;
}

void ReleaseClock() {
  g_fixed_on.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> hold(ChangeLock());
  // Only the fixed clock is taken out; a clock installed by a host stays.
  if (CurrentEnv().now != FixedNow) return;
  Env env = CurrentEnv();
  env.now = nullptr;
  KeepAndInstall(env);
}

}  // namespace velqara
