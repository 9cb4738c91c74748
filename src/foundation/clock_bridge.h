// The platform's bridge to the board controller (clock, summer-time flag,
// tamper state, restart, chip checks).
//
// On Linux there is no board controller: bridge_command answers only the
// clock request (BRIDGE_CMD_GET_CLOCK), from the host clock as local time;
// every other command leaves the record as it was. It always returns 0.
// A host with a board controller puts it in the Env's `bridge`
// (foundation/env.h), which then answers every command.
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
  BRIDGE_CMD_RETRIGGER_MIT = 88,
  BRIDGE_CMD_REARM_MBD = 89,
  BRIDGE_CMD_RESTART = 92,
  BRIDGE_CMD_TAMPER_STATE = 93,
  BRIDGE_CMD_SENSORS_INIT = 97,
  BRIDGE_CMD_SENSORS_RESET = 98,
  BRIDGE_CMD_EVENT_MIT = 168,
  BRIDGE_CMD_EVENT_MBD = 169,
  BRIDGE_CMD_EVENT_BATTERY = 170,
  BRIDGE_CMD_EVENT_TEMPERATURE = 171,
  BRIDGE_CMD_REARM_BATTERY = 172,
  BRIDGE_CMD_REARM_TEMPERATURE = 173,
};

extern "C" int bridge_command(DEV_BRIDGE_CMD* dev_bridge);

#endif  // VELQARA_FOUNDATION_CLOCK_BRIDGE_H_
