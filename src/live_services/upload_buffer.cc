/*
 * Assembles one upload in memory from numbered packets. AllocateBuffer fixes the size and the
 * packet count, AddPacket then takes only the next number in turn, and IsComplete compares the two
 * counters, not the bytes received.
 */
#include "live_services/upload_buffer.h"

#include <string.h>

UploadBuffer::~UploadBuffer() { ReleaseBuffer(); }

UploadBuffer* UploadBuffer::getInstance() {
  static UploadBuffer buffer;
  return &buffer;
}

int UploadBuffer::AllocateBuffer(int a_iBufferSize, int a_iMaxPacketSize) {
  if (a_iBufferSize <= 0 || a_iMaxPacketSize <= 0) return 0;
  ReleaseBuffer();
  PRN_BUFFER* buffer = AllocatePrnBuffer(static_cast<unsigned>(a_iBufferSize));
  if (buffer == nullptr) return 0;
  buffer->m_Length = static_cast<uint32_t>(a_iBufferSize);
  memset(buffer->m_Data, 0, static_cast<size_t>(a_iBufferSize));
  m_BufferData = buffer;
  m_iBufferSize = a_iBufferSize;
  m_iMaxPacketSize = a_iMaxPacketSize;
  // 1000 bytes in packets of 256 give 3 + 1 = 4 packets; 512 bytes give 3, the last one empty.
  m_iPacketQtd = a_iBufferSize / a_iMaxPacketSize + 1;
  m_iCurrentPacket = 0;
  return 1;
}

int UploadBuffer::AddPacket(int a_iPacketNumber, int a_iPacketSize,
                            const uint8_t* a_sPacketContent) {
  if (m_BufferData == nullptr || a_iPacketNumber != m_iCurrentPacket + 1 ||
      a_iPacketNumber < 1 || a_iPacketNumber > m_iPacketQtd || a_iPacketSize < 0) {
    return 0;
  }
  // Computed in 64 bits because the product could overflow an int. With a maximum of 256, packet 3
  // goes to offset 512 however short the earlier ones were.
  const int64_t offset = static_cast<int64_t>(a_iPacketNumber - 1) * m_iMaxPacketSize;
  if (offset + a_iPacketSize > m_iBufferSize) return 0;
  if (a_iPacketSize > 0) {
    if (a_sPacketContent == nullptr) return 0;
    memcpy(m_BufferData->m_Data + offset, a_sPacketContent, static_cast<size_t>(a_iPacketSize));
  }
  // Advanced only after the copy, so a refused packet can be sent again under the same number.
  m_iCurrentPacket = a_iPacketNumber;
  return 1;
}

// Also runs when no buffer is held, so ReleasePrnBuffer has to accept null.
void UploadBuffer::ReleaseBuffer() {
  ReleasePrnBuffer(m_BufferData);
  m_BufferData = nullptr;
  m_iPacketQtd = 0;
  m_iCurrentPacket = 0;
}

uint8_t* UploadBuffer::GetBufferData() const {
  return m_BufferData != nullptr ? reinterpret_cast<uint8_t*>(m_BufferData->m_Data) : nullptr;
}

int UploadBuffer::IsComplete() const {
  return m_BufferData != nullptr && m_iPacketQtd > 0 && m_iCurrentPacket == m_iPacketQtd ? 1 : 0;
}
