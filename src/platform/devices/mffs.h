// The fiscal-memory file system ("mffs").
//
// One volume at a time is mounted with mffs_start and unmounted with
// mffs_stop; while mounted, its files are read through one open-file slot
// (handle 0). In the library the volume is a downloaded fiscal-memory image
// mounted read-only from a host file: writing, removing and formatting answer
// fixed codes. The calls dispatch to a backend (platform/devices/mffs_backend.h);
// tests may install a writable one.
//
// Paths are full names as stored (for example /flash/mfreducoesz/0012);
// directories exist only as prefixes of names. Every call returns a negative
// errno-style code on failure: -1 bad handle, not found or not supported,
// -2 no further match, -5 I/O error (unreadable image), -9 no entry below a
// directory, -12 out of memory or path too long, -16 another volume is
// mounted, -22 invalid argument.
//
// Threads may share the volume: every call holds the volume's lock for its
// length (a leaf lock, nothing waited for under it). The open-file slot is
// still one: an open while a file is open answers -1, whichever thread
// opened it. Mounting and unmounting are serialised so that two callers can
// never share one volume by accident.
#ifndef VELQARA_PLATFORM_DEVICES_MFFS_H_
#define VELQARA_PLATFORM_DEVICES_MFFS_H_

#include <stdint.h>

// Open flags of mffs_open. The read-only image ignores them; a writable
// volume creates a missing file when MFFS_O_CREATE is given.
#define MFFS_O_READ 1
#define MFFS_O_WRITE 2
#define MFFS_O_CREATE 4

// lseek origins.
#define MFFS_SEEK_SET 0
#define MFFS_SEEK_CUR 1
#define MFFS_SEEK_END 2

// Directory entry types of mffs_dirent::d_type.
#define MFFS_DT_DIR 4
#define MFFS_DT_REG 8

// The mode bit mffs_stat reports for a regular file.
#define MFFS_S_IFREG 0x8000

