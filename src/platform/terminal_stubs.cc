/*
 * Reports success for terminal control calls; tcgetattr leaves the caller's structure unwritten.
 */
#include "platform/terminal_stubs.h"

int tcgetattr(int, TERMIOS*) { return 0; }
int tcsetattr(int, int, const TERMIOS*) { return 0; }
int tcflush(int, int) { return 0; }
int tcflow(int, int) { return 0; }
