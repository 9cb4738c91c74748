#include "firmware/usb_upload.h"

#include <string.h>

#include <memory>
#include <new>
#include <string>

#include "live_services/uploader.h"
#include "live_services/uploader_format.h"
#include "foundation/clock_bridge.h"
#include "foundation/md5.h"
#include "platform/devices/board.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/hardware.h"
#include "platform/devices/mffs.h"
#include "platform/os/kernel.h"

namespace {

const char kVolume[] = "tum:0:";
const char kUploadedName[] = "sbupload.bin";
// Flash device mode of the upload.
constexpr unsigned kFlashMode = 7;
constexpr uint32_t kPagesPerSector = 8;
constexpr uint32_t kPagesPerBlock = 4;
constexpr uint32_t kMaxImageBytes = 4u << 20;
// Pages larger than this are not a serial flash's.
constexpr uint32_t kMaxPageSize = 4096;
constexpr unsigned kRestartWaitMs = 1000;
// The flags page's marker and size word.
constexpr uint32_t kFlagsWords = 8;
// The smallest image that can be marked: it reaches past its flags page's
// two words and ends in its signature.
constexpr uint32_t kSmallestImage =
    upload_format::kFlagsOffset + kFlagsWords + upload_format::kSignatureSize;

char g_image_name[velqara::kUsbImageNameMax + 1] = "sbimage.bin";

void StartRebootThread() {
  TID tid = 0;
  VyrCreateThread(
      "RebootThread", 1, 1024, 0, &tid,
      [](uintptr_t a, uintptr_t b) {
        RebootThread(static_cast<unsigned>(a), static_cast<unsigned>(b));
      },
      0, 0);
}

// The MD5 of an image's signed part and its trailing signature, fed with
// the image's bytes in order.
class SignedImage {
 public:
  explicit SignedImage(uint32_t size) : size_(size), at_(0) { MD5Init(&md5_); }

  void Feed(const unsigned char* data, uint32_t count) {
    const uint32_t body = size_ - upload_format::kSignatureSize;
    if (at_ < body) {
      const uint32_t run = count < body - at_ ? count : body - at_;
      MD5Update(&md5_, data, run);
      data += run;
      count -= run;
      at_ += run;
    }
    for (; count > 0 && at_ < size_; --count, ++at_) signature_[at_ - body] = *data++;
  }
  // Once every byte was fed: the digest and the signature.
  void Finish(unsigned char digest[16], unsigned char signature[128]) {
    MD5Final(digest, &md5_);
    memcpy(signature, signature_, sizeof signature_);
  }

