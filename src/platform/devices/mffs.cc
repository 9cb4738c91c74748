#include "platform/devices/mffs.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/devices/board.h"
#include "platform/devices/mffs_backend.h"
#include "platform/devices/mffs_format.h"
#include "platform/devices/mffs_image.h"

// A directory listing: the path it lists, the result of building it, and
// its items.
struct MFFS_DIRENT_LIST {
  mffs_dirent m_Entry;
  MFFS_DIRENT_LIST* m_Next;
};

struct MFFS_DIR {
  char m_Path[33];
  int m_LastEntry;  // -1 before building, then 0 or -12
  MFFS_DIRENT_LIST* m_Head;
  MFFS_DIRENT_LIST* m_Current;
};

namespace velqara {
namespace {

constexpr int kHandle = 0;  // the one open-file slot
constexpr size_t kMaxPathLength = 31;
constexpr uint16_t kDirentRecordLength = 44;

// The slot through which one file at a time is read.
struct MFFS_FILE {
  bool m_Busy;
  uint32_t m_FileEntry;
  uint32_t m_FileOffset;  // bytes from the start of the file
  uint16_t m_OpenMode;
};

// The volume state: started or not, its lock, the backend it was mounted
// with and its open file; one process-wide instance.
struct MFFS {
  // Held by every call for its length (a leaf: nothing is waited for
  // under it): the state below and the backend are used by one thread at
  // a time.
  std::mutex m_Mutex;
  bool m_Started = false;
  MffsBackend* backend = nullptr;  // the Board's when it was mounted
  MFFS_FILE m_OpenFiles = {false, 0, 0, 0};
  uint32_t m_OpenFilesCount = 0;
};

MFFS& TheVolume() {
  static MFFS m_MFFS;
  return m_MFFS;
}

MffsBackend& DefaultBackend() {
  static MffsImage image;
  return image;
}

// The mounted volume's backend; the Board's while nothing is mounted.
MffsBackend& Backend() {
  MFFS& v = TheVolume();
  MffsBackend* backend = v.m_Started ? v.backend : CurrentBoard().mffs;
  return backend != nullptr ? *backend : DefaultBackend();
}

// Entries visible through the calls: none while nothing is mounted.
uint32_t EntryCount() {
  return TheVolume().m_Started ? Backend().FileCount() : 0;
}

const char* EntryName(uint32_t index) { return Backend().FileName(index); }

bool IsOpenHandle(int handle) {
  const MFFS& v = TheVolume();
  return handle == kHandle && v.m_Started && v.m_OpenFiles.m_Busy;
}

// Where entry name `name` lies below directory `dir`: -1 when either is
// empty, -2 when the name is shorter than the directory, -3 when it does not
// begin with it; otherwise 0 for a file and 1 for a directory, with the
// component (the rest of the name up to its next '/') in `component`. A name
// equal to the directory is itself a file.
int ComponentBelow(const std::string& dir, const char* name,
                   std::string* component) {
  if (dir.empty() || name == nullptr || name[0] == 0) return -1;
  size_t name_length = strlen(name);
  if (name_length < dir.size()) return -2;
  if (memcmp(name, dir.data(), dir.size()) != 0) return -3;
  if (name_length == dir.size()) {
    component->assign(name);
    return 0;
  }
  const char* rest = name + dir.size();
  const char* slash = strchr(rest, '/');
  if (slash != nullptr) {
    component->assign(rest, static_cast<size_t>(slash - rest));
    return 1;
  }
  component->assign(rest);
  return 0;
}

std::string WithTrailingSlash(const char* path) {
  std::string dir(path);
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

bool LiesBelow(const std::string& dir, const char* name) {
  std::string component;
  return ComponentBelow(dir, name, &component) >= 0 && !component.empty();
}

int32_t FindExact(const char* path) {
  uint32_t count = EntryCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (strcmp(EntryName(i), path) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t FindByPrefix(const char* path) {
  size_t length = strlen(path);
  uint32_t count = EntryCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (strncmp(EntryName(i), path, length) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool MatchesPattern(const char* name, const char* pattern) {
  size_t length = strlen(pattern);
  if (length > 0 && pattern[length - 1] == '*') {
    return strncmp(name, pattern, length - 1) == 0;
  }
  return strcmp(name, pattern) == 0;
}

void FreeListing(MFFS_DIR* dir) {
  MFFS_DIRENT_LIST* item = dir->m_Head;
  while (item != nullptr) {
    MFFS_DIRENT_LIST* next = item->m_Next;
    free(item);
    item = next;
  }
  dir->m_Head = nullptr;
  dir->m_Current = nullptr;
}

// Fills the listing of dir->m_Path; 0, or -12 when memory ran out.
int BuildListing(MFFS_DIR* dir) {
  std::string path(dir->m_Path);
  std::unordered_set<std::string> seen;
  MFFS_DIRENT_LIST* tail = nullptr;
  uint32_t count = EntryCount();
  std::string component;
  for (uint32_t i = 0; i < count; ++i) {
    int kind = ComponentBelow(path, EntryName(i), &component);
    if (kind < 0 || component.empty()) continue;
    // A component that does not fit the item's name is left out, not cut.
    if (component.size() >= sizeof(mffs_dirent::d_name)) continue;
    if (!seen.insert(component).second) continue;
    MFFS_DIRENT_LIST* item =
        static_cast<MFFS_DIRENT_LIST*>(calloc(1, sizeof(MFFS_DIRENT_LIST)));
    if (item == nullptr) {
      FreeListing(dir);
      return -12;
    }
    item->m_Entry.d_ino = i;
    item->m_Entry.d_off = static_cast<int32_t>(i);
    item->m_Entry.d_reclen = kDirentRecordLength;
    item->m_Entry.d_type = kind == 1 ? MFFS_DT_DIR : MFFS_DT_REG;
    memcpy(item->m_Entry.d_name, component.data(), component.size());
    if (tail == nullptr) {
      dir->m_Head = item;
    } else {
      tail->m_Next = item;
    }
    tail = item;
  }
  dir->m_Current = dir->m_Head;
  return 0;
}

// The next entry after *handle (-1: the first) matching pattern, the
// volume's lock held.
int FindNext(int* handle, const char* pattern) {
  if (handle == nullptr || pattern == nullptr || pattern[0] == 0) return -22;
  uint32_t count = EntryCount();
  if (*handle >= 0 && static_cast<uint32_t>(*handle) >= count) return -22;
  uint32_t start = *handle < 0 ? 0 : static_cast<uint32_t>(*handle);
  for (uint32_t i = start; i < count; ++i) {
    if (static_cast<int64_t>(i) == *handle) continue;  // the previous match
    if (velqara::MatchesPattern(EntryName(i), pattern)) {
      *handle = static_cast<int>(i);
      return *handle;
    }
  }
  return -2;
}

}  // namespace

}  // namespace velqara

using velqara::TheVolume;
using velqara::Backend;
using velqara::EntryCount;
using velqara::EntryName;

extern "C" {

int mffs_start(MFFS_CONFIG config) {
  velqara::MFFS& v = TheVolume();
  std::lock_guard<std::mutex> lock(v.m_Mutex);
  // Another image is never silently kept in place of the one asked for.
  if (v.m_Started) return -16;
  v.backend = velqara::CurrentBoard().mffs;
  int result = Backend().Mount(config);
  if (result != 0) return result;
  v.m_OpenFiles = velqara::MFFS_FILE{false, 0, 0, 0};
  v.m_OpenFilesCount = 0;
  v.m_Started = true;
  return 0;
}

int mffs_stop(void) {
  velqara::MFFS& v = TheVolume();
  std::lock_guard<std::mutex> lock(v.m_Mutex);
  if (!v.m_Started) return 0;
  int result = Backend().Unmount();
  v.m_OpenFiles = velqara::MFFS_FILE{false, 0, 0, 0};
  v.m_OpenFilesCount = 0;
  v.m_Started = false;
  return result;
}

int mffs_open(const char* path, int flags, int /*mode*/) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (path == nullptr) return -1;
  if (strlen(path) > velqara::kMaxPathLength) return -12;
  velqara::MFFS& v = TheVolume();
  if (!v.m_Started || v.m_OpenFiles.m_Busy) return -1;
  int32_t index;
  if ((flags & MFFS_O_CREATE) != 0 && Backend().Writable()) {
    index = velqara::FindExact(path);
    if (index < 0) index = Backend().Create(path);
  } else {
    index = velqara::FindByPrefix(path);
  }
  if (index < 0) return -1;
  v.m_OpenFiles.m_Busy = true;
  v.m_OpenFiles.m_FileEntry = static_cast<uint32_t>(index);
  v.m_OpenFiles.m_FileOffset = 0;
  v.m_OpenFiles.m_OpenMode = 1;
  v.m_OpenFilesCount = 1;
  return velqara::kHandle;
}

int mffs_read(int handle, void* buffer, uint32_t count) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (!velqara::IsOpenHandle(handle)) return -1;
  velqara::MFFS_FILE& slot = TheVolume().m_OpenFiles;
  uint32_t size = Backend().FileSize(slot.m_FileEntry);
  if (slot.m_FileOffset >= size || count == 0) return 0;
  if (buffer == nullptr) return -1;
  if (count > size - slot.m_FileOffset) count = size - slot.m_FileOffset;
  uint32_t got =
      Backend().Read(slot.m_FileEntry, slot.m_FileOffset, buffer, count);
  slot.m_FileOffset += got;
  return static_cast<int>(got);
}

int mffs_lseek(int handle, int32_t offset, int whence) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (!velqara::IsOpenHandle(handle)) return -1;
  velqara::MFFS_FILE& slot = TheVolume().m_OpenFiles;
  int64_t size = Backend().FileSize(slot.m_FileEntry);
  int64_t position;
  switch (whence) {
    case MFFS_SEEK_SET: position = offset; break;
    case MFFS_SEEK_CUR: position = int64_t{offset} + slot.m_FileOffset; break;
    case MFFS_SEEK_END: position = int64_t{offset} + size; break;
    default: return -1;
  }
  if (position < 0 || position > size) return -1;
  slot.m_FileOffset = static_cast<uint32_t>(position);
  return static_cast<int>(position);
}

int mffs_close(int handle) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (!velqara::IsOpenHandle(handle)) return -1;
  velqara::MFFS& v = TheVolume();
  v.m_OpenFiles = velqara::MFFS_FILE{false, 0, 0, 0};
  v.m_OpenFilesCount = 0;
  return 0;
}

int mffs_write(int handle, const void* buffer, uint32_t count) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (!velqara::IsOpenHandle(handle) || buffer == nullptr) return -1;
  velqara::MFFS_FILE& slot = TheVolume().m_OpenFiles;
  int32_t written =
      Backend().Write(slot.m_FileEntry, slot.m_FileOffset, buffer, count);
  if (written > 0) slot.m_FileOffset += static_cast<uint32_t>(written);
  return written;
}

int mffs_mkdir(const char* /*path*/, int /*mode*/) { return 0; }

int mffs_rmdir(const char* /*path*/) { return -1; }

int mffs_stat(const char* path, struct mffs_stat* st) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (path == nullptr || st == nullptr) return -1;
  int32_t index = velqara::FindExact(path);
  if (index < 0) return -1;
  memset(st, 0, sizeof(*st));
  st->st_ino = static_cast<uint32_t>(index);
  st->st_size = Backend().FileSize(static_cast<uint32_t>(index));
  st->st_mode = MFFS_S_IFREG;
  return 0;
}

