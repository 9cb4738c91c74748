// Terminal control of the printer's serial ports, for the firmware's
// serial-port code. A handle of a device bound in the device table
// (platform/devices/serial_devices.h) is served by that device; for any other handle
// there is no such port: every call answers 0 and reads or writes nothing.
//
// These four functions carry the C library's names but have C++ linkage
// (and, like everything in the library, hidden visibility), so their symbols
// differ from the C library's: they can never stand in for the C library's
// terminal functions, neither in the host program nor inside the library.
// A unit that includes <termios.h> cannot include this header as well (the
// compiler refuses the clash of tcflush and tcflow), which keeps the two
// apart on purpose.
#ifndef VELQARA_PLATFORM_DEVICES_TERMINAL_CONTROL_H_
#define VELQARA_PLATFORM_DEVICES_TERMINAL_CONTROL_H_

#include "platform/devices/terminal_settings.h"  // TERMIOS

int tcgetattr(int fd, TERMIOS* termios);
int tcsetattr(int fd, int option, const TERMIOS* termios);
int tcflush(int fd, int selector);
int tcflow(int fd, int action);

#endif  // VELQARA_PLATFORM_DEVICES_TERMINAL_CONTROL_H_
