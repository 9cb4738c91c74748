// A writable fiscal-memory volume held in memory, for the tests and the tools.
//
// Installed behind the mffs_ calls (ScopedMemoryFileSystem), it lets the
// store's writers and the export build volumes that the library itself only
// ever reads. mffs_start mounts it whatever the device name; its files stay
// across unmounts and live as long as the object. mffs_open with
// MFFS_O_CREATE creates a missing file of exactly the given name; reads,
// writes, names, listings and searches then behave as on a mounted image.
#ifndef VELQARA_PLATFORM_HOST_MEMORY_FILE_SYSTEM_H_
#define VELQARA_PLATFORM_HOST_MEMORY_FILE_SYSTEM_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/devices/mffs_backend.h"

namespace velqara {

class MemoryFileSystem : public MffsBackend {
 public:
  // `total_space` is what mffs_totalspace reports; the free space is that
  // less the bytes held.
  explicit MemoryFileSystem(uint32_t total_space = 1u << 20);

  // Test set-up and inspection, usable mounted or not.
  // Adds (or replaces) a file; false for a name of 32 or more characters or
  // data over 65535 bytes.
  bool AddFile(const std::string& name, const std::string& data);
  // The file's bytes, or false when there is no such file.
  bool GetFile(const std::string& name, std::string* data) const;
  // Removes a file: false when there is none. The files after it in the
  // volume's order move down one index (a new file is the last).
  bool RemoveFile(const std::string& name);
  std::vector<std::string> FileNames() const;
  bool mounted() const { return mounted_; }
  // The next `count` calls of mffs_write fail (-1) without writing.
  void FailNextWrites(int count) { failing_writes_ = count; }
  // What mffs_get_info reports from now on: the root area's reserved,
  // first and last pages and the free space (by default the pages are 0 and
  // the free space is the total less the bytes held).
  void SetRootPages(uint16_t reserved, uint16_t first, uint16_t last);
  void SetReportedFreeSpace(uint32_t bytes);

  // MffsBackend.
  int Mount(const MFFS_CONFIG& config) override;
  int Unmount() override;
  uint32_t FileCount() const override;
  const char* FileName(uint32_t index) const override;
  uint32_t FileSize(uint32_t index) const override;
  uint32_t Read(uint32_t index, uint32_t offset, void* buffer,
                uint32_t count) override;
  void GetInfo(MFFS_INFO* info) const override;
  int64_t FreeSpace() const override;
  int64_t TotalSpace() const override { return total_space_; }
  bool Writable() const override { return true; }
  int32_t Create(const char* path) override;
  int32_t Write(uint32_t index, uint32_t offset, const void* buffer,
                uint32_t count) override;

 private:
  struct File {
    std::string name;
    std::string data;
  };
  int32_t IndexOf(const std::string& name) const;

  std::vector<File> files_;
  uint32_t total_space_;
  bool mounted_ = false;
  int failing_writes_ = 0;
  uint16_t root_reserved_ = 0;
  uint16_t root_first_ = 0;
  uint16_t root_last_ = 0;
  bool free_space_set_ = false;
  uint32_t reported_free_space_ = 0;
};

// Serves the mffs_ calls from `fs` for the life of this object; on
// destruction unmounts whatever is still mounted and restores the read-only
// image.
class ScopedMemoryFileSystem {
 public:
  explicit ScopedMemoryFileSystem(MemoryFileSystem* fs);
  ~ScopedMemoryFileSystem();
  ScopedMemoryFileSystem(const ScopedMemoryFileSystem&) = delete;
  ScopedMemoryFileSystem& operator=(const ScopedMemoryFileSystem&) = delete;

  bool installed() const { return installed_; }

 private:
  bool installed_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_MEMORY_FILE_SYSTEM_H_
