// Test doubles of the live road's services: a clock that records (and can
// refuse) the calls of the clock setting, and a crypto chip that counts
// every call and refuses it. Each installs itself for its lifetime.
#ifndef VELQARA_TESTS_FISCAL_LIVE_DOUBLES_H_
#define VELQARA_TESTS_FISCAL_LIVE_DOUBLES_H_

#include <stdint.h>

#include <vector>

#include "mode_manager/live_clock.h"
#include "platform/devices/hardware.h"

namespace velqara {

// Only one may exist at a time.
class RecordingClock {
 public:
  RecordingClock();
  ~RecordingClock();
  RecordingClock(const RecordingClock&) = delete;
  RecordingClock& operator=(const RecordingClock&) = delete;

  // The calls seen: SetTime's seconds, the bridge requests (command and
  // summer-time byte), the clock-failure clears.
  std::vector<uint32_t> times;
  std::vector<DEV_BRIDGE_CMD> bridge;
  int clears = 0;
  int calls() const { return static_cast<int>(times.size() + bridge.size()) + clears; }

  // The 0-based call number (SetTime and bridge calls counted together)
  // that answers -5; -1: none.
  int fail_call = -1;

 private:
  int Answer();
  static int SetTime(uint32_t seconds);
  static int Bridge(DEV_BRIDGE_CMD* request);
  static int Clear();

  const LiveClockOps* previous_;
  int seen_ = 0;
};

// Only one may exist at a time; not to be mixed with SoftwareCryptoChip.
class CountingCryptoChip {
 public:
  CountingCryptoChip();
  ~CountingCryptoChip();
  CountingCryptoChip(const CountingCryptoChip&) = delete;
  CountingCryptoChip& operator=(const CountingCryptoChip&) = delete;

  int calls() const;

 private:
  const CRYPTOCHIP_OPS* previous_;
};

}  // namespace velqara

#endif  // VELQARA_TESTS_FISCAL_LIVE_DOUBLES_H_
