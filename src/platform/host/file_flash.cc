#include "platform/host/file_flash.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace velqara {

namespace {

FileFlash* g_flash = nullptr;
constexpr int kHandle = 7;
constexpr uint32_t kPagesPerSector = 8;

std::string TempDirectory() {
  const char* dir = getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

}  // namespace

struct FileFlashCalls {
  static int Open(unsigned) {
    if (g_flash == nullptr || !g_flash->ok()) return -19;
    return g_flash->fail_open_ ? -19 : kHandle;
  }
  static int GetId(int, SERIAL_FLASH_ID* id) {
    if (g_flash == nullptr || id == nullptr) return -22;
    if (g_flash->fail_id_) return -5;
    memset(id, 0, sizeof(*id));
    strncpy(id->m_ChipName, g_flash->chip_name_.c_str(), sizeof(id->m_ChipName) - 1);
    id->m_PageSize = g_flash->page_size_;
    id->m_PageCount = g_flash->page_count_;
    id->m_ChipSize = g_flash->page_size_ * g_flash->page_count_;
    id->m_PagesPerSector = kPagesPerSector;
    id->m_SectorCount = g_flash->page_count_ / kPagesPerSector;
    return 0;
  }
  static int ReadPage(int, uint32_t page, char* buffer, uint32_t size) {
    if (g_flash == nullptr || buffer == nullptr) return -22;
    if (!g_flash->Usable(page)) return -5;
    ++g_flash->reads_[page];
    std::string bytes = g_flash->Peek(page);
    uint32_t count = size < bytes.size() ? size : static_cast<uint32_t>(bytes.size());
    memcpy(buffer, bytes.data(), count);
    return static_cast<int>(count);
  }
  static int WritePage(int, uint32_t page, const char* buffer, uint32_t size) {
    if (g_flash == nullptr || buffer == nullptr) return -22;
    if (!g_flash->Usable(page)) return -5;
    uint32_t count = size < g_flash->page_size_ ? size : g_flash->page_size_;
    if (!g_flash->Poke(page, 0, std::string(buffer, count))) return -5;
    return static_cast<int>(count);
  }
  static int ErasePage(int, uint32_t page) {
    if (g_flash == nullptr) return -22;
    if (!g_flash->Usable(page)) return -5;
    ++g_flash->erases_[page];
    return g_flash->Poke(page, 0, std::string(g_flash->page_size_, '\xFF')) ? 0 : -5;
  }
  static int EraseSector(int, uint32_t sector) {
    if (g_flash == nullptr) return -22;
    const uint32_t first = sector * kPagesPerSector;
    for (uint32_t page = first; page < first + kPagesPerSector; ++page) {
      if (!g_flash->Usable(page)) return -5;
    }
    g_flash->erased_sectors_.push_back(sector);
    const std::string erased(g_flash->page_size_, '\xFF');
    for (uint32_t page = first; page < first + kPagesPerSector; ++page) {
      ++g_flash->erases_[page];
      if (!g_flash->Poke(page, 0, erased)) return -5;
    }
    return 0;
  }
};

FileFlash::FileFlash(const std::string& chip_name, uint32_t page_size, uint32_t page_count)
    : fd_(-1), chip_name_(chip_name), page_size_(page_size), page_count_(page_count) {
  std::string pattern = TempDirectory() + "/velqara-flash-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());  // mode 0600
  if (fd_ >= 0) path_ = name.data();
  static const SERIAL_FLASH_OPS kOps = {FileFlashCalls::Open, FileFlashCalls::GetId,
                                        FileFlashCalls::ReadPage, FileFlashCalls::WritePage,
                                        FileFlashCalls::ErasePage, FileFlashCalls::EraseSector};
  g_flash = this;
  previous_ = SetSerialFlashOps(&kOps);
}

FileFlash::~FileFlash() {
  SetSerialFlashOps(previous_);
  g_flash = nullptr;
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
}

bool FileFlash::Usable(uint32_t page) const {
  return ok() && page < page_count_ && failing_pages_.count(page) == 0;
}

bool FileFlash::Poke(uint32_t page, uint32_t offset, const std::string& bytes) {
  if (!ok() || page >= page_count_ || offset + bytes.size() > page_size_) return false;
  std::string stored(bytes);
  for (char& c : stored) c = static_cast<char>(~c);
  off_t at = static_cast<off_t>(page) * page_size_ + offset;
  return pwrite(fd_, stored.data(), stored.size(), at) == static_cast<ssize_t>(stored.size());
}

std::string FileFlash::Peek(uint32_t page) {
  std::string bytes(page_size_, '\0');  // holes read as 0, stored as 0xFF
  if (!ok() || page >= page_count_) return std::string();
  off_t at = static_cast<off_t>(page) * page_size_;
  ssize_t got = pread(fd_, &bytes[0], bytes.size(), at);
  if (got < 0) got = 0;
  for (char& c : bytes) c = static_cast<char>(~c);
  return bytes;
}

int FileFlash::erases(uint32_t page) const {
  auto it = erases_.find(page);
  return it == erases_.end() ? 0 : it->second;
}

int FileFlash::reads(uint32_t page) const {
  auto it = reads_.find(page);
  return it == reads_.end() ? 0 : it->second;
}

}  // namespace velqara
