#include "foundation/clock_bridge.h"

#include "foundation/rtc_time.h"

extern "C" int bridge_command(DEV_BRIDGE_CMD* dev_bridge) {
  if (dev_bridge != nullptr && dev_bridge->cmd == BRIDGE_CMD_GET_CLOCK) {
    RtcAbsoluteTime now;
    now.GetCurrentDateTime();
    dev_bridge->sec = now.Seconds();
  }
  return 0;
}
