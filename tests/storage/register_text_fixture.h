// Helpers for tests of the fiscal-memory register kinds: the text a
// register saves, reading a register from any text, splitting a text into
// its fields, and a store of registers over an in-memory volume.
#ifndef VELQARA_TESTS_STORAGE_REGISTER_TEXT_FIXTURE_H_
#define VELQARA_TESTS_STORAGE_REGISTER_TEXT_FIXTURE_H_

#include <string>
#include <vector>

#include "foundation/rtc_time.h"
#include "platform/host/memory_file_system.h"
#include "storage/mf_manager.h"
#include "storage/mf_register.h"
#include "storage/record_text.h"

namespace velqara {

// The record text that reg's GetDataToSave produces ("" when none).
std::string SavedRegisterText(MFRegister* reg);
// Runs reg's GetDataToRead over `text`.
void ReadRegisterFromText(MFRegister* reg, const std::string& text);
// The fields of a record text (every field is closed by '|').
using test::SplitFields;
// A moment in seconds.
RtcAbsoluteTime Seconds(unsigned long seconds);

// A mounted in-memory fiscal-memory volume with its manager and folders
// loaded: Store writes registers as the firmware would, Load reads them
// back, and the controller-shaped Z-reduction pair serves the search.
class RegisterStore {
 public:
  RegisterStore();
  ~RegisterStore();
  RegisterStore(const RegisterStore&) = delete;
  RegisterStore& operator=(const RegisterStore&) = delete;

  bool ready() const { return ready_; }
  // MFWrite of reg after LoadFolders: 1 written, 0 not.
  int Store(MFRegister* reg);
  // MFRead of register `index` of reg's kind.
  int Load(MFRegister* reg, int index);
  MemoryFileSystem* fs() { return &fs_; }
  MFManager* manager() { return &manager_; }

 private:
  MemoryFileSystem fs_;
  ScopedMemoryFileSystem install_;
  MFManager manager_;
  bool ready_;
};

}  // namespace velqara

#endif  // VELQARA_TESTS_STORAGE_REGISTER_TEXT_FIXTURE_H_
