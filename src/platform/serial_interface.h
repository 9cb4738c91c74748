// The byte channels of the command interfaces, as far as the printing side
// needs them: the abstract channel
// CSerialInterface and CBufferInterface, the read-only channel over a text in
// memory through which the print devices feed the escape-language scanner.
//
// CBufferInterface does not own its text; the text must outlive the reads.
// Not thread-safe: one reader at a time.
#ifndef VELQARA_PLATFORM_SERIAL_INTERFACE_H_
#define VELQARA_PLATFORM_SERIAL_INTERFACE_H_

#include <stdint.h>

#include "foundation/rtc_time.h"  // BOOL

class CSerialInterface {
 public:
  CSerialInterface() {}
  virtual ~CSerialInterface() {}
  CSerialInterface(const CSerialInterface&) = delete;
  CSerialInterface& operator=(const CSerialInterface&) = delete;

  virtual BOOL Open(const char* szPort) = 0;
  virtual BOOL Config(uint32_t dwBaudrate) = 0;
  virtual void setDeviceOffset(int offset) = 0;
  virtual void Close() {}
  // Copies up to nBytesToRead bytes of the channel; their number, 0 at the
  // end of the channel, negative when the channel has no content.
  virtual int Receive(uint8_t* lpBuffer, int nBytesToRead) = 0;
  virtual int Send(const uint8_t* lpBuffer, int nBytesToSend) = 0;
  virtual int Flush(BOOL input, BOOL output) = 0;
};

class CBufferInterface : public CSerialInterface {
 public:
  // No text: size 0, position -1.
  CBufferInterface();

  // Reads `buffer` from its start when it is not null, its first byte is not
  // 0 and size is not 0; otherwise the channel is left as it was.
  void SetBuffer(const char* buffer, int size);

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

#endif  // VELQARA_PLATFORM_SERIAL_INTERFACE_H_
