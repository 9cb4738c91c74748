// The platform's bridge to the board controller (clock, summer-time flag,
// tamper state, restart, chip checks).
//
// On Linux there is no board controller: bridge_command answers only the
// clock request (BRIDGE_CMD_GET_CLOCK), from the host clock as local time;
// every other command leaves the record as it was. It always returns 0.
#ifndef VELQARA_FOUNDATION_CLOCK_BRIDGE_H_
#define VELQARA_FOUNDATION_CLOCK_BRIDGE_H_

#include <cstdint>

// Request and reply of one bridge command.
struct DEV_BRIDGE_CMD {
  uint16_t cmd;
  char summer_time;
  char result;
  uint32_t sec;  // RtcAbsoluteTime seconds
};

enum {
  BRIDGE_CMD_GET_CLOCK = 55,
  BRIDGE_CMD_GET_SUMMER_TIME = 57,
};

extern "C" int bridge_command(DEV_BRIDGE_CMD* dev_bridge);

namespace velqara {

// Test hook, never called by the library: from now on the summer-time
// request answers `flag` (0 or 1), as a board controller would; -1 (the
// start) leaves that request as it came again.
void SetBridgeSummerTimeForTest(int flag);

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_CLOCK_BRIDGE_H_
