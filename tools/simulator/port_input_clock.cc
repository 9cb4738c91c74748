/*
 * Turns the firmware's fixed pauses into poll waits on the port's descriptor. SleepMs, AwaitInput
 * and IdlePause all go through Pause, and differ in how long they wait for input, how long they
 * last when input is already there, and whether the wake pipe is watched too. Times are 32-bit
 * milliseconds that wrap, so deadlines are compared by difference.
 */
#include "simulator/port_input_clock.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/devices/serial_devices.h"
#include "platform/host/host_serial_port.h"
#include "platform/os/kernel.h"

namespace velqara_sim {

PortInputClock::PortInputClock(int port_fd) : fd_(port_fd), wake_{-1, -1} {
  // Without the pipe an idle pause is the scanner's own pause, whole.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

PortInputClock::~PortInputClock() {
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

uint32_t PortInputClock::NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void PortInputClock::SleepMs(unsigned ms) { Pause(ms, ms); }

void PortInputClock::AwaitInput(unsigned pause_ms, unsigned left_ms) {
  Pause(left_ms > pause_ms ? left_ms : pause_ms, pause_ms);
}

void PortInputClock::IdlePause(unsigned pause_ms) {
  if (wake_[0] < 0) return Pause(pause_ms, pause_ms);
  Pause(kIdleWaitMs > pause_ms ? kIdleWaitMs : pause_ms, pause_ms, true);
}

void PortInputClock::WakeIdle() {
  const char wake = 1;
  if (wake_[1] >= 0) (void)!write(wake_[1], &wake, 1);  // a full pipe wakes already
}

void PortInputClock::Pause(unsigned wait_ms, unsigned whole_ms, bool wakeable) {
  const uint32_t start = NowMs();
  struct pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  const nfds_t count = wakeable ? 2 : 1;
  if (poll(watched, 1, 0) == 0) {
    int ready;
    do {
      // Worked out again after each signal, so that interruptions do not lengthen the wait. The
      // signed difference holds across the wrap: start 0xFFFFFFF0 plus 100 is 84, and at 16 there
      // are 68 ms left.
      const int32_t left = static_cast<int32_t>(start + wait_ms - NowMs());
      if (left <= 0) return;
      watched[0].revents = watched[1].revents = 0;
      ready = poll(watched, count, left);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && wakeable && (watched[1].revents & POLLIN) != 0) {
      char drained[64];
      // Drained whole, so several wakes end one pause; the non-blocking read stops the loop when
      // the pipe is empty.
      while (read(wake_[0], drained, sizeof drained) > 0) {
      }
      return;
    }
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) return;
  }
  // Input already waiting, or the port failed or hung up: the pause is
  // whole.
  const int32_t left = static_cast<int32_t>(start + whole_ms - NowMs());
  // Time already waited counts: a port that hangs up 4 ms into a 10 ms pause leaves 6 ms to sleep,
  // which keeps a polling caller from spinning.
  if (left > 0) Sleep(static_cast<unsigned>(left));
}

int BoundHostPortFd() {
  velqara::HostSerialPort* port = dynamic_cast<velqara::HostSerialPort*>(
      velqara::SerialDeviceAt(velqara::SerialDeviceHandle("ttyUSB")));
  return port != nullptr ? port->fd() : -1;
}

}  // namespace velqara_sim
