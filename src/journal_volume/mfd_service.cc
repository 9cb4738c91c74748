/*
 * Gives journal code numbered handles for driver files and passes its calls on to the fatfs_
 * driver. mfdOpen enters the driver's file in a locked table, the other handle calls look it up
 * there, and mfdClose takes it out before closing the file. Reads and writes loop over short
 * results, sleeping through hooks that are looked up at each transfer. Recovery works by path,
 * from the driver's own list of open files, and gets a handle only in its last step.
 */
#include "journal_volume/mfd_service.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "journal/journal_format.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/fatfs_backend.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"

namespace velqara {

namespace {

void PlatformSleep(unsigned ms) { Sleep(ms); }
int ReportReadError(EMfdErrorCause cause) { return SetLoggerReadError(cause); }

// The entries are positional and must follow the field order of MfdServiceHooks; the last two have
// the same type, so swapping them would still compile.
const MfdServiceHooks kDefaultHooks = {PlatformSleep, ReportReadError,
                                       GetLoggerReadError,
                                       ClearLoggerReadError};

const MfdServiceHooks& Hooks() {
  const MfdServiceHooks* installed = InstalledFirmwareServices().journal_volume;
  return installed != nullptr ? *installed : kDefaultHooks;
}

// The handle table: handle h is slot h - 1, valid while the volume that
// opened it is still the one installed.
struct Slot {
  FS_FILE* file;
  uint32_t generation;
};

std::mutex g_table_lock;
Slot g_table[kMfdMaxOpenFiles];

// The caller holds g_table_lock. A slot left from an earlier volume counts as free, so its number
// can be given out again.
bool SlotInUse(const Slot& slot) {
  return slot.file != nullptr && slot.generation == FatfsBackendGeneration();
}

FS_FILE* FileOf(int handle) {
  if (handle < 1 || handle > kMfdMaxOpenFiles) return nullptr;
  std::lock_guard<std::mutex> hold(g_table_lock);
  const Slot& slot = g_table[handle - 1];
  return SlotInUse(slot) ? slot.file : nullptr;
}

// Takes the lowest free slot: slot 0 gives handle 1, which leaves 0 to mean a full table. A closed
// handle's number can come back at a later open.
int AddHandle(FS_FILE* file) {
  std::lock_guard<std::mutex> hold(g_table_lock);
  for (int i = 0; i < kMfdMaxOpenFiles; ++i) {
    if (SlotInUse(g_table[i])) continue;
    g_table[i].file = file;
    g_table[i].generation = FatfsBackendGeneration();
    return i + 1;
  }
  return 0;
}

// Lookup and clearing happen under one lock, so of two closes of the same handle only one gets the
// file.
FS_FILE* TakeHandle(int handle) {
  if (handle < 1 || handle > kMfdMaxOpenFiles) return nullptr;
  std::lock_guard<std::mutex> hold(g_table_lock);
  Slot& slot = g_table[handle - 1];
  FS_FILE* file = SlotInUse(slot) ? slot.file : nullptr;
  slot.file = nullptr;
  return file;
}

std::atomic<bool> g_read_error_held{false};

bool HasJournalExtension(const char* path) {
  return DetectLogExtensiontype(path) != UNKNOWN_FILE;
}

}  // namespace

void HoldJournalReadError(bool held) { g_read_error_held.store(held); }
bool JournalReadErrorHeld() { return g_read_error_held.load(); }

}  // namespace velqara

using namespace velqara;

void MFDService::getMFDInfo(MFD_INFO* info) {
  if (info == nullptr) return;
  FS_VOLUME_INFO volume;
  memset(&volume, 0, sizeof(volume));
  if (fatfs_GetVolumeInfo(kJournalVolume, &volume) != 0) return;
  info->m_iNumTotalClusters = volume.NumTotalClusters;
  info->m_iNumFreeClusters = volume.NumFreeClusters;
  info->m_iSectorsPerCluster = volume.SectorsPerCluster;
  info->m_iBytesPerSector = volume.BytesPerSector;
}

