/*
 * Serves a file system with backslash paths, named volumes and open-file lists out of ordinary
 * host directories. A path goes through Resolve, which picks the volume and finds the host name of
 * each component without regard to case; handle calls then use pread and pwrite at a position kept
 * in FS_FILE. Hidden host files carry two things across runs: the order of creation in a directory
 * and the files open for writing. Faults can be set, such as short writes or a power cut that
 * tears the last one. Helpers like Resolve and ListHost expect their caller to hold lock_.
 */
#include "platform/host/directory_volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>
#include <filesystem>

#include "foundation/durable_rename.h"

// The volume's own open file and open directory.
struct FS_FILE {
  // Closed once dead is set, so it may be used only after IsLive has said yes.
  int fd;
  bool writable;
  // Writes go to the end of the file as it is at that moment, whatever position says.
  bool append;
  bool dead;  // dropped by a power cut
  // Kept here because pread and pwrite leave the descriptor's own offset alone.
  uint64_t position;
  std::string host_path;
};

// Holds only the path; no host directory stays open behind it.
struct FS_DIR {
  std::string host_path;
};

namespace velqara {

// A snapshot taken by FindFirst. next is the index of the entry FindNext hands out, so a file
// created during a search does not show up in it.
struct DirectoryVolume::Listing {
  std::vector<Entry> entries;
  size_t next;
};

namespace {

// Both names begin with a dot, which HostNames skips and Resolve refuses, so users of the volume
// neither see nor open them.
const char kOrderFile[] = ".volume-order";
const char kOpenFile[] = ".volume-open";
const mode_t kFileMode = 0600;
const mode_t kDirMode = 0700;
// One cluster is 512 * 8 = 4096 bytes, the unit GetVolumeInfo counts in.
const uint32_t kBytesPerSector = 512;
const uint16_t kSectorsPerCluster = 8;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool StartsWithNoCase(const char* text, const std::string& prefix) {
  return strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Names of a host directory, hidden ones left out.
std::vector<std::string> HostNames(const std::string& directory) {
  // readdir promises no order, so ListHost has to supply one. A directory that cannot be opened
  // reads as empty.
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// A file that is not there gives no lines, as in a directory the volume has not written to yet.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Best effort: a failure is dropped. For the order file little is lost, as ListHost appends the
// names it finds unrecorded.
void AppendLine(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, kFileMode);
  if (fd < 0) return;
  std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  close(fd);
}

// Gives 0 when fstat fails too, so a caller cannot tell that from an empty file.
uint64_t HostFileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Cuts the name to fit and terminates it: with size 4, "ABCDE" becomes "ABC".
void CopyName(const std::string& name, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  size_t n = std::min(name.size(), size - 1);
  memcpy(out, name.data(), n);
  out[n] = '\0';
}

}  // namespace

// The root volume goes in first because VolumeOf falls back to volumes_[0] and the open records
// live in its directory.
DirectoryVolume::DirectoryVolume(const std::string& root)
    : last_write_{false, std::string(), 0, 0, std::string(), 0},
      volume_size_(kVolumeSizeBytes),
      free_space_set_(false),
      free_space_(0),
      failing_reads_(0),
      reads_before_failing_(0),
      failing_make_dirs_(0),
      list_open_files_(true),
      write_calls_(0),
      read_calls_(0) {
  volumes_.push_back(Mapping{"\\", root, false, 0});
  LoadOpenRecords();
}

// Files still open keep their lines in the host's record file, so the next volume over the same
// root loads them as left open.
DirectoryVolume::~DirectoryVolume() {
  for (FS_FILE* file : files_) {
    // The descriptor of a dead file is closed already, and its number may belong to another file
    // by now.
    if (!file->dead) close(file->fd);
    delete file;
  }
  for (FS_DIR* dir : dirs_) delete dir;
  for (Listing* listing : listings_) delete listing;
}

// VolumeOf takes the first name that fits, in the order added. Where one name begins another, the
// longer has to be mapped first for paths to reach it.
void DirectoryVolume::MapVolume(const std::string& name,
                                const std::string& directory) {
  std::lock_guard<std::mutex> hold(lock_);
  volumes_.push_back(Mapping{name, directory, false, 0});
}

void DirectoryVolume::SetVolumeSize(uint32_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  volume_size_ = bytes;
}

void DirectoryVolume::SetFreeSpace(uint32_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  free_space_set_ = true;
  free_space_ = bytes;
}

// Wins over the figure set for all volumes. A name that no volume has changes nothing.
void DirectoryVolume::SetFreeSpace(const std::string& name, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Mapping& volume : volumes_) {
    if (strcasecmp(volume.name.c_str(), name.c_str()) != 0) continue;
    volume.free_space_set = true;
    volume.free_space = bytes;
  }
}

// Each count caps one later write, in bytes. {100, 0} lets the first put at most 100 bytes and the
// second none, after which there is no cap. A new list replaces what is left of the old one.
void DirectoryVolume::LimitWrites(const std::vector<uint32_t>& counts) {
  std::lock_guard<std::mutex> hold(lock_);
  write_limits_.assign(counts.begin(), counts.end());
}

// With count 2 and after 3, three calls to Read are handled normally, the next two return -1, and
// later ones work again. Calls with a bad handle are counted too.
void DirectoryVolume::FailReads(int count, int after) {
  std::lock_guard<std::mutex> hold(lock_);
  failing_reads_ = count;
  reads_before_failing_ = after;
}

// MakeDir counts this down before it looks at the path, so a call that would fail anyway uses one
// up.
void DirectoryVolume::FailMakeDirs(int count) {
  std::lock_guard<std::mutex> hold(lock_);
  failing_make_dirs_ = count;
}

// Changes what ListHost shows, not what can be opened by path. When off, it also hides files whose
// record an earlier run left behind.
void DirectoryVolume::ListFilesOpenForWriting(bool listed) {
  std::lock_guard<std::mutex> hold(lock_);
  list_open_files_ = listed;
}

int DirectoryVolume::write_calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return write_calls_;
}

