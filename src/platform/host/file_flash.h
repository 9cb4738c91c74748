// FileFlash: a flash chip kept in a private host file, for tests and tools:
// the serial flash "spiflash0" or the fiscal-memory chip "mfflash0". Installs
// itself behind dev_open of its name and the SerialFlash* calls on its
// handle for its lifetime (the Board's `serial_flash` or `fiscal_memory_flash`).
//
//   FileFlash flash("AT45DB642D", 1056, 8192);
//   flash.Poke(8184, 0, std::string(2, '\0'));   // set both marker bytes
//   flash.FailPage(8184);                        // that page answers -5
//
//   FileFlash mf(FileFlash::kFiscalMemory, "K9F1208", 528, 4096, 16);
//   mf.Load(image);                              // pages from the image
//
// The file (mkstemp under TMPDIR, mode 0600) is removed by the destructor.
// It holds the complement of each byte, so that its unwritten holes read as
// erased flash (0xFF) without being written. A page is read, written or
// erased whole, a sector as its 8 pages; a write stores at most a page, the
// rest of the page stays. Reads answer the page size, writes the bytes
// written, erases 0; a page beyond the chip or a failing page answers -5
// (a sector with such a page is not erased at all). The identification
// gives the configured geometry (the spare area is part of each page's
// size). One of each chip may exist at a time; not thread-safe.
#ifndef VELQARA_PLATFORM_HOST_FILE_FLASH_H_
#define VELQARA_PLATFORM_HOST_FILE_FLASH_H_

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/devices/hardware.h"
#include "platform/devices/mffs.h"

namespace velqara {

class FileFlash {
 public:
  enum Chip { kSerial, kFiscalMemory };  // "spiflash0", "mfflash0"

  // The serial flash "spiflash0".
  FileFlash(const std::string& chip_name, uint32_t page_size, uint32_t page_count);
  FileFlash(Chip chip, const std::string& chip_name, uint32_t page_size, uint32_t page_count,
            uint32_t spare_size = 0);
  ~FileFlash();
  FileFlash(const FileFlash&) = delete;
  FileFlash& operator=(const FileFlash&) = delete;

  // False when the host file could not be made (every call then fails).
  bool ok() const { return fd_ >= 0; }

  // Keeps the chip in `path` from now on, in place of the private file
  // (made 0600 when missing, never removed), for a program that keeps its
  // flash across runs; false, the private file kept, when it cannot.
  bool KeepIn(const std::string& path);

  // Faults: dev_open fails (-19); the identification fails (-5); a page
  // fails every access (-5).
  void FailOpen(bool fail) { fail_open_ = fail; }
  void FailGetId(bool fail) { fail_id_ = fail; }
  void FailPage(uint32_t page) { failing_pages_.insert(page); }

  // Set-up and inspection, bypassing faults: writes `bytes` into the page
  // at `offset`; the page's bytes; the erases and the reads asked for a
  // page (failed ones and pages beyond the chip included).
  bool Poke(uint32_t page, uint32_t offset, const std::string& bytes);
  std::string Peek(uint32_t page);
  // Writes `image` over the pages from page 0 on (its last page padded
  // with 0xFF); false when it is larger than the chip.
  bool Load(const std::string& image);
  int erases(uint32_t page) const;
  int reads(uint32_t page) const;
  // dev_open and dev_close answered (closes: the fiscal-memory chip only).
  int opens() const { return opens_; }
  int closes() const { return closes_; }
  // The sectors erased whole, in order.
  const std::vector<uint32_t>& erased_sectors() const { return erased_sectors_; }

  uint32_t page_size() const { return page_size_; }

 private:
  template <int kChip>
  friend struct FileFlashCalls;
  bool Usable(uint32_t page) const;

  Chip chip_;
  const SERIAL_FLASH_OPS* previous_;
  std::string path_;
  int fd_;
  std::string chip_name_;
  uint32_t page_size_;
  uint32_t page_count_;
  uint32_t spare_size_;
  bool kept_ = false;  // the file outlives the object
  bool fail_open_ = false;
  bool fail_id_ = false;
  std::set<uint32_t> failing_pages_;
  std::map<uint32_t, int> erases_;
  std::map<uint32_t, int> reads_;
  int opens_ = 0;
  int closes_ = 0;
  std::vector<uint32_t> erased_sectors_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_FILE_FLASH_H_
