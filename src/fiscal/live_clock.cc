/*
 * Hands out the clock operations the current board supplies, or else a constant table of thin
 * wrappers round the platform calls. The board is asked at each call, so a change takes effect at
 * once.
 */
#include "fiscal/live_clock.h"

#include "modes/mode_manager.h"
#include "platform/board.h"
#include "platform/kernel.h"

namespace {

int PlatformSetTime(uint32_t seconds) { return SetTime(seconds); }
int PlatformBridgeCommand(DEV_BRIDGE_CMD* request) { return bridge_command(request); }
int PlatformClearFailDateRTC() { return ClearFailDateRTC(); }

const LiveClockOps kPlatformClock = {PlatformSetTime, PlatformBridgeCommand,
                                     PlatformClearFailDateRTC};
}  // namespace

const LiveClockOps& LiveClock() {
  const LiveClockOps* ops = velqara::CurrentBoard().live_clock;
  return ops != nullptr ? *ops : kPlatformClock;
}