int DirectoryVolume::read_calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return read_calls_;
}

// Drops the open files and leaves the last write as if only its first kept bytes had reached the
// disk. Say an "r+" handle put 50 bytes at offset 80 of a 100-byte file and kept is 10: bytes 90
// to 99 get their old contents back, and the size becomes max(100, 90) = 100. With kept 30 no old
// bytes return and the size is 110.
void DirectoryVolume::PowerCut(uint32_t kept) {
  std::lock_guard<std::mutex> hold(lock_);
  for (FS_FILE* file : files_) {
    if (file->dead) continue;
    close(file->fd);
    // The object stays in files_ because its holder still has the pointer; Close frees it.
    file->dead = true;
  }
  const LastWrite& last = last_write_;
  if (last.valid && kept < last.length) {
    int fd = open(last.host_path.c_str(), O_WRONLY);
    if (fd >= 0) {
      if (kept < last.old_bytes.size()) {
        ssize_t ignored = pwrite(fd, last.old_bytes.data() + kept,
                                 last.old_bytes.size() - kept,
                                 static_cast<off_t>(last.offset + kept));
        (void)ignored;
      }
      uint64_t size = std::max(last.old_size, last.offset + kept);
      int ignored = ftruncate(fd, static_cast<off_t>(size));
      (void)ignored;
      close(fd);
    }
  }
  // The write is settled now: a second cut before any new write changes nothing on disk.
  last_write_.valid = false;
}

// Finds the volume whose name begins the path and sets rest to what follows that name. The root
// "\" is skipped in the loop, since it would match an absolute path ahead of the volumes mapped
// later; it takes what no other volume claims.
const DirectoryVolume::Mapping* DirectoryVolume::VolumeOf(
    const char* path, const char** rest) const {
  for (const Mapping& volume : volumes_) {
    if (volume.name == "\\") continue;
    if (StartsWithNoCase(path, volume.name)) {
      *rest = path + volume.name.size();
      return &volume;
    }
  }
  *rest = path;
  return &volumes_[0];
}

