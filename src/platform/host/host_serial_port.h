// Host descriptors behind the serial devices of the platform's device table
// (platform/devices/serial_devices.h), for the tests and the tools.
//
// A HostSerialPort owns one descriptor, made non-blocking: reads never wait
// (-11 when nothing is waiting), writes answer what the descriptor took. On
// a terminal (a pty side) the terminal calls act on the descriptor: setting
// the line gives a raw line at the asked speed, which passes every byte
// value 0x00-0xFF unchanged; on anything else (a socket-pair end) they do
// nothing and answer 0. The descriptor is closed with the object.
//
// ScopedSerialBinding binds a device to a name of the table for its life.
#ifndef VELQARA_PLATFORM_HOST_HOST_SERIAL_PORT_H_
#define VELQARA_PLATFORM_HOST_HOST_SERIAL_PORT_H_

#include <string>

#include "platform/devices/serial_devices.h"

namespace velqara {

class HostSerialPort : public SerialDevice {
 public:
  // Takes ownership of fd; `terminal` says whether it is a terminal.
  HostSerialPort(int fd, bool terminal);
  ~HostSerialPort() override;
  HostSerialPort(const HostSerialPort&) = delete;
  HostSerialPort& operator=(const HostSerialPort&) = delete;

  int fd() const { return fd_; }

  int Read(void* buffer, unsigned len) override;
  int Write(const void* buffer, unsigned len) override;
  int GetAttr(TERMIOS* settings) override;
  int SetAttr(int option, const TERMIOS* settings) override;
  int FlushQueue(int selector) override;

 private:
  int fd_;
  bool terminal_;
};

// A new pty: its master and slave descriptors (the slave opened without
// becoming the controlling terminal) and the slave's path. False, nothing
// left open, when the host has no pty to give.
bool OpenHostPty(int* master, int* slave, std::string* slave_path);
// A new connected pair of stream sockets; false when the host refuses.
bool OpenHostSocketPair(int* first, int* second);

class ScopedSerialBinding {
 public:
  ScopedSerialBinding(const char* name, SerialDevice* device);
  ~ScopedSerialBinding();
  ScopedSerialBinding(const ScopedSerialBinding&) = delete;
  ScopedSerialBinding& operator=(const ScopedSerialBinding&) = delete;

  bool bound() const { return bound_; }

 private:
  std::string name_;
  bool bound_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_HOST_SERIAL_PORT_H_
