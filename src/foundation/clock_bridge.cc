#include "foundation/clock_bridge.h"

#include <atomic>

#include "foundation/rtc_time.h"

namespace {

std::atomic<int> summer_time_for_test{-1};

}  // namespace

extern "C" int bridge_command(DEV_BRIDGE_CMD* dev_bridge) {
  if (dev_bridge != nullptr && dev_bridge->cmd == BRIDGE_CMD_GET_CLOCK) {
    RtcAbsoluteTime now;
    now.GetCurrentDateTime();
    dev_bridge->sec = now.Seconds();
  }
  const int summer_time = summer_time_for_test.load();
  if (dev_bridge != nullptr && dev_bridge->cmd == BRIDGE_CMD_GET_SUMMER_TIME && summer_time >= 0) {
    dev_bridge->summer_time = static_cast<char>(summer_time);
  }
  return 0;
}

namespace velqara {

void SetBridgeSummerTimeForTest(int flag) { summer_time_for_test.store(flag); }

}  // namespace velqara