 private:
  uint32_t size_;
  uint32_t at_;
  MD5_CTX md5_;
  unsigned char signature_[upload_format::kSignatureSize] = {};
};

bool ReadExactly(FS_FILE* file, unsigned char* data, uint32_t count) {
  if (count == 0) return true;
  return fatfs_FRead(data, 1, count, file) == static_cast<int32_t>(count);
}

// What the upload holds; released on every way out.
struct Held {
  FS_FILE* file = nullptr;
  int flash = -1;
  ~Held() {
    if (flash >= 0) dev_close(flash);
    if (file != nullptr) fatfs_FClose(file);
  }
};

// Where the image's flags page lies on a chip of `page_size`-byte pages.
struct FlagsPlace {
  uint32_t page;       // the flash page
  uint32_t marker_at;  // the complete marker's byte in it
};

FlagsPlace FlagsPlaceFor(uint32_t page_size) {
  const uint32_t at = upload_format::kCandidateStart + upload_format::kFlagsOffset;
  return {at / page_size, at % page_size};
}

uint32_t LittleEndianWord(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Erases the flags page; true when its marker is then gone.
bool ClearCompleteMarker(int flash, FlagsPlace flags, uint32_t page_size) {
  std::unique_ptr<unsigned char[]> page(new (std::nothrow) unsigned char[page_size]);
  return page && SerialFlashErasePage(flash, flags.page) >= 0 &&
         SerialFlashReadPage(flash, flags.page, reinterpret_cast<char*>(page.get()), page_size) ==
             static_cast<int>(page_size) &&
         LittleEndianWord(page.get() + flags.marker_at) != upload_format::kMarker;
}

// Reads the whole file; true when it is signed by the maker and its flags
// page's size word is within bounds, with the digest and signature it was
// checked with.
bool CheckImage(FS_FILE* file, uint32_t size, unsigned char* chunk, uint32_t chunk_size,
                unsigned char digest[16], unsigned char signature[128]) {
  const uint32_t size_word_at = upload_format::kFlagsOffset + upload_format::kSizeWordOffset;
  unsigned char size_word[4] = {};
  SignedImage image(size);
  for (uint32_t at = 0; at < size;) {
    const uint32_t count = size - at < chunk_size ? size - at : chunk_size;
    if (!ReadExactly(file, chunk, count)) return false;
    image.Feed(chunk, count);
    for (uint32_t i = 0; i < 4; ++i) {
      if (size_word_at + i >= at && size_word_at + i < at + count) {
        size_word[i] = chunk[size_word_at + i - at];
      }
    }
    at += count;
  }
  image.Finish(digest, signature);
  return LittleEndianWord(size_word) <= upload_format::kSizeWordLimit &&
         velqara::IsMakerSignature(digest, signature) &&
         fatfs_SetFilePos(file, 0, MFFS_SEEK_SET) == 0;
}

// True when the `size` bytes staged from `first_page` on, the flags page
// taken from `flags_copy`, are the image that was checked.
bool StagedImageMatches(int flash, uint32_t first_page, uint32_t page_size, uint32_t size,
                        FlagsPlace flags, const unsigned char* flags_copy,
                        const unsigned char checked_digest[16],
                        const unsigned char checked_signature[128]) {
  std::unique_ptr<unsigned char[]> page(new (std::nothrow) unsigned char[page_size]);
  if (!page) return false;
  SignedImage staged(size);
  for (uint32_t at = 0, number = first_page; at < size; at += page_size, ++number) {
    const unsigned char* bytes = page.get();
    if (number == flags.page) {
      bytes = flags_copy;
    } else if (SerialFlashReadPage(flash, number, reinterpret_cast<char*>(page.get()),
                                   page_size) != static_cast<int>(page_size)) {
      return false;
    }
    staged.Feed(bytes, size - at < page_size ? size - at : page_size);
  }
  unsigned char digest[16], signature[128];
  staged.Finish(digest, signature);
  return memcmp(digest, checked_digest, sizeof digest) == 0 &&
         memcmp(signature, checked_signature, sizeof signature) == 0;
}

}  // namespace

namespace velqara {

bool SetUsbImageName(const char* name) {
  if (name == nullptr || strlen(name) > static_cast<size_t>(kUsbImageNameMax) ||
      strpbrk(name, "\\/:") != nullptr) {
    return false;
  }
  strcpy(g_image_name, name);
  return true;
}

const char* UsbImageName() { return g_image_name; }

}  // namespace velqara

int FlashSerial_Write(int flashHandle, unsigned flash_page, char* flash_buffer,
                      unsigned flash_page_size) {
  return SerialFlashWritePage(flashHandle, flash_page, flash_buffer, flash_page_size) >= 0 ? 1
                                                                                           : 0;
}

int FlashSerial_FastDelete(int flashHandle, int start_page, int stop_page) {
  if (start_page < 0 || stop_page < start_page) return 0;
  const uint32_t last = static_cast<uint32_t>(stop_page) / kPagesPerSector;
  for (uint32_t sector = static_cast<uint32_t>(start_page) / kPagesPerSector; sector <= last;
       ++sector) {
    if (SerialFlashEraseSector(flashHandle, sector) < 0) return 0;
  }
  return 1;
}

void RebootThread(unsigned, unsigned) {
  DEV_BRIDGE_CMD restart = {};
  restart.cmd = BRIDGE_CMD_RESTART;
  bridge_command(&restart);
  for (;;) Sleep(kRestartWaitMs);
}

namespace {

// Copies the image of `size` bytes from the held file to the chip from
// `first_page` on, a block of `block` at a time, each read padded with FF;
// the flags page is kept in `flags_copy` instead of written. False on a
// failed read or write.
bool CopyImage(const Held& held, uint32_t size, uint32_t first_page, uint32_t page_size,
               const FlagsPlace& flags, unsigned char* block, unsigned char* flags_copy) {
  const uint32_t block_size = kPagesPerBlock * page_size;
  uint32_t page = first_page;
  // Reads `count` bytes into a page-padded buffer and writes its pages.
  auto copy = [&](uint32_t count, uint32_t pages) {
    memset(block, 0xFF, block_size);
    if (!ReadExactly(held.file, block, count)) return false;
    for (uint32_t i = 0; i < pages; ++i, ++page) {
      unsigned char* bytes = block + i * page_size;
      if (page == flags.page) {
        memcpy(flags_copy, bytes, page_size);
      } else if (!FlashSerial_Write(held.flash, page, reinterpret_cast<char*>(bytes),
                                    page_size)) {
        return false;
      }
    }
    return true;
  };
  for (uint32_t n = size / block_size; n > 0; --n) {
    if (!copy(block_size, kPagesPerBlock)) return false;
  }
  const uint32_t rest = size % block_size;
  for (uint32_t n = rest / page_size; n > 0; --n) {
    if (!copy(page_size, 1)) return false;
  }
  return copy(rest % page_size, 1);
}

// Renames the staged image's file (closed by then) and restarts into the
// new image, unless the file kept its name: it would be taken again at
// every start.
void RenameAndRestart(const std::string& path) {
  fatfs_Rename(path.c_str(), kUploadedName);
  FS_FILE* still_there = fatfs_FOpen(path.c_str(), "r");
  if (still_there != nullptr) {
    fatfs_FClose(still_there);
    return;
  }
  void (*restart)() = velqara::CurrentBoard().restart_after_upload;
  (restart != nullptr ? restart : StartRebootThread)();
}

}  // namespace

void UploadSB_from_Pendrive() {
  if (g_image_name[0] == '\0') return;
  const std::string path = std::string(kVolume) + g_image_name;
  Held held;
  held.file = fatfs_FOpen(path.c_str(), "r+");
  if (held.file == nullptr) return;
  const uint32_t size = fatfs_GetFileSize(held.file);

  held.flash = dev_open("spiflash0", kFlashMode);
  if (held.flash < 0) return;
  SERIAL_FLASH_ID id;
  memset(&id, 0, sizeof id);
  if (SerialFlashGetId(held.flash, &id) < 0) return;
  const uint32_t page_size = id.m_PageSize;
  if (page_size == 0 || page_size > kMaxPageSize) return;
  // A new image: whatever the staging area held stops being complete before
  // anything else happens, and stays so unless this one is staged whole.
  const FlagsPlace flags = FlagsPlaceFor(page_size);
  if (flags.marker_at + kFlagsWords > page_size || flags.page >= id.m_PageCount ||
      !ClearCompleteMarker(held.flash, flags, page_size)) {
    return;
  }

  // An image that can be marked, on the chip: past its flags page and its
  // signature, within the staging area and 4 MiB, every page the copy
  // erases or writes on the chip.
  const uint64_t chip = static_cast<uint64_t>(page_size) * id.m_PageCount;
  const uint64_t staging = chip > upload_format::kCandidateStart
                               ? chip - upload_format::kCandidateStart
                               : 0;
  const uint32_t first_page = upload_format::kCandidateStart / page_size;
  const uint32_t last_page = first_page + size / page_size + 1;
  const uint64_t end_of_erase = (last_page / kPagesPerSector + 1) * uint64_t{kPagesPerSector};
  if (size < kSmallestImage || size > kMaxImageBytes || size > staging ||
      end_of_erase > id.m_PageCount) {
    return;
  }

  const uint32_t block_size = kPagesPerBlock * page_size;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[block_size]);
  std::unique_ptr<unsigned char[]> flags_copy(new (std::nothrow) unsigned char[page_size]);
  if (!block || !flags_copy) return;
  unsigned char checked_digest[16], checked_signature[128];
  if (!CheckImage(held.file, size, block.get(), block_size, checked_digest, checked_signature)) {
    return;
  }

  if (!FlashSerial_FastDelete(held.flash, static_cast<int>(first_page),
                              static_cast<int>(last_page))) {
    return;
  }
  if (!CopyImage(held, size, first_page, page_size, flags, block.get(), flags_copy.get())) return;

  // The staged bytes, read back, must be those that were checked; only
  // then does the flags page go, with the marker, last.
  if (!StagedImageMatches(held.flash, first_page, page_size, size, flags, flags_copy.get(),
                          checked_digest, checked_signature)) {
    return;
  }
  for (int i = 0; i < 4; ++i) {
    flags_copy[flags.marker_at + i] = static_cast<unsigned char>(upload_format::kMarker >> (8 * i));
  }
  if (!FlashSerial_Write(held.flash, flags.page, reinterpret_cast<char*>(flags_copy.get()),
                         page_size)) {
    ClearCompleteMarker(held.flash, flags, page_size);
    return;
  }

  block.reset();
  dev_close(held.flash);
  held.flash = -1;
  fatfs_FClose(held.file);
  held.file = nullptr;
  RenameAndRestart(path);
}