// Needs the whole name, in any case, where VolumeOf is content with a prefix.
const DirectoryVolume::Mapping* DirectoryVolume::VolumeNamed(
    const char* name) const {
  if (name == nullptr) return nullptr;
  for (const Mapping& volume : volumes_) {
    if (strcasecmp(volume.name.c_str(), name) != 0) continue;
    // Another volume than "\" is there while its directory is.
    if (volume.name != "\\" && !IsHostDirectory(volume.directory)) return nullptr;
    return &volume;
  }
  return nullptr;
}

// Builds a host path without asking that the target exist. A component with no match on the host
// keeps the caller's spelling, which is the name Open or MakeDir then creates. With "Data" on the
// host, "\data\new.txt" gives the root directory plus "/Data/new.txt" and the leaf "new.txt". The
// leaf is empty when the path names the volume itself, and callers that need a file or directory
// name refuse that. On false the outputs are left alone.
bool DirectoryVolume::Resolve(const char* path, std::string* host,
                              const Mapping** volume,
                              std::string* leaf) const {
  if (path == nullptr) return false;
  const char* rest = nullptr;
  const Mapping* mapping = VolumeOf(path, &rest);
  std::string current = mapping->directory;
  std::string last;
  const char* p = rest;
  while (*p != '\0') {
    while (IsSeparator(*p)) ++p;
    if (*p == '\0') break;
    const char* end = p;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    std::string component(p, end);
    p = end;
    if (component == ".") continue;
    // ".." would leave the volume; other dot names are the volume's own.
    if (component[0] == '.') return false;
    std::string actual = component;
    // The host may tell upper from lower case, so the spelling on disk is needed to go down to the
    // next level.
    for (const std::string& name : HostNames(current)) {
      if (strcasecmp(name.c_str(), component.c_str()) == 0) {
        actual = name;
        break;
      }
    }
    current += "/" + actual;
    last = actual;
  }
  *host = current;
  if (volume != nullptr) *volume = mapping;
  if (leaf != nullptr) *leaf = last;
  return true;
}

// Takes the order from the order file, which is only appended to: names no longer present are
// passed over, and a repeated one keeps its first place. Lines A, B, C, A with B deleted give A,
// C.
std::vector<DirectoryVolume::Entry> DirectoryVolume::ListHost(
    const std::string& directory, bool root) {
  std::vector<std::string> present = HostNames(directory);
  std::vector<std::string> ordered;
  for (const std::string& name : ReadLines(directory + "/" + kOrderFile)) {
    if (std::find(present.begin(), present.end(), name) != present.end() &&
        std::find(ordered.begin(), ordered.end(), name) == ordered.end()) {
      ordered.push_back(name);
    }
  }
  // Entries the volume did not create come after, by name, and keep that
  // place from now on.
  std::sort(present.begin(), present.end());
  for (const std::string& name : present) {
    if (std::find(ordered.begin(), ordered.end(), name) == ordered.end()) {
      ordered.push_back(name);
      RecordCreated(directory, name);
    }
  }
  std::vector<Entry> entries;
  // Below the root, "." and ".." are listed first. An empty root therefore gives no entries at
  // all, and FindFirst fails on it.
  if (!root) {
    entries.push_back(Entry{".", true});
    entries.push_back(Entry{"..", true});
  }
  for (const std::string& name : ordered) {
    std::string host = directory + "/" + name;
    if (!list_open_files_ && IsOpenForWriting(host)) continue;
    entries.push_back(Entry{name, IsHostDirectory(host)});
  }
  return entries;
}

void DirectoryVolume::RecordCreated(const std::string& directory,
                                    const std::string& name) {
  AppendLine(directory + "/" + kOrderFile, name);
}