extern "C" {

// Mount configuration, passed by value to mffs_start.
typedef struct MFFS_CONFIG {
  char m_FlashDevice[1024];   // host file name of the image, NUL-terminated
  uint32_t m_MaxRootFiles;    // capacity of the entry table
  uint32_t m_MaxReservedSpace;  // kept, not used by the reader
  uint16_t m_MaxFileSize;       // kept, not used by the reader
} MFFS_CONFIG;

// Identification of a flash chip.
typedef struct SERIAL_FLASH_ID {
  uint32_t m_ChipSize;        // page size times page count
  char m_ChipName[20];
  uint32_t m_PageSize;
  uint32_t m_PageSpareSize;
  uint32_t m_PageCount;
  uint32_t m_SectorCount;     // page count / 8
  uint32_t m_PagesPerSector;  // 8
} SERIAL_FLASH_ID;

// One row of the flash chip table.
typedef struct MF_FLASH_CHIP_INFO {
  char m_ChipName[32];
  uint32_t m_PageSize;
  uint32_t m_PageSpareSize;
  uint32_t m_PageShift;
  uint32_t m_PageCount;
  uint32_t m_BlockShift;
} MF_FLASH_CHIP_INFO;

// Status record of mffs_stat. Only st_ino, st_size and st_mode are set.
struct mffs_stat {
  uint32_t st_dev;
  uint32_t st_ino;
  uint32_t st_mode;
  uint32_t st_nlink;
  uint32_t st_uid;
  uint32_t st_gid;
  uint32_t st_rdev;
  uint32_t st_size;
  uint32_t st_blksize;
  uint32_t st_blocks;
  uint32_t yst_atime;
  uint32_t yst_mtime;
  uint32_t yst_ctime;
};

// One item of a directory listing.
struct mffs_dirent {
  uint32_t d_ino;      // index of the entry that gave the item
  int32_t d_off;       // same index
  uint16_t d_reclen;   // 44
  uint8_t d_type;      // MFFS_DT_DIR or MFFS_DT_REG
  char d_name[32];     // the component below the listed path, terminated
};

// Opaque directory listing built by mffs_opendir.
typedef struct MFFS_DIR mffs_DIR;

// Result record of mffs_findget.
typedef struct mffs_find_struct {
  char name[32];  // the entry's full name, terminated
  int size;
} mffs_find_t;

// Volume information, in host byte order.
typedef struct MFFS_INFO {
  char m_MffsVersion[4];  // signature and version, "MF01"
  uint8_t m_MF_Type;
  uint8_t m_MF_Version;
  uint16_t m_RootReservedPages;
  uint16_t m_RootFirstPage;
  uint16_t m_RootLastPage;
  uint16_t m_FileEntrySize;
  uint16_t m_RootFileEntries;
  uint16_t m_FirstFilePage;
  uint16_t m_LastFilePage;
  uint32_t m_TotalSpace;
  uint32_t m_FreeSpace;
} MFFS_INFO;

// Mounts the volume. 0 on success; -16 when a volume is already mounted
// (nothing changes: unmount it first); -22 the host file cannot be opened;
// -5 short header, unknown chip type, no valid entry or more entries than
// m_MaxRootFiles; -12 no memory. A failed mount leaves nothing mounted.
int mffs_start(MFFS_CONFIG config);
// Unmounts; 0, or -1 when closing the host file failed (the volume is
// unmounted all the same). Harmless when nothing is mounted.
int mffs_stop(void);

// Opens the first file whose name begins with `path` (a writable volume
// given MFFS_O_CREATE opens the file of exactly that name, creating it).
// Returns the handle 0; -12 for a path of 32 or more characters; -1 when the
// slot is busy or no file matches.
int mffs_open(const char* path, int flags, int mode);
// Copies data from the current position; returns the bytes copied (0 at the
// end of the file), or -1 for a bad handle.
int mffs_read(int handle, void* buffer, uint32_t count);
// Moves the read position; returns the new position, or -1 for a bad
// handle, another whence, or a position below 0 or past the file size.
int mffs_lseek(int handle, int32_t offset, int whence);
int mffs_close(int handle);
// -1 on the read-only image; a writable volume writes at the current
// position and returns the bytes written.
int mffs_write(int handle, const void* buffer, uint32_t count);
int mffs_mkdir(const char* path, int mode);  // always 0
int mffs_rmdir(const char* path);            // always -1

// Exact name match: fills `st` (st_ino = index, st_size, st_mode); 0 or -1.
int mffs_stat(const char* path, struct mffs_stat* st);

// Lists the names one level below `path`; null only when memory runs out.
// A path longer than 31 characters gives an empty listing.
mffs_DIR* mffs_opendir(const char* path);
struct mffs_dirent* mffs_readdir(mffs_DIR* dir);
void mffs_rewinddir(mffs_DIR* dir);  // does nothing
int mffs_closedir(mffs_DIR* dir);    // 0, or -22 for null

// Pattern search in entry order: "prefix*" or an exact name.
int mffs_findfirst(int* handle, const char* pattern);  // 0 found, -1 not
int mffs_findnext(int* handle, const char* pattern);   // index, -2, -22
// Name and size of entry *handle; 0, or -22 (null argument, index out of
// range, or a name that does not fit the record).
int mffs_findget(int* handle, mffs_find_t* find);

// Full name of the last entry (in image order) below `dir`, terminated, into
// `buffer`; returns its length. -22 null or zero arguments, or a name that
// does not fit `size` or 31 characters; -9 no entry below `dir`.
int mffs_get_last_file(const char* dir, char* buffer, int size);
// Number of entries below `dir`, at any depth.
int mffs_get_file_count(const char* dir);
int mffs_get_info(MFFS_INFO* info);  // 0
int64_t mffs_freespace(const char* path);
int64_t mffs_totalspace(const char* path);

}  // extern "C"

namespace velqara {

// Unmounts at scope exit a volume that the given start result says was
// mounted; holds nothing when the start failed. Use it on every path that
// mounts, so that no exit leaves a volume mounted:
//   MffsMountGuard mount(mffs_start(config));
//   if (!mount.mounted()) return error;
class MffsMountGuard {
 public:
  explicit MffsMountGuard(int start_result) : result_(start_result) {}
  ~MffsMountGuard() {
    if (result_ == 0) mffs_stop();
  }
  MffsMountGuard(const MffsMountGuard&) = delete;
  MffsMountGuard& operator=(const MffsMountGuard&) = delete;

  bool mounted() const { return result_ == 0; }
  int result() const { return result_; }

 private:
  int result_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_DEVICES_MFFS_H_
