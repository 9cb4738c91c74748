// UploadBuffer: the process-wide buffer in which a logo received in numbered
// packets is assembled before the logo command stores and activates it.
//
// The buffer is allocated for the whole logo at packet 1 (AllocateBuffer)
// and filled strictly in order (AddPacket), each packet at its place
// (number - 1) x the maximum packet size. It is complete when the current
// packet equals the packet count. The stored bytes are the logo file: the
// width and height as decimal text, each followed by one blank, then
// width x height / 8 bytes of pixel bits.
//
// Lives as long as the process; not synchronised (the executor thread is
// its only user). Failures answer 0 and change nothing.
#ifndef VELQARA_LIVE_SERVICES_UPLOAD_BUFFER_H_
#define VELQARA_LIVE_SERVICES_UPLOAD_BUFFER_H_

#include <stdint.h>

#include "platform/devices/prn_buffer.h"

class UploadBuffer {
 public:
  UploadBuffer() = default;
  ~UploadBuffer();
  UploadBuffer(const UploadBuffer&) = delete;
  UploadBuffer& operator=(const UploadBuffer&) = delete;

  // The process-wide buffer, empty at first use; never null.
  static UploadBuffer* getInstance();

  // Allocates a_iBufferSize bytes (an earlier buffer is released first);
  // the packet count becomes a_iBufferSize / a_iMaxPacketSize + 1 (an exact
  // multiple ends with one empty packet) and the current packet 0. 0 when
  // a size is not positive or the memory cannot be had.
  int AllocateBuffer(int a_iBufferSize, int a_iMaxPacketSize);
  // Stores the packet numbered current + 1 (1 to the packet count) at its
  // place; 0, with nothing stored, for any other number, a negative size or
  // a size that passes the buffer's end.
  int AddPacket(int a_iPacketNumber, int a_iPacketSize, const uint8_t* a_sPacketContent);
  // Frees the buffer; the packet count and current packet become 0, the
  // sizes stay.
  void ReleaseBuffer();

  int GetCurrentPacketNumber() const { return m_iCurrentPacket; }
  int GetPacketQtd() const { return m_iPacketQtd; }
  int GetBufferSize() const { return m_iBufferSize; }
  int GetMaxPacketSize() const { return m_iMaxPacketSize; }
  // The allocated bytes; null when none are allocated.
  uint8_t* GetBufferData() const;
  // 1 when a buffer is allocated and every packet was stored.
  int IsComplete() const;

 private:
  PRN_BUFFER* m_BufferData = nullptr;
  int m_iBufferSize = 0;
  int m_iPacketQtd = 0;
  int m_iMaxPacketSize = 0;
  int m_iCurrentPacket = 0;
};

#endif  // VELQARA_LIVE_SERVICES_UPLOAD_BUFFER_H_
