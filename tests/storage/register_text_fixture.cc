#include "storage/register_text_fixture.h"

#include <string.h>

#include "storage/component_logger.h"

namespace velqara {

std::string SavedRegisterText(MFRegister* reg) {
  ComponentLogger record;
  reg->GetDataToSave(&record);
  PRN_BUFFER* buffer = record.GetComponentBuffer();
  std::string text = buffer ? std::string(buffer->m_Data, buffer->m_Length) : "";
  record.Free();
  return text;
}

void ReadRegisterFromText(MFRegister* reg, const std::string& text) {
  ComponentLogger record;
  PRN_BUFFER* buffer = AllocatePrnBuffer(static_cast<unsigned>(text.size()) + 1);
  memcpy(buffer->m_Data, text.data(), text.size());
  buffer->m_Data[text.size()] = '\0';
  buffer->m_Length = static_cast<uint32_t>(text.size());
  record.SetComponentBuffer(buffer);
  reg->GetDataToRead(&record);
  record.Free();
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|') {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

RtcAbsoluteTime Seconds(unsigned long seconds) {
  RtcAbsoluteTime t;
  t = seconds;
  return t;
}

RegisterStore::RegisterStore() : install_(&fs_), ready_(false) {
  ready_ = install_.installed() && manager_.MFLoadFromFile("memory") == 0 &&
           manager_.LoadFolders() == 1;
}

RegisterStore::~RegisterStore() { manager_.MFFree(); }

int RegisterStore::Store(MFRegister* reg) {
  manager_.LoadFolders();
  return manager_.MFWrite(reg);
}

int RegisterStore::Load(MFRegister* reg, int index) {
  reg->Set_RegIndex(index);
  return manager_.MFRead(reg);
}

}  // namespace velqara
