// KeptFiscalMemory: the printer's fiscal memory as a writable volume kept in
// a host file. Every write reaches the file at once (the whole volume is
// written beside it and renamed over it), so a power cut loses nothing the
// firmware wrote; Load reads it back, as each power-on of the simulator does.
//
// The file holds "VQMFIMG1", then per volume file its name length (1 byte),
// name, size (4 bytes, low first) and bytes. A missing file is an empty
// volume; a damaged one is refused by Load (the volume then stays empty).
//
// What the volume holds in memory is always what the file holds: a write
// that cannot be kept answers as a failed write (-1) and the volume is put
// back as the file last kept it, so a refused store is never stored later
// by another one. A file created is kept with its first write (a cut, or a
// refused write, in between leaves no empty register behind). One thread.
#ifndef VELQARA_TOOLS_SIMULATOR_KEPT_FISCAL_MEMORY_H_
#define VELQARA_TOOLS_SIMULATOR_KEPT_FISCAL_MEMORY_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/host/memory_file_system.h"

namespace velqara_sim {

class KeptFiscalMemory : public velqara::MemoryFileSystem {
 public:
  // A chip of 1 MiB whose root area has room for 1024 pages.
  explicit KeptFiscalMemory(const std::string& path) : path_(path) { SetRootPages(1024, 1, 1); }

  // Reads the kept files into the volume (each replaces the file of its
  // name); false for a damaged file.
  bool Load();
  // Writes the volume to the file; false when it cannot (the volume then
  // goes back to what the file holds).
  bool Save();
  // While held, files written stay in memory only; releasing writes the
  // whole volume at once (false when it cannot, the volume then back to
  // what the file holds). A cut while held leaves the file as it was
  // before: a set-up of several files reaches it whole or not at all.
  void HoldSaves() { held_ = true; }
  bool ReleaseSaves() {
    held_ = false;
    return Save();
  }

  int32_t Write(uint32_t index, uint32_t offset, const void* buffer, uint32_t count) override;

 private:
  typedef std::vector<std::pair<std::string, std::string>> Files;
  // Puts the volume back as the file last kept it.
  void Revert();

  std::string path_;
  bool held_ = false;
  Files kept_;  // the volume as the file holds it
};

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_KEPT_FISCAL_MEMORY_H_