// Writes one line per record: volume, path as given to Open, and host path, split by tabs. The
// owner is not stored, as a pointer means nothing to the next run.
void DirectoryVolume::SaveOpenRecords() const {
  std::string path = volumes_[0].directory + "/" + kOpenFile;
  std::string temp = path + ".new";
  bool whole;
  {
    // The inner block ends the stream, so the file is closed before it is renamed.
    std::ofstream out(temp, std::ios::trunc);
    for (const OpenRecord& record : open_records_) {
      out << record.volume << '\t' << record.path << '\t' << record.host_path
          << '\n';
    }
    // Without this, text could still sit in the buffer and good() would not yet know of a write
    // error.
    out.flush();
    whole = out.good();
  }
  // A record that cannot be written whole (a full host disk) never takes
  // the place of the one before: the files open then stay known.
  // Flushed before the rename and the folder after: a host's power loss
  // leaves the former record or this one, whole.
  if (!whole || chmod(temp.c_str(), kFileMode) != 0 || !RenameDurably(temp, path)) {
    unlink(temp.c_str());
  }
}

void DirectoryVolume::LoadOpenRecords() {
  for (const std::string& line :
       ReadLines(volumes_[0].directory + "/" + kOpenFile)) {
    // The third field runs to the end of the line. If there is no tab, first + 1 wraps to 0 and
    // the second search starts over, but the line is skipped all the same.
    size_t first = line.find('\t');
    size_t second = line.find('\t', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    // A null owner marks a file left open by an earlier run. It stays listed until Open takes the
    // same host path for writing.
    open_records_.push_back(OpenRecord{line.substr(0, first),
                                       line.substr(first + 1, second - first - 1),
                                       line.substr(second + 1), nullptr});
  }
}

// The lookup comes before file->dead: a closed handle has been deleted and must not be read.
bool DirectoryVolume::IsLive(FS_FILE* file) const {
  return file != nullptr && files_.count(file) != 0 && !file->dead;
}

// An exact compare will do, since Resolve and ListHost both use the spelling on disk.
bool DirectoryVolume::IsOpenForWriting(const std::string& host_path) const {
  for (const OpenRecord& record : open_records_) {
    if (record.host_path == host_path) return true;
  }
  return false;
}

// Modes work as in fopen: "r" needs an existing file, "w" empties or creates one, "a" creates one
// and writes at its end, and "+" adds the other direction. Further letters are ignored. The volume
// itself and directories give null.
FS_FILE* DirectoryVolume::Open(const char* path, const char* mode) {
  if (mode == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  std::string host, leaf;
  const Mapping* volume = nullptr;
  if (!Resolve(path, &host, &volume, &leaf) || leaf.empty()) return nullptr;
  bool plus = strchr(mode, '+') != nullptr;
  int flags = 0;
  bool writable = true, append = false;
  switch (mode[0]) {
    case 'r':
      flags = plus ? O_RDWR : O_RDONLY;
      writable = plus;
      break;
    case 'w':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      // O_APPEND is left out on purpose of the offset: on Linux it makes pwrite ignore the one it
      // is given. Write finds the end itself.
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      append = true;
      break;
    default:
      return nullptr;
  }
  // The host would open a directory for reading, so it has to be refused here.
  if (IsHostDirectory(host)) return nullptr;
  // Asked before open, because afterwards O_CREAT has made the file exist either way.
  bool created = !Exists(host);
  int fd = open(host.c_str(), flags | O_CLOEXEC, kFileMode);
  if (fd < 0) return nullptr;
  // Takes the leaf and its slash off: "/r/Data/a.txt" with the leaf "a.txt" leaves "/r/Data".
  if (created) RecordCreated(host.substr(0, host.size() - leaf.size() - 1), leaf);
  FS_FILE* file = new FS_FILE{fd, writable, append, false, 0, host};
  files_.insert(file);
  if (writable) {
    // Replaces a record left by an earlier run. Those of handles open now stay, so a file opened
    // twice for writing is listed twice.
    open_records_.erase(
        std::remove_if(open_records_.begin(), open_records_.end(),
                       [&](const OpenRecord& r) {
                         return r.owner == nullptr && r.host_path == host;
                       }),
        open_records_.end());
    open_records_.push_back(OpenRecord{volume->name, path, host, file});
    SaveOpenRecords();
  }
  return file;
}

// Returns whole elements, but the position moves by bytes. Asking for 3 elements of 4 bytes with
// 10 bytes left returns 2 and leaves the position at the end of the file.
int32_t DirectoryVolume::Read(FS_FILE* file, void* data, uint32_t size,
                              uint32_t count, bool /*stored*/) {
  std::lock_guard<std::mutex> hold(lock_);
  ++read_calls_;
  if (reads_before_failing_ > 0) {
    --reads_before_failing_;
  } else if (failing_reads_ > 0) {
    --failing_reads_;
    return -1;
  }
  if (!IsLive(file) || data == nullptr) return -1;
  if (size == 0 || count == 0) return 0;
  uint64_t wanted = static_cast<uint64_t>(size) * count;
  // Keeps the byte count within int32_t and a multiple of size: for size 4, 2147483647 % 4 is 3,
  // so wanted becomes 2147483644.
  if (wanted > INT32_MAX) wanted = INT32_MAX - INT32_MAX % size;
  ssize_t got = pread(file->fd, data, static_cast<size_t>(wanted),
                      static_cast<off_t>(file->position));
  if (got < 0) return -1;
  file->position += static_cast<uint64_t>(got);
  return static_cast<int32_t>(static_cast<uint64_t>(got) / size);
}

// Notes the write in last_write_ before making it, with the old bytes as far as the descriptor can
// read them, so that PowerCut can tear it. Returns whole elements: a limit of 10 bytes with size 4
// writes 10 bytes and returns 2.
uint32_t DirectoryVolume::Write(FS_FILE* file, const void* data,
                                uint32_t size, uint32_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  ++write_calls_;
  if (!IsLive(file) || !file->writable || data == nullptr || size == 0) {
    return 0;
  }
  // A file removed from the host directory (or its directory with it) is
  // gone from the volume: what is written to it would be kept nowhere.
  struct stat host;
  if (fstat(file->fd, &host) != 0 || host.st_nlink == 0) return 0;
  uint64_t length = static_cast<uint64_t>(size) * count;
  if (!write_limits_.empty()) {
    // A write that gets this far uses up one limit, even when it is shorter than that limit.
    length = std::min<uint64_t>(length, write_limits_.front());
    write_limits_.pop_front();
  }
  if (length > INT32_MAX) length = INT32_MAX;
  uint64_t old_size = HostFileSize(file->fd);
  // Append asks for the size on each write, so data added through another handle is not
  // overwritten.
  uint64_t offset = file->append ? old_size : file->position;
  LastWrite& last = last_write_;
  // Set even when a limit cuts the write to 0. PowerCut then finds no length to tear and leaves
  // earlier writes alone.
  last.valid = true;
  last.host_path = file->host_path;
  last.offset = offset;
  last.old_size = old_size;
  last.length = static_cast<uint32_t>(length);
  last.old_bytes.clear();
  // Only the part inside the old file has bytes to save: 50 bytes at offset 80 of a 100-byte file
  // save 20. PowerCut deals with the rest through the size.
  if (offset < old_size) {
    last.old_bytes.resize(static_cast<size_t>(std::min(length, old_size - offset)));
    ssize_t got = pread(file->fd, &last.old_bytes[0], last.old_bytes.size(),
                        static_cast<off_t>(offset));
    last.old_bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  if (length == 0) return 0;
  ssize_t put = pwrite(file->fd, data, static_cast<size_t>(length),
                       static_cast<off_t>(offset));
  if (put < 0) return 0;
  file->position = offset + static_cast<uint64_t>(put);
  return static_cast<uint32_t>(static_cast<uint64_t>(put) / size);
}

// Frees the handle after a power cut too, but then returns -1. A pointer not in files_ is never
// followed.
int DirectoryVolume::Close(FS_FILE* file) {
  std::lock_guard<std::mutex> hold(lock_);
  if (file == nullptr || files_.count(file) == 0) return -1;
  bool was_live = !file->dead;
  if (was_live) close(file->fd);
  size_t before = open_records_.size();
  open_records_.erase(std::remove_if(open_records_.begin(), open_records_.end(),
                                     [&](const OpenRecord& r) {
                                       return r.owner == file;
                                     }),
                      open_records_.end());
  // A file opened only for reading has no record, so closing it does not rewrite the host file.
  if (open_records_.size() != before) SaveOpenRecords();
  files_.erase(file);
  delete file;
  return was_live ? 0 : -1;
}

// Method 0 counts from the start, 1 from the position and 2 from the end. The target must lie from
// 0 to the size: in a 100-byte file, method 2 with -20 gives 80, while +1 is refused and the
// position stays.
int DirectoryVolume::SetPosition(FS_FILE* file, int32_t distance, int method,
                                 bool /*stored*/) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!IsLive(file)) return -1;
  int64_t size = static_cast<int64_t>(HostFileSize(file->fd));
  int64_t base = method == 0 ? 0
                 : method == 1 ? static_cast<int64_t>(file->position)
                 : method == 2 ? size
                               : -1;
  if (base < 0) return -1;
  int64_t target = base + distance;
  if (target < 0 || target > size) return -1;
  file->position = static_cast<uint64_t>(target);
  return 0;
}

// Capped at INT32_MAX, since a larger value would turn negative and look like the failure result.
int32_t DirectoryVolume::Position(FS_FILE* file, bool /*stored*/) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!IsLive(file)) return -1;
  return static_cast<int32_t>(std::min<uint64_t>(file->position, INT32_MAX));
}

