// The storage behind the fatfs_ and FS_ calls (and the calendar conversions
// Time2Cal / Cal2Time).
//
// With no backend installed (always so inside the shared library) the calls
// keep their inert answers (platform/devices/fatfs.h). A backend installed
// here serves them instead: tests and tools install a host volume from
// platform/host/. The calls forward their arguments unchanged; the backend
// owns every FS_FILE, FS_DIR and listing it hands out and keeps them valid
// until they are closed or the backend is destroyed.
//
// Results follow the driver's conventions: an open answers null on failure;
// reads answer the items read or -1 on a read error; find-first answers 0
// when it found an entry, find-next non-zero when it found another.
#ifndef VELQARA_PLATFORM_DEVICES_FATFS_BACKEND_H_
#define VELQARA_PLATFORM_DEVICES_FATFS_BACKEND_H_

#include <stdint.h>

#include "platform/devices/board.h"         // FatfsBackendGeneration
#include "platform/devices/fatfs.h"
#include "platform/devices/hardware.h"  // CALENDAR
#include "platform/os/kernel.h"        // TIME

namespace velqara {

class FatfsBackend {
 public:
  virtual ~FatfsBackend() {}

  // Files. `stored` selects the stored form (the "Abs" calls).
  virtual FS_FILE* Open(const char* path, const char* mode) = 0;
  virtual int32_t Read(FS_FILE* file, void* data, uint32_t size,
                       uint32_t count, bool stored) = 0;
  virtual uint32_t Write(FS_FILE* file, const void* data, uint32_t size,
                         uint32_t count) = 0;
  virtual int Close(FS_FILE* file) = 0;
  virtual int SetPosition(FS_FILE* file, int32_t distance, int method,
                          bool stored) = 0;
  virtual int32_t Position(FS_FILE* file, bool stored) = 0;
  virtual uint32_t Size(FS_FILE* file, bool stored) = 0;
  virtual int AtEnd(FS_FILE* file) = 0;
  // Ends the file at its current position (what lies after it is cut off):
  // 0, or -1 when it cannot be done (a backend without the operation).
  virtual int SetEndOfFile(FS_FILE* /*file*/) { return -1; }
  // Gives the file at `path` the name `new_name` in its own directory: 0,
  // or -1 when it cannot (no such file, a name already taken, a name with a
  // separator, a backend without the operation).
  virtual int Rename(const char* /*path*/, const char* /*new_name*/) {
    return -1;
  }

  // Directories and listings.
  virtual int MakeDir(const char* path) = 0;
  virtual FS_DIR* OpenDir(const char* path) = 0;
  virtual int CloseDir(FS_DIR* dir) = 0;
  virtual int FindFirst(FS_FIND_DATA* find, const char* path, char* name,
                        int name_size) = 0;
  virtual int FindNext(FS_FIND_DATA* find) = 0;
  virtual void FindClose(FS_FIND_DATA* find) = 0;

  // Volumes.
  virtual int IsMounted(const char* volume) = 0;
  virtual int GetVolumeInfo(const char* volume, FS_VOLUME_INFO* info) = 0;
  virtual uint32_t VolumeSize(const char* volume) = 0;
  virtual uint32_t VolumeFreeSpace(const char* volume) = 0;
  // Files of the volume that were open for writing (also those left open
  // by a power cut), numbered from 1 in the order they were opened.
  virtual int OpenFileCount(const char* volume) = 0;
  // Copies the path of open file `index` (at most name_size - 1
  // characters); writes nothing for an index out of range.
  virtual void OpenFilePath(const char* volume, char* name, int name_size,
                            int index) = 0;
  // Restores the file table from its backup: 0, or negative on failure.
  virtual int RecoverFileTable(const char* volume, int check_journal) = 0;
  // One defragmentation step: above 0 while there is more to do.
  virtual int Defragment(const char* volume, uint32_t max_free_block,
                         uint32_t max_blocks, uint32_t max_busy_pages) = 0;

  // Calendar conversions of the platform clock: 0, or -1 when the value
  // cannot be converted (nothing written then). A calendar date that does
  // not exist (31/02, month 13) cannot be converted.
  virtual int TimeToCalendar(const TIME* time, CALENDAR* calendar) = 0;
  virtual int CalendarToTime(const CALENDAR* calendar, TIME* time) = 0;
};

// The backend that serves the calls is the Board's `fatfs` (platform/
// board.h; null: the inert answers). The caller keeps ownership and keeps
// it alive while installed. Installing a different one begins a new
// generation (FatfsBackendGeneration, platform/devices/board.h): files opened under
// an earlier one are gone (as after a restart), and their FS_FILE pointers
// must not be passed again.
FatfsBackend* CurrentFatfsBackend();
// The length of the paths the volume keeps for its open files.
const int kFatfsOpenPathSize = 256;

}  // namespace velqara

#endif  // VELQARA_PLATFORM_DEVICES_FATFS_BACKEND_H_
