// Calls the C library's terminal-control functions on a pipe, from a unit
// that sees only <termios.h>.
#ifndef VELQARA_TESTS_PLATFORM_DEVICES_LIBC_TERMINAL_PROBE_H_
#define VELQARA_TESTS_PLATFORM_DEVICES_LIBC_TERMINAL_PROBE_H_

// True when tcgetattr, tcsetattr, tcflush and tcflow all fail with ENOTTY.
bool CLibraryTerminalCallsRefuseAPipe();

#endif  // VELQARA_TESTS_PLATFORM_DEVICES_LIBC_TERMINAL_PROBE_H_
