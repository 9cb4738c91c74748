/*
 * Answers the file-system calls as if no file or directory could be opened: opens return null,
 * transfers count 0, and the rest return 0 or do nothing, except the two volume-size calls. None
 * of these stubs looks at its arguments or keeps any state, so they may be called in any order.
 * Only isHidden, at the end, computes something, and it works from the name alone.
 */
#include "platform/fatfs_stubs.h"

#include <string.h>

extern "C" {

FS_FILE* fatfs_FOpen(const char*, const char*) { return nullptr; }
FS_FILE* FS_FOpen(const char*, const char*) { return nullptr; }
// The buffer is not written, so a caller must go by the count of 0 and not by what the buffer
// holds.
uint32_t fatfs_FRead(void*, uint32_t, uint32_t, FS_FILE*) { return 0; }
uint32_t fatfs_FReadAbs(void*, uint32_t, uint32_t, FS_FILE*) { return 0; }
uint32_t FS_FRead(void*, uint32_t, uint32_t, FS_FILE*) { return 0; }
uint32_t FS_FReadAbs(void*, uint32_t, uint32_t, FS_FILE*) { return 0; }
uint32_t fatfs_FWrite(const void*, uint32_t, uint32_t, FS_FILE*) { return 0; }
uint32_t FS_FWrite(const void*, uint32_t, uint32_t, FS_FILE*) { return 0; }
int fatfs_FClose(FS_FILE*) { return 0; }
int FS_FClose(FS_FILE*) { return 0; }
int fatfs_SetFilePos(FS_FILE*, int32_t, int) { return 0; }
int fatfs_SetAbsFilePos(FS_FILE*, int32_t, int) { return 0; }
int32_t fatfs_GetFilePos(FS_FILE*) { return 0; }
int32_t fatfs_GetAbsFilePos(FS_FILE*) { return 0; }
uint32_t fatfs_GetFileSize(FS_FILE*) { return 0; }
uint32_t fatfs_GetAbsFileSize(FS_FILE*) { return 0; }
// The end of a file is never reported; a read loop must also stop on a count of 0, or it would not
// end.
int fatfs_EOF(FS_FILE*) { return 0; }
int FS_FEof(FS_FILE*) { return 0; }

int fatfs_Mount(const char*) { return 0; }
int fatfs_IsVolumeMounted(const char*) { return 0; }

void fatfs_Umount(const char*) {}
void fatfs_Rename(const char*, const char*) {}
void fatfs_Remove(const char*) {}
// Output parameters are left untouched here and in the other stubs that take them, so a caller
// that reads one afterwards must have set it beforehand.
void fatfs_CalToFileTime(const CALENDAR*, uint32_t*) {}
void fatfs_SetCreationTime(const char*, uint32_t) {}
void fatfs_SetModificationTime(const char*, uint32_t) {}
void fatfs_SetAccessTime(const char*, uint32_t) {}
void fatfs_FileTimeToAnsii(uint32_t, char*) {}
void fatfs_GetPathNameOfOpenedFile(const char*, char*, int) {}
void fatfs_FindClose(FS_FIND_DATA*) {}
void FS_FindClose(FS_FIND_DATA*) {}

int fatfs_MkDir(const char*) { return 0; }
int fatfs_RmDir(const char*) { return 0; }
int fatfs_CopyFile(const char*, const char*) { return 0; }
int fatfs_DefragVolume(const char*, uint32_t, uint32_t, uint32_t) { return 0; }
int fatfs_RecoverFAT(const char*, int) { return 0; }

FS_DIR* fatfs_OpenDir(const char*) { return nullptr; }
FS_DIR* FS_OpenDir(const char*) { return nullptr; }
int fatfs_CloseDir(FS_DIR*) { return 0; }
int FS_CloseDir(FS_DIR*) { return 0; }
int fatfs_FindFirstFile(FS_FIND_DATA*, const char*, char*, int) { return 0; }
int fatfs_FindNextFile(FS_FIND_DATA*) { return 0; }
int FS_FindFirstFile(FS_FIND_DATA*, const char*, char*, int) { return 0; }
int FS_FindNextFile(FS_FIND_DATA*) { return 0; }

int fatfs_GetTimeStamp(const char*, uint32_t*) { return 0; }
int fatfs_GetCreationTime(const char*, uint32_t*) { return 0; }
int fatfs_GetModificationTime(const char*, uint32_t*) { return 0; }
int fatfs_GetAccessTime(const char*, uint32_t*) { return 0; }
int fatfs_GetFileAttributes(const char*) { return 0; }
int fatfs_GetFileTime(const char*, uint32_t*) { return 0; }

int fatfs_GetNumVolumes(void) { return 0; }
int fatfs_GetVolumeName(int, char*, int) { return 0; }
int fatfs_GetNumberOfOpenedFiles(const char*) { return 0; }
int fatfs_GetVolumeInfo(const char*, FS_VOLUME_INFO*) { return 0; }
// Size and free space are the same figure, so used space computed as their difference is 0.
uint32_t fatfs_GetVolumeSize(const char*) { return kVolumeSizeBytes; }
uint32_t fatfs_GetVolumeFreeSpace(const char*) { return kVolumeSizeBytes; }

}  // extern "C"

// Looks at the first character after the last '/': "dir/.cfg" gives 1 and ".dir/file" gives 0. A
// path that ends in '/' has an empty last part and gives 0, as null does.
int isHidden(const char* fileName) {
  if (fileName == nullptr) return 0;
  const char* slash = strrchr(fileName, '/');
  const char* last = slash != nullptr ? slash + 1 : fileName;
  return last[0] == '.' ? 1 : 0;
}
