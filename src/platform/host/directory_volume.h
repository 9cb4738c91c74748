// DirectoryVolume: a FAT volume of the printer kept in a host directory,
// served through the fatfs_ / FS_ calls once installed as the Board's
// `fatfs` (platform/devices/board.h).
//
//   DirectoryVolume volume("/tmp/x");     // the volume "\" is /tmp/x
//   volume.MapVolume("tum:0:", "/tmp/y"); // "tum:0:\a.txt" is /tmp/y/a.txt
//   velqara::ChangeBoard(&velqara::Board::fatfs, &volume);
//
// A volume mapped to another directory (the USB volume "tum:0:") is mounted
// while its directory exists: removing the directory unplugs it.
//
// As the printer's driver does: '\' and '/' both separate path components;
// names are matched regardless of case (a new file keeps the case it was
// created with); each directory lists its entries in creation order,
// directories with the attribute FS_ATTR_DIRECTORY, and every directory but a
// volume's root lists "." and ".." first. The stored form of a file is its
// content. Paths never leave the volume's directory: ".." is refused.
//
// Files open for writing are recorded in a hidden file of the volume's
// directory, so that a power cut (PowerCut, then a new DirectoryVolume over
// the same directory) leaves them counted by OpenFileCount / OpenFilePath,
// numbered from 1 in opening order; a record that cannot be written whole
// (a full host disk) leaves the one before. Host names beginning with '.'
// are never listed (the volume keeps its own records in such files).
//
// A file removed from the host directory while open for writing (or the
// directory with it, as a host may do under a running printer) takes no
// more writes: each writes nothing and answers 0, as a volume gone does.
//
// Faults injected: volume size and free space, short or zero writes, read
// errors, failed directory creations, whether files open for writing are
// listed. Every operation holds
// one lock: the volume may be used from several threads. The volume knows
// nothing of what its files hold.
#ifndef VELQARA_PLATFORM_HOST_DIRECTORY_VOLUME_H_
#define VELQARA_PLATFORM_HOST_DIRECTORY_VOLUME_H_

#include <stdint.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/devices/fatfs_backend.h"

namespace velqara {

class DirectoryVolume : public FatfsBackend {
 public:
  // Serves the volume "\" from `root`, an existing host directory; reads the
  // record of files left open by an earlier volume over it.
  explicit DirectoryVolume(const std::string& root);
  // Closes its host files (nothing more is written: what was open stays
  // recorded as open) and frees its handles and listings.
  ~DirectoryVolume() override;
  DirectoryVolume(const DirectoryVolume&) = delete;
  DirectoryVolume& operator=(const DirectoryVolume&) = delete;

  // Serves the volume `name` (as in "tum:0:") from `directory`; a path that
  // begins with the name (any case) is on that volume, any other on "\".
  void MapVolume(const std::string& name, const std::string& directory);

  // Fault injection.
  // Size reported for every volume (default kVolumeSizeBytes).
  void SetVolumeSize(uint32_t bytes);
  // Free space reported (default: the size less the bytes of the files).
  void SetFreeSpace(uint32_t bytes);
  // Free space reported for the volume `name` alone; it takes precedence.
  void SetFreeSpace(const std::string& name, uint32_t bytes);
  // Each next write transfers at most the next count of the list (0: a zero
  // write); once the list is used up, writes are whole again.
  void LimitWrites(const std::vector<uint32_t>& counts);
  // After `after` more reads, the next `count` reads answer -1 (a read
  // error).
  void FailReads(int count, int after = 0);
  // The next `count` directory creations fail (nothing is created).
  void FailMakeDirs(int count);
  // Whether files open for writing appear in listings (default yes).
  void ListFilesOpenForWriting(bool listed);
  // Power cut: every open file is dropped without being closed (later calls
  // with it fail), and the last write, when `kept` is below its length,
  // keeps only its first `kept` bytes. The record of open files stays.
  void PowerCut(uint32_t kept = UINT32_MAX);

