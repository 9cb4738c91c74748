/*
 * Gives the fuzz targets one private directory per process and ways to cut a raw input into parts.
 * The directory is made the first time a path in it is asked for, and an exit handler empties and
 * removes it. The input file keeps one path and is rewritten for each input, so paths handed out
 * earlier stay valid. Failures to create or write these files abort the process, so a target does
 * not run on a stale or partial input.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velqara_fuzz {

const char kFormedKeyText[] =
    "C0FFEE0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"
    "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"
    "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"
    "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789|10001";
namespace {

std::string* g_directory = nullptr;
std::string* g_file = nullptr;

void RemoveDirectoryContents(const std::string& dir, const std::string& keep) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* entry = readdir(d)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    std::string path = dir + "/" + entry->d_name;
    // This compares whole path texts, so the kept path must be spelled as it is built here:
    // directory, slash, name. An empty keep matches nothing, and everything goes.
    if (path == keep) continue;
    struct stat st;
    // lstat does not follow links, so a link to a directory is unlinked itself and its target is
    // left alone.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      RemoveDirectoryContents(path, keep);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  closedir(d);
}

void RemoveAll() {
  if (g_directory == nullptr) return;
  RemoveDirectoryContents(*g_directory, std::string());
  rmdir(g_directory->c_str());
}

const std::string& Directory() {
  if (g_directory == nullptr) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/velqara-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    // Never freed, so the string still exists when RemoveAll runs at exit.
    g_directory = new std::string(pattern);
    atexit(RemoveAll);
  }
  return *g_directory;
}

}  // namespace

const std::string& PrivateFile() {
  if (g_file == nullptr) {
    g_file = new std::string(Directory() + "/input");
  }
  return *g_file;
}

std::string PrivatePath(const char* name) {
  return Directory() + "/" + name;
}

void WritePrivateFile(const uint8_t* data, size_t size) {
  const std::string& path = PrivateFile();
  // O_TRUNC drops the tail of a longer earlier input; an empty input leaves an empty file.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    perror(path.c_str());
    abort();
  }
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again from where it stopped.
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      perror(path.c_str());
      abort();
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) abort();
}

void WritePrivateFile(const std::string& contents) {
  WritePrivateFile(reinterpret_cast<const uint8_t*>(contents.data()),
                   contents.size());
}

bool ReadJournalInput(const uint8_t* data, size_t size, JournalInput* input) {
  if (size < 1) return false;
  input->options = data[0];
  input->model = (data[0] & 1) ? VQ7100RXSZ_II : VQ7100RXSZ;
  WritePrivateFile(data + 1, size - 1);
  input->path = PrivateFile().c_str();
  return true;
}

std::vector<std::string> SplitInput(const uint8_t* data, size_t size,
                                    size_t count) {
  std::vector<std::string> parts;
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  // With a count of 3, the bytes "ab", 0, 0, "c", 0, "d" give "ab", an empty text, and "c", 0, "d"
  // as the rest.
  while (parts.size() + 1 < count) {
    const void* zero = start < size ? memchr(text + start, 0, size - start)
                                    : nullptr;
    if (zero == nullptr) break;
    size_t end = static_cast<size_t>(static_cast<const char*>(zero) - text);
    parts.emplace_back(text + start, end - start);
    start = end + 1;
  }
  parts.emplace_back(start < size ? std::string(text + start, size - start)
                                  : std::string());
  parts.resize(count);
  return parts;
}

void ClearPrivateOutputs() {
  RemoveDirectoryContents(Directory(), PrivateFile());
}

}  // namespace velqara_fuzz
