/*
 * Carries bytes between the command interfaces and the device table, or out of a text in memory.
 * The base class holds the port name and baud rate, and its Open() without arguments chains the
 * derived class's open, the offset and the line setup, which is also how a silent port is
 * reopened. The two serial channels share the first handle, the device offset and SendChunks, but
 * read differently: one polls against a time-out, the other drains a private buffer and never
 * waits. Whichever ChannelClock applies is looked up at each timed receive or send.
 */
#include "platform/devices/serial_interface.h"

#include "platform/devices/board.h"

#include <string.h>
#include <time.h>

#include <atomic>

#include "platform/devices/hardware.h"
#include "platform/devices/terminal_control.h"
#include "platform/os/kernel.h"

namespace {

// The device table's access modes: read-write without waiting, and the
// waiting (blocking) form.
constexpr unsigned kAccessReadWrite = 7;
constexpr unsigned kAccessBlocking = 3;
// A device read with nothing waiting.
constexpr int kNoData = -11;
// Consecutive failed writes that end a send.
constexpr int kMaxWriteErrors = 5;
// The pause between two empty polls of a receive.
constexpr unsigned kPollMs = 1;

class HostClock : public ChannelClock {
 public:
  uint32_t NowMs() override {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The tick is cut to 32 bits and wraps after about 49.7 days; the unsigned subtraction in
    // Receive still gives the right interval across a wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
  }
  void SleepMs(unsigned ms) override { Sleep(ms); }
};

uint32_t LineSpeed(uint32_t baud) {
  switch (baud) {
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 230400:
      return baud;
    default:
      return 115200;
  }
}

}  // namespace

ChannelClock* DefaultChannelClock() {
  // Built at first use, so it is ready even for a channel that asks during static initialisation.
  static HostClock host_clock;
  ChannelClock* clock = velqara::CurrentBoard().channel_clock;
  return clock != nullptr ? clock : &host_clock;
}

// CSerialInterface

CSerialInterface::CSerialInterface() : m_nBaudRate(0), m_cPortName() {}

void CSerialInterface::StorePortName(const char* port) {
  // A caller may pass GetPortName() back in; clearing the field first would then erase the very
  // name to be stored.
  if (port == m_cPortName) return;
  memset(m_cPortName, 0, sizeof(m_cPortName));
  // At most 29 characters are copied over the zeroed field, so the last byte stays the terminator.
  if (port != nullptr) strncpy(m_cPortName, port, sizeof(m_cPortName) - 1);
}

BOOL CSerialInterface::SetPort(const char* port, uint32_t dwBaudrate) {
  StorePortName(port);
  m_nBaudRate = dwBaudrate;
  return 1;
}

BOOL CSerialInterface::Open() {
  char name[kPortNameSize];
  memcpy(name, m_cPortName, sizeof(name));
  // This goes to the derived class's override, so the Etp channel opens both its handles here.
  if (!Open(name)) return 0;
  setDeviceOffset(0);
  return Config(m_nBaudRate);
}

// CVyrSerialInterface

CVyrSerialInterface::CVyrSerialInterface()
    : m_hComm(-1), m_nOffset(0), m_RecvErrors(0), clock_(nullptr) {}

CVyrSerialInterface::~CVyrSerialInterface() { CVyrSerialInterface::Close(); }

void CVyrSerialInterface::SetClock(ChannelClock* clock) { clock_ = clock; }

ChannelClock* CVyrSerialInterface::clock() const {
  return clock_ != nullptr ? clock_ : DefaultChannelClock();
}

BOOL CVyrSerialInterface::Open(const char* szPort) {
  // An open port keeps its device and its stored name, even when szPort names another one; close
  // it first to switch.
  if (m_hComm >= 0) return 1;
  if (szPort == nullptr) return 0;
  int handle = dev_open(szPort, kAccessReadWrite);
  if (handle < 0) return 0;
  StorePortName(szPort);
  // The release store pairs with the acquire load in IsOpen, which other threads may call.
  __atomic_store_n(&m_hComm, handle, __ATOMIC_RELEASE);
  return 1;
}

void CVyrSerialInterface::Close() {
  if (m_hComm < 0) return;
  dev_close(m_hComm);
  __atomic_store_n(&m_hComm, -1, __ATOMIC_RELEASE);
}

