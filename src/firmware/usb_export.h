// The export of the printer's fiscal files to a USB stick (the volume
// "tum:0:"), for a computer to read them: up to four files, each closed by
// the signed XML information footer over the MD5 of its content.
//
//   "tum:0:<stem>.MF"       the fiscal-memory image
//   "tum:0:SB<stem>.BIN"    the basic-software image of the serial flash
//   "tum:0:CP<stem>.TXT"    the public keys as XML text
//   "tum:0:<stem>.MFD"      the journal files
//
// where <stem> is the serial number, "_", the date as yyyymmdd, "_", the
// time as hhmmss. The MF, MFD and SB files are laid out by the download
// pieces (firmware/download_format.h), so each equals the download stream
// of the same selection up to its footer's date and time. All output goes
// through a 1 MiB write cache; the console shows the progress and outcome.
//
// A part that fails stops the parts after it; its file stays on the stick
// without a footer. Journal bytes that cannot be read, a journal file that
// cannot be opened and a journal walk that cannot be started fail the
// journal part: nothing stands in for missing journal bytes.
//
// Runs on the console shell's thread and takes no executor lock; the
// journal is read through the logger thread. Exports run one at a time
// (they share one work buffer); a second waits for the first.
#ifndef VELQARA_FIRMWARE_USB_EXPORT_H_
#define VELQARA_FIRMWARE_USB_EXPORT_H_

#include <stdint.h>

#include "foundation/md5.h"
#include "journal/journal_format.h"  // SearchParameters
#include "platform/devices/fatfs.h"
#include "platform/devices/prn_buffer.h"

class FilesIterator;

class CExport_to_Pendrive {
 public:
  // Type bits of ExportFiles.
  enum {
    kExportMF = 1,
    kExportMFD = 2,
    kExportSB = 4,     // 4 or 8: the SB image and the public keys together
    kExportKeys = 8,
  };
  // Outcomes.
  enum {
    kDone = 0,
    kNoJournalFiles = -2,
    kWriteFailed = -5,
    kFailed = -11,
    kNoMemory = -12,
  };
  static constexpr int kWorkBufferSize = 1048576;
  // The fiscal memory's share of the space check.
  static constexpr uint32_t kFiscalMemoryBytes = 0xC00000;

  CExport_to_Pendrive();
  ~CExport_to_Pendrive();  // releases a cache still held
  CExport_to_Pendrive(const CExport_to_Pendrive&) = delete;
  CExport_to_Pendrive& operator=(const CExport_to_Pendrive&) = delete;

  // Writes the files `type` selects; the journal between the two times
  // (seconds since 1970), all of it when either is 0. Always 1: the outcome
  // is printed.
  int ExportFiles(int type, int a_iInitialDateInSeconds, int a_iEndDateInSeconds);

  // The steps of ExportFiles.
  // Names the files, lights the download indicator, prints the start and
  // takes the cache: 0, or kNoMemory.
  int Open();
  // Releases the cache and the walk, puts the indicator out and prints the
  // outcome of `a_ErrorCode`; 1.
  int Close(int a_ErrorCode);
  // 0 or kFailed.
  int MF();
  // 0, kNoJournalFiles (the selection holds no file; no file is made) or
  // kFailed.
  int MFD(int a_iSearchMode, int a_iInitialValue, int a_iEndValue);
  // 1 when written, else 0.
  int SB();
  int PublicKeys();

  // The write cache. StartCache keeps a buffer of at least `size` bytes
  // (0, or kNoMemory); WriteFileCache takes `size` bytes, writing the cache
  // whole each time it fills (size, or kWriteFailed); CloseFileCache writes
  // what waits and closes the file in every case (1 when all was written,
  // else 0).
  int StartCache(int size);
  void StopCache();
  int WriteFileCache(FS_FILE* file, const char* data, int size);
  int CloseFileCache(FS_FILE* file);

  // The name stem Open made.
  const char* stem() const { return m_SerialDateTime; }

 private:
  // Opens "tum:0:<prefix><stem><suffix>" for appending; null on failure.
  FS_FILE* OpenOutput(const char* prefix, const char* suffix);
  // Writes, and adds to `md5` when given: false on a short write.
  bool Put(FS_FILE* file, const uint8_t* data, int size, MD5_CTX* md5);
  // Writes `block` (none when null) and the footer of `kind` behind it,
  // both laid out at `out` (`room` bytes): false on a short write.
  bool PutFooter(FS_FILE* file, const char* kind, const uint8_t* block, int block_size,
                 MD5_CTX* md5, uint8_t* out, int room);
  // The journal files from `first` on, the end block and the footer.
  int CopyJournalFiles(FS_FILE* file, const char* first);

  FS_FILE* m_oPendriveHandler;  // the file of the part being written
  char m_SerialDateTime[64];
  FilesIterator* m_oFilesIterator;
  SearchParameters m_oSearchParameters;
  PRN_BUFFER* m_Cache;
  int32_t m_CacheCapacity;
  int32_t m_CacheSize;
  int32_t m_CachePos;
};

// The console command "export": ExportFiles(15, 0, 0) on an exporter of
// its own; its arguments are ignored; 0.
int export_cmd(int argc, char** argv);

#endif  // VELQARA_FIRMWARE_USB_EXPORT_H_