uint32_t DirectoryVolume::Size(FS_FILE* file, bool /*stored*/) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!IsLive(file)) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(HostFileSize(file->fd),
                                                  UINT32_MAX));
}

// A handle that is not live counts as at the end, so a loop that reads until then stops.
int DirectoryVolume::AtEnd(FS_FILE* file) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!IsLive(file)) return 1;
  return file->position >= HostFileSize(file->fd) ? 1 : 0;
}

// Cuts at the current position, so SetPosition comes first.
int DirectoryVolume::SetEndOfFile(FS_FILE* file) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!IsLive(file) || !file->writable) return -1;
  if (ftruncate(file->fd, static_cast<off_t>(file->position)) != 0) return -1;
  // A later power cut no longer has this file's last write to tear.
  if (last_write_.valid && last_write_.host_path == file->host_path) {
    last_write_.valid = false;
  }
  return 0;
}

// The new name is a bare name in the same directory. A leading dot is refused because HostNames
// would hide the file afterwards.
int DirectoryVolume::Rename(const char* path, const char* new_name) {
  std::lock_guard<std::mutex> hold(lock_);
  if (new_name == nullptr || new_name[0] == '\0' || new_name[0] == '.' ||
      strpbrk(new_name, "\\/:") != nullptr) {
    return -1;
  }
  std::string host, leaf;
  if (!Resolve(path, &host, nullptr, &leaf) || leaf.empty() || !Exists(host) ||
      IsHostDirectory(host)) {
    return -1;
  }
  const std::string directory = host.substr(0, host.size() - leaf.size() - 1);
  // The host's rename would silently replace an existing file. The file's own name is compared
  // too, so a change of case alone is refused.
  for (const std::string& name : HostNames(directory)) {
    if (strcasecmp(name.c_str(), new_name) == 0) return -1;
  }
  if (rename(host.c_str(), (directory + "/" + new_name).c_str()) != 0) return -1;
  // The old name's line stays in the order file, where ListHost passes over it. A new name not
  // recorded before is listed last.
  RecordCreated(directory, new_name);
  return 0;
}