BOOL CVyrSerialInterface::Config(uint32_t dwBaudrate) {
  if (dwBaudrate == 0) return 1;
  TERMIOS settings;
  memset(&settings, 0, sizeof(settings));
  if (tcgetattr(m_hComm, &settings) < 0) {
    Close();
    return 0;
  }
  // Only the flags and the speed are replaced; the control characters go back as tcgetattr left
  // them.
  settings.c_iflag = kRawLineInputFlags;
  settings.c_oflag = kRawLineOutputFlags;
  settings.c_cflag = kRawLineControlFlags;
  settings.c_lflag = kRawLineLocalFlags;
  settings.c_speed = LineSpeed(dwBaudrate);
  if (tcsetattr(m_hComm, kApplyAfterOutput, &settings) < 0) {
    Close();
    return 0;
  }
  // The requested rate is kept, not the applied one: 4800 runs the line at 115200 while
  // GetBaudRate answers 4800, and a reopen maps it the same way again.
  m_nBaudRate = dwBaudrate;
  return 1;
}

int CVyrSerialInterface::Receive(uint8_t* lpBuffer, int nBytesToRead) {
  if (m_hComm < 0) return -9;
  if (nBytesToRead == 0) return 0;
  if (lpBuffer == nullptr || nBytesToRead < 0) return -22;
  ChannelClock* const clock = this->clock();
  // One limit for the whole receive, in integer milliseconds: 1 byte allows 2 ms, 100 bytes allow
  // 12 ms. Arriving bytes do not restart it.
  const uint32_t timeout = static_cast<uint32_t>(nBytesToRead / 10 + 2);
  const uint32_t start = clock->NowMs();
  int got = 0;
  while (got < nBytesToRead) {
    int n = dev_read(m_hComm, lpBuffer + got, static_cast<unsigned>(nBytesToRead - got),
                     static_cast<unsigned>(m_nOffset));
    if (n > 0) {
      got += n > nBytesToRead - got ? nBytesToRead - got : n;
      m_RecvErrors = 0;
      // Skips the time check, so bytes already waiting are still taken after the limit has passed.
      continue;
    }
    // Device errors land here together with empty reads, so a failing device is polled until the
    // time-out and ends as a short count.
    const uint32_t waited = clock->NowMs() - start;
    // Leaving here first keeps timeout - waited above zero; as an unsigned value it would
    // otherwise wrap to a huge wait.
    if (waited >= timeout) break;
    clock->AwaitInput(kPollMs, timeout - waited);
  }
  // Any byte clears the counter, but a receive that still falls short then counts as one. After a
  // partial receive, four silent ones in a row therefore bring it to 5 and trigger the reopen.
  if (got < nBytesToRead && ++m_RecvErrors >= MAX_ERRORS) {
    // A port that stays silent is reopened, with its line settings.
    Close();
    // If this fails the handle stays -1, and later receives answer -9 until someone opens the
    // port.
    Open();
    m_RecvErrors = 0;
  }
  return got;
}

int CVyrSerialInterface::SendChunks(const uint8_t* buffer, int count, int max_chunk,
                                    bool avoid_unit_ends, unsigned offset) {
  if (buffer == nullptr || count <= 0) return 0;
  int written = 0;
  int errors = 0;
  bool pause_between = false;
  ChannelClock* const clock = this->clock();
  while (written < count) {
    int chunk = count - written;
    if (chunk > max_chunk) chunk = max_chunk;
    // 4160 is 65 * 64, so a full chunk goes out as 4159 bytes: a send of 5000 becomes 4159, a
    // pause, then 841. A send of 64 becomes 63 and 1. The shortened chunk is never empty, since
    // the smallest multiple is 64.
    bool shortened = avoid_unit_ends && chunk % kTransferUnit == 0;
    if (shortened) --chunk;
    if (pause_between) clock->SleepMs(kPauseMs);
    int n = dev_write(m_hComm, buffer + written, static_cast<unsigned>(chunk), offset);
    if (n <= 0) {
      // The count covers the whole call and a good write does not reset it. The bytes of a failed
      // write are tried again, as written has not moved.
      if (++errors >= kMaxWriteErrors) break;
      clock->SleepMs(kPauseMs);
      continue;
    }
    written += n > chunk ? chunk : n;
    if (shortened) pause_between = true;
  }
  return written;
}

