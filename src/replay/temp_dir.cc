#include "replay/temp_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "foundation/durable_rename.h"

namespace velqara {

namespace {

const char kTemporaryStart[] = ".velqara-";
const size_t kTokenLength = 6;  // mkstemp's and mkdtemp's XXXXXX

// Removes one entry of a tree, deepest first; links are removed, never
// followed.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP) {
    rmdir(path);
  } else {
    unlink(path);
  }
  return 0;
}

void RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Holds `fd`'s file (or folder) for this process; false when it cannot.
bool Hold(int fd) { return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0; }

// A name of the library's temporaries: its process id and the length of
// the part that names the temporary itself (prefix, id, '-' and token),
// which any suffix follows. False for any other name.
bool ParseTemporary(const char* name, pid_t* pid, size_t* base_length) {
  const size_t start = sizeof(kTemporaryStart) - 1;
  if (strncmp(name, kTemporaryStart, start) != 0) return false;
  size_t at = start;
  unsigned long value = 0;
  while (name[at] >= '0' && name[at] <= '9' && at - start < 10) {
    value = value * 10 + static_cast<unsigned long>(name[at] - '0');
    ++at;
  }
  if (at == start || name[at] != '-' || value == 0 || value > INT_MAX) {
    return false;
  }
  ++at;
  for (size_t i = 0; i < kTokenLength; ++i, ++at) {
    const char c = name[at];
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  *pid = static_cast<pid_t>(value);
  *base_length = at;
  return true;
}

// Whether a temporary of process `pid` named `base` in `folder` was left
// by a process that is gone and is held by nobody.
bool Abandoned(const std::string& folder, const std::string& base, pid_t pid) {
  if (pid == getpid()) return false;
  if (kill(pid, 0) == 0 || errno != ESRCH) return false;
  const int fd = open((folder + "/" + base).c_str(),
                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // Gone itself: its suffixed siblings outlived it.
  if (fd < 0) return errno == ENOENT;
  const bool free = Hold(fd);
  close(fd);  // lets it go again
  return free;
}

// The mode a new file gets: 0666 less the process's umask, read without
// changing it.
mode_t NewFileMode() {
  mode_t mask = 022;
  if (FILE* status = fopen("/proc/self/status", "r")) {
    char line[128];
    while (fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    fclose(status);
  }
  return static_cast<mode_t>(0666) & ~mask;
}

// Files moved over their final names, and those of them whose folder then
// could not be flushed (relaxed: each reader reads what its own thread
// moved).
std::atomic<uint64_t> g_placed{0};
std::atomic<uint64_t> g_placed_unflushed{0};

}  // namespace

uint64_t FilesPlaced() { return g_placed.load(std::memory_order_relaxed); }

uint64_t FilesPlacedUnflushed() {
  return g_placed_unflushed.load(std::memory_order_relaxed);
}

std::string TemporaryPrefix() {
  return std::string(kTemporaryStart) +
         std::to_string(static_cast<long>(getpid())) + "-";
}

void SweepStaleTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    pid_t pid;
    size_t base_length;
    if (!ParseTemporary(entry->d_name, &pid, &base_length)) continue;
    const std::string name(entry->d_name);
    if (Abandoned(folder, name.substr(0, base_length), pid)) {
      stale.push_back(name);
    }
  }
  closedir(dir);
  for (const std::string& name : stale) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
    if (S_ISDIR(st.st_mode)) {
      RemoveTree(path);
    } else {
      unlink(path.c_str());
    }
  }
}

// ---- StagedOutput ------------------------------------------------------------

StagedOutput::StagedOutput(const char* final_path, bool sweep)
    : lock_(-1), in_place_(false), done_(false), committed_(false) {
  if (final_path == nullptr || final_path[0] == '\0') return;
  final_ = final_path;
  struct stat link_st, st;
  const bool there = lstat(final_path, &link_st) == 0;
  if (there && S_ISLNK(link_st.st_mode)) {
    char target[PATH_MAX];
    if (stat(final_path, &st) == 0 && S_ISREG(st.st_mode) &&
        realpath(final_path, target) != nullptr) {
      final_ = target;
    } else {
      in_place_ = true;  // a link to nothing or to no regular file
    }
  } else if (there && !S_ISREG(link_st.st_mode)) {
    in_place_ = true;
  }
  if (in_place_) {
    path_ = final_;
    return;
  }
  // A file the caller may not write is not replaced, as it would not be
  // written over.
  if (there && access(final_.c_str(), W_OK) != 0) return;
  const std::string folder = FolderOf(final_);
  if (sweep) SweepStaleTemporaries(folder);
  std::string pattern = folder + "/" + TemporaryPrefix() + "XXXXXX";
  const int fd = mkostemp(&pattern[0], O_CLOEXEC);  // mode 0600
  if (fd < 0) return;
  // Held from the first moment: a sweep sees this process alive until then.
  if (!Hold(fd)) {
    close(fd);
    unlink(pattern.c_str());
    return;
  }
  lock_ = fd;
  path_ = pattern;
}

StagedOutput::~StagedOutput() {
  if (!done_) Discard();
}