int DirectoryVolume::MakeDir(const char* path) {
  std::lock_guard<std::mutex> hold(lock_);
  if (failing_make_dirs_ > 0) {
    --failing_make_dirs_;
    return -1;
  }
  std::string host, leaf;
  if (!Resolve(path, &host, nullptr, &leaf) || leaf.empty()) return -1;
  // Makes one level only: mkdir fails when the parent is absent or the name exists, in whatever
  // case, as Resolve gives the spelling on disk.
  if (mkdir(host.c_str(), kDirMode) != 0) return -1;
  RecordCreated(host.substr(0, host.size() - leaf.size() - 1), leaf);
  return 0;
}

FS_DIR* DirectoryVolume::OpenDir(const char* path) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string host;
  if (!Resolve(path, &host, nullptr, nullptr) || !IsHostDirectory(host)) {
    return nullptr;
  }
  FS_DIR* dir = new FS_DIR{host};
  dirs_.insert(dir);
  return dir;
}

int DirectoryVolume::CloseDir(FS_DIR* dir) {
  std::lock_guard<std::mutex> hold(lock_);
  // The erase is also the check: null or a directory closed before is not in the set and is not
  // deleted.
  if (dirs_.erase(dir) == 0) return -1;
  delete dir;
  return 0;
}

// Reads the whole listing at once and hands out its first entry. The path names the directory
// itself; there is no pattern. m_Handle is cleared early, so a failed call leaves FindNext and
// FindClose nothing to act on. After a success FindClose frees the listing.
int DirectoryVolume::FindFirst(FS_FIND_DATA* find, const char* path,
                               char* name, int name_size) {
  if (find == nullptr) return -1;
  std::lock_guard<std::mutex> hold(lock_);
  find->m_Handle = nullptr;
  std::string host;
  const Mapping* volume = nullptr;
  if (!Resolve(path, &host, &volume, nullptr) || !IsHostDirectory(host)) {
    return -1;
  }
  // Resolve adds "/" and a name for each component, so the two paths are equal only at the
  // volume's root.
  Listing* listing = new Listing{ListHost(host, host == volume->directory), 0};
  if (listing->entries.empty()) {
    delete listing;
    return -1;
  }
  listings_.insert(listing);
  find->m_Handle = listing;
  const Entry& first = listing->entries[listing->next++];
  CopyName(first.name, find->m_FileName, sizeof(find->m_FileName));
  find->m_Attributes = first.directory ? FS_ATTR_DIRECTORY : 0;
  if (name_size > 0) CopyName(first.name, name, static_cast<size_t>(name_size));
  return 0;
}

