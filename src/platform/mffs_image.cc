// Offsets in the host file are 64-bit on every build.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "platform/mffs_image.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include "platform/mffs_format.h"

// Opens an image file read-only and serves the files packed in it by index. Mount reads the fixed
// header, picks the chip row from this table by the header's type byte, then walks the entries one
// after another and records each file's name, size and data position in a table in memory. Read
// turns a table entry back into a host-file position, so file contents stay on disk until asked
// for. The open stream and the table belong to the object from Mount to Unmount; before that the
// accessors answer with empty values. The loading steps share one stream position, while Read
// seeks for itself.
const MF_FLASH_CHIP_INFO MF_FLASH_CHIP_DESC[4] = {
    {"MFFLASH_2M", 528, 16, 10, 4096, 13},
    {"MFFLASH_4M", 528, 16, 10, 8192, 13},
    {"MFFLASH_8M", 1056, 32, 11, 8192, 14},
    {"NAND_FLASH", 4320, 224, 0, 8192, 0},
};

namespace velqara {

namespace {

// Counts consecutive empty reads only; ReadFully starts again from zero whenever bytes arrive.
constexpr int kEmptyReadLimit = 5;
constexpr uint32_t kPagesPerSector = 8;
constexpr uint32_t kInitialTableSize = 256;

// A name field is valid when each character up to a NUL or the end of the
// field is an ASCII letter, digit or '/', with no two '/' in a row. Returns
// the name's length, or -1 for an invalid name.
int ValidNameLength(const uint8_t* field, uint32_t width) {
  uint32_t length = 0;
  for (; length < width && field[length] != 0; ++length) {
    uint8_t c = field[length];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    if (c == '/') {
      // The length check keeps a leading '/' from looking before the field, so "/A" passes and
      // gives 2, while "A//B" gives -1.
      if (length > 0 && field[length - 1] == '/') return -1;
    } else if (!letter && !digit) {
      return -1;
    }
  }
  // Bytes after the first NUL are not examined. A field that starts with NUL gives 0, which is not
  // the invalid result.
  return static_cast<int>(length);
}

}  // namespace

MffsImage::MffsImage() : dev_(nullptr), file_entries_(nullptr) { Clear(); }

MffsImage::~MffsImage() {
  if (dev_ != nullptr) fclose(dev_);
  free(file_entries_);
}

// Leaves dev_ and file_entries_ alone, so whoever calls it must have set or released them already:
// the constructor nulls them first, and Unmount frees and closes before calling.
void MffsImage::Clear() {
  memset(&config_, 0, sizeof(config_));
  memset(&dev_info_, 0, sizeof(dev_info_));
  memset(&root_header_, 0, sizeof(root_header_));
  file_count_ = 0;
  table_capacity_ = 0;
  name_width_ = kMfNameWidth;
  page_data_size_ = 0;
  root_last_page_ = 0;
  root_last_offset_ = 0;
  last_used_page_ = 0;
  last_used_offset_ = 0;
  free_space_ = 0;
  used_space_ = 0;
  total_space_ = 0;
}

// Returns 0 when at least one entry was loaded, -22 for a device name that is unterminated or
// cannot be opened, -12 when the table cannot grow, and -5 for other failures. Each failure path
// leaves the object cleared, with no stream or table held.
int MffsImage::Mount(const MFFS_CONFIG& config) {
  memcpy(root_header_.m_Signature, kMffsSignature, 2);
  memcpy(root_header_.m_Version, kMffsVersion, 2);
  config_ = config;
  // A device name that fills its field without a terminator is refused
  // rather than read past.
  if (memchr(config.m_FlashDevice, 0, sizeof(config.m_FlashDevice)) ==
      nullptr) {
    Clear();
    return -22;
  }
  dev_ = fopen(config.m_FlashDevice, "rb");
  if (dev_ == nullptr) {
    Clear();
    return -22;
  }

  uint8_t header[kMfInfoSize];
  // The type byte is checked here because it indexes the four-row chip table below.
  if (ReadFully(header, sizeof(header)) < sizeof(header) ||
      header[kMfChipTypeOffset] >= 4) {
    Unmount();
    return -5;
  }
  // Must be known before LoadEntries runs, since the name width fixes where each entry's size
  // field and data begin.
  name_width_ = static_cast<uint32_t>(
      MfNameWidthForVersion(reinterpret_cast<const char*>(header)));
  const MF_FLASH_CHIP_INFO& chip = MF_FLASH_CHIP_DESC[header[kMfChipTypeOffset]];
  memcpy(dev_info_.m_ChipName, chip.m_ChipName, sizeof(dev_info_.m_ChipName));
  dev_info_.m_ChipName[sizeof(dev_info_.m_ChipName) - 1] = 0;
  dev_info_.m_PageSize = chip.m_PageSize;
  dev_info_.m_PageSpareSize = chip.m_PageSpareSize;
  dev_info_.m_PageCount = chip.m_PageCount;
  // The size counts the spare bytes too: the first row gives 528 * 4096 = 2162688, and 4096 / 8 =
  // 512 sectors.
  dev_info_.m_ChipSize = chip.m_PageSize * chip.m_PageCount;
  dev_info_.m_SectorCount = chip.m_PageCount / kPagesPerSector;
  dev_info_.m_PagesPerSector = kPagesPerSector;
  root_header_.m_RootPages = LoadBigEndian16(header + kMfRootReservedPagesOffset);
  last_used_page_ = root_header_.m_RootPages;
  memcpy(root_header_.m_Signature, header + kMfVolumeSignatureOffset, 2);
  memcpy(root_header_.m_Version, header + kMfVolumeVersionOffset, 2);
  root_last_page_ = LoadBigEndian16(header + kMfRootLastPageOffset);
  root_last_offset_ = 0;
  last_used_offset_ = 0;
  free_space_ = LoadBigEndian32(header + kMfFreeSpaceOffset);
  total_space_ = LoadBigEndian32(header + kMfTotalSpaceOffset);
  used_space_ = total_space_ - free_space_;
  // Only the data part of a page: 528 - 16 = 512 for the first row, 4320 - 224 = 4096 for the
  // last.
  page_data_size_ =
      static_cast<uint16_t>(chip.m_PageSize - chip.m_PageSpareSize);

  // The size of the host file bounds every entry.
  if (fseeko(dev_, 0, SEEK_END) != 0) {
    Unmount();
    return -5;
  }
  // The stream stands at the end here, so its position is the file's size; the seek that follows
  // puts it back on the first entry, where LoadEntries expects it.
  int64_t file_size = ftello(dev_);
  if (file_size < 0 ||
      fseeko(dev_, static_cast<off_t>(kMfInfoSize), SEEK_SET) != 0) {
    Unmount();
    return -5;
  }

  LoadResult loaded = LoadEntries(file_size);
  if (loaded != LoadResult::kLoaded) {
    Unmount();
    return loaded == LoadResult::kNoMemory ? -12 : -5;
  }
  return 0;
}

// Needs file_count_ below m_MaxRootFiles, which LoadEntries checks first; otherwise the capped
// capacity would leave no room for the new entry.
bool MffsImage::AppendEntry(const MFFS_FILE_ENTRY& entry) {
  if (file_count_ == table_capacity_) {
    // The table grows as entries are found, up to the configured capacity,
    // so a small image never costs a full-size table.
    uint32_t capacity = table_capacity_ == 0 ? kInitialTableSize
                                             : table_capacity_ * 2;
    // The second test catches a doubling that wrapped around. With a limit of 600 the capacity
    // goes 256, 512, 600.
    if (capacity > config_.m_MaxRootFiles || capacity < table_capacity_) {
      capacity = config_.m_MaxRootFiles;
    }
    // A 32-bit size_t cannot hold every table a configuration may allow.
    if (static_cast<uint64_t>(capacity) * sizeof(entry) > SIZE_MAX) return false;
    void* grown = realloc(file_entries_,
                          static_cast<size_t>(capacity) * sizeof(entry));
    // A failed realloc leaves the old block valid and still owned by file_entries_, so Unmount can
    // free it.
    if (grown == nullptr) return false;
    file_entries_ = static_cast<MFFS_FILE_ENTRY*>(grown);
    table_capacity_ = capacity;
  }
  file_entries_[file_count_++] = entry;
  return true;
}

// Each entry is a name field, a 16-bit big-endian size and then the data, with the next entry
// directly behind. The walk has no entry count to go by and stops at the first thing that does not
// fit; entries found up to then are kept.
MffsImage::LoadResult MffsImage::LoadEntries(int64_t file_size) {
  uint8_t head[kMfMaxNameWidth + kMfSizeFieldWidth];
  const uint32_t head_size = name_width_ + kMfSizeFieldWidth;
  int64_t offset = kMfInfoSize;
  for (;;) {
    // An entry cut short by the end of the file ends the walk, as does an
    // invalid name (the exporter's trailer is one).
    if (ReadFully(head, head_size) < head_size) break;
    int name_length = ValidNameLength(head, name_width_);
    // A name filling a 32-byte field has no room for its terminator.
    if (name_length < 0 ||
        static_cast<size_t>(name_length) >= sizeof(MFFS_FILE_ENTRY::m_Filename)) {
      break;
    }
    uint16_t size = LoadBigEndian16(head + name_width_);
    int64_t data_start = offset + head_size;
    // The data must lie wholly inside the file, and its start must fit in 32 bits so that the page
    // half stored below fits in 16.
    if (data_start + size > file_size || data_start > 0xFFFFFFFFLL) break;
    // Tested only after an entry has proved valid, so an image with exactly the permitted number
    // of files still loads; one more valid entry fails the whole mount.
    if (file_count_ >= config_.m_MaxRootFiles) return LoadResult::kTableFull;

    MFFS_FILE_ENTRY entry;
    // The zero fill also supplies the name's terminator, as only name_length bytes are copied.
    memset(&entry, 0, sizeof(entry));
    entry.m_Mark = 'B';
    entry.m_Attr = 0;
    memcpy(entry.m_Filename, head, static_cast<size_t>(name_length));
    entry.m_FileSize = size;
    // Page and offset are the upper and lower 16 bits of the host-file position, not flash pages:
    // data at 0x12345 is kept as page 1, offset 0x2345.
    entry.m_StartPage = static_cast<uint32_t>(data_start >> 16);
    entry.m_StartOffset = static_cast<uint32_t>(data_start & 0xFFFF);
    if (!AppendEntry(entry)) return LoadResult::kNoMemory;

    offset = data_start + size;
    if (fseeko(dev_, static_cast<off_t>(offset), SEEK_SET) != 0) break;
  }
  return file_count_ == 0 ? LoadResult::kNoEntry : LoadResult::kLoaded;
}

// Can be called repeatedly, since both pointers are nulled after release. The result is -1 only
// when closing the stream failed, and the object is cleared even then.
int MffsImage::Unmount() {
  int result = 0;
  free(file_entries_);
  file_entries_ = nullptr;
  if (dev_ != nullptr && fclose(dev_) != 0) result = -1;
  dev_ = nullptr;
  Clear();
  return result;
}

// The name points into the table, so it must not be used after Unmount.
const char* MffsImage::FileName(uint32_t index) const {
  return index < file_count_ ? file_entries_[index].m_Filename : "";
}

uint32_t MffsImage::FileSize(uint32_t index) const {
  return index < file_count_ ? file_entries_[index].m_FileSize : 0;
}

// Reads from the stream's current position and needs dev_ open. A result below count means the end
// of the file or a read error, so callers compare the two.
uint32_t MffsImage::ReadFully(void* buffer, uint32_t count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  int empty_reads = 0;
  while (total < count && empty_reads < kEmptyReadLimit) {
    size_t got = fread(out + total, 1, count - total, dev_);
    if (got > 0) {
      total += static_cast<uint32_t>(got);
      empty_reads = 0;
    } else {
      ++empty_reads;
    }
  }
  return total;
}

// Reads are cut at the end of the file: for a size of 100, offset 90 and count 20 give 10 bytes. A
// result of 0 can mean a bad index, an offset at or past the end, or a failed seek.
uint32_t MffsImage::Read(uint32_t index, uint32_t offset, void* buffer,
                         uint32_t count) {
  if (dev_ == nullptr || index >= file_count_) return 0;
  const MFFS_FILE_ENTRY& entry = file_entries_[index];
  if (offset >= entry.m_FileSize) return 0;
  // The subtraction cannot wrap because offset is already known to be below the size; testing
  // offset + count instead could overflow.
  if (count > entry.m_FileSize - offset) count = entry.m_FileSize - offset;
  // Widened before the shift so that the whole sum is 64-bit: a start just under 4 GiB plus offset
  // may pass the 32-bit range.
  int64_t start = (static_cast<int64_t>(entry.m_StartPage) << 16) +
                  entry.m_StartOffset + offset;
  if (fseeko(dev_, static_cast<off_t>(start), SEEK_SET) != 0) return 0;
  return ReadFully(buffer, count);
}

void MffsImage::GetInfo(MFFS_INFO* info) const {
  memset(info, 0, sizeof(*info));
  // The version text comes from the built-in constants, not from the signature and version that
  // Mount read from the image.
  memcpy(info->m_MffsVersion, kMffsSignature, 2);
  memcpy(info->m_MffsVersion + 2, kMffsVersion, 2);
  info->m_MF_Type = 0;
  info->m_MF_Version = 0;
  info->m_RootReservedPages = root_header_.m_RootPages;
  info->m_RootFirstPage = 0;
  info->m_RootLastPage = root_last_page_;
  info->m_FileEntrySize = kMffsFileEntrySize;
  info->m_RootFileEntries = static_cast<uint16_t>(file_count_);
  // Without entries there is no first file, so the reserved root page count stands in.
  info->m_FirstFilePage =
      file_count_ > 0 ? static_cast<uint16_t>(file_entries_[0].m_StartPage)
                      : root_header_.m_RootPages;
  info->m_LastFilePage = last_used_page_;
  info->m_TotalSpace = total_space_;
  info->m_FreeSpace = free_space_;
}

}  // namespace velqara
