/*
 * Turns the C file calls into calls on the backend of the board in force. Each forwarding function
 * looks the backend up anew, so an install takes effect at the next call; without a backend it
 * gives a fixed inert answer. The FS_ names go through their fatfs_ counterparts, which keeps the
 * two families in step. Some calls, among them mounting, removing and time stamps, are fixed
 * answers that no backend sees. File pointers are handed on unchecked, so they must belong to the
 * backend now installed.
 */
#include "platform/devices/fatfs.h"

#include <string.h>

#include "platform/devices/board.h"
#include "platform/devices/fatfs_backend.h"

namespace velqara {

FatfsBackend* CurrentFatfsBackend() { return CurrentBoard().fatfs; }

}  // namespace velqara

using velqara::CurrentFatfsBackend;
using velqara::FatfsBackend;

// Each call is served by the installed backend, else answers as the inert
// stub of the header.
#define FORWARD(call, inert)                      \
  do {                                            \
    FatfsBackend* backend = CurrentFatfsBackend(); \
    if (backend == nullptr) return inert;         \
    return backend->call;                         \
  } while (0)

#define FORWARD_VOID(call)                        \
  do {                                            \
    FatfsBackend* backend = CurrentFatfsBackend(); \
    if (backend != nullptr) backend->call;        \
  } while (0)

