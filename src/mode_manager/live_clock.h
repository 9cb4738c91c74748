// The platform calls through which the live road sets the printer's clock:
// the platform clock, the board controller's bridge (clock chip and
// summer-time byte) and the mode manager's clock-failure cause.
//
// By default they are the platform's own (SetTime, bridge_command,
// ClearFailDateRTC); the Board's `live_clock` (platform/devices/board.h) is another
// table, which tests install to record or refuse the calls. Only live steps (IT_EXEC_NORMAL) call them;
// no replayed command does.
#ifndef VELQARA_MODE_MANAGER_LIVE_CLOCK_H_
#define VELQARA_MODE_MANAGER_LIVE_CLOCK_H_

#include <stdint.h>

#include "foundation/clock_bridge.h"

struct LiveClockOps {
  int (*SetTime)(uint32_t seconds);             // 0 on success
  int (*BridgeCommand)(DEV_BRIDGE_CMD* request);  // 0 on success
  int (*ClearFailDateRTC)();
};

// The table in use.
const LiveClockOps& LiveClock();

// Bridge requests of the clock setting.
enum {
  BRIDGE_CMD_UPDATE_CLOCK_CHIP = 91,  // copy the platform clock to the chip
  BRIDGE_CMD_SET_SUMMER_TIME = 56,    // store the summer-time byte
};

#endif  // VELQARA_MODE_MANAGER_LIVE_CLOCK_H_
