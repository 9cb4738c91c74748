// KeptFiscalMemory: the printer's fiscal memory as a writable volume kept in
// a host file. Every file created or written reaches the file at once (the
// whole volume is written beside it and renamed over it), so a power cut
// loses nothing the firmware wrote; Load reads it back, as each power-on of
// the simulator does.
//
// The file holds "VQMFIMG1", then per volume file its name length (1 byte),
// name, size (4 bytes, low first) and bytes. A missing file is an empty
// volume; a damaged one is refused by Load (the volume then stays empty).
// Writes that cannot be kept answer as failed writes (-1). One thread.
#ifndef VELQARA_TOOLS_SIMULATOR_KEPT_FISCAL_MEMORY_H_
#define VELQARA_TOOLS_SIMULATOR_KEPT_FISCAL_MEMORY_H_

#include <string>

#include "platform/host/memory_file_system.h"

namespace velqara_sim {

class KeptFiscalMemory : public velqara::MemoryFileSystem {
 public:
  // A chip of 1 MiB whose root area has room for 1024 pages.
  explicit KeptFiscalMemory(const std::string& path) : path_(path) { SetRootPages(1024, 1, 1); }

  // Reads the kept files into the volume (each replaces the file of its
  // name); false for a damaged file.
  bool Load();
  // Writes the volume to the file; false when it cannot.
  bool Save() const;
  // While held, files created and written stay in memory only; releasing
  // writes the whole volume at once (false when it cannot). A cut while
  // held leaves the file as it was before: a set-up of several files
  // reaches it whole or not at all.
  void HoldSaves() { held_ = true; }
  bool ReleaseSaves() {
    held_ = false;
    return Save();
  }

  int32_t Create(const char* path) override;
  int32_t Write(uint32_t index, uint32_t offset, const void* buffer, uint32_t count) override;

 private:
  std::string path_;
  bool held_ = false;
};

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_KEPT_FISCAL_MEMORY_H_
