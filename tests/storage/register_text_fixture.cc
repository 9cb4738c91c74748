/*
 * Passes a register's fields through a ComponentLogger to get or give them as plain text, and
 * keeps registers on an in-memory volume for tests.
 */
#include "storage/register_text_fixture.h"

#include <string.h>

#include "storage/component_logger.h"
#include "storage/record_text.h"

namespace velqara {

std::string SavedRegisterText(MFRegister* reg) {
  ComponentLogger record;
  reg->GetDataToSave(&record);
  // The text is taken out as its own string first, because Free gives up the record.
  std::string text = test::RecordText(record);
  record.Free();
  return text;
}

void ReadRegisterFromText(MFRegister* reg, const std::string& text) {
  ComponentLogger record;
  test::AdoptText(&record, text);
  reg->GetDataToRead(&record);
  record.Free();
}

RtcAbsoluteTime Seconds(unsigned long seconds) {
  RtcAbsoluteTime t;
  t = seconds;
  return t;
}

RegisterStore::RegisterStore() : install_(&fs_), ready_(false) {
  // The order counts: folders are loaded only after the file system is installed and
  // MFLoadFromFile has returned 0, and ready_ is false if one step fails.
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
