// Offsets in the host file are 64-bit on every build.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "platform/devices/mffs_image.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include "platform/devices/mffs_format.h"

// Serves a fiscal-memory image held in a host file as a read-only volume. Mount checks the
// information block, copies its numbers into the volume's fields and has LoadEntries walk the file
// once, building a table of names, sizes and data offsets. Read later looks up that table and
// seeks in the file, which stays open. The walk and the reads share one file position. Once the
// file is open, a failing Mount leaves through Unmount, which releases file and table and resets
// the fields.
const MF_FLASH_CHIP_INFO MF_FLASH_CHIP_DESC[4] = {
    {"MFFLASH_2M", 528, 16, 10, 4096, 13},
    {"MFFLASH_4M", 528, 16, 10, 8192, 13},
    {"MFFLASH_8M", 1056, 32, 11, 8192, 14},
    {"NAND_FLASH", 4320, 224, 0, 8192, 0},
};

namespace velqara {

namespace {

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
      if (length > 0 && field[length - 1] == '/') return -1;
    } else if (!letter && !digit) {
      return -1;
    }
  }
  return static_cast<int>(length);
}

}  // namespace

// Clear does not touch the two pointers, so they must be null from the start.
MffsImage::MffsImage() : m_Dev(nullptr), m_FileEntry(nullptr) { Clear(); }

// After Unmount both pointers are null, so nothing is released twice.
MffsImage::~MffsImage() {
  if (m_Dev != nullptr) fclose(m_Dev);
  free(m_FileEntry);
}

// Resets plain fields only. The host file and the entry table must already be released, or never
// acquired, when this runs.
void MffsImage::Clear() {
  memset(&m_Config, 0, sizeof(m_Config));
  memset(&m_DevInfo, 0, sizeof(m_DevInfo));
  memset(&m_RootHeader, 0, sizeof(m_RootHeader));
  m_FileCount = 0;
  m_MaxFiles = 0;
  name_width_ = kMfNameWidth;
  m_PageDataSize = 0;
  m_RootLastPage = 0;
  m_RootLastOffset = 0;
  m_LastUsedPage = 0;
  m_LastUsedOffset = 0;
  m_FreeSpace = 0;
  m_UsedSpace = 0;
  m_TotalSpace = 0;
}

