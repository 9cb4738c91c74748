// MFDService: the journal code's way to the journal volume (the printer's
// FAT volume "\", reached through the fatfs_ calls of platform/devices/fatfs.h).
//
// It opens, reads, writes, positions and closes files; retries short reads
// and writes (up to 6 attempts, 20 ms apart); reports a read error to the
// logger's error service and clears it at the next good read (unless the
// writer holds it: HoldJournalReadError); answers the
// volume's size and free space; and re-opens the journal file left open by
// a power failure. The content and the stored form of a file pass through
// unchanged (the "Abs" operations work on the stored form).
//
// Handles are ints from one process-wide table of kMfdMaxOpenFiles entries;
// 0 means no file. A handle stays valid until mfdClose, or until another
// volume is installed behind the fatfs_ calls (a restart): the handles of an
// earlier volume are refused from then on. An MFDService object keeps no
// state: any number may exist, on any thread; the handle table is locked.
//
// Inside the library the fatfs_ calls are inert: nothing opens, and the
// volume is 0x3A800000 bytes, all free.
#ifndef VELQARA_JOURNAL_VOLUME_MFD_SERVICE_H_
#define VELQARA_JOURNAL_VOLUME_MFD_SERVICE_H_

#include <stdint.h>

#include "storage/logger_service.h"  // EMfdErrorCause

// Cluster counts of the journal volume.
struct MFD_INFO {
  uint32_t m_iNumTotalClusters;
  uint32_t m_iNumFreeClusters;
  uint16_t m_iSectorsPerCluster;
  uint16_t m_iBytesPerSector;
};

// Size and free space of a volume, in bytes.
struct MFD_STATUS {
  uint32_t m_iTotalSize;
  uint32_t m_iFreeSpace;
};

namespace velqara {

const char kJournalVolume[] = "\\";
const int kMfdMaxOpenFiles = 64;
const int kMfdTransferAttempts = 6;   // the first and 5 retries
const unsigned kMfdRetrySleepMs = 20;
// Size of the buffer mfdRecoverMFDFileFromMemory fills.
const int kMfdPathSize = 256;

// What the volume layer calls outside the volume: its sleep between
// attempts and the logger's error service (FirmwareServices'
// journal_volume; without one, the platform's Sleep and the logger error
// service's wrappers). Tests install their own.
struct MfdServiceHooks {
  void (*sleep_ms)(unsigned ms);
  int (*set_read_error)(EMfdErrorCause cause);
  int (*get_read_error)();  // 1 when a read error is held
  int (*clear_read_error)();
};

// While held, a good read leaves the journal read error as it is: the
// writer holds it while the journal it took up cannot be read (a damaged
// file, or a printer's journal missing from the volume), so that reading
// another file does not lift the block. Process-wide; any thread
// (sequentially consistent).
void HoldJournalReadError(bool held);
bool JournalReadErrorHeld();

}  // namespace velqara

class MFDService {
 public:
  MFDService() {}
  ~MFDService() {}

  // Cluster counts of "\"; the record is left as it was when it is null or
  // the query fails.
  void getMFDInfo(MFD_INFO* info);
  uint32_t getMFDSize();       // bytes of "\"
  uint32_t getMFDFreeSpace();  // free bytes of "\"
  // Size and free space of a named volume; nothing for a null record.
  void getVolumeStatus(MFD_STATUS* status, const char* volume);

  // Opens a file with the driver's mode text ("r", "r+", "w", "w+", "a+");
  // the handle, or 0.
  int mfdOpen(const char* path, const char* mode);
  // Writes n bytes, retrying what is left after a short write; the bytes
  // written, or -1 for handle 0 or when nothing could be written. The name
  // is not used.
  int mfdWrite(int handle, const char* name, const void* buffer, int n);
  // Reads n bytes, retrying what is missing until the end of the file; the
  // bytes read (below n at the end of the file), 0 for a null buffer, -1 on
  // a read error (reported to the error service) or a bad handle.
  int mfdRead(int handle, void* buffer, int n);
  int mfdReadAbs(int handle, void* buffer, int n);
  // The driver's result; -1 for a bad handle. The handle is freed.
  int mfdClose(int handle);
  int mfdGetFileSize(int handle);
  int mfdGetAbsFileSize(int handle);
  // Method 0 from the start, 1 from the current position; the driver's
  // result (0), -1 for a bad handle.
  int mfdSetFilePosition(int handle, int distance, int method);
  int mfdSetAbsFilePosition(int handle, int distance, int method);
  int mfdGetFilePosition(int handle);
  int mfdGetAbsFilePosition(int handle);
  // Ends the file at the handle's position, cutting off what follows: the
  // driver's result (0), -1 for a bad handle.
  int mfdSetEndOfFile(int handle);

  // Re-opens the journal file left open at a power failure: the other files
  // then open are closed as they are (nothing truncated); the last one with
  // a journal extension (".REZ", ".REC", ".REF") is opened for update and its
  // path copied into `path` (kMfdPathSize bytes). Returns its handle; 0, with
  // `path` untouched, when no journal file was open.
  int mfdRecoverMFDFileFromMemory(char* path);
  // Restores the volume's file table from its backup, then as above; -1,
  // touching no file, when the restore fails.
  int mfdRecoverMFDFileFromBkp(char* path);

  int mfdIsMounted(const char* volume);
  // One defragmentation step; above 0 while there is more to do.
  int mfdDefrag(const char* volume, uint32_t maxFreeBlock,
                uint32_t maxBlocksToDefrag, uint32_t maxBusyPagesPerBlock);
  // 1 at the end of the file; 0 for handle 0 or a bad handle.
  int mfdIsEndOfFileReached(int handle);

 private:
  int Read(int handle, void* buffer, int n, bool stored);
};

#endif  // VELQARA_JOURNAL_VOLUME_MFD_SERVICE_H_
