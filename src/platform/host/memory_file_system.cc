/*
 * Keeps a volume as a list of named byte strings and serves the mffs_ calls from it. A file's
 * index is its position in the list: new files go last, and a replaced file keeps its place.
 * Create is the one operation here that asks for a mounted volume; the others go by index or name
 * alone. Nothing takes a lock, so use from several threads needs ordering from outside.
 */
#include "platform/host/memory_file_system.h"

#include <string.h>

#include "platform/devices/mffs.h"
#include "platform/devices/mffs_format.h"
#include "platform/host/host_board.h"

namespace velqara {

namespace {
constexpr size_t kMaxName = 31;
}  // namespace

MemoryFileSystem::MemoryFileSystem(uint32_t total_space)
    : total_space_(total_space) {}

int32_t MemoryFileSystem::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

bool MemoryFileSystem::AddFile(const std::string& name,
                               const std::string& data) {
  // A zero byte inside a name is refused because FileName hands names out as C strings, which
  // would end there and no longer match the stored name.
  if (name.size() > kMaxName || name.find('\0') != std::string::npos ||
      data.size() > kMfMaxFileSize) {
    return false;
  }
  int32_t index = IndexOf(name);
  if (index >= 0) {
    // The total space is not checked here, so set-up can overfill the volume; FreeSpace then
    // answers 0.
    files_[static_cast<size_t>(index)].data = data;
  } else {
    files_.push_back(File{name, data});
  }
  return true;
}

bool MemoryFileSystem::RemoveFile(const std::string& name) {
  const int32_t index = IndexOf(name);
  if (index < 0) return false;
  files_.erase(files_.begin() + index);
  return true;
}

bool MemoryFileSystem::GetFile(const std::string& name,
                               std::string* data) const {
  int32_t index = IndexOf(name);
  if (index < 0) return false;
  *data = files_[static_cast<size_t>(index)].data;
  return true;
}

std::vector<std::string> MemoryFileSystem::FileNames() const {
  std::vector<std::string> names;
  for (const File& file : files_) names.push_back(file.name);
  return names;
}

int MemoryFileSystem::Mount(const MFFS_CONFIG& /*config*/) {
  mounted_ = true;
  return 0;
}

int MemoryFileSystem::Unmount() {
  mounted_ = false;
  return 0;
}

uint32_t MemoryFileSystem::FileCount() const {
  return static_cast<uint32_t>(files_.size());
}

// The pointer belongs to the stored name and may dangle once files are added or removed.
const char* MemoryFileSystem::FileName(uint32_t index) const {
  return index < files_.size() ? files_[index].name.c_str() : "";
}

uint32_t MemoryFileSystem::FileSize(uint32_t index) const {
  return index < files_.size()
             ? static_cast<uint32_t>(files_[index].data.size())
             : 0;
}

uint32_t MemoryFileSystem::Read(uint32_t index, uint32_t offset, void* buffer,
                                uint32_t count) {
  if (index >= files_.size()) return 0;
  const std::string& data = files_[index].data;
  // This test also keeps the subtraction below from wrapping. In a 10-byte file, a read of 5 at
  // offset 8 gets 2 bytes.
  if (offset >= data.size()) return 0;
  if (count > data.size() - offset) {
    count = static_cast<uint32_t>(data.size() - offset);
  }
  memcpy(buffer, data.data() + offset, count);
  return count;
}

void MemoryFileSystem::GetInfo(MFFS_INFO* info) const {
  memset(info, 0, sizeof(*info));
  memcpy(info->m_MffsVersion, MFFS_Signature, 2);
  memcpy(info->m_MffsVersion + 2, MFFS_Version, 2);
  info->m_FileEntrySize = kMffsFileEntrySize;
  info->m_RootFileEntries = static_cast<uint16_t>(files_.size());
  info->m_TotalSpace = total_space_;
  // A set figure changes this report only; Write still checks its growth against the real free
  // space.
  info->m_FreeSpace = free_space_set_ ? reported_free_space_
                                      : static_cast<uint32_t>(FreeSpace());
  info->m_RootReservedPages = root_reserved_;
  info->m_RootFirstPage = root_first_;
  info->m_RootLastPage = root_last_;
}

void MemoryFileSystem::SetRootPages(uint16_t reserved, uint16_t first, uint16_t last) {
  root_reserved_ = reserved;
  root_first_ = first;
  root_last_ = last;
}

void MemoryFileSystem::SetReportedFreeSpace(uint32_t bytes) {
  free_space_set_ = true;
  reported_free_space_ = bytes;
}

int64_t MemoryFileSystem::FreeSpace() const {
  int64_t used = 0;
  for (const File& file : files_) used += static_cast<int64_t>(file.data.size());
  return used >= total_space_ ? 0 : total_space_ - used;
}

int32_t MemoryFileSystem::Create(const char* path) {
  // A file that already has this name is emptied and keeps its index.
  if (!mounted_ || !AddFile(path, std::string())) return -1;
  return IndexOf(path);
}

int32_t MemoryFileSystem::Write(uint32_t index, uint32_t offset,
                                const void* buffer, uint32_t count) {
  // Runs before the other checks, so a call that would have failed anyway also uses up one planned
  // failure.
  if (failing_writes_ > 0) {
    --failing_writes_;
    return -1;
  }
  if (index >= files_.size()) return -1;
  std::string& data = files_[index].data;
  // Added in 64 bits, so a large offset cannot wrap past the size limit.
  uint64_t end = uint64_t{offset} + count;
  // Only bytes past the present end need free space: 50 bytes at offset 80 of a 100-byte file end
  // at 130 and grow it by 30.
  int64_t growth = end > data.size() ? static_cast<int64_t>(end - data.size()) : 0;
  // An offset equal to the size appends; one beyond it would leave a gap and is refused. All
  // checks precede the resize, so a refused write leaves the file as it was.
  if (offset > data.size() || end > kMfMaxFileSize || growth > FreeSpace()) {
    return -1;
  }
  if (end > data.size()) data.resize(static_cast<size_t>(end));
  memcpy(&data[offset], buffer, count);
  return static_cast<int32_t>(count);
}

ScopedMemoryFileSystem::ScopedMemoryFileSystem(MemoryFileSystem* fs) {
  // Stops first, so that the unmount reaches the backend that was mounted and not the one about to
  // be installed.
  mffs_stop();
  velqara::ChangeBoard(&velqara::Board::mffs, fs);
  installed_ = true;
}

ScopedMemoryFileSystem::~ScopedMemoryFileSystem() {
  // The volume is unmounted while still installed, so `fs` must outlive this object.
  mffs_stop();
  velqara::ChangeBoard(&velqara::Board::mffs, nullptr);
}

}  // namespace velqara
