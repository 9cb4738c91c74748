// The fiscal-memory store: one folder per register kind, one file per
// register, named by the register's number ("%s/%04d": the first Z reduction
// is /flash/mfreducoesz/0000), each holding the register's text compressed
// with zlib. Files are never changed once written.
//
// MFManager maps a register to its folder and file and reads or writes it
// through the fiscal-memory file system (platform/devices/mffs.h); MFFolder counts a
// folder's files; MFFile reads and writes one file.
//
// Order of use on the report road: MFLoadFromFile (mounts the image file),
// LoadFolders, GetFolderInfo for a kind's count, MFRead for each number
// wanted (skip those that fail), MFFree. A manager that mounted an image
// unmounts it when destroyed, so no exit path leaves the image mounted; a
// mount while another image is mounted fails (the file system's -16).
//
// Threads: the executor and the mode manager share the process-wide
// manager; each MFManager operation holds the fiscal-memory lock
// (storage/mf_lock.h) for its length and tells the mode manager the read
// and write errors it met (and their clearing) after releasing it, in the
// order they happened. MFFile and MFFolder are used under that lock.
//
// Results: MFRead 0 read, 1 failure (negative or unknown number, missing or
// unreadable file, data that does not inflate, a text of another kind), 2
// empty file; a register is left unspecified after a failed read. MFWrite 1
// written, 0 not (the read-only image refuses every write).
#ifndef VELQARA_STORAGE_MF_MANAGER_H_
#define VELQARA_STORAGE_MF_MANAGER_H_

#include "foundation/rtc_time.h"
#include "foundation/thread_annotations.h"
#include "platform/devices/mffs.h"
#include "storage/mf_lock.h"
#include "storage/mf_register.h"

// Capacity of the entry table of a mounted image.
const uint32_t MF_MAX_ROOT_FILES = 10240;
// First inflation buffer of a register file; a text that fills it is
// inflated again into larger buffers, up to MF_MAX_REGISTER_TEXT.
const uint32_t MF_DECOMPRESS_BUFFER_SIZE = 8192;
const uint32_t MF_MAX_REGISTER_TEXT = 1024 * 1024;
// Tries of a register file read, create and write.
const int MF_IO_TRIES = 5;
// Pause after a failed create or write try, in milliseconds.
const int MF_RETRY_PAUSE_MS = 20;

// What reads and writes of the store have to tell the mode manager, kept
// while the fiscal-memory lock is held and told once it is released.
class MFReports {
 public:
  enum Event {
    kReadFailed,      // the file could not be read
    kInflateFailed,   // its data did not inflate
    kRead,            // a register read: clears a read error
    kNoRoom,          // no free space for the file
    kCreateFailed,    // the file could not be created
    kWriteFailed,     // the data could not be written or the file closed
    kWritten,         // a register written: clears a write error
  };
  MFReports() : m_Count(0) {}
  void Add(Event event);
  // Tells each event to the mode manager, in order; call with the lock free.
  void Tell() const;

 private:
  static const int kCapacity = 2 * MF_REGISTER_TYPE_COUNT;
  Event m_Events[kCapacity];
  int m_Count;
};

class MFFile {
 public:
  MFFile();

  // Reads register `index` of the folder `path` into MFReg: 0 read, 1
  // failure, 2 empty file. What to tell the mode manager goes to `reports`.
  int Read(const char* path, int index, MFRegister* MFReg, MFReports* reports);
  // Writes MFReg as register `index` of the folder `path`, setting its
  // number and its write time: `at`, or the clock's date and time when `at`
  // is 0 (either with the clock's summer-time flag). 1 written, 0 not.
  int Write(const char* path, int index, MFRegister* MFReg, RtcAbsoluteTime at,
            MFReports* reports);
  // Size of register `index` of `path`; -1 when it does not exist.
  int GetFileSize(const char* path, int index);

  // Work register into which the folder reads the header of its newest file.
  MFRegister m_MFReg;

 private:
  // Builds m_strName; false when the name would not fit 31 characters.
  bool BuildName(const char* path, int index);

  char m_strName[32];
  RtcAbsoluteTime m_FileModDate;
  struct mffs_stat m_Stat;
  [[maybe_unused]] long m_Size;
};

class MFFolder {
 public:
  MFFolder();

  // Number of registers in the folder, from the name of its last file
  // (its last four characters plus one); 0 when there is none.
  int GetFilesCount();
  // Counts the files and reads the header of the newest one; 0 when that
  // read fails.
  int LoadFiles(MFReports* reports);

  void SetPath(const char* path);
  const char* GetPath() const { return m_strPath; }

  int m_iFileQuantity;
  char m_strPath[43];
  LocalTimeStamp m_DataLast;
  MFFile m_File;
};

class MFManager {
 public:
  MFManager();
  ~MFManager();
  MFManager(const MFManager&) = delete;
  MFManager& operator=(const MFManager&) = delete;

  // Mounts the image file strMfFileName (at most 1023 characters) read-only;
  // the file system's result: 0, -16 another image is mounted, -22 the file
  // cannot be opened, -5 not an image, -12 no memory.
  int MFLoadFromFile(const char* strMfFileName);
  // Unmounts; the file system's result.
  int MFFree();

  // Prepares the eighteen folders and reads the newest header of each; 1, or
  // 0 when a missing folder cannot be created.
  int LoadFolders();
  int MFRead(MFRegister* MFReg);
  // Appends MFReg to its kind's folder, stamped with the instant `at` (0:
  // the clock's, read as it is written).
  int MFWrite(MFRegister* MFReg, RtcAbsoluteTime at = RtcAbsoluteTime());
  // Number of registers of a kind, counted afresh; 0 for an unknown kind.
  int GetFolderInfo(MFRegisterType RegType);

  int GetInit();
  void SetInit(int init);
  int CreateFolder(const char* m_strPath);

  MFFolder m_Folder[MF_REGISTER_TYPE_COUNT] GUARDED_BY(MFMutex);

 private:
  typedef int (MFManager::*RegisterStep)(MFRegister* MFReg, MFReports* reports);
  // Runs `step` on MFReg holding the lock, then tells what it met.
  int RunLocked(RegisterStep step, MFRegister* MFReg);
  int LoadFoldersLocked(MFReports* reports) REQUIRES(MFMutex);
  int ReadLocked(MFRegister* MFReg, MFReports* reports) REQUIRES(MFMutex);
  int WriteLocked(MFRegister* MFReg, RtcAbsoluteTime at, MFReports* reports) REQUIRES(MFMutex);

  int m_Init GUARDED_BY(MFMutex);
  bool m_Mounted GUARDED_BY(MFMutex);  // this manager mounted the image now mounted
};

#endif  // VELQARA_STORAGE_MF_MANAGER_H_
