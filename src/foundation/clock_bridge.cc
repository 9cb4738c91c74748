/*
 * Hands the record, even a null one, to the Env's bridge when set; otherwise fills only sec, for a
 * clock request.
 */
#include "foundation/clock_bridge.h"

#include "foundation/env.h"
#include "foundation/rtc_time.h"

extern "C" int bridge_command(DEV_BRIDGE_CMD* dev_bridge) {
  int (*bridge)(DEV_BRIDGE_CMD*) = velqara::CurrentEnv().bridge;
  if (bridge != nullptr) return bridge(dev_bridge);
  if (dev_bridge != nullptr && dev_bridge->cmd == BRIDGE_CMD_GET_CLOCK) {
    RtcAbsoluteTime now;
    now.GetCurrentDateTime();
    dev_bridge->sec = now.Seconds();
  }
  return 0;
}