mffs_DIR* mffs_opendir(const char* path) {
  mffs_DIR* dir = static_cast<mffs_DIR*>(calloc(1, sizeof(mffs_DIR)));
  if (dir == nullptr) return nullptr;
  dir->m_LastEntry = -1;
  // An empty path or one too long for the listing's path gives an empty
  // listing; cutting it would list another directory.
  size_t length = path == nullptr ? 0 : strlen(path);
  if (length == 0 || length > velqara::kMaxPathLength) {
    dir->m_LastEntry = 0;
    return dir;
  }
  memcpy(dir->m_Path, path, length);
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (velqara::FindExact(path) < 0 && path[length - 1] != '/') {
    dir->m_Path[length] = '/';
  }
  dir->m_LastEntry = velqara::BuildListing(dir);
  return dir;
}

struct mffs_dirent* mffs_readdir(mffs_DIR* dir) {
  if (dir == nullptr || dir->m_LastEntry != 0 || dir->m_Current == nullptr) {
    return nullptr;
  }
  mffs_dirent* entry = &dir->m_Current->m_Entry;
  dir->m_Current = dir->m_Current->m_Next;
  return entry;
}

void mffs_rewinddir(mffs_DIR* /*dir*/) {}

int mffs_closedir(mffs_DIR* dir) {
  if (dir == nullptr) return -22;
  velqara::FreeListing(dir);
  free(dir);
  return 0;
}

