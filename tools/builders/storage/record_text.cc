/*
 * Moves text into and out of component records through their print buffer, and splits or joins it
 * at '|'. The buffer's m_Length alone bounds the text, so embedded NULs survive.
 */
#include "storage/record_text.h"

#include <cstring>

#include "platform/devices/prn_buffer.h"

namespace velqara {
namespace test {

std::string RecordText(const ComponentLogger& record) {
  const PRN_BUFFER* buffer = record.GetComponentBuffer();
  if (buffer == nullptr) return std::string();
  return std::string(buffer->m_Data, buffer->m_Length);
}

void AdoptText(ComponentLogger* record, const std::string& text) {
  PRN_BUFFER* buffer = AllocatePrnBuffer(static_cast<unsigned>(text.size()));
  if (buffer == nullptr) return;
  if (!text.empty()) std::memcpy(buffer->m_Data, text.data(), text.size());
  buffer->m_Length = static_cast<uint32_t>(text.size());
  record->SetComponentBuffer(buffer);
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    // Steps past the '|'. "a||" gives "a" and "", while "a|b" gives "a" and "b", which JoinFields
    // turns into "a|b|".
    start = end + 1;
  }
  return fields;
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += field + "|";
  return text;
}

int CountFields(const std::string& text) {
  int count = 0;
  // Counts closing bars, so an unclosed last piece is left out: "a|b" counts 1 here but splits
  // into 2.
  for (char c : text) count += c == '|';
  return count;
}

}  // namespace test
}  // namespace velqara
