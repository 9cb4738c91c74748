// Serial devices of the device table: the seam through which a host binds
// the firmware's ports ("ttyUSB", the host application's port; "etp1", the
// tax authority's port) to something real. The library binds nothing, so
// its ports stay inert (platform/devices/hardware.h); the host implementations
// (a pty, a socket pair) live in platform/host/.
//
// While a name is bound, dev_open of that name answers the device's handle
// (or the device's refusal), and dev_read, dev_write, dev_close, tcgetattr,
// tcsetattr and tcflush on that handle go to the device. dev_close keeps the
// binding and the device's pending bytes, so a channel that closes and
// reopens its port loses nothing. Every other name and handle keeps the
// inert answers.
//
// Ownership: the table holds devices by pointer; a device must outlive its
// binding. Threads: the table is guarded by its own lock; the calls into a
// device are made outside it, so a device serves one reader and one writer
// at a time as its own contract says.
#ifndef VELQARA_PLATFORM_DEVICES_SERIAL_DEVICES_H_
#define VELQARA_PLATFORM_DEVICES_SERIAL_DEVICES_H_

struct TERMIOS;

namespace velqara {

class SerialDevice {
 public:
  virtual ~SerialDevice() {}
  // Up to len bytes, never waiting: the count, -11 when nothing is waiting,
  // another negative errno when the device fails.
  virtual int Read(void* buffer, unsigned len) = 0;
  // Up to len bytes: the count written, 0 or negative on failure.
  virtual int Write(const void* buffer, unsigned len) = 0;
  // The terminal calls: 0, or negative on failure.
  virtual int GetAttr(TERMIOS* settings) = 0;
  virtual int SetAttr(int option, const TERMIOS* settings) = 0;
  virtual int FlushQueue(int selector) = 0;
  // dev_open and dev_close of the bound name: 0, or a negative errno that
  // the call then answers. Neither drops pending bytes.
  virtual int Open(unsigned /*access*/) { return 0; }
  virtual int Close() { return 0; }
};

// Names that can be bound at once.
constexpr int kSerialDeviceSlots = 4;
// Handles of bound devices are kFirstSerialHandle + slot: above every handle
// the inert table answers.
constexpr int kFirstSerialHandle = 0x40;

// Binds `name` (at most 15 characters) to `device`, replacing an earlier
// binding of the name; a null device removes it. False, nothing changed,
// for a null or too long name, or when every slot is taken.
bool BindSerialDevice(const char* name, SerialDevice* device);

// The device table's side. The handle of a bound name, -1 when unbound.
int SerialDeviceHandle(const char* name);
// The device behind a handle, null when it is not one of a bound device.
SerialDevice* SerialDeviceAt(int handle);

}  // namespace velqara

#endif  // VELQARA_PLATFORM_DEVICES_SERIAL_DEVICES_H_
