/*
 * Chooses between the Board's clock table and the platform's own calls, which thin wrappers adapt
 * to the table's function types.
 */
#include "mode_manager/live_clock.h"

#include "modes/mode_requests.h"
#include "platform/devices/board.h"
#include "platform/os/kernel.h"

namespace {

int PlatformSetTime(uint32_t seconds) { return SetTime(seconds); }
int PlatformBridgeCommand(DEV_BRIDGE_CMD* request) { return bridge_command(request); }
int PlatformClearFailDateRTC() { return ClearFailDateRTC(); }

const LiveClockOps kPlatformClock = {PlatformSetTime, PlatformBridgeCommand,
                                     PlatformClearFailDateRTC};
}  // namespace

const LiveClockOps& LiveClock() {
  // Read anew at each call, so a reference kept by a caller misses a later change of table.
  const LiveClockOps* ops = velqara::CurrentBoard().live_clock;
  return ops != nullptr ? *ops : kPlatformClock;
}