extern "C" {

FS_FILE* fatfs_FOpen(const char* name, const char* mode) {
  // The whole call is one macro argument, pasted after the backend pointer; its parentheses keep
  // the commas from splitting it. The macro returns on both paths, so nothing placed after it
  // would run.
  FORWARD(Open(name, mode), nullptr);
}
FS_FILE* FS_FOpen(const char* name, const char* mode) {
  return fatfs_FOpen(name, mode);
}
int32_t fatfs_FRead(void* data, uint32_t size, uint32_t count, FS_FILE* file) {
  FORWARD(Read(file, data, size, count, false), 0);
}
int32_t fatfs_FReadAbs(void* data, uint32_t size, uint32_t count,
                       FS_FILE* file) {
  FORWARD(Read(file, data, size, count, true), 0);
}
int32_t FS_FRead(void* data, uint32_t size, uint32_t count, FS_FILE* file) {
  return fatfs_FRead(data, size, count, file);
}
int32_t FS_FReadAbs(void* data, uint32_t size, uint32_t count, FS_FILE* file) {
  return fatfs_FReadAbs(data, size, count, file);
}
uint32_t fatfs_FWrite(const void* data, uint32_t size, uint32_t count,
                      FS_FILE* file) {
  FORWARD(Write(file, data, size, count), 0);
}
uint32_t FS_FWrite(const void* data, uint32_t size, uint32_t count,
                   FS_FILE* file) {
  return fatfs_FWrite(data, size, count, file);
}
int fatfs_FClose(FS_FILE* file) { FORWARD(Close(file), 0); }
int FS_FClose(FS_FILE* file) { return fatfs_FClose(file); }
int fatfs_SetFilePos(FS_FILE* file, int32_t distance, int method) {
  FORWARD(SetPosition(file, distance, method, false), 0);
}
int fatfs_SetAbsFilePos(FS_FILE* file, int32_t distance, int method) {
  FORWARD(SetPosition(file, distance, method, true), 0);
}
int32_t fatfs_GetFilePos(FS_FILE* file) { FORWARD(Position(file, false), 0); }
int32_t fatfs_GetAbsFilePos(FS_FILE* file) { FORWARD(Position(file, true), 0); }
uint32_t fatfs_GetFileSize(FS_FILE* file) { FORWARD(Size(file, false), 0); }
uint32_t fatfs_GetAbsFileSize(FS_FILE* file) { FORWARD(Size(file, true), 0); }
int fatfs_EOF(FS_FILE* file) { FORWARD(AtEnd(file), 0); }
int FS_FEof(FS_FILE* file) { return fatfs_EOF(file); }
int fatfs_SetEndOfFile(FS_FILE* file) { FORWARD(SetEndOfFile(file), 0); }

// Mounting answers 0 with or without a backend and changes nothing; ask fatfs_IsVolumeMounted
// whether a volume is there.
int fatfs_Mount(const char*) { return 0; }
int fatfs_IsVolumeMounted(const char* volume) {
  FORWARD(IsMounted(volume), 0);
}

void fatfs_Umount(const char*) {}
void fatfs_Rename(const char* old_name, const char* new_name) {
  // The backend answers -1 when it cannot rename, but this call is void and drops the result; a
  // caller that must know has to look for the new name itself.
  FORWARD_VOID(Rename(old_name, new_name));
}
void fatfs_Remove(const char*) {}
void fatfs_CalToFileTime(const CALENDAR*, uint32_t*) {}
void fatfs_SetCreationTime(const char*, uint32_t) {}
void fatfs_SetModificationTime(const char*, uint32_t) {}
void fatfs_SetAccessTime(const char*, uint32_t) {}
void fatfs_FileTimeToAnsii(uint32_t, char*) {}
void fatfs_GetPathNameOfOpenedFile(const char* volume, char* name, int index) {
  // The caller passes no size, so its buffer must hold all 256 bytes the backend may fill: up to
  // 255 characters of path and the end. Indexes start at 1, and one out of range writes nothing,
  // so clear the buffer first.
  FORWARD_VOID(OpenFilePath(volume, name, velqara::kFatfsOpenPathSize, index));
}
void fatfs_FindClose(FS_FIND_DATA* find) { FORWARD_VOID(FindClose(find)); }
void FS_FindClose(FS_FIND_DATA* find) { fatfs_FindClose(find); }

int fatfs_MkDir(const char* name) { FORWARD(MakeDir(name), 0); }
int fatfs_RmDir(const char*) { return 0; }
int fatfs_CopyFile(const char*, const char*) { return 0; }
int fatfs_DefragVolume(const char* volume, uint32_t max_free_block,
                       uint32_t max_blocks, uint32_t max_busy_pages) {
  // A positive answer asks for another step, so a loop that repeats while the result is above 0
  // ends at once on the inert 0.
  FORWARD(Defragment(volume, max_free_block, max_blocks, max_busy_pages), 0);
}
int fatfs_RecoverFAT(const char* volume, int check_journal) {
  FORWARD(RecoverFileTable(volume, check_journal), 0);
}

FS_DIR* fatfs_OpenDir(const char* name) { FORWARD(OpenDir(name), nullptr); }
FS_DIR* FS_OpenDir(const char* name) { return fatfs_OpenDir(name); }
int fatfs_CloseDir(FS_DIR* dir) { FORWARD(CloseDir(dir), 0); }
int FS_CloseDir(FS_DIR* dir) { return fatfs_CloseDir(dir); }
int fatfs_FindFirstFile(FS_FIND_DATA* find, const char* path, char* name,
                        int name_size) {
  FORWARD(FindFirst(find, path, name, name_size), 0);
}
int fatfs_FindNextFile(FS_FIND_DATA* find) { FORWARD(FindNext(find), 0); }
int FS_FindFirstFile(FS_FIND_DATA* find, const char* path, char* name,
                     int name_size) {
  return fatfs_FindFirstFile(find, path, name, name_size);
}
int FS_FindNextFile(FS_FIND_DATA* find) { return fatfs_FindNextFile(find); }

int fatfs_GetTimeStamp(const char*, uint32_t*) { return 0; }
int fatfs_GetCreationTime(const char*, uint32_t*) { return 0; }
int fatfs_GetModificationTime(const char*, uint32_t*) { return 0; }
int fatfs_GetAccessTime(const char*, uint32_t*) { return 0; }
int fatfs_GetFileAttributes(const char*) { return 0; }
int fatfs_GetFileTime(const char*, uint32_t*) { return 0; }

int fatfs_GetNumVolumes(void) { return 0; }
int fatfs_GetVolumeName(int, char*, int) { return 0; }
int fatfs_GetNumberOfOpenedFiles(const char* volume) {
  FORWARD(OpenFileCount(volume), 0);
}
int fatfs_GetVolumeInfo(const char* volume, FS_VOLUME_INFO* info) {
  FORWARD(GetVolumeInfo(volume, info), 0);
}
uint32_t fatfs_GetVolumeSize(const char* volume) {
  // The fallback is a size instead of 0, and the free-space call below gives the same one, so a
  // caller that checks for room can go on without a backend.
  FORWARD(VolumeSize(volume), kVolumeSizeBytes);
}
uint32_t fatfs_GetVolumeFreeSpace(const char* volume) {
  FORWARD(VolumeFreeSpace(volume), kVolumeSizeBytes);
}

}  // extern "C"

int isHidden(const char* fileName) {
  if (fileName == nullptr) return 0;
  // Only the text after the last '/' counts: "a/.b" gives 1, "a/.b/c" gives 0 since its last part
  // is "c", and "a/" leaves last on the terminating zero, which is not a dot. The names "." and
  // ".." also give 1.
  const char* slash = strrchr(fileName, '/');
  const char* last = slash != nullptr ? slash + 1 : fileName;
  return last[0] == '.' ? 1 : 0;
}
