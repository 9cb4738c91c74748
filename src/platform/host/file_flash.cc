/*
 * Emulates a flash chip on a host file and plugs it into the Board as a table of plain functions.
 * The constructor makes the file, registers the object in g_flash and installs the table; the
 * destructor undoes this. Calls through the table find their object in g_flash, check the injected
 * faults, then move bytes through Peek and Poke, which alone translate between chip bytes and the
 * complemented bytes of the file.
 */
#include "platform/host/file_flash.h"
#include "platform/host/host_board.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace velqara {

namespace {

// One chip of each kind; their handles differ so that both can be open.
FileFlash* g_flash[2] = {nullptr, nullptr};
constexpr int kHandle[2] = {7, 8};
// Sector n covers pages 8n to 8n + 7: sector 2 is pages 16 to 23.
constexpr uint32_t kPagesPerSector = 8;

std::string TempDirectory() {
  const char* dir = getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

}  // namespace

// The table's functions receive a handle but no object, so the chip kind is a template argument:
// each instantiation has its own functions, bound to one slot of g_flash. The handle passed in is
// ignored.
template <int kChip>
struct FileFlashCalls {
  static int Open(unsigned) {
    FileFlash* flash = g_flash[kChip];
    if (flash == nullptr || !flash->ok() || flash->fail_open_) return -19;
    ++flash->opens_;
    return kHandle[kChip];
  }
  static int Close(int) {
    FileFlash* flash = g_flash[kChip];
    if (flash == nullptr) return -22;
    ++flash->closes_;
    return 0;
  }
  static int GetId(int, SERIAL_FLASH_ID* id) {
    FileFlash* flash = g_flash[kChip];
    if (flash == nullptr || id == nullptr) return -22;
    if (flash->fail_id_) return -5;
    memset(id, 0, sizeof(*id));
    // The memset above leaves the last byte zero, so a chip name too long for the field is cut but
    // still terminated.
    strncpy(id->m_ChipName, flash->chip_name_.c_str(), sizeof(id->m_ChipName) - 1);
    id->m_PageSize = flash->page_size_;
    id->m_PageSpareSize = flash->spare_size_;
    id->m_PageCount = flash->page_count_;
    // For 8192 pages of 1056 bytes this gives 8650752 bytes, and 1024 sectors below.
    id->m_ChipSize = flash->page_size_ * flash->page_count_;
    id->m_PagesPerSector = kPagesPerSector;
    id->m_SectorCount = flash->page_count_ / kPagesPerSector;
    return 0;
  }
  static int ReadPage(int, uint32_t page, char* buffer, uint32_t size) {
    FileFlash* flash = g_flash[kChip];
    if (flash == nullptr || buffer == nullptr) return -22;
    // Counted before the checks, so that reads of failing pages show in reads() too.
    ++flash->reads_[page];
    if (!flash->Usable(page)) return -5;
    std::string bytes = flash->Peek(page);
    // A larger buffer is filled only up to the page size: asking for 2048 bytes of a 1056-byte
    // page answers 1056.
    uint32_t count = size < bytes.size() ? size : static_cast<uint32_t>(bytes.size());
    memcpy(buffer, bytes.data(), count);
    return static_cast<int>(count);
  }
  static int WritePage(int, uint32_t page, const char* buffer, uint32_t size) {
    FileFlash* flash = g_flash[kChip];
    if (flash == nullptr || buffer == nullptr) return -22;
    if (!flash->Usable(page)) return -5;
    uint32_t count = size < flash->page_size_ ? size : flash->page_size_;
    // Poke replaces bytes rather than only clearing bits, so a page can be rewritten without an
    // erase.
    if (!flash->Poke(page, 0, std::string(buffer, count))) return -5;
    return static_cast<int>(count);
  }
  static int ErasePage(int, uint32_t page) {
    FileFlash* flash = g_flash[kChip];
    if (flash == nullptr) return -22;
    if (!flash->Usable(page)) return -5;
    ++flash->erases_[page];
    return flash->Poke(page, 0, std::string(flash->page_size_, '\xFF')) ? 0 : -5;
  }
  static int EraseSector(int, uint32_t sector) {
    FileFlash* flash = g_flash[kChip];
    if (flash == nullptr) return -22;
    const uint32_t first = sector * kPagesPerSector;
    // Every page is checked before the first is touched; erasing in the same loop would leave a
    // sector half erased when a later page is failing.
    for (uint32_t page = first; page < first + kPagesPerSector; ++page) {
      if (!flash->Usable(page)) return -5;
    }
    flash->erased_sectors_.push_back(sector);
    const std::string erased(flash->page_size_, '\xFF');
    for (uint32_t page = first; page < first + kPagesPerSector; ++page) {
      ++flash->erases_[page];
      if (!flash->Poke(page, 0, erased)) return -5;
    }
    return 0;
  }
  static constexpr SERIAL_FLASH_OPS kOps = {Open,      GetId,       ReadPage, WritePage,
                                            ErasePage, EraseSector, Close};
};

// Before C++17 a static constexpr member whose address is taken, as the constructor does, needs
// this definition outside the class.
template <int kChip>
constexpr SERIAL_FLASH_OPS FileFlashCalls<kChip>::kOps;

FileFlash::FileFlash(const std::string& chip_name, uint32_t page_size, uint32_t page_count)
    : FileFlash(kSerial, chip_name, page_size, page_count) {}

FileFlash::FileFlash(Chip chip, const std::string& chip_name, uint32_t page_size,
                     uint32_t page_count, uint32_t spare_size)
    : chip_(chip),
      fd_(-1),
      chip_name_(chip_name),
      page_size_(page_size),
      page_count_(page_count),
      spare_size_(spare_size) {
  std::string pattern = TempDirectory() + "/velqara-flash-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, terminated copy of the
  // pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());  // mode 0600
  if (fd_ >= 0) path_ = name.data();
  // Registered before the table goes in, so that a call arriving through the table finds its
  // object. The destructor goes the other way round.
  g_flash[chip_] = this;
  previous_ = chip_ == kSerial ? velqara::ChangeBoard(&velqara::Board::serial_flash, &FileFlashCalls<kSerial>::kOps)
                               : velqara::ChangeBoard(&velqara::Board::fiscal_memory_flash, &FileFlashCalls<kFiscalMemory>::kOps);
}

FileFlash::~FileFlash() {
  if (chip_ == kSerial) {
    velqara::ChangeBoard(&velqara::Board::serial_flash, previous_);
  } else {
    velqara::ChangeBoard(&velqara::Board::fiscal_memory_flash, previous_);
  }
  g_flash[chip_] = nullptr;
  if (fd_ >= 0) {
    close(fd_);
    if (!kept_) unlink(path_.c_str());
  }
}

bool FileFlash::KeepIn(const std::string& path) {
  // Opened before the old file is given up, so a failure changes nothing. O_NOFOLLOW refuses a
  // path whose last component is a symbolic link. An existing file is taken as it is, and pages
  // already written to the private file are not copied over: call this before Load or Poke.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (fd_ >= 0) {
    close(fd_);
    if (!kept_) unlink(path_.c_str());
  }
  fd_ = fd;
  path_ = path;
  kept_ = true;
  return true;
}

