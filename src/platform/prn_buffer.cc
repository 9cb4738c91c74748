#include "platform/prn_buffer.h"

#include <stdlib.h>

#include <atomic>

namespace {
std::atomic<unsigned> g_size_limit{0};
}  // namespace

namespace velqara {
void SetPrnBufferSizeLimit(unsigned bytes) { g_size_limit.store(bytes); }
}  // namespace velqara

extern "C" PRN_BUFFER* AllocatePrnBuffer(unsigned size) {
  const unsigned limit = g_size_limit.load();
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