uint32_t MFDService::getMFDSize() {
  return fatfs_GetVolumeSize(kJournalVolume);
}

uint32_t MFDService::getMFDFreeSpace() {
  return fatfs_GetVolumeFreeSpace(kJournalVolume);
}

void MFDService::getVolumeStatus(MFD_STATUS* status, const char* volume) {
  if (status == nullptr) return;
  status->m_iTotalSize = fatfs_GetVolumeSize(volume);
  status->m_iFreeSpace = fatfs_GetVolumeFreeSpace(volume);
}

int MFDService::mfdOpen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return 0;
  FS_FILE* file = fatfs_FOpen(path, mode);
  if (file == nullptr) return 0;
  int handle = AddHandle(file);
  if (handle == 0) fatfs_FClose(file);  // table full
  return handle;
}

// Each attempt goes on from the bytes already written: with n 100 and a first write of 60, the
// second starts at offset 60 with 40 left. After the last attempt a partial count is returned, so
// the caller has to compare the result with n.
int MFDService::mfdWrite(int handle, const char* /*name*/, const void* buffer,
                         int n) {
  FS_FILE* file = FileOf(handle);
  if (file == nullptr || buffer == nullptr || n <= 0) return -1;
  const MfdServiceHooks& hooks = Hooks();
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  int total = 0;
  for (int attempt = 1; attempt <= kMfdTransferAttempts; ++attempt) {
    uint32_t left = static_cast<uint32_t>(n - total);
    uint32_t written = fatfs_FWrite(bytes + total, 1, left, file);
    total += static_cast<int>(written < left ? written : left);
    if (total >= n) break;
    if (attempt < kMfdTransferAttempts) hooks.sleep_ms(kMfdRetrySleepMs);
  }
  return total > 0 ? total : -1;
}

int MFDService::Read(int handle, void* buffer, int n, bool stored) {
  if (buffer == nullptr) return 0;
  FS_FILE* file = FileOf(handle);
  if (file == nullptr || n < 0) return -1;
  const MfdServiceHooks& hooks = Hooks();
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  int total = 0;
  for (int attempt = 1; attempt <= kMfdTransferAttempts && total < n;
       ++attempt) {
    uint32_t left = static_cast<uint32_t>(n - total);
    int32_t got = stored ? fatfs_FReadAbs(bytes + total, 1, left, file)
                         : fatfs_FRead(bytes + total, 1, left, file);
    // A driver error is not retried, and -1 replaces the count even when earlier attempts filled
    // part of the buffer.
    if (got < 0) {
      hooks.set_read_error(LOGGER_READ_ERROR);
      return -1;
    }
    total += static_cast<uint32_t>(got) < left ? got : static_cast<int>(left);
    // A short read at the end of the file is final; only one before it is worth a sleep and
    // another attempt.
    if (total >= n || fatfs_EOF(file) != 0) break;
    if (attempt < kMfdTransferAttempts) hooks.sleep_ms(kMfdRetrySleepMs);
  }
  // A failed read has already returned above, so it cannot clear the error it just reported.
  if (!JournalReadErrorHeld() && hooks.get_read_error() == 1) {
    hooks.clear_read_error();
  }
  return total;
}

int MFDService::mfdRead(int handle, void* buffer, int n) {
  return Read(handle, buffer, n, false);
}

int MFDService::mfdReadAbs(int handle, void* buffer, int n) {
  return Read(handle, buffer, n, true);
}

int MFDService::mfdClose(int handle) {
  // The handle is given up before the driver closes the file, so it is spent even when
  // fatfs_FClose reports a failure.
  FS_FILE* file = TakeHandle(handle);
  if (file == nullptr) return -1;
  return fatfs_FClose(file);
}

// 0 stands for a bad handle as well as for an empty file, unlike the position calls, which answer
// -1.
int MFDService::mfdGetFileSize(int handle) {
  FS_FILE* file = FileOf(handle);
  return file != nullptr ? static_cast<int>(fatfs_GetFileSize(file)) : 0;
}

