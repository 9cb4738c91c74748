/*
 * Turns a component's record into its part text and back: PartText drops the leading "0|", while
 * PartReader puts it in front again, hands the text to a record and reads past the identifier, so
 * that the next sequential read starts at the part.
 */
#include "fiscaldata/fd_record.h"

#include <cstring>

#include "platform/devices/prn_buffer.h"
#include "storage/record_text.h"

namespace velqara {
namespace test {

std::string PartText(const ComponentLogger& record) {
  std::string text = RecordText(record);
  return text.compare(0, 2, "0|") == 0 ? text.substr(2) : text;
}

PartReader::PartReader(const std::string& part) {
  std::string text = "0|" + part;
  PRN_BUFFER* buffer = AllocatePrnBuffer(static_cast<unsigned>(text.size() + 1));
  std::memcpy(buffer->m_Data, text.c_str(), text.size() + 1);
  // The length leaves out the terminating zero, though the buffer has room for it.
  buffer->m_Length = static_cast<uint32_t>(text.size());
  record_.SetComponentBuffer(buffer);
  record_.GetFieldInteger(-1);  // the record identifier
}

PartReader::~PartReader() { record_.Free(); }

std::string PartReader::NextField() {
  char text[256] = {};
  record_.GetFieldString(text, sizeof(text) - 1, -1);
  return text;
}

}  // namespace test
}  // namespace velqara
