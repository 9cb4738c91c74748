/*
 * Puts a fresh host directory behind the fatfs_ calls for as long as a ScopedVolume lives. Write
 * and Read use those same calls, so they exercise the installed volume, while ReadHost and
 * WriteHost open the host file directly. The board holds only a raw pointer, so it is cleared
 * before the volume it points to is destroyed.
 */
#include "platform/devices/volume_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "platform/devices/fatfs.h"
#include "platform/devices/fatfs_backend.h"
#include "platform/host/host_board.h"

namespace velqara_test {

ScopedVolume::ScopedVolume() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") +
                        "/velqara-volume-XXXXXX";
  // mkdtemp rewrites the X's in place, so it needs a writable buffer with its own terminator. If
  // it fails, root_ stays empty and the destructor skips remove_all.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) != nullptr) root_ = name.data();
  volume_.reset(new velqara::DirectoryVolume(root_));
  velqara::ChangeBoard(&velqara::Board::fatfs, volume_.get());
}

ScopedVolume::~ScopedVolume() {
  velqara::ChangeBoard(&velqara::Board::fatfs, nullptr);
  volume_.reset();
  std::error_code ignored;
  if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

bool ScopedVolume::Write(const std::string& path,
                         const std::vector<uint8_t>& bytes) {
  // For "2014\\03\\A.REZ" this tries "2014", then "2014\\03". Starting at 1 keeps a leading
  // separator from giving an empty directory name.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '\\' && path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    FS_DIR* open = fatfs_OpenDir(dir.c_str());
    if (open != nullptr) {
      fatfs_CloseDir(open);
    } else if (fatfs_MkDir(dir.c_str()) != 0) {
      return false;
    }
  }
  FS_FILE* file = fatfs_FOpen(path.c_str(), "w");
  if (file == nullptr) return false;
  uint32_t size = static_cast<uint32_t>(bytes.size());
  // A short write still reaches the close below, so the handle is released before false is
  // returned.
  bool whole = bytes.empty() || fatfs_FWrite(bytes.data(), 1, size, file) == size;
  return fatfs_FClose(file) == 0 && whole;
}

std::vector<uint8_t> ScopedVolume::Read(const std::string& path) {
  std::vector<uint8_t> bytes;
  FS_FILE* file = fatfs_FOpen(path.c_str(), "r");
  if (file == nullptr) return bytes;
  bytes.resize(fatfs_GetFileSize(file));
  int32_t got = bytes.empty() ? 0
                              : fatfs_FRead(bytes.data(), 1,
                                            static_cast<uint32_t>(bytes.size()),
                                            file);
  // A short read trims the buffer to what arrived, and a failed one (-1) empties it.
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  fatfs_FClose(file);
  return bytes;
}

namespace {

// The host path of a volume path (whose names keep their case).
std::string HostPath(const std::string& root, std::string path) {
  for (char& c : path) c = c == '\\' ? '/' : c;
  return root + "/" + path;
}

}  // namespace

std::vector<uint8_t> ScopedVolume::ReadHost(const std::string& path) const {
  std::vector<uint8_t> bytes;
  FILE* in = fopen(HostPath(root_, path).c_str(), "rb");
  if (in == nullptr) return bytes;
  // An int, so that a 0xFF byte stays distinct from EOF.
  int c;
  while ((c = fgetc(in)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  fclose(in);
  return bytes;
}

bool ScopedVolume::WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) const {
  FILE* out = fopen(HostPath(root_, path).c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && written;
}

void ScopedVolume::Restart() {
  velqara::ChangeBoard(&velqara::Board::fatfs, nullptr);
  volume_.reset(new velqara::DirectoryVolume(root_));
  velqara::ChangeBoard(&velqara::Board::fatfs, volume_.get());
}

}  // namespace velqara_test
