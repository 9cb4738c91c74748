// BridgeDevice: a board controller (clock chip, sensors, restart) behind
// bridge_command, for tests and tools. Installs itself for its lifetime (a
// copy of the Env in force with its `bridge`).
//
//   BridgeDevice bridge;
//   bridge.SetTamperState(0x02);               // command 93 reports 0x02
//   bridge.SetAnswer(97, -5);                  // command 97 fails
//   bridge.SetAnswer(168, 0, 1);               // 168 succeeds, result byte 1
//   EXPECT_EQ(1, bridge.CountOf(97));
//
// Every command answers 0 with result byte 0 unless SetAnswer says
// otherwise; 93 puts the tamper byte in the result byte, 55 the RTC seconds
// (the platform clock's local seconds until SetRtcSeconds), 57 the
// summer-time flag. A failing answer (negative) leaves the request as it
// was. Only one may exist at a time. The firmware's threads ask it at once
// (the mode manager, the executor): its state is kept under a lock; calls()
// is for a test that reads it once the threads are done.
#ifndef VELQARA_PLATFORM_HOST_BRIDGE_DEVICE_H_
#define VELQARA_PLATFORM_HOST_BRIDGE_DEVICE_H_

#include <stdint.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/clock_bridge.h"
#include "platform/host/host_env.h"

namespace velqara {

class BridgeDevice {
 public:
  BridgeDevice();
  ~BridgeDevice();
  BridgeDevice(const BridgeDevice&) = delete;
  BridgeDevice& operator=(const BridgeDevice&) = delete;

  void SetTamperState(uint8_t state) {
    std::lock_guard<std::mutex> lock(mu_);
    tamper_ = state;
  }
  void SetRtcSeconds(uint32_t seconds) {
    std::lock_guard<std::mutex> lock(mu_);
    rtc_set_ = true;
    rtc_ = seconds;
  }
  void SetSummerTime(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    summer_ = on;
  }
  // What command `cmd` answers from now on: its return value and, when it
  // succeeds, its result byte.
  void SetAnswer(uint16_t cmd, int ret, int result_byte = 0);

  // The commands received, in order.
  const std::vector<uint16_t>& calls() const { return calls_; }
  int CountOf(uint16_t cmd) const;
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.clear();
  }

 private:
  static int Handle(DEV_BRIDGE_CMD* request);

  ScopedEnv env_;
  mutable std::mutex mu_;
  uint8_t tamper_ = 0;
  bool rtc_set_ = false;
  uint32_t rtc_ = 0;
  bool summer_ = false;
  std::map<uint16_t, std::pair<int, int>> answers_;
  std::vector<uint16_t> calls_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_BRIDGE_DEVICE_H_
