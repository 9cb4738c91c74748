#include "platform/host/nonvolatile_file.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "foundation/durable_rename.h"
#include "platform/os/nonvolatile_section.h"

namespace velqara {
namespace {

const char kMagic[8] = {'V', 'Q', 'N', 'V', 'R', 'A', 'M', '1'};

// Its address names the program's code as loaded.
__attribute__((noinline)) void NonVolatileMarker() { __asm__ volatile(""); }

struct BuildId {
  uint32_t size = 0;
  uint8_t bytes[64] = {};
};

// The GNU build-id note of the main program, when the linker wrote one.
int FindBuildId(struct dl_phdr_info* info, size_t, void* data) {
  BuildId* id = static_cast<BuildId*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(info->dlpi_addr + ph.p_vaddr);
    const uint8_t* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const ElfW(Nhdr)* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const uint8_t* name = p + sizeof(ElfW(Nhdr));
      const uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
      const uint8_t* next = desc + ((note->n_descsz + 3) & ~3u);
      if (next > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
          memcmp(name, "GNU", 4) == 0 && note->n_descsz <= sizeof(id->bytes)) {
        id->size = note->n_descsz;
        memcpy(id->bytes, desc, note->n_descsz);
        return 1;
      }
      p = next;
    }
  }
  return 1;  // the first object is the main program; stop there
}

NonVolatileFileHeader CurrentHeader(size_t section_size) {
  NonVolatileFileHeader header;
  memset(&header, 0, sizeof(header));
  memcpy(header.magic, kMagic, sizeof(kMagic));
  header.section_size = section_size;
  header.marker_address = reinterpret_cast<uintptr_t>(&NonVolatileMarker);
  BuildId id;
  dl_iterate_phdr(FindBuildId, &id);
  header.build_id_size = id.size;
  memcpy(header.build_id, id.bytes, sizeof(header.build_id));
  return header;
}

