// Keeps the program's non-volatile section (platform/os/nonvolatile_section.h)
// in a file across processes: MapNonVolatileFile maps the file shared over
// the section, so every write to a kept object reaches the file at once and
// processes forked afterwards share the same bytes.
//
// The file is a 4096-byte header followed by the section's image. The
// header records the section's size, the program's build id and the address
// of a marker function. When they match, every byte is kept. When only the
// build id or the marker differs (another build, or the same program loaded
// at another address), the command areas, whose images hold code addresses,
// are put back to their state at load and the plain data is kept. A missing
// file is written afresh from the section as loaded (kCreated); so is a file
// whose whole header names a section of another size and that holds that
// section whole (another build's memory, dropped: kOtherSectionDropped,
// which the caller tells). A file written afresh is written beside the path,
// flushed to the disk, renamed over it, and its folder flushed
// (foundation/durable_rename.h): a file under the path always has its header
// and its whole section, across a host's power loss too. Every other file is
// damaged and refused (kFailed, *error saying why, the file untouched): one
// whose size is not that of the section its header names (cut short or
// grown), one without a memory's header, and one of this section's size
// whose header is not this memory's (its mark, or its section size,
// damaged). What it held is unknown, and nothing is made afresh over it.
//
// Call it once, before any thread starts and before the section's objects
// are used: the mapping replaces their bytes under the running program. The
// program must be linked with cmake/nonvolatile_pages.ld. On failure nothing
// is mapped and *error says why. The mapping lasts as long as the process.
#ifndef VELQARA_PLATFORM_HOST_NONVOLATILE_FILE_H_
#define VELQARA_PLATFORM_HOST_NONVOLATILE_FILE_H_

#include <stdint.h>

#include <string>

namespace velqara {

enum class NonVolatileImage {
  kFailed,               // nothing mapped
  kCreated,              // written afresh from the section as loaded
  kKept,                 // every byte as the file held it
  kCommandAreasCleared,  // plain data kept, command areas as loaded
  kOtherSectionDropped,  // another build's memory dropped; written afresh
};

NonVolatileImage MapNonVolatileFile(const std::string& path, std::string* error);

// The file's layout, for tests and tools that read or damage it.
constexpr uint32_t kNonVolatileHeaderSize = 4096;
struct NonVolatileFileHeader {
  char magic[8];  // "VQNVRAM1"
  uint64_t section_size;
  uint64_t marker_address;
  uint32_t build_id_size;  // 0 when the program carries none
  uint8_t build_id[64];
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_NONVOLATILE_FILE_H_
