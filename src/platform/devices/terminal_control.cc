/*
 * Looks the device up again on each get, set and flush, so a rebinding counts from the next call;
 * the device is tested before the settings pointer, so null answers -22 only for a bound handle.
 */
#include "platform/devices/terminal_control.h"

#include "platform/devices/serial_devices.h"

int tcgetattr(int fd, TERMIOS* termios) {
  velqara::SerialDevice* device = velqara::SerialDeviceAt(fd);
  if (device == nullptr) return 0;
  if (termios == nullptr) return -22;
  return device->GetAttr(termios);
}

int tcsetattr(int fd, int option, const TERMIOS* termios) {
  velqara::SerialDevice* device = velqara::SerialDeviceAt(fd);
  if (device == nullptr) return 0;
  if (termios == nullptr) return -22;
  return device->SetAttr(option, termios);
}

int tcflush(int fd, int selector) {
  velqara::SerialDevice* device = velqara::SerialDeviceAt(fd);
  return device == nullptr ? 0 : device->FlushQueue(selector);
}

int tcflow(int, int) { return 0; }
