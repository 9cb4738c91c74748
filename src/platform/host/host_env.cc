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
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) (*undo)();
  undo_.clear();
}

namespace {

std::atomic<int64_t> g_fixed_seconds{0};
int64_t FixedNow() { return g_fixed_seconds.load(std::memory_order_relaxed); }

// The clock the fixed one replaced (under ChangeLock()).
int64_t (*g_before_fixed)() = nullptr;

}  // namespace

void FixClock(int64_t utc_seconds) {
  g_fixed_seconds.store(utc_seconds, std::memory_order_relaxed);
  std::lock_guard<std::mutex> hold(ChangeLock());
  if (CurrentEnv().now == FixedNow) return;
  Env env = CurrentEnv();
  g_before_fixed = env.now;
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
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  if (t == static_cast<time_t>(-1)) return false;
  FixClock(static_cast<int64_t>(t));
  return true;
}

void ReleaseClock() {
  std::lock_guard<std::mutex> hold(ChangeLock());
  if (CurrentEnv().now != FixedNow) return;
  Env env = CurrentEnv();
  env.now = g_before_fixed;
  g_before_fixed = nullptr;
  KeepAndInstall(env);
}

}  // namespace velqara