int MffsImage::Mount(const MFFS_CONFIG& config) {
  memcpy(m_RootHeader.m_Signature, MFFS_Signature, 2);
  memcpy(m_RootHeader.m_Version, MFFS_Version, 2);
  // The walk and AppendEntry take the table limit from this copy, so it is set before LoadEntries
  // runs.
  m_Config = config;
  // A device name that fills its field without a terminator is refused
  // rather than read past.
  if (memchr(config.m_FlashDevice, 0, sizeof(config.m_FlashDevice)) ==
      nullptr) {
    Clear();
    return -22;
  }
  m_Dev = fopen(config.m_FlashDevice, "rb");
  if (m_Dev == nullptr) {
    Clear();
    return -22;
  }

  uint8_t header[kMfInfoSize];
  // The chip type is checked here because it indexes the four-row chip table below.
  if (ReadFully(header, sizeof(header)) < sizeof(header) ||
      header[kMfChipTypeOffset] >= 4) {
    Unmount();
    return -5;
  }
  // Must be known before the walk: "MFEX02" gives 32 bytes and an entry head of 34, "MFEX03" gives
  // 31 and a head of 33.
  name_width_ = static_cast<uint32_t>(
      MfNameWidthForVersion(reinterpret_cast<const char*>(header)));
  const MF_FLASH_CHIP_INFO& chip = MF_FLASH_CHIP_DESC[header[kMfChipTypeOffset]];
  memcpy(m_DevInfo.m_ChipName, chip.m_ChipName, sizeof(m_DevInfo.m_ChipName));
  // The table's name field is wider (32 bytes against 20), so the copy alone would not guarantee a
  // terminator.
  m_DevInfo.m_ChipName[sizeof(m_DevInfo.m_ChipName) - 1] = 0;
  m_DevInfo.m_PageSize = chip.m_PageSize;
  m_DevInfo.m_PageSpareSize = chip.m_PageSpareSize;
  m_DevInfo.m_PageCount = chip.m_PageCount;
  m_DevInfo.m_ChipSize = chip.m_PageSize * chip.m_PageCount;
  m_DevInfo.m_SectorCount = chip.m_PageCount / kPagesPerSector;
  m_DevInfo.m_PagesPerSector = kPagesPerSector;
  m_RootHeader.m_RootPages = LoadBigEndian16(header + kMfRootReservedPagesOffset);
  m_LastUsedPage = m_RootHeader.m_RootPages;
  memcpy(m_RootHeader.m_Signature, header + kMfVolumeSignatureOffset, 2);
  memcpy(m_RootHeader.m_Version, header + kMfVolumeVersionOffset, 2);
  m_RootLastPage = LoadBigEndian16(header + kMfRootLastPageOffset);
  m_RootLastOffset = 0;
  m_LastUsedOffset = 0;
  m_FreeSpace = LoadBigEndian32(header + kMfFreeSpaceOffset);
  m_TotalSpace = LoadBigEndian32(header + kMfTotalSpaceOffset);
  m_UsedSpace = m_TotalSpace - m_FreeSpace;
  // Data bytes per page without the spare area, for example 528 - 16 = 512.
  m_PageDataSize =
      static_cast<uint16_t>(chip.m_PageSize - chip.m_PageSpareSize);

  // The size of the host file bounds every entry.
  if (fseeko(m_Dev, 0, SEEK_END) != 0) {
    Unmount();
    return -5;
  }
  // Measuring the size moved the position to the end, so the condition below also returns it to
  // the first entry, at byte 34.
  int64_t file_size = ftello(m_Dev);
  if (file_size < 0 ||
      fseeko(m_Dev, static_cast<off_t>(kMfInfoSize), SEEK_SET) != 0) {
    Unmount();
    return -5;
  }

  LoadResult loaded = LoadEntries(file_size);
  if (loaded != LoadResult::kLoaded) {
    Unmount();
    // An image without entries and a full table both give -5.
    return loaded == LoadResult::kNoMemory ? -12 : -5;
  }
  return 0;
}

// Capacity doubles from 256 and is cut to the configured limit: with a limit of 1000 it goes 256,
// 512, 1000. The second test catches a doubling that wraps around 32 bits.
bool MffsImage::AppendEntry(const MFFS_FILE_ENTRY& entry) {
  if (m_FileCount == m_MaxFiles) {
    // The table grows as entries are found, up to the configured capacity,
    // so a small image never costs a full-size table.
    uint32_t capacity = m_MaxFiles == 0 ? kInitialTableSize
                                             : m_MaxFiles * 2;
    if (capacity > m_Config.m_MaxRootFiles || capacity < m_MaxFiles) {
      capacity = m_Config.m_MaxRootFiles;
    }
    // A 32-bit size_t cannot hold every table a configuration may allow.
    if (static_cast<uint64_t>(capacity) * sizeof(entry) > SIZE_MAX) return false;
    void* grown = realloc(m_FileEntry,
                          static_cast<size_t>(capacity) * sizeof(entry));
    // A failed realloc leaves the old table valid and still owned by m_FileEntry, so Unmount frees
    // it.
    if (grown == nullptr) return false;
    m_FileEntry = static_cast<MFFS_FILE_ENTRY*>(grown);
    m_MaxFiles = capacity;
  }
  m_FileEntry[m_FileCount++] = entry;
  return true;
}

