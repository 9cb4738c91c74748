#include "foundation/clock_bridge.h"

#include "foundation/rtc_time.h"

namespace {
velqara::BridgeHandler bridge_handler = nullptr;
}  // namespace

velqara::BridgeHandler velqara::SetBridgeHandler(BridgeHandler handler) {
  BridgeHandler previous = bridge_handler;
  bridge_handler = handler;
  return previous;
}

extern "C" int bridge_command(DEV_BRIDGE_CMD* dev_bridge) {
  if (bridge_handler != nullptr) return bridge_handler(dev_bridge);
  if (dev_bridge != nullptr && dev_bridge->cmd == BRIDGE_CMD_GET_CLOCK) {
    RtcAbsoluteTime now;
    now.GetCurrentDateTime();
    dev_bridge->sec = now.Seconds();
  }
  return 0;
}
