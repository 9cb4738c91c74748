/*
 * Judges what an upload left in the serial flash by reading its pages back, and simulates a power
 * cut by putting a changed table of calls on the board. The table's plain functions receive no
 * object, so the real flash, the limit and the count live in file-level variables that each new
 * cut overwrites.
 */
#include "fiscal/boot_loader_double.h"

#include "live_services/uploader_format.h"
#include "platform/host/host_board.h"

namespace velqara_test {

namespace {

namespace fmt = upload_format;

const std::string kMarkerBytes("\x24\x05\x71\x19", 4);

const SERIAL_FLASH_OPS* g_flash = nullptr;
int g_surviving = FlashPowerCut::kNever;
int g_changes = 0;

// True when this change reaches the chip.
bool Survives() {
  // The count advances for lost changes too. With a limit of 5, indexes 0 to 4 pass and index 5,
  // the sixth change, is lost.
  const int index = g_changes++;
  return g_surviving == FlashPowerCut::kNever || index < g_surviving;
}

int CutWritePage(int fd, uint32_t page, const char* buffer, uint32_t size) {
  return Survives() ? g_flash->WritePage(fd, page, buffer, size) : -5;
}
int CutErasePage(int fd, uint32_t page) {
  return Survives() ? g_flash->ErasePage(fd, page) : -5;
}
int CutEraseSector(int fd, uint32_t sector) {
  return Survives() ? g_flash->EraseSector(fd, sector) : -5;
}

SERIAL_FLASH_OPS g_cut_ops;

}  // namespace

std::string ImageTheBootLoaderStarts(velqara::FileFlash& flash, uint32_t size) {
  const uint32_t page_size = flash.page_size();
  const uint32_t flags_at = fmt::kCandidateStart + fmt::kFlagsOffset;
  const std::string flags = flash.Peek(flags_at / page_size);
  // The length is tested first because compare throws when its start lies past the end of the
  // string.
  if (flags.size() < flags_at % page_size + 4 ||
      flags.compare(flags_at % page_size, 4, kMarkerBytes) != 0) {
    return std::string();
  }
  std::string image;
  // Whole pages are gathered, so the result is trimmed to size afterwards; an empty page ends it
  // early and leaves it shorter.
  for (uint32_t page = fmt::kCandidateStart / page_size; image.size() < size; ++page) {
    const std::string bytes = flash.Peek(page);
    if (bytes.empty()) break;
    image += bytes;
  }
  return image.substr(0, size);
}

std::string MarkedImage(std::string image) {
  if (image.size() >= fmt::kFlagsOffset + 4) image.replace(fmt::kFlagsOffset, 4, kMarkerBytes);
  return image;
}

std::string Started(velqara::FileFlash& flash, const std::string& first,
                    const std::string& second) {
  if (ImageTheBootLoaderStarts(flash, 1).empty()) return "nothing";
  const uint32_t first_size = static_cast<uint32_t>(first.size());
  const uint32_t second_size = static_cast<uint32_t>(second.size());
  // Only as many bytes as the first image has are compared, so a longer image beginning with the
  // same bytes also gets this answer.
  if (ImageTheBootLoaderStarts(flash, first_size) == MarkedImage(first)) return "the first image";
  if (ImageTheBootLoaderStarts(flash, second_size) == MarkedImage(second)) {
    return "the second image";
  }
  return "another image";
}

FlashPowerCut::FlashPowerCut(int surviving) {
  flash_ = velqara::ChangeBoard(&velqara::Board::serial_flash, nullptr);
  if (flash_ == nullptr) return;  // no flash: nothing to cut
  g_flash = flash_;
  g_surviving = surviving;
  g_changes = 0;
  // Copying the whole table keeps the flash's own reads; just the three changing calls are
  // replaced.
  g_cut_ops = *flash_;
  g_cut_ops.WritePage = CutWritePage;
  g_cut_ops.ErasePage = CutErasePage;
  g_cut_ops.EraseSector = CutEraseSector;
  velqara::ChangeBoard(&velqara::Board::serial_flash, &g_cut_ops);
}

void FlashPowerCut::Restore() {
  // A null pointer makes a second call harmless, such as the destructor's after an explicit
  // restore.
  if (flash_ == nullptr) return;
  velqara::ChangeBoard(&velqara::Board::serial_flash, flash_);
  flash_ = nullptr;
}

int FlashPowerCut::changes() const { return g_changes; }

bool FlashPowerCut::cut() const {
  return g_surviving != kNever && g_changes > g_surviving;
}

}  // namespace velqara_test
