/*
 * Serves a text in memory as a byte channel: SetBuffer puts the read position at the start, and
 * each Receive copies the next piece and advances it.
 */
#include "platform/serial_interface.h"

#include <string.h>

CBufferInterface::CBufferInterface()
    : m_Buffer(nullptr), m_Size(0), m_Pos(-1) {}

void CBufferInterface::SetBuffer(const char* buffer, int size) {
  if (buffer == nullptr || buffer[0] == '\0' || size == 0) return;
  m_Buffer = buffer;
  m_Size = size;
  m_Pos = 0;
}

int CBufferInterface::Receive(uint8_t* lpBuffer, int nBytesToRead) {
  if (m_Buffer == nullptr || m_Size <= 0 || m_Pos < 0) return -1;
  if (lpBuffer == nullptr || nBytesToRead <= 0) return 0;
  // With size 10 and position 8, a request for 5 copies 2 bytes; the next returns 0.
  int available = m_Size > m_Pos ? m_Size - m_Pos : 0;
  int count = nBytesToRead < available ? nBytesToRead : available;
  memcpy(lpBuffer, m_Buffer + m_Pos, static_cast<size_t>(count));
  m_Pos += count;
  return count;
}
