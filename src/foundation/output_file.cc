/*
 * Holds one stdio FILE and remembers, by device and inode, which regular file its path led to at
 * opening. Close, on failure, and Discard shut the FILE first and then have Remove unlink that
 * file.
 */
#include "foundation/output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/env.h"

namespace velqara {

OutputFile::~OutputFile() {
  if (file_ != nullptr) fclose(file_);
}

bool OutputFile::Open(const char* path, const char* mode) {
  if (file_ != nullptr) fclose(file_);
  file_ = nullptr;
  regular_ = false;
  path_.clear();
  if (path == nullptr || path[0] == '\0') return false;
  FILE* (*opener)(const char*, const char*) = CurrentEnv().open_output;
  file_ = opener != nullptr ? opener(path, mode) : fopen(path, mode);
  if (file_ == nullptr) return false;
  path_ = path;
  // The identity of what was opened, so that only that file is ever
  // removed.
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
    regular_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  return true;
}

bool OutputFile::Close() {
  if (file_ == nullptr) return false;
  bool ok = ferror(file_) == 0;
  // The call stands left of && so that the flush and the close below run even after an earlier
  // failure.
  ok = fflush(file_) == 0 && ok;
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) Remove();
  regular_ = false;  // a closed file is the caller's
  return ok;
}

void OutputFile::Discard() {
  if (file_ == nullptr) return;
  fclose(file_);
  file_ = nullptr;
  Remove();
  regular_ = false;
}

void OutputFile::Remove() {
  if (!regular_) return;
  char* real = realpath(path_.c_str(), nullptr);
  if (real == nullptr) return;
  struct stat st;
  // The path may lead to another file by now; a different device or inode leaves that one in
  // place.
  if (lstat(real, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
      st.st_ino == inode_)
    unlink(real);
  free(real);
}

}  // namespace velqara
