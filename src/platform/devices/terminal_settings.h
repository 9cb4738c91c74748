// The platform's terminal settings of a serial device, apart from the
// terminal-control calls (platform/devices/terminal_control.h) so that a host unit that
// includes <termios.h> can read them too.
#ifndef VELQARA_PLATFORM_DEVICES_TERMINAL_SETTINGS_H_
#define VELQARA_PLATFORM_DEVICES_TERMINAL_SETTINGS_H_

#include <stdint.h>

struct TERMIOS {
  uint16_t c_iflag;
  uint16_t c_oflag;
  uint16_t c_cflag;
  uint16_t c_lflag;
  uint32_t c_speed;   // line speed in baud
  uint8_t c_cc[16];   // control characters
};

// The raw line the serial channels ask for: every byte value passes
// unchanged, no echo, no line editing, 8 data bits, receiver on.
constexpr uint16_t kRawLineInputFlags = 4;
constexpr uint16_t kRawLineOutputFlags = 0;
constexpr uint16_t kRawLineControlFlags = 0x12E;
constexpr uint16_t kRawLineLocalFlags = 0;
// tcsetattr's option: apply once the pending output is written.
constexpr int kApplyAfterOutput = 2;
// tcflush's selectors.
constexpr int kFlushInput = 0;
constexpr int kFlushOutput = 1;

#endif  // VELQARA_PLATFORM_DEVICES_TERMINAL_SETTINGS_H_
