/*
 * Replaces the environment's folder opening and flush with functions that fail with the errno
 * values a FlushFaults was given, and otherwise make the real system call.
 */
#include "foundation/flush_faults.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velqara_test {

namespace {

int g_open_error = 0;
int g_folder_error = 0;
int g_file_error = 0;
int g_folder_opens = 0;

int OpenFolder(const char* path) {
  ++g_folder_opens;
  if (g_open_error != 0) {
    errno = g_open_error;
    return -1;
  }
  return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int Flush(int fd) {
  struct stat st;
  // A descriptor that fstat cannot examine counts as a file, so it gets the file error.
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  const int error = folder ? g_folder_error : g_file_error;
  if (error != 0) {
    errno = error;
    return -1;
  }
  return fsync(fd);
}

}  // namespace

FlushFaults::FlushFaults(int open_folder, int folder_flush, int file_flush) {
  g_open_error = open_folder;
  g_folder_error = folder_flush;
  g_file_error = file_flush;
  g_folder_opens = 0;
  env_.Change(&velqara::Env::open_folder, &OpenFolder);
  env_.Change(&velqara::Env::flush, &Flush);
}

FlushFaults::~FlushFaults() {
  // Leaves the open count alone, so it can still be read afterwards; the next constructor resets
  // it.
  g_open_error = g_folder_error = g_file_error = 0;
}

int FlushFaults::folder_opens() { return g_folder_opens; }

}  // namespace velqara_test