  // Calls seen, for tests.
  int write_calls() const;
  int read_calls() const;

  // FatfsBackend.
  FS_FILE* Open(const char* path, const char* mode) override;
  int32_t Read(FS_FILE* file, void* data, uint32_t size, uint32_t count,
               bool stored) override;
  uint32_t Write(FS_FILE* file, const void* data, uint32_t size,
                 uint32_t count) override;
  int Close(FS_FILE* file) override;
  int SetPosition(FS_FILE* file, int32_t distance, int method,
                  bool stored) override;
  int32_t Position(FS_FILE* file, bool stored) override;
  uint32_t Size(FS_FILE* file, bool stored) override;
  int AtEnd(FS_FILE* file) override;
  int SetEndOfFile(FS_FILE* file) override;
  int Rename(const char* path, const char* new_name) override;
  int MakeDir(const char* path) override;
  FS_DIR* OpenDir(const char* path) override;
  int CloseDir(FS_DIR* dir) override;
  int FindFirst(FS_FIND_DATA* find, const char* path, char* name,
                int name_size) override;
  int FindNext(FS_FIND_DATA* find) override;
  void FindClose(FS_FIND_DATA* find) override;
  int IsMounted(const char* volume) override;
  int GetVolumeInfo(const char* volume, FS_VOLUME_INFO* info) override;
  uint32_t VolumeSize(const char* volume) override;
  uint32_t VolumeFreeSpace(const char* volume) override;
  int OpenFileCount(const char* volume) override;
  void OpenFilePath(const char* volume, char* name, int name_size,
                    int index) override;
  int RecoverFileTable(const char* volume, int check_journal) override;
  int Defragment(const char* volume, uint32_t max_free_block,
                 uint32_t max_blocks, uint32_t max_busy_pages) override;
  int TimeToCalendar(const TIME* time, CALENDAR* calendar) override;
  int CalendarToTime(const CALENDAR* calendar, TIME* time) override;

  struct Mapping {
    std::string name;       // volume name, "\" for the journal volume
    std::string directory;  // host directory
    bool free_space_set;
    uint32_t free_space;
  };
  struct Entry {
    std::string name;
    bool directory;
  };
  struct Listing;
  // A file open for writing, as recorded.
  struct OpenRecord {
    std::string volume;
    std::string path;       // as the opener gave it
    std::string host_path;
    FS_FILE* owner;         // null: left open by an earlier volume
  };
  // The last write, to tear it at a power cut.
  struct LastWrite {
    bool valid;
    std::string host_path;
    uint64_t offset;
    uint64_t old_size;
    std::string old_bytes;  // what the write covered of the old content
    uint32_t length;
  };

 private:
  const Mapping* VolumeOf(const char* path, const char** rest) const;
  const Mapping* VolumeNamed(const char* name) const;
  // The host path of a volume path; false when it would leave the volume.
  bool Resolve(const char* path, std::string* host, const Mapping** volume,
               std::string* leaf) const;
  std::vector<Entry> ListHost(const std::string& directory, bool root);
  void RecordCreated(const std::string& directory, const std::string& name);
  void SaveOpenRecords() const;
  void LoadOpenRecords();
  bool IsLive(FS_FILE* file) const;
  bool IsOpenForWriting(const std::string& host_path) const;

  mutable std::mutex lock_;
  std::vector<Mapping> volumes_;
  std::set<FS_FILE*> files_;        // open, and dropped by a power cut
  std::set<FS_DIR*> dirs_;
  std::set<Listing*> listings_;
  std::vector<OpenRecord> open_records_;
  LastWrite last_write_;
  uint32_t volume_size_;
  bool free_space_set_;
  uint32_t free_space_;
  std::deque<uint32_t> write_limits_;
  int failing_reads_;
  int reads_before_failing_;
  int failing_make_dirs_;
  bool list_open_files_;
  int write_calls_;
  int read_calls_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_DIRECTORY_VOLUME_H_
