/*
 * Carries snapshots between the model and plain strings, and splits, joins and counts the '|'
 * separated fields of such a string.
 */
#include "fiscaldata/snapshot_text.h"

#include <cstring>

#include "fiscaldata/fiscal_data_controller.h"
#include "platform/prn_buffer.h"
#include "storage/component_logger.h"

namespace velqara {
namespace test {

std::string SnapshotText(const FiscalDataModel& model) {
  ComponentLogger record;
  model.Save(&record);
  const PRN_BUFFER* buffer = record.GetComponentBuffer();
  // Copied by length, so zero bytes inside survive, and before Free gives the buffer up.
  std::string text(buffer->m_Data, buffer->m_Length);
  record.Free();
  return text;
}

int LoadSnapshotText(FiscalDataController* controller,
                     const std::string& text) {
  // An empty text still asks for one byte, while m_Length stays 0.
  PRN_BUFFER* buffer =
      AllocatePrnBuffer(static_cast<unsigned>(text.empty() ? 1 : text.size()));
  if (!text.empty()) std::memcpy(buffer->m_Data, text.data(), text.size());
  buffer->m_Length = static_cast<uint32_t>(text.size());
  ComponentLogger record;
  record.SetComponentBuffer(buffer);
  const int result = controller->Load(&record);
  record.Free();
  return result;
}

// "A||B" gives A, an empty field and B; a '|' at the end adds no empty field.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += field + "|";
  return text;
}

// Counts separators: "A|B" gives 1 here but two fields in SplitFields.
int CountFields(const std::string& text) {
  int count = 0;
  for (char c : text) count += c == '|';
  return count;
}

}  // namespace test
}  // namespace velqara
