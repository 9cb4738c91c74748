// The journal logger service: C-callable wrappers over the "LoggerMonitor"
// thread, which owns the journal writer, and the "LoggerErrorMonitor"
// thread, which keeps the journal read-error state.
//
// Each wrapper sends one synchronous message (command = its code below,
// arguments in param[0..4], answer in param[0]) and returns the answer. When
// the thread was never started (its id is -1: always so inside the library)
// or the message fails, it returns -19 at once and touches nothing. Buffers,
// headers, names and parameter blocks travel by address; the synchronous
// send keeps them valid until the answer. An unknown code is answered -40 by
// the threads.

#ifndef VELQARA_STORAGE_LOGGER_SERVICE_H_
#define VELQARA_STORAGE_LOGGER_SERVICE_H_

#include <stdint.h>

#include <atomic>

#include "journal/file_header.h"
#include "journal/journal_format.h"
#include "journal/log_events.h"
#include "platform/os/kernel.h"

// Thread ids of the two services; -1 until their threads are started.
// Sequentially consistent atomics: stored by the start and the stop
// (journal_volume/logger_monitor.h), loaded by every wrapper.
extern std::atomic<int> logger_tid;
extern std::atomic<int> logger_error_tid;

// The signature block of signed records, built by the wrapper on its stack.
struct LogInfo {
  uint8_t m_iSignatureSize;
  uint8_t m_Signature[velqara::kSignatureMax];
  uint32_t m_MFDFreeSpace;
};

// Journal error causes (equal to the extended mode causes of the journal
// errors).
enum EMfdErrorCause {
  LOGGER_WRITE_ERROR = 1,
  LOGGER_READ_ERROR = 2,
  LOGGER_WRONG_DATA_LOGGED = 4,
  LOGGER_WRONG_NR_OF_BYTES_LOGGED = 8
};

namespace velqara {

// Message codes of "LoggerMonitor"; those of the record writers come from
// journal/log_events.h.
enum LoggerMonitorCode {
#define VELQARA_LOGGER_CODE(name, code, type, shape) kLogger##name = code,
  VELQARA_LOG_EVENTS(VELQARA_LOGGER_CODE)
#undef VELQARA_LOGGER_CODE
  kLoggerInit = 1,
  kLoggerCreateLogFile = 2,
  kLoggerCloseLogFile = 3,
  kLoggerLogFiscalData = 8,
  kLoggerGetLogFileSize = 11,
  kLoggerIsReady = 12,
  kLoggerGetCRZ = 13,
  kLoggerGetFullPath = 14,
  kLoggerGetMFDTotalSize = 15,
  kLoggerGetMFDFreeSpace = 16,
  kLoggerGetVolumeFreeSpace = 17,
  kLoggerOpenReadFile = 18,
  kLoggerCloseReadFile = 19,
  kLoggerReadFile = 20,
  kLoggerReadFileAbs = 21,
  kLoggerGetHeader = 22,
  kLoggerGetReadFileSize = 23,
  kLoggerGetReadFileAbsSize = 24,
  kLoggerSetFilePosition = 25,
  kLoggerSetAbsFilePosition = 26,
  kLoggerValidateFile = 27,
  kLoggerSetSearchParam = 28,
  kLoggerGetFilePos = 29,
  kLoggerGetAbsFilePos = 30,
  kLoggerIsMounted = 31,
  kLoggerGetLastLogTime = 32,
  kLoggerCreateFile = 33,
  kLoggerWriteFile = 34,
  kLoggerCloseFile = 35,
  kLoggerCreateDir = 36,
  kLoggerRecoverFromBkp = 37,
  kLoggerLogEventItem = 46,
  kLoggerMFDSync = 48,
  kLoggerCreateRecoverLogFile = 49,
  kLoggerValidateRZFile = 50,
  kLoggerDetectLogExtensiontype = 51,
  kLoggerCreateBigDir = 52,
  kLoggerGetOpenFullPath = 64,
  kLoggerMarkJournalLost = 96  // this firmware's own
};

// Message codes of "LoggerErrorMonitor".
enum LoggerErrorMonitorCode {
  kLoggerErrorSetReadError = 1,
  kLoggerErrorGetReadError = 2,
  kLoggerErrorClearReadError = 16
};

// Answer of either thread to a code it does not know.
const int kLoggerUnknownCode = -40;
// Answer of every wrapper while its thread is absent.
const int kLoggerServiceAbsent = -19;
// Third word of kLoggerOpenReadFile: the file is named by its opening time
// and CRZ (any CRZ, 0 included), not by its path.
const uintptr_t kOpenReadByTime = 1;

}  // namespace velqara