bool FileFlash::Usable(uint32_t page) const {
  return ok() && page < page_count_ && failing_pages_.count(page) == 0;
}

bool FileFlash::Poke(uint32_t page, uint32_t offset, const std::string& bytes) {
  if (!ok() || page >= page_count_ || offset + bytes.size() > page_size_) return false;
  std::string stored(bytes);
  for (char& c : stored) c = static_cast<char>(~c);
  // Widened before multiplying, so the offset is not held to 32 bits. Page 8184 of 1056 bytes
  // starts at 8642304.
  off_t at = static_cast<off_t>(page) * page_size_ + offset;
  // A short write counts as a failure, though the part written stays in the file.
  return pwrite(fd_, stored.data(), stored.size(), at) == static_cast<ssize_t>(stored.size());
}

std::string FileFlash::Peek(uint32_t page) {
  std::string bytes(page_size_, '\0');  // holes read as 0, stored as 0xFF
  if (!ok() || page >= page_count_) return std::string();
  off_t at = static_cast<off_t>(page) * page_size_;
  // Past the end of the file pread fills less than a page; the bytes it leaves at 0 become 0xFF
  // below, as erased flash.
  ssize_t got = pread(fd_, &bytes[0], bytes.size(), at);
  if (got < 0) got = 0;
  for (char& c : bytes) c = static_cast<char>(~c);
  return bytes;
}

bool FileFlash::Load(const std::string& image) {
  if (page_size_ == 0 || image.size() > static_cast<uint64_t>(page_size_) * page_count_) {
    return false;
  }
  // With 1056-byte pages an image of 2000 bytes fills page 0 and puts 944 bytes in page 1,
  // followed by 112 of 0xFF. Later pages keep their content, and a failed Poke leaves the earlier
  // pages written.
  for (uint32_t page = 0; static_cast<uint64_t>(page) * page_size_ < image.size(); ++page) {
    std::string bytes = image.substr(static_cast<size_t>(page) * page_size_, page_size_);
    bytes.resize(page_size_, '\xFF');
    if (!Poke(page, 0, bytes)) return false;
  }
  return true;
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
