// How long a test waits for what it then reads: something another thread
// or process does "at once" (a message, a thread's end, bytes on a port).
//
// A bound ends a wait only when what it waits for never comes (a hang): it
// says nothing about speed. It is long enough for the 32-bit build under
// its emulator on two busy cores, and short of what CI gives a suite. The
// waits end as soon as what they wait for comes, so a passing test takes
// no longer for it. No test asserts that anything came within less.
#ifndef VELQARA_TESTS_WAIT_BOUND_H_
#define VELQARA_TESTS_WAIT_BOUND_H_

#include <chrono>

namespace velqara_test {

constexpr std::chrono::seconds kWaitBound{60};
constexpr unsigned kWaitBoundMs = 60000;  // the same, for waits given in milliseconds

}  // namespace velqara_test

#endif  // VELQARA_TESTS_WAIT_BOUND_H_