// Moves all `size` bytes at `offset`, whatever the call takes at a time.
bool TransferAll(int fd, uint8_t* data, size_t size, off_t offset, bool write) {
  while (size > 0) {
    ssize_t n = write ? pwrite(fd, data, size, offset) : pread(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size, off_t offset) {
  return TransferAll(fd, static_cast<uint8_t*>(const_cast<void*>(data)), size, offset, true);
}

bool ReadAll(int fd, void* data, size_t size, off_t offset) {
  return TransferAll(fd, static_cast<uint8_t*>(data), size, offset, false);
}

NonVolatileImage Fail(std::string* error, const std::string& why, int fd) {
  if (error != nullptr) *error = why;
  if (fd >= 0) close(fd);
  return NonVolatileImage::kFailed;
}


// Writes the section as loaded as the whole file `path`, beside it first
// and then renamed over it, flushed to the disk before the rename and its
// folder after: whatever cut the process or the host, a file under `path`
// carries its header and its whole section. False when it cannot.
bool WriteAfresh(const std::string& path, const NonVolatileFileHeader& header,
                 const uint8_t* begin, size_t size) {
  const std::string temp = path + ".new";
  const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<uint8_t> first(kNonVolatileHeaderSize, 0);
  memcpy(first.data(), &header, sizeof(header));
  const bool written = WriteAll(fd, first.data(), first.size(), 0) &&
                       WriteAll(fd, begin, size, kNonVolatileHeaderSize) &&
                       RenameDurably(temp, path, fd);
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Why a file of `file_size` bytes, not this section's image, is damaged
// (cut short or grown, or no memory's header); "" when its whole header
// names another section than this one's `size` and the file holds that
// section whole: another build's memory.
std::string DamageOfOtherSize(int fd, off_t file_size, size_t size) {
  const std::string refused =
      "; refused (nothing is made afresh over a memory that was kept: move the file away "
      "to start a new printer)";
  NonVolatileFileHeader stored;
  memset(&stored, 0, sizeof(stored));
  if (file_size < static_cast<off_t>(kNonVolatileHeaderSize) ||
      !ReadAll(fd, &stored, sizeof(stored), 0) ||
      memcmp(stored.magic, kMagic, sizeof(kMagic)) != 0) {
    return "damaged: " + std::to_string(file_size) +
           " bytes without the header of a printer's non-volatile memory" + refused;
  }
  const uint64_t named = stored.section_size + kNonVolatileHeaderSize;
  if (stored.section_size == size || named != static_cast<uint64_t>(file_size)) {
    return "damaged: " + std::to_string(file_size) + " bytes, where the memory its header "
           "names takes " + std::to_string(named) + refused;
  }
  return "";
}

}  // namespace

NonVolatileImage MapNonVolatileFile(const std::string& path, std::string* error) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || kNonVolatileHeaderSize % static_cast<unsigned long>(page) != 0 ||
      !NonVolatilePageAligned(static_cast<size_t>(page))) {
    return Fail(error, "the non-volatile section is not on whole pages of its own", -1);
  }
  uint8_t* begin = NonVolatileBegin();
  const size_t size = static_cast<size_t>(NonVolatileEnd() - begin);
  const NonVolatileFileHeader current = CurrentHeader(size);
  const off_t expected_size = static_cast<off_t>(kNonVolatileHeaderSize + size);

  struct stat st;
  bool present = true;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return Fail(error, path + ": " + strerror(errno), -1);
    present = false;
  }
  if (present && !S_ISREG(st.st_mode)) return Fail(error, path + ": not a regular file", -1);

  NonVolatileImage image;
  int fd = -1;
  if (present && st.st_size != expected_size) {
    // Only a memory whose whole header names another section, held whole,
    // is another build's, and dropped; a file cut or grown is damaged.
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail(error, path + ": " + strerror(errno), -1);
    const std::string damage = DamageOfOtherSize(fd, st.st_size, size);
    if (!damage.empty()) return Fail(error, path + ": " + damage, fd);
    close(fd);
    fd = -1;
  }
  if (!present || st.st_size != expected_size) {
    // Missing, or another build's section: the section as loaded becomes
    // the file.
    if (!WriteAfresh(path, current, begin, size)) {
      return Fail(error, path + ": cannot be written", -1);
    }
    image = present ? NonVolatileImage::kOtherSectionDropped : NonVolatileImage::kCreated;
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail(error, path + ": " + strerror(errno), -1);
  } else {
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail(error, path + ": " + strerror(errno), -1);
    NonVolatileFileHeader stored;
    memset(&stored, 0, sizeof(stored));
    if (!ReadAll(fd, &stored, sizeof(stored), 0) ||
        memcmp(stored.magic, kMagic, sizeof(kMagic)) != 0 || stored.section_size != size) {
      // Of this section's size, but not this memory's header: what it held
      // is unknown; nothing is made afresh over it.
      return Fail(error,
                  path + ": damaged: its header is not that of this printer's non-volatile "
                         "memory; refused (nothing is made afresh over a memory that was "
                         "kept: move the file away to start a new printer)",
                  fd);
    }
    if (memcmp(&stored, &current, sizeof(current)) == 0) {
      image = NonVolatileImage::kKept;
    } else {
      // Another build's command images: this build's state at load instead.
      for (const NonVolatileArea* a = NonVolatileCommandAreasBegin();
           a != NonVolatileCommandAreasEnd(); ++a) {
        const uint8_t* area = static_cast<const uint8_t*>(a->begin);
        if (a->size == 0 || area < begin || area + a->size > begin + size) continue;
        if (!WriteAll(fd, area, a->size,
                      static_cast<off_t>(kNonVolatileHeaderSize + (area - begin)))) {
          return Fail(error, path + ": cannot be written", fd);
        }
      }
      image = NonVolatileImage::kCommandAreasCleared;
      if (!WriteAll(fd, &current, sizeof(current), 0)) {
        return Fail(error, path + ": cannot be written", fd);
      }
    }
  }

  void* mapped = mmap(begin, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd,
                      kNonVolatileHeaderSize);
  if (mapped == MAP_FAILED) return Fail(error, path + ": " + strerror(errno), fd);
  close(fd);
  return image;
}

}  // namespace velqara
