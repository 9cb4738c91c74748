#include "foundation/durable_rename.h"

#include <errno.h>
#include <fcntl.h>  // sync_file_range (g++ defines _GNU_SOURCE)
#include <stdio.h>
#include <unistd.h>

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
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL;
}

bool FlushFolder(const std::string& folder) {
  return FlushPath(folder, O_RDONLY | O_DIRECTORY);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool RenameDurably(const std::string& from, const std::string& to, int fd) {
  // The file's bytes reach the disk before its new name does: a power loss
  // after the rename never finds the name over an empty or short file.
  const bool flushed =
      fd >= 0 ? FlushFile(fd) : FlushPath(from, O_RDONLY | O_NOFOLLOW);
  if (!flushed || rename(from.c_str(), to.c_str()) != 0) return false;
  // The rename itself is kept once the folder that holds it is.
  return FlushFolder(FolderOf(to));
}

}  // namespace velqara
