// The SD/USB FAT file system of the printer (the journal volume and the USB
// export volume), reached through the fatfs_ and FS_ entry points.
//
// On Linux there is no such volume: no file or directory ever opens,
// nothing is read, written or found, no volume is mounted, and every volume
// reports a size and a free space of kVolumeSizeBytes (so a journal volume
// always looks empty). Output records are never written. The stubs keep no
// state. All functions have C linkage except isHidden.
//
// Tests and tools can put a volume behind these calls through the seam of
// platform/devices/fatfs_backend.h; the answers below are those without one.
#ifndef VELQARA_PLATFORM_DEVICES_FATFS_H_
#define VELQARA_PLATFORM_DEVICES_FATFS_H_

#include <stdint.h>

#include "platform/devices/hardware.h"  // CALENDAR

// Size and free space reported for any volume: 936 MiB.
constexpr uint32_t kVolumeSizeBytes = 0x3A800000u;

extern "C" {

// Open file and open directory of the driver; never produced here.
typedef struct FS_FILE FS_FILE;
typedef struct FS_DIR FS_DIR;

// Directory listing state of the driver.
typedef struct FS_FIND_DATA {
  void* m_Handle;
  char m_FileName[257];
  uint8_t m_Attributes;  // FS_ATTR_DIRECTORY for a directory
} FS_FIND_DATA;

// Attribute of a directory entry that is a directory.
#define FS_ATTR_DIRECTORY 0x10

// Volume information.
typedef struct FS_VOLUME_INFO {
  uint32_t NumTotalClusters;
  uint32_t NumFreeClusters;
  uint16_t SectorsPerCluster;
  uint16_t BytesPerSector;
} FS_VOLUME_INFO;

// Files: no file opens (null); nothing is read or written (0 items). A
// read answers the items read, or -1 on a read error.
FS_FILE* fatfs_FOpen(const char* pFileName, const char* pMode);
FS_FILE* FS_FOpen(const char* pFileName, const char* pMode);
int32_t fatfs_FRead(void* pData, uint32_t Size, uint32_t count, FS_FILE* pFile);
int32_t fatfs_FReadAbs(void* pData, uint32_t Size, uint32_t count,
                       FS_FILE* pFile);
int32_t FS_FRead(void* pData, uint32_t Size, uint32_t count, FS_FILE* pFile);
int32_t FS_FReadAbs(void* pData, uint32_t Size, uint32_t count, FS_FILE* pFile);
uint32_t fatfs_FWrite(const void* pData, uint32_t Size, uint32_t count,
                      FS_FILE* pFile);
uint32_t FS_FWrite(const void* pData, uint32_t Size, uint32_t count,
                   FS_FILE* pFile);
int fatfs_FClose(FS_FILE* pFile);
int FS_FClose(FS_FILE* pFile);
int fatfs_SetFilePos(FS_FILE* pFile, int32_t DistanceToMove, int MoveMethod);
int fatfs_SetAbsFilePos(FS_FILE* pFile, int32_t DistanceToMove, int MoveMethod);
int32_t fatfs_GetFilePos(FS_FILE* pFile);
int32_t fatfs_GetAbsFilePos(FS_FILE* pFile);
uint32_t fatfs_GetFileSize(FS_FILE* pFile);
uint32_t fatfs_GetAbsFileSize(FS_FILE* pFile);
int fatfs_EOF(FS_FILE* pFile);
// Cuts the file at its current position: 0 (nothing is done without a
// volume), or -1 when the volume cannot.
int fatfs_SetEndOfFile(FS_FILE* pFile);
int FS_FEof(FS_FILE* pFile);

// Volumes: none is mounted.
int fatfs_Mount(const char* sVolumeName);
int fatfs_IsVolumeMounted(const char* sVolumeName);

// Operations without a result.
void fatfs_Umount(const char* sVolumeName);
// The file a_oldname takes the name a_newname (a name, no path) in its own
// directory; nothing happens when that cannot be done.
void fatfs_Rename(const char* a_oldname, const char* a_newname);
void fatfs_Remove(const char* pFileName);
void fatfs_CalToFileTime(const CALENDAR* calendar, uint32_t* fileTime);
void fatfs_SetCreationTime(const char* pFileName, uint32_t fileTime);
void fatfs_SetModificationTime(const char* pFileName, uint32_t fileTime);
void fatfs_SetAccessTime(const char* pFileName, uint32_t fileTime);
void fatfs_FileTimeToAnsii(uint32_t fileTime, char* text);
// Writes at most velqara::kFatfsOpenPathSize (256) bytes.
void fatfs_GetPathNameOfOpenedFile(const char* a_sVolumeName, char* a_sFileName,
                                   int a_iFileIndex);
void fatfs_FindClose(FS_FIND_DATA* pfd);
void FS_FindClose(FS_FIND_DATA* pfd);

// Directories and volume maintenance: 0.
int fatfs_MkDir(const char* pDirName);
int fatfs_RmDir(const char* pDirName);
int fatfs_CopyFile(const char* source, const char* destination);
int fatfs_DefragVolume(const char* sVolumeName, uint32_t a_MaxFreeBlock,
                       uint32_t a_MaxBlocksToDefrag,
                       uint32_t a_MaxBusyPagesPerBlock);
int fatfs_RecoverFAT(const char* sVolume, int a_iCheckJournal);

// Listings: no directory opens (null); nothing is found (0).
FS_DIR* fatfs_OpenDir(const char* pDirName);
FS_DIR* FS_OpenDir(const char* pDirName);
int fatfs_CloseDir(FS_DIR* pDir);
int FS_CloseDir(FS_DIR* pDir);
int fatfs_FindFirstFile(FS_FIND_DATA* pfd, const char* sPath, char* sFilename,
                        int sizeofFilename);
int fatfs_FindNextFile(FS_FIND_DATA* pfd);
int FS_FindFirstFile(FS_FIND_DATA* pfd, const char* sPath, char* sFilename,
                     int sizeofFilename);
int FS_FindNextFile(FS_FIND_DATA* pfd);

// Time stamps and attributes: 0, nothing written.
int fatfs_GetTimeStamp(const char* pFileName, uint32_t* timeStamp);
int fatfs_GetCreationTime(const char* pFileName, uint32_t* fileTime);
int fatfs_GetModificationTime(const char* pFileName, uint32_t* fileTime);
int fatfs_GetAccessTime(const char* pFileName, uint32_t* fileTime);
int fatfs_GetFileAttributes(const char* pFileName);
int fatfs_GetFileTime(const char* pFileName, uint32_t* fileTime);

// Volume queries.
int fatfs_GetNumVolumes(void);
int fatfs_GetVolumeName(int index, char* buffer, int size);
int fatfs_GetNumberOfOpenedFiles(const char* a_sVolumeName);
int fatfs_GetVolumeInfo(const char* sVolume, FS_VOLUME_INFO* pInfo);
uint32_t fatfs_GetVolumeSize(const char* sVolume);       // kVolumeSizeBytes
uint32_t fatfs_GetVolumeFreeSpace(const char* sVolume);  // kVolumeSizeBytes

}  // extern "C"

// 1 when the last component of the path (the text after the last '/', or
// the whole name without '/') begins with '.'; 0 otherwise, for a path that
// ends in '/', for the empty name and for null.
int isHidden(const char* fileName);

#endif  // VELQARA_PLATFORM_DEVICES_FATFS_H_
