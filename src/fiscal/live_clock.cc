#include "fiscal/live_clock.h"

#include "modes/mode_manager.h"
#include "platform/kernel.h"

namespace {

int PlatformSetTime(uint32_t seconds) { return SetTime(seconds); }
int PlatformBridgeCommand(DEV_BRIDGE_CMD* request) { return bridge_command(request); }
int PlatformClearFailDateRTC() { return ClearFailDateRTC(); }

const LiveClockOps kPlatformClock = {PlatformSetTime, PlatformBridgeCommand,
                                     PlatformClearFailDateRTC};
const LiveClockOps* live_clock = &kPlatformClock;

}  // namespace

const LiveClockOps& LiveClock() { return *live_clock; }

const LiveClockOps* SetLiveClockOps(const LiveClockOps* ops) {
  const LiveClockOps* previous = live_clock;
  live_clock = ops != nullptr ? ops : &kPlatformClock;
  return previous;
}
