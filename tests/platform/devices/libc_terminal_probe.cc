/*
 * Tries terminal calls on the ends of a pipe, which is not a terminal, and folds the four outcomes
 * into one answer.
 */
#include "platform/devices/libc_terminal_probe.h"

#include <errno.h>
#include <termios.h>
#include <unistd.h>

bool CLibraryTerminalCallsRefuseAPipe() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  struct termios settings = {};
  bool refused = true;
  // Cleared before each call, so that an ENOTTY left by the previous one cannot count.
  errno = 0;
  refused &= tcgetattr(fds[0], &settings) == -1 && errno == ENOTTY;
  errno = 0;
  refused &= tcsetattr(fds[0], TCSANOW, &settings) == -1 && errno == ENOTTY;
  errno = 0;
  refused &= tcflush(fds[0], TCIFLUSH) == -1 && errno == ENOTTY;
  errno = 0;
  refused &= tcflow(fds[1], TCOON) == -1 && errno == ENOTTY;
  close(fds[0]);
  close(fds[1]);
  return refused;
}