MffsImage::LoadResult MffsImage::LoadEntries(int64_t file_size) {
  uint8_t head[kMfMaxNameWidth + kMfSizeFieldWidth];
  const uint32_t head_size = name_width_ + kMfSizeFieldWidth;
  // Mirrors the file position that Mount has set; the two advance together.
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
    // Data ending exactly at the end of the file is accepted. Offsets stay within 32 bits, so the
    // high half kept in m_StartPage fits 16 bits.
    if (data_start + size > file_size || data_start > 0xFFFFFFFFLL) break;
    // Tested only after the entry has proved valid, so an image with exactly the permitted number
    // of entries still loads when a trailer follows them.
    if (m_FileCount >= m_Config.m_MaxRootFiles) return LoadResult::kTableFull;

    MFFS_FILE_ENTRY entry;
    // Zeroing first terminates the name, which is at most 31 characters here.
    memset(&entry, 0, sizeof(entry));
    entry.m_Mark = 'B';
    entry.m_Attr = 0;
    memcpy(entry.m_Filename, head, static_cast<size_t>(name_length));
    entry.m_FileSize = size;
    // A data offset of 70000 is kept as page 1 and offset 4464; Read joins them again.
    entry.m_StartPage = static_cast<uint32_t>(data_start >> 16);
    entry.m_StartOffset = static_cast<uint32_t>(data_start & 0xFFFF);
    if (!AppendEntry(entry)) return LoadResult::kNoMemory;

    offset = data_start + size;
    // Skips the data, which the walk never reads. A failed seek keeps the entries found so far.
    if (fseeko(m_Dev, static_cast<off_t>(offset), SEEK_SET) != 0) break;
  }
  return m_FileCount == 0 ? LoadResult::kNoEntry : LoadResult::kLoaded;
}

// The fields are reset even when closing fails, so the object can be mounted again.
int MffsImage::Unmount() {
  int result = 0;
  free(m_FileEntry);
  m_FileEntry = nullptr;
  if (m_Dev != nullptr && fclose(m_Dev) != 0) result = -1;
  m_Dev = nullptr;
  Clear();
  return result;
}

const char* MffsImage::FileName(uint32_t index) const {
  return index < m_FileCount ? m_FileEntry[index].m_Filename : "";
}

uint32_t MffsImage::FileSize(uint32_t index) const {
  return index < m_FileCount ? m_FileEntry[index].m_FileSize : 0;
}

// A result below `count` means end of file or a read error; callers compare lengths to notice it.
// Any progress restarts the count of empty reads.
uint32_t MffsImage::ReadFully(void* buffer, uint32_t count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  int empty_reads = 0;
  while (total < count && empty_reads < kEmptyReadLimit) {
    size_t got = fread(out + total, 1, count - total, m_Dev);
    if (got > 0) {
      total += static_cast<uint32_t>(got);
      empty_reads = 0;
    } else {
      ++empty_reads;
    }
  }
  return total;
}

uint32_t MffsImage::Read(uint32_t index, uint32_t offset, void* buffer,
                         uint32_t count) {
  if (m_Dev == nullptr || index >= m_FileCount) return 0;
  const MFFS_FILE_ENTRY& entry = m_FileEntry[index];
  if (offset >= entry.m_FileSize) return 0;
  // The offset is already known to be below the size, so the subtraction cannot wrap: 50 bytes
  // asked at offset 90 of a 100-byte file become 10.
  if (count > entry.m_FileSize - offset) count = entry.m_FileSize - offset;
  // Widened before the shift so that large offsets are not cut on the way to the seek.
  int64_t start = (static_cast<int64_t>(entry.m_StartPage) << 16) +
                  entry.m_StartOffset + offset;
  if (fseeko(m_Dev, static_cast<off_t>(start), SEEK_SET) != 0) return 0;
  return ReadFully(buffer, count);
}

void MffsImage::GetInfo(MFFS_INFO* info) const {
  memset(info, 0, sizeof(*info));
  memcpy(info->m_MffsVersion, MFFS_Signature, 2);
  memcpy(info->m_MffsVersion + 2, MFFS_Version, 2);
  info->m_MF_Type = 0;
  info->m_MF_Version = 0;
  info->m_RootReservedPages = m_RootHeader.m_RootPages;
  info->m_RootFirstPage = 0;
  info->m_RootLastPage = m_RootLastPage;
  info->m_FileEntrySize = kMffsFileEntrySize;
  info->m_RootFileEntries = static_cast<uint16_t>(m_FileCount);
  // Pages here are 64 KiB steps of the host file; without entries the reserved page count stands
  // in.
  info->m_FirstFilePage =
      m_FileCount > 0 ? static_cast<uint16_t>(m_FileEntry[0].m_StartPage)
                      : m_RootHeader.m_RootPages;
  info->m_LastFilePage = m_LastUsedPage;
  info->m_TotalSpace = m_TotalSpace;
  info->m_FreeSpace = m_FreeSpace;
}

}  // namespace velqara
