// FileFlash: the serial flash "spiflash0" kept in a private host file, for
// tests and tools. Installs itself behind dev_open("spiflash0") and the
// SerialFlash* calls for its lifetime (SetSerialFlashOps).
//
//   FileFlash flash("AT45DB642D", 1056, 8192);
//   flash.Poke(8184, 0, std::string(2, '\0'));   // set both marker bytes
//   flash.FailPage(8184);                        // that page answers -5
//
// The file (mkstemp under TMPDIR, mode 0600) is removed by the destructor.
// It holds the complement of each byte, so that its unwritten holes read as
// erased flash (0xFF) without being written. A page is read, written or
// erased whole, a sector as its 8 pages; a write stores at most a page, the
// rest of the page stays. Reads answer the page size, writes the bytes
// written, erases 0; a page beyond the chip or a failing page answers -5
// (a sector with such a page is not erased at all). Only one may exist at a
// time; not thread-safe.
#ifndef VELQARA_PLATFORM_HOST_FILE_FLASH_H_
#define VELQARA_PLATFORM_HOST_FILE_FLASH_H_

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/device_stubs.h"
#include "platform/mffs.h"

namespace velqara {

class FileFlash {
 public:
  FileFlash(const std::string& chip_name, uint32_t page_size, uint32_t page_count);
  ~FileFlash();
  FileFlash(const FileFlash&) = delete;
  FileFlash& operator=(const FileFlash&) = delete;

  // False when the host file could not be made (every call then fails).
  bool ok() const { return fd_ >= 0; }

  // Faults: dev_open fails (-19); the identification fails (-5); a page
  // fails every access (-5).
  void FailOpen(bool fail) { fail_open_ = fail; }
  void FailGetId(bool fail) { fail_id_ = fail; }
  void FailPage(uint32_t page) { failing_pages_.insert(page); }

  // Set-up and inspection, bypassing faults: writes `bytes` into the page
  // at `offset`; the page's bytes.
  bool Poke(uint32_t page, uint32_t offset, const std::string& bytes);
  std::string Peek(uint32_t page);
  int erases(uint32_t page) const;
  int reads(uint32_t page) const;
  // The sectors erased whole, in order.
  const std::vector<uint32_t>& erased_sectors() const { return erased_sectors_; }

  uint32_t page_size() const { return page_size_; }

 private:
  friend struct FileFlashCalls;
  bool Usable(uint32_t page) const;

  const SERIAL_FLASH_OPS* previous_;
  std::string path_;
  int fd_;
  std::string chip_name_;
  uint32_t page_size_;
  uint32_t page_count_;
  bool fail_open_ = false;
  bool fail_id_ = false;
  std::set<uint32_t> failing_pages_;
  std::map<uint32_t, int> erases_;
  std::map<uint32_t, int> reads_;
  std::vector<uint32_t> erased_sectors_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_FILE_FLASH_H_