int mffs_findnext(int* handle, const char* pattern) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  return velqara::FindNext(handle, pattern);
}

int mffs_findfirst(int* handle, const char* pattern) {
  if (handle == nullptr) return -1;
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  *handle = -1;
  return velqara::FindNext(handle, pattern) >= 0 ? 0 : -1;
}

int mffs_findget(int* handle, mffs_find_t* find) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (handle == nullptr || find == nullptr) return -22;
  if (*handle < 0 || static_cast<uint32_t>(*handle) >= EntryCount()) {
    return -22;
  }
  uint32_t index = static_cast<uint32_t>(*handle);
  const char* name = EntryName(index);
  size_t length = strlen(name);
  if (length >= sizeof(find->name)) return -22;
  memset(find, 0, sizeof(*find));
  memcpy(find->name, name, length);
  find->size = static_cast<int>(Backend().FileSize(index));
  return 0;
}

int mffs_get_last_file(const char* dir, char* buffer, int size) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (dir == nullptr || dir[0] == 0 || buffer == nullptr || size <= 0) {
    return -22;
  }
  std::string directory = velqara::WithTrailingSlash(dir);
  for (uint32_t i = EntryCount(); i-- > 0;) {
    const char* name = EntryName(i);
    if (!velqara::LiesBelow(directory, name)) continue;
    size_t length = strlen(name);
    // The full name or nothing: a cut name would name another file.
    if (length > velqara::kMaxPathLength ||
        length >= static_cast<size_t>(size)) {
      return -22;
    }
    memcpy(buffer, name, length + 1);
    return static_cast<int>(length);
  }
  return -9;
}

int mffs_get_file_count(const char* dir) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (dir == nullptr || dir[0] == 0) return 0;
  std::string directory = velqara::WithTrailingSlash(dir);
  int count = 0;
  uint32_t entries = EntryCount();
  for (uint32_t i = 0; i < entries; ++i) {
    if (velqara::LiesBelow(directory, EntryName(i))) ++count;
  }
  return count;
}

int mffs_get_info(MFFS_INFO* info) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  if (info == nullptr) return -22;
  Backend().GetInfo(info);
  return 0;
}

int64_t mffs_freespace(const char* /*path*/) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  return Backend().FreeSpace();
}

int64_t mffs_totalspace(const char* /*path*/) {
  std::lock_guard<std::mutex> lock(TheVolume().m_Mutex);
  return Backend().TotalSpace();
}

}  // extern "C"