// Returns 1 for an entry and 0 at the end or for an unknown handle, where FindFirst uses 0 for
// success.
int DirectoryVolume::FindNext(FS_FIND_DATA* find) {
  if (find == nullptr) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  Listing* listing = static_cast<Listing*>(find->m_Handle);
  if (listings_.count(listing) == 0) return 0;
  if (listing->next >= listing->entries.size()) return 0;
  const Entry& entry = listing->entries[listing->next++];
  CopyName(entry.name, find->m_FileName, sizeof(find->m_FileName));
  find->m_Attributes = entry.directory ? FS_ATTR_DIRECTORY : 0;
  return 1;
}

void DirectoryVolume::FindClose(FS_FIND_DATA* find) {
  if (find == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  Listing* listing = static_cast<Listing*>(find->m_Handle);
  if (listings_.erase(listing) != 0) delete listing;
  // Makes a second FindClose on the same data do nothing.
  find->m_Handle = nullptr;
}

int DirectoryVolume::IsMounted(const char* volume) {
  std::lock_guard<std::mutex> hold(lock_);
  return VolumeNamed(volume) != nullptr ? 1 : 0;
}

// Takes no lock itself: the three calls below each take lock_, and a thread must not lock a
// std::mutex twice.
int DirectoryVolume::GetVolumeInfo(const char* volume, FS_VOLUME_INFO* info) {
  if (info == nullptr || IsMounted(volume) == 0) return -1;
  const uint32_t cluster = kBytesPerSector * kSectorsPerCluster;
  uint32_t size = VolumeSize(volume);
  uint32_t free_space = VolumeFreeSpace(volume);
  // Rounds down: 10000 bytes make 2 clusters of 4096.
  info->NumTotalClusters = size / cluster;
  info->NumFreeClusters = free_space / cluster;
  info->SectorsPerCluster = kSectorsPerCluster;
  info->BytesPerSector = kBytesPerSector;
  return 0;
}

uint32_t DirectoryVolume::VolumeSize(const char* volume) {
  std::lock_guard<std::mutex> hold(lock_);
  return VolumeNamed(volume) != nullptr ? volume_size_ : 0;
}

// A figure set for this volume comes first, then the one for all volumes; otherwise the files in
// the tree are added up and taken from the size.
uint32_t DirectoryVolume::VolumeFreeSpace(const char* volume) {
  std::lock_guard<std::mutex> hold(lock_);
  const Mapping* mapping = VolumeNamed(volume);
  if (mapping == nullptr) return 0;
  if (mapping->free_space_set) return mapping->free_space;
  if (free_space_set_) return free_space_;
  uint64_t used = 0;
  std::error_code error;
  // With an error_code, a directory that cannot be read ends the walk instead of throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(
           mapping->directory, error);
       !error && it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    // Files with a leading dot, such as the volume's own records, do not count as used.
    bool own = it->path().filename().string()[0] == '.';
    if (!own && it->is_regular_file(error)) used += it->file_size(error);
  }
  // Compared first because the unsigned subtraction would wrap when the files outgrow the set
  // size.
  return used >= volume_size_ ? 0 : volume_size_ - static_cast<uint32_t>(used);
}

