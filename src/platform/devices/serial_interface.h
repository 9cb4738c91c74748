// The byte channels of the command interfaces.
//
// CSerialInterface is the abstract channel: the command scanner reads it,
// the reply framing writes it. Three channels exist:
//  - CVyrSerialInterface: a serial device of the platform's device table
//    (the host application's port, "ttyUSB"), opened raw, with a short
//    receive time-out and a reopen after five silent receives;
//  - CEtpSerialInterface: the tax authority's port ("etp1"), read through a
//    5120-byte buffer of its own;
//  - CBufferInterface: a read-only channel over a text in memory, through
//    which the print devices feed the escape-language scanner.
//
// In the library the device channels are never opened and the device table
// is inert; a host binds real devices through platform/devices/serial_devices.h.
// Time (the receive time-out, the pauses of a send) goes through a
// ChannelClock, so tests never wait.
//
// A channel has no lock: one thread reads and writes it (the interface's
// scanner thread). CBufferInterface does not own its text; the text must
// outlive the reads.
#ifndef VELQARA_PLATFORM_DEVICES_SERIAL_INTERFACE_H_
#define VELQARA_PLATFORM_DEVICES_SERIAL_INTERFACE_H_

#include <stdint.h>

#include "foundation/rtc_time.h"  // BOOL

// The channels' clock: a millisecond tick and a pause.
class ChannelClock {
 public:
  virtual ~ChannelClock() {}
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(unsigned ms) = 0;
  // A receive's pause between two empty reads of its port, with left_ms of
  // its time-out left: SleepMs(pause_ms), the port's own pacing. A clock
  // whose pauses end when input comes may wait up to left_ms instead, one
  // wake instead of one per pause.
  virtual void AwaitInput(unsigned pause_ms, unsigned left_ms) {
    (void)left_ms;
    SleepMs(pause_ms);
  }
  // The command scanner's pause between two scans that left no input:
  // SleepMs(pause_ms), the interpreter's own pacing. A clock whose pauses
  // end when input comes may wait longer, until input comes or WakeIdle.
  virtual void IdlePause(unsigned pause_ms) { SleepMs(pause_ms); }
  // Ends the idle pause in progress, or else the next one (the scanners'
  // stop). Any thread may call it.
  virtual void WakeIdle() {}
};

// The host's monotonic clock and the platform's Sleep, unless a host
// installed its own as the Board's `channel_clock` (platform/devices/board.h).
// Channels and scanners that were given no clock of their own ask for the
// default at each receive, send and pause, so the firmware's port, made
// before any host code runs, takes it too. A host whose port can tell when
// input comes (the printer simulator's fast mode) installs one whose pauses
// end with it.
ChannelClock* DefaultChannelClock();

class CSerialInterface {
 public:
  // No port name, baud rate 0.
  CSerialInterface();
  virtual ~CSerialInterface() {}
  CSerialInterface(const CSerialInterface&) = delete;
  CSerialInterface& operator=(const CSerialInterface&) = delete;

  // Opens the named device; 1, or 0 when it cannot be opened.
  virtual BOOL Open(const char* szPort) = 0;
  // Sets the line up at the given speed; 1, or 0 when it cannot.
  virtual BOOL Config(uint32_t dwBaudrate) = 0;
  virtual void setDeviceOffset(int offset) = 0;
  virtual void Close() {}
  // Up to nBytesToRead bytes: their number (0 when none came), or a
  // negative error.
  virtual int Receive(uint8_t* lpBuffer, int nBytesToRead) = 0;
  // The number of bytes written.
  virtual int Send(const uint8_t* lpBuffer, int nBytesToSend) = 0;
  virtual int Flush(BOOL input, BOOL output) = 0;

  // Stores at most kPortNameSize - 1 characters of the name and the baud
  // rate; 1.
  BOOL SetPort(const char* port, uint32_t dwBaudrate);
  const char* GetPortName() const { return m_cPortName; }
  uint32_t GetBaudRate() const { return m_nBaudRate; }
  // Opens the stored name, sets the device offset 0 and configures the line
  // at the stored baud rate: Config's result, 0 when opening fails.
  BOOL Open();

  static constexpr int kPortNameSize = 30;

 protected:
  void StorePortName(const char* port);

  uint32_t m_nBaudRate;
  char m_cPortName[kPortNameSize];
};

class CVyrSerialInterface : public CSerialInterface {
 public:
  // Closed (handle -1), offset 0, no receive errors, no clock of its own
  // (the default clock of the moment).
  CVyrSerialInterface();
  ~CVyrSerialInterface() override;

