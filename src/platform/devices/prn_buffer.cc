#include "platform/devices/prn_buffer.h"

#include <stdlib.h>

#include "platform/devices/board.h"

extern "C" PRN_BUFFER* AllocatePrnBuffer(unsigned size) {
  const unsigned limit = velqara::CurrentBoard().prn_buffer_limit;
  if (limit != 0 && size > limit) return nullptr;
  PRN_BUFFER* buf = static_cast<PRN_BUFFER*>(calloc(1, sizeof(PRN_BUFFER)));
  if (buf == nullptr) return nullptr;
  // malloc(0) may answer null on some C libraries; a zero-size request still
  // gets a distinct block that free() accepts.
  buf->m_Data = static_cast<char*>(malloc(size != 0 ? size : 1));
  if (buf->m_Data == nullptr) {
    free(buf);
    return nullptr;
  }
  return buf;
}

extern "C" int ReleasePrnBuffer(PRN_BUFFER* buf) {
  if (buf == nullptr) return 0;
  free(buf->m_Data);
  free(buf);
  return 0;
}
