#include "simulator/port_input_clock.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include "platform/devices/serial_devices.h"
#include "platform/host/host_serial_port.h"
#include "platform/os/kernel.h"

namespace velqara_sim {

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

void PortInputClock::Pause(unsigned wait_ms, unsigned whole_ms) {
  const uint32_t start = NowMs();
  struct pollfd input = {fd_, POLLIN, 0};
  if (poll(&input, 1, 0) == 0) {
    int ready;
    do {
      const int32_t left = static_cast<int32_t>(start + wait_ms - NowMs());
      if (left <= 0) return;
      input.revents = 0;
      ready = poll(&input, 1, left);
    } while (ready < 0 && errno == EINTR);
    if (ready == 1 && (input.revents & POLLIN) != 0) return;
  }
  // Input already waiting, or the port failed or hung up: the pause is
  // whole.
  const int32_t left = static_cast<int32_t>(start + whole_ms - NowMs());
  if (left > 0) Sleep(static_cast<unsigned>(left));
}

int BoundHostPortFd() {
  velqara::HostSerialPort* port = dynamic_cast<velqara::HostSerialPort*>(
      velqara::SerialDeviceAt(velqara::SerialDeviceHandle("ttyUSB")));
  return port != nullptr ? port->fd() : -1;
}

}  // namespace velqara_sim
