/*
 * Carries the platform's serial calls over a host descriptor, either a terminal or a socket. The
 * descriptor is made non-blocking, and system errors come back as negative errno values. Line
 * settings and flushes apply to terminals only; on a socket they succeed without doing anything.
 * The helpers at the end create connected descriptor pairs and bind a device to a name for one
 * scope.
 */
#include "platform/host/host_serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/devices/terminal_settings.h"

namespace velqara {

namespace {

constexpr int kNoData = -11;

// A speed outside the list falls back to 115200, so a request for 4800 runs at 115200.
// PlatformSpeed falls back the same way.
speed_t HostSpeed(uint32_t baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    default: return B115200;
  }
}

uint32_t PlatformSpeed(speed_t speed) {
  switch (speed) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B230400: return 230400;
    default: return 115200;
  }
}

void MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

// Takes ownership of the descriptor, which the destructor closes.
HostSerialPort::HostSerialPort(int fd, bool terminal) : fd_(fd), terminal_(terminal) {
  if (fd_ >= 0) MakeNonBlocking(fd_);
}

HostSerialPort::~HostSerialPort() {
  if (fd_ >= 0) ::close(fd_);
}

int HostSerialPort::Read(void* buffer, unsigned len) {
  if (len == 0) return 0;
  ssize_t n = ::read(fd_, buffer, len);
  if (n > 0) return static_cast<int>(n);
  if (n == 0) return -EIO;  // the peer is gone
  // An interrupted read is reported like an empty one, so the caller simply tries again.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kNoData;
  return -errno;
}

int HostSerialPort::Write(const void* buffer, unsigned len) {
  if (len == 0) return 0;
  // send works on sockets only, hence write for a terminal. MSG_NOSIGNAL turns a closed peer into
  // an error result instead of a SIGPIPE that could end the process.
  ssize_t n = terminal_ ? ::write(fd_, buffer, len) : ::send(fd_, buffer, len, MSG_NOSIGNAL);
  if (n >= 0) return static_cast<int>(n);
  // A full queue answers 0, and a write may also be partial: the caller must offer the remaining
  // bytes again.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -errno;
}

int HostSerialPort::GetAttr(TERMIOS* settings) {
  if (!terminal_) return 0;
  struct termios host;
  if (::tcgetattr(fd_, &host) != 0) return -errno;
  // Only the speed is filled in; the other fields keep what the caller had there.
  settings->c_speed = PlatformSpeed(cfgetospeed(&host));
  return 0;
}

// Whatever flag words the platform asks for, the host line becomes raw: the
// channel's frames carry binary lengths and every byte value.
int HostSerialPort::SetAttr(int, const TERMIOS* settings) {
  if (!terminal_) return 0;
  struct termios host;
  // Starts from the line's current settings, so those not changed below are kept.
  if (::tcgetattr(fd_, &host) != 0) return -errno;
  cfmakeraw(&host);
  host.c_cflag |= CREAD | CLOCAL;
  host.c_cc[VMIN] = 0;
  host.c_cc[VTIME] = 0;
  cfsetspeed(&host, HostSpeed(settings->c_speed));
  if (::tcsetattr(fd_, TCSANOW, &host) != 0) return -errno;
  return 0;
}

int HostSerialPort::FlushQueue(int selector) {
  if (!terminal_) return 0;
  int queue = selector == kFlushInput ? TCIFLUSH : TCOFLUSH;
  return ::tcflush(fd_, queue) == 0 ? 0 : -errno;
}

bool OpenHostPty(int* master, int* slave, std::string* slave_path) {
  int m = posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0) return false;
  char path[128];
  // The slave can be opened only once it has been granted and unlocked. On failure the master is
  // closed and the outputs stay untouched; on success the caller owns both descriptors.
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, path, sizeof(path)) != 0) {
    ::close(m);
    return false;
  }
  int s = ::open(path, O_RDWR | O_NOCTTY);
  if (s < 0) {
    ::close(m);
    return false;
  }
  *master = m;
  *slave = s;
  if (slave_path != nullptr) *slave_path = path;
  return true;
}

bool OpenHostSocketPair(int* first, int* second) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  *first = pair[0];
  *second = pair[1];
  return true;
}

ScopedSerialBinding::ScopedSerialBinding(const char* name, SerialDevice* device)
    : name_(name != nullptr ? name : ""), bound_(BindSerialDevice(name, device)) {}

ScopedSerialBinding::~ScopedSerialBinding() {
  // Unbinds only what this object bound, so a refused binding leaves the name as it was.
  if (bound_) BindSerialDevice(name_.c_str(), nullptr);
}

}  // namespace velqara
