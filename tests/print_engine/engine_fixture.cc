/*
 * Drives the print engine on the test thread and lets tests read back what it did. Run builds a
 * message buffer, hands it to Execute and releases it unless the engine kept it for a macro; a
 * kept buffer belongs to the memory store until Clear. Sleeps add to counters shared by the whole
 * process, because the hook is a plain function, so the fixture's constructor zeroes them for each
 * test.
 */
#include "print_engine/engine_fixture.h"

#include <string.h>

namespace velqara {

namespace {
uint64_t slept_ms = 0;
int sleep_calls = 0;
}  // namespace

int MemoryMacroStore::Append(PRN_BUFFER* buffer) {
  // Refused before it is stored, so the buffer stays with the caller.
  if (buffers_.size() >= capacity_) return -12;
  buffers_.push_back(buffer);
  return 0;
}

void MemoryMacroStore::Clear() {
  for (PRN_BUFFER* b : buffers_) ReleasePrnBuffer(b);
  buffers_.clear();
  next_ = 0;
}

PRN_BUFFER* MemoryMacroStore::First() {
  next_ = 0;
  return Next();
}

PRN_BUFFER* MemoryMacroStore::Next() {
  return next_ < buffers_.size() ? buffers_[next_++] : nullptr;
}

PRN_BUFFER* Message(uint32_t code, uint32_t p0, uint32_t p1, uint32_t p2,
                    const std::string& data) {
  PRN_BUFFER* buf = AllocatePrnBuffer(static_cast<unsigned>(data.size() + 1));
  buf->m_Cmd = code;
  buf->m_Param[0] = p0;
  buf->m_Param[1] = p1;
  buf->m_Param[2] = p2;
  memcpy(buf->m_Data, data.data(), data.size());
  buf->m_Data[data.size()] = '\0';
  // The terminator takes the extra byte allocated but is left out of the length: "FIM" asks for 4
  // bytes and reports 3.
  buf->m_Length = static_cast<uint32_t>(data.size());
  return buf;
}

uint64_t SleptMs() { return slept_ms; }
int SleepCalls() { return sleep_calls; }
void ResetSleeps() {
  slept_ms = 0;
  sleep_calls = 0;
}
void CountSleep(unsigned ms) {
  slept_ms += ms;
  ++sleep_calls;
}

EngineTest::EngineTest() {
  ResetSleeps();
  engine_.SetSleep(CountSleep);
  engine_.SetMacroStore(&store_);
  engine_.m_Mechanism = dev_open("mec", 2);
}

void EngineTest::Run(uint32_t code, uint32_t p0, uint32_t p1, uint32_t p2,
                     const std::string& data) {
  PRN_BUFFER* buf = Message(code, p0, p1, p2, data);
  if (engine_.Execute(buf)) ReleasePrnBuffer(buf);
}

std::vector<std::string> Lines(const std::string& raster) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < raster.size()) {
    const size_t end = raster.find('\n', start);
    lines.push_back(raster.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int FirstDot(const std::string& raster) {
  int first = -1;
  for (const std::string& line : Lines(raster)) {
    const size_t at = line.find('#');
    if (at != std::string::npos && (first < 0 || int(at) < first)) {
      first = static_cast<int>(at);
    }
  }
  return first;
}

int EndDot(const std::string& raster) {
  int end = -1;
  for (const std::string& line : Lines(raster)) {
    const size_t at = line.rfind('#');
    // Column 7 as the rightmost dot gives 8, so EndDot minus FirstDot is a width.
    if (at != std::string::npos && int(at) + 1 > end) end = int(at) + 1;
  }
  return end;
}

}  // namespace velqara
