#include "foundation/durable_rename.h"

#include <errno.h>
#include <fcntl.h>  // sync_file_range (g++ defines _GNU_SOURCE)
#include <stdio.h>
#include <unistd.h>

#include "foundation/env.h"

namespace velqara {

namespace {

// Flushes the open file `path` names; false when it cannot be opened.
bool FlushPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = FlushFile(fd);
  close(fd);
  return flushed;
}

}  // namespace

void StartFlush(int fd) {
  // Writing starts for the whole file; the blocks it takes join the file
  // system's current journal transaction, which a later flush of any of
  // these files then commits once for them all.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool FlushFile(int fd) {
  int (*flush)(int) = CurrentEnv().flush;
  int result;
  do {
    result = flush != nullptr ? flush(fd) : fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL;
}

bool FlushFolder(const std::string& folder) {
  int (*open_folder)(const char*) = CurrentEnv().open_folder;
  const int fd = open_folder != nullptr
                     ? open_folder(folder.c_str())
                     : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder the process may enter and write but not read (a drop box) has
  // no flush it may ask for: its entries are as kept as the host allows, as
  // on a file system with no folder flush.
  if (fd < 0) return errno == EACCES || errno == EPERM;
  const bool flushed = FlushFile(fd);
  close(fd);
  return flushed;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool RenameDurably(const std::string& from, const std::string& to, int fd,
                   bool* moved) {
  if (moved != nullptr) *moved = false;
  // The file's bytes reach the disk before its new name does: a power loss
  // after the rename never finds the name over an empty or short file.
  const bool flushed =
      fd >= 0 ? FlushFile(fd) : FlushPath(from, O_RDONLY | O_NOFOLLOW);
  if (!flushed || rename(from.c_str(), to.c_str()) != 0) return false;
  if (moved != nullptr) *moved = true;
  // The rename itself is kept once the folder that holds it is.
  return FlushFolder(FolderOf(to));
}

}  // namespace velqara