bool StagedOutput::Commit(int mode) {
  if (done_) return committed_;
  if (path_.empty()) return false;
  done_ = true;
  if (in_place_) return committed_ = true;
  const mode_t wanted = mode >= 0 ? static_cast<mode_t>(mode) : NewFileMode();
  // Flushed, renamed, and its folder flushed: the report is kept when the
  // call answers, across a host's power loss too.
  bool moved = false;
  committed_ = fchmod(lock_, wanted) == 0 &&
               RenameDurably(path_, final_, lock_, &moved);
  if (moved) {
    g_placed.fetch_add(1, std::memory_order_relaxed);
    // Under its name now: the new file stays, kept or not.
    if (!committed_) g_placed_unflushed.fetch_add(1, std::memory_order_relaxed);
  } else if (!committed_) {
    unlink(path_.c_str());
  }
  close(lock_);
  lock_ = -1;
  return committed_;
}

void StagedOutput::Discard() {
  if (done_) return;
  done_ = true;
  if (in_place_ || path_.empty()) return;
  unlink(path_.c_str());
  close(lock_);
  lock_ = -1;
}

// ---- StagedBatch -------------------------------------------------------------

StagedBatch::StagedBatch(size_t limit) : limit_(limit > 0 ? limit : 1) {
  waiting_.reserve(limit_);
}

// Each waiting StagedOutput removes its own temporary.
StagedBatch::~StagedBatch() {}

bool StagedBatch::Add(std::unique_ptr<StagedOutput> file, std::string* failed) {
  waiting_.push_back(std::move(file));
  return waiting_.size() < limit_ || Commit(failed);
}

bool StagedBatch::Commit(std::string* failed) {
  std::vector<std::unique_ptr<StagedOutput>> files;
  files.swap(waiting_);
  const mode_t mode = NewFileMode();
  // `end`: the first file that cannot be flushed or moved; it and the ones
  // after it are removed with `files`.
  size_t end = files.size();
  // Every mode and all the data on their way to the disk first, so that the
  // first flush below commits the journal for them all.
  for (size_t i = 0; i < end; ++i) {
    StagedOutput& f = *files[i];
    if (f.done_ || f.in_place_) continue;
    if (f.path_.empty() || fchmod(f.lock_, mode) != 0) {
      end = i;
      break;
    }
    StartFlush(f.lock_);
  }
  for (size_t i = 0; i < end; ++i) {
    StagedOutput& f = *files[i];
    if (f.done_ || f.in_place_) continue;
    if (!FlushFile(f.lock_)) {
      end = i;
      break;
    }
  }
  // Renamed in order, each over data already on its disk.
  std::vector<std::string> folders, first_moved;
  std::vector<uint64_t> moved_into;  // files moved into each folder
  for (size_t i = 0; i < end; ++i) {
    StagedOutput& f = *files[i];
    if (f.done_) continue;
    if (!f.in_place_) {
      if (rename(f.path_.c_str(), f.final_.c_str()) != 0) {
        end = i;
        break;
      }
      close(f.lock_);
      f.lock_ = -1;
      g_placed.fetch_add(1, std::memory_order_relaxed);
      const std::string folder = FolderOf(f.final_);
      const size_t at = static_cast<size_t>(
          std::find(folders.begin(), folders.end(), folder) - folders.begin());
      if (at == folders.size()) {
        folders.push_back(folder);
        first_moved.push_back(f.final_);
        moved_into.push_back(0);
      }
      ++moved_into[at];
    }
    f.done_ = f.committed_ = true;
  }
  bool kept = end == files.size();
  if (!kept && failed != nullptr) *failed = files[end]->final_;
  // The renames are kept once their folders are; a folder that fails its
  // flush leaves its files under their names all the same.
  for (size_t i = 0; i < folders.size(); ++i) {
    if (FlushFolder(folders[i])) continue;
    g_placed_unflushed.fetch_add(moved_into[i], std::memory_order_relaxed);
    if (kept) {
      kept = false;
      if (failed != nullptr) *failed = first_moved[i];
    }
  }
  return kept;
}

}  // namespace velqara

// ---- TempDir -------------------------------------------------------------------

TempDir::TempDir() : lock_(-1) {
  const char* base = getenv("TMPDIR");
  if (base == nullptr || base[0] != '/') base = "/tmp";
  velqara::SweepStaleTemporaries(base);
  std::string pattern =
      std::string(base) + "/" + velqara::TemporaryPrefix() + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return;
  lock_ = open(name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!velqara::Hold(lock_)) {
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
    rmdir(name.data());
    return;
  }
  path_.assign(name.data());
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  velqara::RemoveTree(path_);
  close(lock_);
}

std::string TempDir::NewFile(const char* stem) const {
  if (path_.empty()) return "";
  std::string pattern = File(stem) + "XXXXXX";
  const int fd = mkstemp(&pattern[0]);
  if (fd < 0) return "";
  close(fd);
  return pattern;
}

FILE* TempDir::CreateFile(const char* name) const {
  if (path_.empty()) return nullptr;
  int fd = open(File(name).c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) close(fd);
  return f;
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  DIR* dir = path_.empty() ? nullptr : opendir(path_.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}
