// The read-only fiscal-memory volume of a downloaded image file: the default
// backend of the mffs_ calls.
//
// Mount opens the host file, reads the information block and walks the
// entries (name, size, data) until the end of the file or the first invalid
// name, recording each entry's name, size and data offset; data is read
// straight from the host file on demand. The host file stays open until
// Unmount. A hostile image never makes the walk overrun: a short header, a
// chip type outside the table, more entries than the configured table or an
// over-long name are refused, and an entry cut short by the end of the file
// ends the walk. Its members are the mounted volume's fields (configuration,
// host file, chip, root header and entry table, page and space counts).
#ifndef VELQARA_PLATFORM_DEVICES_MFFS_IMAGE_H_
#define VELQARA_PLATFORM_DEVICES_MFFS_IMAGE_H_

#include <stdint.h>
#include <stdio.h>

#include <type_traits>

#include "platform/devices/mffs.h"
#include "platform/devices/mffs_backend.h"

// Root header of the volume.
typedef struct MFFS_ROOT_HEADER {
  char m_Signature[2];
  char m_Version[2];
  uint16_t m_RootPages;
  uint16_t m_Reserved;
} MFFS_ROOT_HEADER;

// One loaded entry: its name, size and where its data starts in the host
// file (high and low 16 bits of the offset).
typedef struct MFFS_FILE_ENTRY {
  uint8_t m_Mark;  // 'B'
  uint8_t m_Attr;  // 0
  char m_Filename[32];  // always terminated
  uint16_t m_FileSize;
  uint32_t m_StartPage;
  uint32_t m_StartOffset;
} MFFS_FILE_ENTRY;
static_assert(sizeof(MFFS_FILE_ENTRY) == 44, "an entry is 44 bytes");
static_assert(std::is_trivially_copyable<MFFS_FILE_ENTRY>::value,
              "entries are plain records");

// The four flash chips an image may name, indexed by its chip-type byte.
extern const MF_FLASH_CHIP_INFO MF_FLASH_CHIP_DESC[4];

namespace velqara {

class MffsImage : public MffsBackend {
 public:
  MffsImage();
  ~MffsImage() override;
  MffsImage(const MffsImage&) = delete;
  MffsImage& operator=(const MffsImage&) = delete;

  int Mount(const MFFS_CONFIG& config) override;
  int Unmount() override;

  uint32_t FileCount() const override { return m_FileCount; }
  const char* FileName(uint32_t index) const override;
  uint32_t FileSize(uint32_t index) const override;
  uint32_t Read(uint32_t index, uint32_t offset, void* buffer,
                uint32_t count) override;

  void GetInfo(MFFS_INFO* info) const override;
  int64_t FreeSpace() const override { return m_FreeSpace; }
  int64_t TotalSpace() const override { return m_TotalSpace; }

 private:
  // Outcome of the entry walk.
  enum class LoadResult { kLoaded, kNoEntry, kTableFull, kNoMemory };

  LoadResult LoadEntries(int64_t file_size);
  bool AppendEntry(const MFFS_FILE_ENTRY& entry);
  // Reads up to `count` bytes; stops after five empty reads in a row.
  uint32_t ReadFully(void* buffer, uint32_t count);
  void Clear();

  FILE* m_Dev;
  MFFS_CONFIG m_Config;
  SERIAL_FLASH_ID m_DevInfo;
  MFFS_ROOT_HEADER m_RootHeader;
  MFFS_FILE_ENTRY* m_FileEntry;
  uint32_t m_FileCount;
  uint32_t m_MaxFiles;
  uint32_t name_width_;
  uint16_t m_PageDataSize;
  uint16_t m_RootLastPage;
  uint16_t m_RootLastOffset;
  uint16_t m_LastUsedPage;
  uint16_t m_LastUsedOffset;
  uint32_t m_FreeSpace;
  uint32_t m_UsedSpace;
  uint32_t m_TotalSpace;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_DEVICES_MFFS_IMAGE_H_