// Wrappers of "LoggerMonitor".
int InitLogger();
int CreateLogFile(TIME* a_oTimeStamp, int a_iRZCounter, FileHeader* a_pHeader,
                  int a_iInfoCounter);
int CloseLogFile();
// The record writers, one a row of journal/log_events.h.
#define VELQARA_LOGGER_WRAPPER(name, code, type, shape) \
  int name(VELQARA_LOG_PARAMS_##shape(uint8_t));
VELQARA_LOG_EVENTS(VELQARA_LOGGER_WRAPPER)
#undef VELQARA_LOGGER_WRAPPER
int LogFiscalData(int a_iSize, const char* text);
int GetLogFileSize();
int IsLoggerReady();
int GetLoggerCRZ();
int GetLoggerFullPath(char* path);
int GetMFDTotalSize();
int GetMFDFreeSpace();
int GetVolumeFreeSpace(const char* volume);
// The journal file of that opening time and CRZ, or a file by path, opened
// for reading: the handle, or -2.
int OpenReadFile(TIME* a_oTimeStamp, int a_iRZCounter);
int OpenReadFile(const char* name);
int CloseReadFile(int handle);
int VyrReadFile(int handle, unsigned char* buffer, int size);
int VyrReadFileAbs(int handle, unsigned char* buffer, int size);
int GetHeader(int handle, FileHeader* header);  // 0 once the thread answered
int GetReadFileSize(int handle);
int GetReadFileAbsSize(int handle);
int SetFilePosition(int handle, int DistanceToMove, int MoveMethod);
int SetAbsFilePosition(int handle, int DistanceToMove, int MoveMethod);
int ValidateFile(const char* name, SearchParameters* params);
// 0 once the thread answered.
int SetSearchParam(uint32_t a_iSearchMode, uint32_t a_iInitialValue,
                   uint32_t a_iEndValue, SearchParameters* params);
int GetFilePos(int handle);
int GetAbsFilePos(int handle);
int IsMounted(const char* volume);
// The journal's newest time: the moment's 32 bits as an int (so a moment
// from 2038-01-19 03:14:08 on is negative), 0 when none, or the service's
// negative code. LastLogMoment reads such an answer.
int GetLastLogTime();
// The moment of a GetLastLogTime answer; 0 for none and for a code (codes
// read as no moment the clock can hold).
uint32_t LastLogMoment(int answer);
int VyrCreateFile(const char* name);
int VyrWriteFile(int handle, const unsigned char* buffer, int size,
                 const char* name);
int VyrCloseFile(int handle);
int VyrCreateDir(const char* name);
int RecoverLoggerFromBkp();
int LogEventItem(int a_iSize, const unsigned char* buffer);
int MFDSync(int a_Aux);
int CreateRecoverLogFile(int a_iRZCounter, FileHeader* a_pHeader,
                         int a_iInfoCounter, int a_RecoverFileType,
                         const char* a_CurrentLogFileName);
int ValidateRZFile(const char* name, SearchParameters* params);
// The service's form of the name classification (the rule itself is
// velqara::DetectLogExtensiontype in journal/journal_format.h).
int DetectLogExtensiontype(const char* name);
int VyrCreateBigDir(const char* name);
int GetOpenLoggerFullPath(char* path);
// The journal of a printer with a past is missing from the volume: the
// writer holds the journal read error (status 4) as for a damaged file.
int MarkJournalLost();

// Wrappers of "LoggerErrorMonitor".
int SetLoggerReadError(EMfdErrorCause cause);
// 1 when the journal read error is set in the operating modes, else 0.
int GetLoggerReadError();
int ClearLoggerReadError();

#endif  // VELQARA_STORAGE_LOGGER_SERVICE_H_