int CVyrSerialInterface::Send(const uint8_t* lpBuffer, int nBytesToSend) {
  return SendChunks(lpBuffer, nBytesToSend, kMaxChunk, true, 0);
}

int CVyrSerialInterface::Flush(BOOL input, BOOL output) {
  if (m_hComm < 0) return -1;
  if (input) tcflush(m_hComm, kFlushInput);
  if (output) tcflush(m_hComm, kFlushOutput);
  return 0;
}

// CEtpSerialInterface

CEtpSerialInterface::CEtpSerialInterface()
    : m_hCommBlock(-1), receivedCharCount(0), buf(), bufLen(0), bufPos(0) {}

// Closes both handles; the base destructor that follows finds m_hComm at -1 and does nothing.
CEtpSerialInterface::~CEtpSerialInterface() { CEtpSerialInterface::Close(); }

BOOL CEtpSerialInterface::open(const char* szPort, int block, int* handle) {
  if (*handle >= 0) return 1;
  if (szPort == nullptr) return 0;
  int opened = dev_open(szPort, block ? kAccessBlocking : kAccessReadWrite);
  if (opened < 0) return 0;
  *handle = opened;
  StorePortName(szPort);
  return 1;
}

void CEtpSerialInterface::close(int* handle) {
  if (*handle < 0) return;
  dev_close(*handle);
  *handle = -1;
}

BOOL CEtpSerialInterface::Open(const char* szPort) {
  // Both opens are tried even when the first fails, and a handle that did open stays open. Calling
  // again then tries only the missing one.
  BOOL plain = open(szPort, 0, &m_hComm);
  BOOL blocking = open(szPort, 1, &m_hCommBlock);
  return plain && blocking ? 1 : 0;
}

void CEtpSerialInterface::Close() {
  close(&m_hComm);
  close(&m_hCommBlock);
}

int CEtpSerialInterface::getChar() {
  if (bufLen == 0) {
    int n = dev_read(m_hComm, buf, sizeof(buf), static_cast<unsigned>(m_nOffset));
    if (n < 0 && n != kNoData) return n;
    if (n <= 0) return kNoData;
    bufLen = static_cast<uint32_t>(n > kBufMaxLen ? kBufMaxLen : n);
    bufPos = 0;
  }
  int byte = buf[bufPos++];
  // A length of 0 is the mark of an empty buffer. After a 3-byte read, the third call resets both
  // fields and the fourth reads the device again.
  if (bufPos >= bufLen) bufLen = bufPos = 0;
  return byte;
}

int CEtpSerialInterface::Receive(uint8_t* lpBuffer, int nBytesToRead) {
  if (lpBuffer == nullptr || nBytesToRead < 0) return -22;
  int taken = 0;
  int last = 0;
  while (taken < nBytesToRead) {
    last = getChar();
    if (last < 0) break;
    lpBuffer[taken++] = static_cast<uint8_t>(last);
    ++receivedCharCount;
  }
  // An error that follows some bytes is not reported; the caller gets those bytes, and the next
  // call asks the device again.
  if (taken == 0 && last < 0 && last != kNoData) return last;
  return taken;
}

int CEtpSerialInterface::Send(const uint8_t* lpBuffer, int nBytesToSend) {
  return SendChunks(lpBuffer, nBytesToSend, kMaxEtpChunk, false,
                    static_cast<unsigned>(m_nOffset));
}

// CBufferInterface

CBufferInterface::CBufferInterface() : m_Buffer(nullptr), m_Size(0), m_Pos(-1) {}

void CBufferInterface::SetBuffer(const char* buffer, int size) {
  if (buffer == nullptr || buffer[0] == '\0' || size == 0) return;
  m_Buffer = buffer;
  m_Size = size;
  m_Pos = 0;
}

int CBufferInterface::Receive(uint8_t* lpBuffer, int nBytesToRead) {
  if (m_Buffer == nullptr || m_Size <= 0 || m_Pos < 0) return -1;
  if (lpBuffer == nullptr || nBytesToRead <= 0) return 0;
  // A text read to its end answers 0, not -1: size 10 read in fours gives 4, 4, 2, 0.
  int available = m_Size > m_Pos ? m_Size - m_Pos : 0;
  int count = nBytesToRead < available ? nBytesToRead : available;
  memcpy(lpBuffer, m_Buffer + m_Pos, static_cast<size_t>(count));
  m_Pos += count;
  return count;
}
