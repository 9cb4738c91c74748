// PortInputClock: the channels' clock of the simulator's fast mode. Its
// time is the host's monotonic clock; a pause taken while no input waits on
// the port ends as soon as input comes (or when its time is up), so that
// the firmware's command scanner, which pauses between its polls of the
// port, takes a frame the moment it arrives. A pause taken while input
// already waits unread is whole (it is another poller's to take), through
// the platform's Sleep. A receive waits for its input up to the rest of its
// time-out in one pause instead of one per millisecond (its own pause, whole,
// when input already waits).
//
// The command scanner's idle pause waits for input up to kIdleWaitMs,
// ended early by WakeIdle (the scanners' stop), so an idle printer wakes
// about once a second instead of at every pause of its scanner.
//
// The descriptor is not owned and must outlive the clock; any thread may
// pause on it.
#ifndef VELQARA_TOOLS_SIMULATOR_PORT_INPUT_CLOCK_H_
#define VELQARA_TOOLS_SIMULATOR_PORT_INPUT_CLOCK_H_

#include <stdint.h>

#include "platform/devices/serial_interface.h"

namespace velqara_sim {

class PortInputClock : public ChannelClock {
 public:
  static constexpr unsigned kIdleWaitMs = 1000;

  explicit PortInputClock(int port_fd);
  ~PortInputClock() override;
  PortInputClock(const PortInputClock&) = delete;
  PortInputClock& operator=(const PortInputClock&) = delete;

  uint32_t NowMs() override;
  void SleepMs(unsigned ms) override;
  // The rest of the receive's time-out, ended by the input.
  void AwaitInput(unsigned pause_ms, unsigned left_ms) override;
  // Up to kIdleWaitMs, ended by the input or by WakeIdle.
  void IdlePause(unsigned pause_ms) override;
  void WakeIdle() override;

 private:
  // Waits up to wait_ms for input to come (or, when `wakeable`, for
  // WakeIdle); when input already waits, or the port failed or hung up,
  // pauses whole_ms from the start instead.
  void Pause(unsigned wait_ms, unsigned whole_ms, bool wakeable = false);

  int fd_;
  int wake_[2];  // a pipe: WakeIdle writes, an idle pause reads; -1 when none
};

// The descriptor of the host port bound as "ttyUSB" (the simulator's pty),
// -1 when none is bound.
int BoundHostPortFd();

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_PORT_INPUT_CLOCK_H_