// Counts files open for writing, along with those an earlier run left open.
int DirectoryVolume::OpenFileCount(const char* volume) {
  std::lock_guard<std::mutex> hold(lock_);
  const Mapping* mapping = VolumeNamed(volume);
  if (mapping == nullptr) return 0;
  int count = 0;
  for (const OpenRecord& record : open_records_) {
    if (record.volume == mapping->name) ++count;
  }
  return count;
}

// The index starts at 1 and counts this volume's records alone, so later files move down when an
// earlier one is closed. An index out of range leaves name as it was.
void DirectoryVolume::OpenFilePath(const char* volume, char* name,
                                   int name_size, int index) {
  std::lock_guard<std::mutex> hold(lock_);
  const Mapping* mapping = VolumeNamed(volume);
  if (mapping == nullptr || name == nullptr || name_size <= 0) return;
  int number = 0;
  for (const OpenRecord& record : open_records_) {
    if (record.volume != mapping->name) continue;
    if (++number == index) {
      CopyName(record.path, name, static_cast<size_t>(name_size));
      return;
    }
  }
}

int DirectoryVolume::RecoverFileTable(const char* volume, int) {
  return IsMounted(volume) != 0 ? 0 : -1;
}

int DirectoryVolume::Defragment(const char*, uint32_t, uint32_t, uint32_t) {
  return 0;
}

// Gives the host's local time. struct tm counts months from 0 and years from 1900, hence the two
// additions.
int DirectoryVolume::TimeToCalendar(const TIME* time, CALENDAR* calendar) {
  time_t seconds = static_cast<time_t>(time->sec);
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return -1;
  calendar->nano = time->nsec;
  calendar->second = static_cast<uint8_t>(local.tm_sec);
  calendar->minute = static_cast<uint8_t>(local.tm_min);
  calendar->hour = static_cast<uint8_t>(local.tm_hour);
  calendar->day = static_cast<uint8_t>(local.tm_mday);
  calendar->day_of_week = static_cast<uint8_t>(local.tm_wday);
  calendar->month = static_cast<uint8_t>(local.tm_mon + 1);
  calendar->year = static_cast<uint16_t>(local.tm_year + 1900);
  return 0;
}

int DirectoryVolume::CalendarToTime(const CALENDAR* calendar, TIME* time) {
  struct tm local = {};
  local.tm_sec = calendar->second;
  local.tm_min = calendar->minute;
  local.tm_hour = calendar->hour;
  local.tm_mday = calendar->day;
  local.tm_mon = calendar->month - 1;
  local.tm_year = calendar->year - 1900;
  // Lets mktime work out whether summer time is in force on that date.
  local.tm_isdst = -1;
  time_t made = mktime(&local);
  if (made == static_cast<time_t>(-1)) return -1;
  // mktime carries a day or month out of range into the next one; such a
  // date does not exist on the calendar.
  if (local.tm_mday != calendar->day || local.tm_mon != calendar->month - 1 ||
      local.tm_year != calendar->year - 1900) {
    return -1;
  }
  int64_t seconds = made;
  // The seconds are stored as 32 unsigned bits, which run from 1970 into 2106.
  const int64_t kLast = 0xFFFFFFFFll;
  if (seconds < 0 || seconds > kLast) return -1;
  time->sec = static_cast<uint32_t>(seconds);
  time->nsec = calendar->nano;
  return 0;
}

}  // namespace velqara
