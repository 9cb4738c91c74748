// Logger: the printer's journal writer on the journal volume.
//
// It creates the journal file of each Z period with its header, appends
// records in the journal's envelope (journal/journal_format.h; payload
// layout journal/journal_record.h), creates the ".REC" / ".REF" twins,
// closes the file, and after a power failure takes the open file up again.
// It also answers the reads, sizes and positions that the journal's other
// users need on the volume, the newest time journaled and the volume's
// defragmentation.
//
// Every record goes out in one volume write. A journal file is only ever
// appended to and never emptied: creating a file whose path already holds a
// whole header answers -2 and leaves it; a record written short is cut off
// again (-8). After a power failure the file taken up keeps every record it
// holds: only the record that the cut tore (the writer's last write, which
// ends past the file's end: where it began and its length are kept in
// non-volatile memory before each write) is cut off before anything is
// appended. A record damaged otherwise (an unknown type, a length out of its
// kind's limit or past the end, a payload that does not inflate or whose
// fields do not fit) keeps the whole file as it is and puts the writer in
// the read error (status 4), which it holds until the next take-up or file
// creation: no read on the volume clears the journal read error meanwhile
// (HoldJournalReadError, mfd_service.h).
//
// Results are ints: the bytes written by a record writer, 0 or a handle on
// success; negative codes -1 (nothing could be written), -2 (not found or
// not opened; a journal file already there), -5 (header not written), -6
// (no path), -8 (a record written short, LOGGER_WRONG_NR_OF_BYTES_LOGGED),
// -11 (path not built), -12 (no buffer, or the compressed record does not
// fit 4096 bytes), -19 (nothing to recover), -20 (directory not created),
// -22 (invalid argument, a payload above its kind's limit included).
//
// A Logger has no lock: its state belongs to the one thread that serves it
// (the firmware's one writer, g_oLogger, is served by the "LoggerMonitor"
// thread, logger_monitor.h). The analysis of foundation/thread_annotations.h
// knows that thread by the role m_Thread, which it holds while it serves
// (Logger::Serving): every member is guarded by it and every operation on
// the state requires it. The static operations hold no state and may run
// anywhere.
#ifndef VELQARA_JOURNAL_VOLUME_LOGGER_H_
#define VELQARA_JOURNAL_VOLUME_LOGGER_H_

#include <stdint.h>

#include "foundation/thread_annotations.h"
#include "journal/file_header.h"
#include "journal/journal_format.h"
#include "journal/log_events.h"
#include "journal_volume/mfd_service.h"
#include "platform/os/kernel.h"  // TIME

// Writer status: the result of IsLoggerReady.
enum ELoggerStatus {
  LOGGER_NOT_INITIALISED = 0,
  LOGGER_NO_FILE = 1,
  LOGGER_SNAPSHOT_MISSING = 2,
  LOGGER_READY = 3,
  LOGGER_UNREADABLE = 4,  // a record of the file taken up cannot be read
  LOGGER_RECOVERY_FILE = 5
};

// The thread that serves a writer, as the analysis names it; nothing at
// run time.
class CAPABILITY("role") WriterThread {};

class Logger {
 public:
  static const int m_iFilePathSize = 256;

  // Held by the serving thread around each operation it runs for others.
  class SCOPED_CAPABILITY Serving {
   public:
    explicit Serving(Logger& logger) ACQUIRE(logger.m_Thread) { static_cast<void>(logger); }
    ~Serving() RELEASE() {}
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
  };
  WriterThread m_Thread;

  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Lifecycle and files.
  // Takes up the journal file left open by a power failure: 0 with status 1
  // when none was open; otherwise the status of that file (2, 3, 4 or 5)
  // and the result of moving to its end (0). A file whose header cannot be
  // read (a cut at its creation) is let go: 0, nothing open, and creating
  // the period's file writes it anew; a torn last record is cut off; a
  // record that cannot be read (a read error, damage) gives status 4 with
  // every byte kept.
  int Init() REQUIRES(m_Thread);
  // The same after restoring the volume's file table from its backup; the
  // write handle on success.
  int RecoverLoggerFromBkp() REQUIRES(m_Thread);
  // Creates the journal file of the period opened at openTime with CRZ crz
  // and writes the first count elements of header: 0. With a file already
  // open: 0, nothing done. On a failed header write nothing stays open and
  // the file is left empty (-5). A file of the same CRZ that a cut at its
  // creation left without a whole header (the newest of the volume) is
  // taken up: the period's file is made there, whatever day its name
  // tells, so that a period has one file and no empty one stays behind.
  int CreateLogFile(TIME* openTime, int crz, FileHeader* header, int count)
      REQUIRES(m_Thread);
  // Creates the twin of currentName (or of the open or newest journal file)
  // of type 2 (".REC") or any other (".REF"), writes its header and
  // journals into it from now on, the snapshot counted as written: 0.
  int CreateRecoverLogFile(int crz, FileHeader* header, int count, int type,
                           const char* currentName) REQUIRES(m_Thread);
  // Status 1, nothing open; the close result, or 0 when no file was open.
  int CloseLogFile() REQUIRES(m_Thread);
  // 4 while a record of a taken-up file could not be read (or the journal
  // was marked lost); 1 with no file open; 2 until the snapshot is journaled; then 3, or 5 in a ".REC"
  // file.
  int IsLoggerReady() REQUIRES(m_Thread);
  int GetCRZ() const REQUIRES(m_Thread) { return m_iCRZ; }
  // The journal of a printer with a past is missing from the volume: status
  // 4 and the read error held, as for a damaged file, until the next
  // take-up or file creation. 0.
  int MarkJournalLost() REQUIRES(m_Thread);

