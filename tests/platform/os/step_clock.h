// A channel clock for tests whose pauses only move its tick, so a silent
// receive or a pause between chunks ends at once.
//
//   velqara_test::StepClock clock;
//   port.SetClock(&clock);
//   ...
//   EXPECT_EQ(std::vector<unsigned>({2, 2}), clock.pauses);
#ifndef VELQARA_TESTS_PLATFORM_OS_STEP_CLOCK_H_
#define VELQARA_TESTS_PLATFORM_OS_STEP_CLOCK_H_

#include <stdint.h>

#include <vector>

#include "platform/devices/serial_interface.h"

namespace velqara_test {

class StepClock : public ChannelClock {
 public:
  uint32_t NowMs() override { return now; }
  void SleepMs(unsigned ms) override {
    now += ms;
    pauses.push_back(ms);
  }
  uint32_t now = 1000;
  std::vector<unsigned> pauses;  // every pause, in order
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_PLATFORM_OS_STEP_CLOCK_H_
