// Changes of the installed Board (platform/devices/board.h), and small host doubles
// of the board: a settable hardware failure, the capability bits, and a
// sleep that moves the fixed platform clock on instead of waiting. Each
// double installs itself for its lifetime; only one of each may exist at a
// time.
//
//   velqara::ScopedFixedClock clock(1, 3, 2024, 10, 0, 0);
//   velqara::ClockAdvancingSleep sleep;   // Sleep(1500) adds 1.5 s
//   velqara::ScopedHardwareFailure fail(/*critical=*/true);
//   velqara::ScopedHardwareCapabilities keys(HARDWARE_OK_KEYBOARD);
#ifndef VELQARA_PLATFORM_HOST_HOST_BOARD_H_
#define VELQARA_PLATFORM_HOST_HOST_BOARD_H_

#include <stdint.h>

#include "platform/devices/board.h"
#include "platform/devices/hardware.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"

namespace velqara {

// Changes of the Board, as ChangeEnv and ScopedEnv change the Env
// (platform/host/host_env.h):
//   velqara::ScopedBoard keys(&velqara::Board::keyboard, &kKeys);
//   velqara::ChangeBoard(&velqara::Board::fatfs, &volume);  // from now on
const Board* KeepAndInstall(const Board& board);  // under ChangeLock()
inline const Board& Installed(const Board*) { return CurrentBoard(); }
template <class Field, class Value>
Field ChangeBoard(Field Board::*field, Value value) {
  return ChangeField(field, value);
}
using ScopedBoard = ScopedFields;

// hardware_there_is_fail answers 1 and hardware_fail_is_critical as given.
class ScopedHardwareFailure {
 public:
  explicit ScopedHardwareFailure(bool critical);
  ~ScopedHardwareFailure();
  ScopedHardwareFailure(const ScopedHardwareFailure&) = delete;
  ScopedHardwareFailure& operator=(const ScopedHardwareFailure&) = delete;

 private:
  const HARDWARE_FAIL_OPS* previous_;
};

// hardware_fail_get_ok answers `bits`.
class ScopedHardwareCapabilities {
 public:
  explicit ScopedHardwareCapabilities(uint32_t bits);
  ~ScopedHardwareCapabilities();
  ScopedHardwareCapabilities(const ScopedHardwareCapabilities&) = delete;
  ScopedHardwareCapabilities& operator=(const ScopedHardwareCapabilities&) = delete;

 private:
  HARDWARE_OK_SOURCE previous_;
};

// Sleep(ms) adds ms to the fixed clock (a whole second once a thousand
// milliseconds have gathered) and returns at once. Needs a fixed clock
// (platform/host/host_env.h); counts the milliseconds slept.
class ClockAdvancingSleep {
 public:
  ClockAdvancingSleep();
  ~ClockAdvancingSleep();
  ClockAdvancingSleep(const ClockAdvancingSleep&) = delete;
  ClockAdvancingSleep& operator=(const ClockAdvancingSleep&) = delete;

  uint64_t slept_ms() const;

 private:
  ScopedEnv env_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_HOST_BOARD_H_