  // Record writers: the bytes written (head included); -1 when nothing could
  // be written; -8 when the record was written short (and cut off again);
  // -22 for a null command or signature, a size of 0 or less, a signature
  // above 32 bytes or a payload above its kind's limit; -12 when no buffer
  // can be had or the compressed record does not fit 4096 bytes.
  // One writer a row of journal/log_events.h, LogEvent (type 0) first.
#define VELQARA_LOGGER_WRITER(name, code, type, shape) \
  int name(VELQARA_LOG_PARAMS_##shape(int)) REQUIRES(m_Thread);
  VELQARA_LOG_EVENTS(VELQARA_LOGGER_WRITER)
#undef VELQARA_LOGGER_WRITER
  int LogItem(int size, const unsigned char* item) REQUIRES(m_Thread);  // 18
  // Snapshot writers (types 4 and 11): on success status 3 and the payload
  // length; a failed write gives status 2 and its result; a refusal leaves
  // the status.
  int LogFiscalData(int size, const char* text) REQUIRES(m_Thread);
  int LogFiscalDataZlib(int size, const char* text) REQUIRES(m_Thread);

  // Reading on the volume.
  // The journal file of that opening time and CRZ (no directory made), or
  // any file by name, opened for reading: the handle, or -2.
  int OpenReadFile(TIME* time, int crz) REQUIRES(m_Thread);
  int OpenReadFile(const char* name) REQUIRES(m_Thread);
  int CloseReadFile(int handle) REQUIRES(m_Thread);
  // Content and stored-form reads: the bytes read; -2 for handle 0, -22 for
  // a null buffer.
  static int VyrReadFile(int handle, unsigned char* buffer, int n);
  static int VyrReadFileAbs(int handle, unsigned char* buffer, int n);
  // The journal header at the handle's position: 0; -2 when it cannot be
  // read.
  int GetHeader(int handle, FileHeader* header) REQUIRES(m_Thread);
  static int ConstructHeaderFile(FileHeader* header, const unsigned char* bytes,
                                 int n);
  int GetReadFileSize(int handle) REQUIRES(m_Thread);
  int GetReadFileAbsSize(int handle) REQUIRES(m_Thread);
  int SetFilePosition(int handle, int distance, int method) REQUIRES(m_Thread);
  int SetAbsFilePosition(int handle, int distance, int method) REQUIRES(m_Thread);
  int GetFilePos(int handle) REQUIRES(m_Thread);
  int GetAbsFilePos(int handle) REQUIRES(m_Thread);
  int GetLogFileSize() REQUIRES(m_Thread);
  int GetLogFileAbsSize() REQUIRES(m_Thread);
  int GetLogFilePos() REQUIRES(m_Thread);
  // The open file's path, or with none open the newest ".REZ" file's: 0;
  // -22 for a null buffer, -6 when there is none.
  int GetLogFileFullPath(char* buffer) REQUIRES(m_Thread);
  // The open file's path: 0; -6 for a null buffer or no open file.
  int GetOpenLogFileFullPath(char* buffer) REQUIRES(m_Thread);
  uint32_t GetMFDTotalSize() REQUIRES(m_Thread);
  uint32_t GetMFDFreeSpace() REQUIRES(m_Thread);
  int GetVolumeFreeSpace(const char* volume) REQUIRES(m_Thread);
  int IsMounted(const char* volume) REQUIRES(m_Thread);
  // The newest time journaled in the open (else the newest ".REZ") file: the
  // latest record time, or the header's opening time, as the moment's 32
  // bits (negative from 2038 on); 0 when none.
  int GetLastLogTime() REQUIRES(m_Thread);
  // The newest time of the file behind handle (read from its start): 0 when
  // its header cannot be read or a record length is out of its kind's
  // limit; -12 when no buffer can be had.
  int FindFileLastDate(int handle) REQUIRES(m_Thread);
  static int DetectLogExtensiontype(const char* name);

  // Plain volume operations.
  static int VyrCreateFile(const char* name);  // "a+": the handle, or -2
  static int VyrWriteFile(int handle, const unsigned char* buffer, int n,
                          const char* name);
  static int VyrCloseFile(int handle);
  static int VyrCreateDir(const char* name);
  static int VyrCreateBigDir(const char* name);
  // 1 when the directory opens, else 0.
  static int CheckDirCreation(const char* dir);
  // Defragments the journal volume: one step (aux not 0) or four passes.
  int MFDSync(int aux) REQUIRES(m_Thread);

  // Paths. BuildFilePath: the journal path of that opening time and CRZ
  // (size above 255), directories made when createDirs (5 tries each): 0;
  // -22, -20. BuildRecoverFilePath: the ".REC" (type 2) or ".REF" twin of
  // currentName, or of the open or newest journal file: 0, or -22.
  int BuildFilePath(TIME* time, int crz, char* path, int size, int createDirs)
      REQUIRES(m_Thread);
  int BuildRecoverFilePath(char* path, int size, int type,
                           const char* currentName) REQUIRES(m_Thread);

  // Search support: the acceptance rules of the journal file search.
  static void SetSearchParam(uint32_t mode, uint32_t initial, uint32_t end,
                             SearchParameters* params);
  static int ValidateFile(const char* name, SearchParameters* params);
  static int ValidateRZFile(const char* name, SearchParameters* params);

 private:
  // *header_cut (when given) is set when the open file was let go because
  // its header could not be read.
  int Recover(bool from_backup, bool* header_cut = nullptr) REQUIRES(m_Thread);
  int TakeUpOpenFile(bool* header_cut) REQUIRES(m_Thread);
  // Where the last whole record of the file behind `reader` ends, from
  // `start` (the end of the header): the file's size when none is torn,
  // the start of the record the cut tore, or -1 when a record cannot be
  // read (a read error, damage).
  int EndOfWholeRecords(int reader, int start, int size) REQUIRES(m_Thread);
  // Status 4, the read error held, the write position at the file's end: 0.
  int HoldReadError() REQUIRES(m_Thread);
  int WriteHeader(FileHeader* header, int count) REQUIRES(m_Thread);
  // Writes bytes in one volume write at the end of the open file; a short
  // write is cut off again (-8).
  int WriteWhole(const uint8_t* bytes, uint32_t n) REQUIRES(m_Thread);
  int WriteRecord(uint8_t type, const uint8_t* payload, uint32_t length) REQUIRES(m_Thread);
  int LogCommand(uint8_t type, uint32_t start, uint32_t finish,
                 uint32_t freeSpace, int sigSize, const unsigned char* sig,
                 int size, const unsigned char* cmd) REQUIRES(m_Thread);
  int LogSnapshot(uint8_t type, int size, const char* text) REQUIRES(m_Thread);
  int CreateFile(const char* path, FileHeader* header, int count) REQUIRES(m_Thread);
  // The newest journal file of the volume into path (size bytes) when it is
  // the file of CRZ crz and holds less than a header of count elements.
  bool FindHeaderlessFile(int crz, int count, char* path, int size) REQUIRES(m_Thread);
  void ForgetOpenFile() REQUIRES(m_Thread);

  char m_strFilePath[m_iFilePathSize] GUARDED_BY(m_Thread);
  char m_strCurrentDir[10] GUARDED_BY(m_Thread);
  int m_oLogFile GUARDED_BY(m_Thread);
  int m_bFDLogged GUARDED_BY(m_Thread);
  MFDService m_oMFDService GUARDED_BY(m_Thread);
  int m_iCRZ GUARDED_BY(m_Thread);
  int m_iLoggerStatus GUARDED_BY(m_Thread);
};

#endif  // VELQARA_JOURNAL_VOLUME_LOGGER_H_
