#include "foundation/durable_rename.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace velqara {

namespace {

// Flushes what `fd` names to its disk; a file system without such a flush
// (EINVAL) counts as flushed.
bool Flush(int fd) {
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL;
}

// Flushes the open file `path` names; false when it cannot be opened.
bool FlushPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = Flush(fd);
  close(fd);
  return flushed;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool RenameDurably(const std::string& from, const std::string& to, int fd) {
  // The file's bytes reach the disk before its new name does: a power loss
  // after the rename never finds the name over an empty or short file.
  const bool flushed = fd >= 0 ? Flush(fd) : FlushPath(from, O_RDONLY | O_NOFOLLOW);
  if (!flushed || rename(from.c_str(), to.c_str()) != 0) return false;
  // The rename itself is kept once the folder that holds it is.
  return FlushPath(FolderOf(to), O_RDONLY | O_DIRECTORY);
}

}  // namespace velqara