  using CSerialInterface::Open;
  // 1 at once when open; else opens the device read-write; 0 when that
  // fails, else the name is stored and 1.
  BOOL Open(const char* szPort) override;
  // 0 changes nothing and answers 1. Else sets a raw line at the speed of
  // the table (9600, 19200, 38400, 57600, 230400; any other value 115200)
  // and stores the requested value; a failure of the terminal calls closes
  // the device and answers 0.
  BOOL Config(uint32_t dwBaudrate) override;
  void setDeviceOffset(int offset) override { m_nOffset = offset; }
  void Close() override;
  // -9 when closed, 0 for a count of 0, -22 for a null buffer or a negative
  // count. Else reads until the count arrived or nBytesToRead / 10 + 2 ms
  // passed, and answers the bytes read. After kMaxErrors consecutive
  // receives that end by time-out the port is reopened with Open(), its
  // line settings included.
  int Receive(uint8_t* lpBuffer, int nBytesToRead) override;
  // Writes in chunks of at most kMaxChunk bytes; a chunk whose length is a
  // multiple of 64 goes one byte shorter, and every later chunk of the call
  // waits 2 ms first. A failed write waits 2 ms; the fifth ends the call.
  // The number of bytes written (0 for a null buffer or a count below 1).
  int Send(const uint8_t* lpBuffer, int nBytesToSend) override;
  // -1 when closed; else flushes the selected queues and answers 0.
  int Flush(BOOL input, BOOL output) override;

  // The clock of the time-outs and pauses; null restores the default. Not
  // owned.
  void SetClock(ChannelClock* clock);
  // The channel's own clock, else DefaultChannelClock().
  ChannelClock* clock() const;
  // Any thread may ask; only the thread that serves the port opens and
  // closes it.
  BOOL IsOpen() const { return __atomic_load_n(&m_hComm, __ATOMIC_ACQUIRE) >= 0; }

  static constexpr int MAX_ERRORS = 5;
  static constexpr int kMaxChunk = 4160;
  static constexpr int kTransferUnit = 64;
  static constexpr unsigned kPauseMs = 2;

 protected:
  // Writes in chunks of at most max_chunk bytes at the given device offset.
  int SendChunks(const uint8_t* buffer, int count, int max_chunk, bool avoid_unit_ends,
                 unsigned offset);

  int m_hComm;
  int m_nOffset;
  int m_RecvErrors;
  ChannelClock* clock_;  // null: the default
};

class CEtpSerialInterface : public CVyrSerialInterface {
 public:
  CEtpSerialInterface();
  ~CEtpSerialInterface() override;

  using CSerialInterface::Open;
  // Opens the device twice (a non-blocking and a blocking handle); 1 only
  // when both open. Only the first handle is read and written.
  BOOL Open(const char* szPort) override;
  void Close() override;
  // Bytes one at a time from the receive buffer, stopping at the first
  // missing one: their number; when none was taken, a device error other
  // than -11 (no data) is answered instead.
  int Receive(uint8_t* lpBuffer, int nBytesToRead) override;
  // Chunks of at most 1024 bytes, none shortened, no pause between them.
  int Send(const uint8_t* lpBuffer, int nBytesToSend) override;
  int Flush(BOOL, BOOL) override { return 0; }

  // The next received byte (0-255), refilling the empty buffer with one
  // device read; -11 when none is there, or the device's error.
  int getChar();

  static constexpr int kBufMaxLen = 5120;
  static constexpr int kMaxEtpChunk = 1024;

 private:
  BOOL open(const char* szPort, int block, int* handle);
  void close(int* handle);

  int m_hCommBlock;
  uint32_t receivedCharCount;
  uint8_t buf[kBufMaxLen];
  uint32_t bufLen;
  uint32_t bufPos;
};

class CBufferInterface : public CSerialInterface {
 public:
  // No text: size 0, position -1.
  CBufferInterface();

  // Reads `buffer` from its start when it is not null, its first byte is not
  // 0 and size is not 0; otherwise the channel is left as it was.
  void SetBuffer(const char* buffer, int size);

  using CSerialInterface::Open;
  BOOL Open(const char*) override { return 1; }
  BOOL Config(uint32_t) override { return 1; }
  void setDeviceOffset(int) override {}
  void Close() override {}
  // -1 when no text is set; else copies from the read position without
  // passing the size and advances.
  int Receive(uint8_t* lpBuffer, int nBytesToRead) override;
  int Send(const uint8_t*, int) override { return -1; }
  int Flush(BOOL, BOOL) override { return 0; }

  const char* m_Buffer;  // not owned
  int m_Size;
  int m_Pos;
};

#endif  // VELQARA_PLATFORM_DEVICES_SERIAL_INTERFACE_H_
