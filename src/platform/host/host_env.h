// Host doubles of the Env (foundation/env.h): changes of one field of the
// installed Env, and a fixed clock.
//
//   velqara::ScopedEnv quiet(&velqara::Env::sleep, &NoSleep);
//   quiet.Change(&velqara::Env::console_write, &Capture);
//   velqara::ChangeEnv(&velqara::Env::pacing, &kNoPause);  // from now on
//   velqara::ScopedFixedClock clock(1, 3, 2024, 10, 0, 0);
//   velqara::FixClock(velqara::ClockNow() + 61);   // the fixed clock moves
//
// Each change installs a copy of the Env in force with that one field
// changed; the copies are kept for the rest of the process, so a reader
// that still holds an older one is never left with freed memory. A scope
// puts back the value its field had, and only that field: scopes and
// changes of different fields need no order, as with separate settings.
// Changes are serialised among themselves. Not for the library, which
// installs nothing.
#ifndef VELQARA_PLATFORM_HOST_HOST_ENV_H_
#define VELQARA_PLATFORM_HOST_HOST_ENV_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/env.h"

namespace velqara {

// The lock of every change (of the Env and of the Board, platform/host/
// host_board.h), the keeping of the installed copies, and the struct in
// force chosen by the type of a null pointer (host_board.h adds the
// Board's).
std::mutex& ChangeLock();
const Env* KeepAndInstall(const Env& env);  // under ChangeLock()
inline const Env& Installed(const Env*) { return CurrentEnv(); }

// Installs a copy of the struct in force (Env or Board) with `field` set to
// `value`; answers the value it replaces.
template <class Struct, class Field, class Value>
Field ChangeField(Field Struct::*field, Value value) {
  std::lock_guard<std::mutex> hold(ChangeLock());
  Struct copy = Installed(static_cast<const Struct*>(nullptr));
  Field previous = copy.*field;
  copy.*field = value;
  KeepAndInstall(copy);
  return previous;
}

// Installs a copy of the struct in force changed by `edit(&copy)`: several
// fields in one install (a host that fits its devices at start).
template <class Struct, class Edit>
void ChangeFields(Edit edit) {
  std::lock_guard<std::mutex> hold(ChangeLock());
  Struct copy = Installed(static_cast<const Struct*>(nullptr));
  edit(&copy);
  KeepAndInstall(copy);
}

template <class Field, class Value>
Field ChangeEnv(Field Env::*field, Value value) {
  return ChangeField(field, value);
}

// ChangeField for one scope: each field it changed gets back, at its end,
// the value it had before (the last change first).
class ScopedFields {
 public:
  ScopedFields() = default;
  template <class Struct, class Field, class Value>
  ScopedFields(Field Struct::*field, Value value) {
    Change(field, value);
  }
  ~ScopedFields() { Restore(); }
  ScopedFields(const ScopedFields&) = delete;
  ScopedFields& operator=(const ScopedFields&) = delete;

  template <class Struct, class Field, class Value>
  void Change(Field Struct::*field, Value value) {
    Field previous = ChangeField(field, value);
    undo_.push_back([field, previous] { ChangeField(field, previous); });
  }
  // Puts the fields back now (the end of the scope then does nothing).
  void Restore();

 private:
  std::vector<std::function<void()>> undo_;
};
using ScopedEnv = ScopedFields;

// Kernel pacings for tests whose firmware threads message each other: no
// pause, or one millisecond, after each scan of a thread lookup.
extern const KernelPacing kNoLookupPause;
extern const KernelPacing kShortLookupPause;

// The fixed clock: ClockNow() answers the time last given. FixClock sets
// that time and puts the fixed clock in the Env's `now` when the system
// clock is there (a host's clock, such as the printer simulator's, keeps
// precedence); FixLocalClock does the same for a local date and time in the
// current TZ (false, nothing changed, when the date cannot be formed).
// ReleaseClock turns it off: the system clock again.
void FixClock(int64_t utc_seconds);
bool FixLocalClock(int day, int month, int year, int hour, int minute, int second);
void ReleaseClock();

// The fixed clock for one scope; the system clock again at its end.
class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(int64_t utc_seconds) { FixClock(utc_seconds); }
  ScopedFixedClock(int day, int month, int year, int hour, int minute, int second) {
    FixLocalClock(day, month, year, hour, minute, second);
  }
  ~ScopedFixedClock() { ReleaseClock(); }
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_HOST_ENV_H_