int MFDService::mfdGetAbsFileSize(int handle) {
  FS_FILE* file = FileOf(handle);
  return file != nullptr ? static_cast<int>(fatfs_GetAbsFileSize(file)) : 0;
}

int MFDService::mfdSetFilePosition(int handle, int distance, int method) {
  FS_FILE* file = FileOf(handle);
  return file != nullptr ? fatfs_SetFilePos(file, distance, method) : -1;
}

int MFDService::mfdSetAbsFilePosition(int handle, int distance, int method) {
  FS_FILE* file = FileOf(handle);
  return file != nullptr ? fatfs_SetAbsFilePos(file, distance, method) : -1;
}

int MFDService::mfdGetFilePosition(int handle) {
  FS_FILE* file = FileOf(handle);
  return file != nullptr ? fatfs_GetFilePos(file) : -1;
}

int MFDService::mfdGetAbsFilePosition(int handle) {
  FS_FILE* file = FileOf(handle);
  return file != nullptr ? fatfs_GetAbsFilePos(file) : -1;
}

int MFDService::mfdSetEndOfFile(int handle) {
  FS_FILE* file = FileOf(handle);
  return file != nullptr ? fatfs_SetEndOfFile(file) : -1;
}

// The first pass only picks the journal, a later match replacing an earlier one; closing has to
// wait for it because the second pass spares that name. With A.REZ, B.TXT and C.REC open, C.REC is
// picked, B.TXT and A.REZ are closed, and C.REC gets the handle.
int MFDService::mfdRecoverMFDFileFromMemory(char* path) {
  if (path == nullptr) return 0;
  int count = fatfs_GetNumberOfOpenedFiles(kJournalVolume);
  if (count <= 0) return 0;
  char name[kFatfsOpenPathSize];
  char journal[kFatfsOpenPathSize] = "";
  for (int i = 1; i <= count; ++i) {
    name[0] = '\0';
    fatfs_GetPathNameOfOpenedFile(kJournalVolume, name, i);
    name[sizeof(name) - 1] = '\0';
    if (HasJournalExtension(name)) memcpy(journal, name, sizeof(journal));
  }
  // Every other file is closed as it stands: opened for update, which
  // neither truncates nor moves anything, and closed again.
  for (int i = count; i >= 1; --i) {
    name[0] = '\0';
    fatfs_GetPathNameOfOpenedFile(kJournalVolume, name, i);
    name[sizeof(name) - 1] = '\0';
    if (name[0] == '\0' || strcmp(name, journal) == 0) continue;
    if (FS_FILE* file = fatfs_FOpen(name, "r+")) fatfs_FClose(file);
  }
  if (journal[0] == '\0') return 0;
  // The zero fill keeps the last byte as terminator. The path is filled before the open, so a
  // result of 0 with a path set means the journal was found but could not be opened.
  memset(path, 0, kMfdPathSize);
  memcpy(path, journal, kMfdPathSize - 1);
  return mfdOpen(journal, "r+");
}

// The restore comes first because the re-open depends on the file table. A null path is refused
// only after the restore has run.
int MFDService::mfdRecoverMFDFileFromBkp(char* path) {
  if (fatfs_RecoverFAT(kJournalVolume, 1) < 0) return -1;
  return mfdRecoverMFDFileFromMemory(path);
}

int MFDService::mfdIsMounted(const char* volume) {
  return fatfs_IsVolumeMounted(volume);
}

int MFDService::mfdDefrag(const char* volume, uint32_t maxFreeBlock,
                          uint32_t maxBlocksToDefrag,
                          uint32_t maxBusyPagesPerBlock) {
  return fatfs_DefragVolume(volume, maxFreeBlock, maxBlocksToDefrag,
                            maxBusyPagesPerBlock);
}

// A bad handle answers 0, like a file not yet at its end, so a read loop must not rely on this
// alone to stop.
int MFDService::mfdIsEndOfFileReached(int handle) {
  FS_FILE* file = FileOf(handle);
  return file != nullptr ? fatfs_EOF(file) : 0;
}
