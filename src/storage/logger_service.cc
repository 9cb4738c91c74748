/*
 * Turns ordinary function calls into messages for two service threads and hands back the answers.
 * Each call packs its arguments into at most five message words, names the operation by a code,
 * and goes through Send, which picks the thread from one of two shared atomic ids and returns the
 * first word of the answered message as an int. Pointers travel as bare addresses, so the memory
 * behind them must stay valid during the call. While an id is negative, calls to that thread
 * return kLoggerServiceAbsent without sending anything.
 */
#include "storage/logger_service.h"

#include <string.h>

#include "foundation/rtc_time.h"

// Negative means no thread to talk to. Send loads the id afresh on each call, so a change takes
// effect from the next message on.
std::atomic<int> logger_tid(-1);
// Used by the three read-error calls at the end, which therefore still work while logger_tid is
// negative.
std::atomic<int> logger_error_tid(-1);

namespace {

using velqara::kLoggerServiceAbsent;

// A pointer or a number as one message word.
template <typename T>
uintptr_t Word(T* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}
uintptr_t Word(uint32_t value) { return value; }
// Widening through intptr_t keeps the sign: -1 fills the whole word with ones and reads back as
// -1, whether the receiver takes it as a word or as an int. The uint32_t overload fills with zeros
// instead.
uintptr_t Word(int value) {
  return static_cast<uintptr_t>(static_cast<intptr_t>(value));
}

// Sends one message to a service thread; -19 when the thread is absent or
// the message fails, else the answer in param[0].
int Send(const std::atomic<int>& service, uint32_t code, uintptr_t p0 = 0,
         uintptr_t p1 = 0, uintptr_t p2 = 0, uintptr_t p3 = 0,
         uintptr_t p4 = 0) {
  // Loaded once, so the id that is tested is also the id that is sent to, even if another thread
  // stores a new one in between.
  int tid = service.load();
  if (tid < 0) return kLoggerServiceAbsent;
  VYR_MSG msg;
  msg.command = code;
  msg.param[0] = p0;
  msg.param[1] = p1;
  msg.param[2] = p2;
  msg.param[3] = p3;
  msg.param[4] = p4;
  // A failed send gives the same result as an absent thread, so callers cannot tell the two apart.
  if (VyrSendMessage(static_cast<TID>(tid), &msg) != 0) {
    return kLoggerServiceAbsent;
  }
  // The answer comes back in the word that carried the first argument, overwriting it in this
  // local message only.
  return static_cast<int>(static_cast<intptr_t>(msg.param[0]));
}

int ToLogger(uint32_t code, uintptr_t p0 = 0, uintptr_t p1 = 0,
             uintptr_t p2 = 0, uintptr_t p3 = 0, uintptr_t p4 = 0) {
  return Send(logger_tid, code, p0, p1, p2, p3, p4);
}

// The signature block of a signed record: at most 32 signature bytes are
// taken, whatever size the caller states.
LogInfo MakeLogInfo(uint8_t size, const unsigned char* signature,
                    uint32_t free_space) {
  LogInfo info;
  // Clearing the block first means that a signature shorter than the maximum is followed by zero
  // bytes.
  memset(&info, 0, sizeof(info));
  // A null signature forces the size to 0, whatever the caller states, so memcpy below is not
  // reached with a null source.
  if (signature == nullptr) size = 0;
  if (size > velqara::kSignatureMax) size = velqara::kSignatureMax;
  info.m_iSignatureSize = size;
  if (size > 0) memcpy(info.m_Signature, signature, size);
  info.m_MFDFreeSpace = free_space;
  return info;
}

// Size, command and two times already take four words, so signature and free space share a block
// passed by address in the fifth. That block lives on this stack frame: the receiver must not keep
// its address after the send returns. Send tests the id again, since it may change after the first
// check.
int SignedEvent(uint32_t code, uint32_t init, uint32_t finish,
                uint32_t free_space, uint8_t signature_size,
                const unsigned char* signature, int command_size,
                const unsigned char* command) {
  if (logger_tid.load() < 0) return kLoggerServiceAbsent;
  LogInfo info = MakeLogInfo(signature_size, signature, free_space);
  return ToLogger(code, Word(init), Word(finish), Word(command_size),
                  Word(command), Word(&info));
}

// A signed record with the start time only: (start, size, command, block).
int InitSignedEvent(uint32_t code, uint32_t init, uint8_t signature_size,
                    const unsigned char* signature, int command_size,
                    const unsigned char* command) {
  // Same early exit as in SignedEvent. Here the block travels in the fourth word, as there is no
  // finish time, and its free space is 0.
  if (logger_tid.load() < 0) return kLoggerServiceAbsent;
  LogInfo info = MakeLogInfo(signature_size, signature, 0);
  return ToLogger(code, Word(init), Word(command_size), Word(command),
                  Word(&info));
}

}  // namespace

using namespace velqara;

// How each shape of journal/log_events.h travels in the message words.
#define VELQARA_SEND_Timeless(code) ToLogger(code, Word(size), Word(cmd))
// These macros use start, finish, size, cmd, sig, sigSize and freeSpace by name, so the parameter
// list of the matching shape must declare them under exactly these names.
#define VELQARA_SEND_InitTime(code) \
  ToLogger(code, Word(start), Word(size), Word(cmd))
#define VELQARA_SEND_FinishTime(code) \
  ToLogger(code, Word(finish), Word(size), Word(cmd))
#define VELQARA_SEND_Times(code) \
  ToLogger(code, Word(start), Word(finish), Word(size), Word(cmd))
#define VELQARA_SEND_Signed(code) \
  SignedEvent(code, start, finish, 0, sigSize, sig, size, cmd)
#define VELQARA_SEND_MFDInfo(code) \
  SignedEvent(code, start, finish, freeSpace, sigSize, sig, size, cmd)
#define VELQARA_SEND_InitSigned(code) \
  InitSignedEvent(code, start, sigSize, sig, size, cmd)
// The shape selects both the parameter list and the send macro, and the message code is formed by
// pasting kLogger before the name; the code and type arguments are not used here. An entry X of
// shape Times becomes int X(...) that sends kLoggerX with start, finish, size and cmd.
#define VELQARA_LOGGER_WRAPPER(name, code, type, shape) \
  int name(VELQARA_LOG_PARAMS_##shape(uint8_t)) {       \
    return VELQARA_SEND_##shape(kLogger##name);         \
  }
// Defines one function per entry of the event list, so a new entry needs a kLogger constant of the
// same name and one of the shapes above.
VELQARA_LOG_EVENTS(VELQARA_LOGGER_WRAPPER)
#undef VELQARA_LOGGER_WRAPPER

int InitLogger() { return ToLogger(kLoggerInit); }

int CreateLogFile(TIME* a_oTimeStamp, int a_iRZCounter, FileHeader* a_pHeader,
                  int a_iInfoCounter) {
  return ToLogger(kLoggerCreateLogFile, Word(a_oTimeStamp), Word(a_iRZCounter),
                  Word(a_pHeader), Word(a_iInfoCounter));
}

int CloseLogFile() { return ToLogger(kLoggerCloseLogFile); }

int LogFiscalData(int a_iSize, const char* text) {
  return ToLogger(kLoggerLogFiscalData, Word(a_iSize), Word(text));
}

int GetLogFileSize() { return ToLogger(kLoggerGetLogFileSize); }
int IsLoggerReady() { return ToLogger(kLoggerIsReady); }
int MarkJournalLost() { return ToLogger(kLoggerMarkJournalLost); }
int GetLoggerCRZ() { return ToLogger(kLoggerGetCRZ); }

// Only the address travels, with no buffer size, so the caller must provide room for the whole
// path.
int GetLoggerFullPath(char* path) {
  return ToLogger(kLoggerGetFullPath, Word(path));
}

int GetMFDTotalSize() { return ToLogger(kLoggerGetMFDTotalSize); }
int GetMFDFreeSpace() { return ToLogger(kLoggerGetMFDFreeSpace); }

int GetVolumeFreeSpace(const char* volume) {
  return ToLogger(kLoggerGetVolumeFreeSpace, Word(volume));
}

// Both overloads send the same code. The third word tells the receiver that the first one points
// to a TIME; the overload by name leaves that word at its default of 0.
int OpenReadFile(TIME* a_oTimeStamp, int a_iRZCounter) {
  return ToLogger(kLoggerOpenReadFile, Word(a_oTimeStamp), Word(a_iRZCounter),
                  kOpenReadByTime);
}

int OpenReadFile(const char* name) {
  return ToLogger(kLoggerOpenReadFile, Word(name), Word(0));
}

int CloseReadFile(int handle) {
  return ToLogger(kLoggerCloseReadFile, Word(handle));
}

int VyrReadFile(int handle, unsigned char* buffer, int size) {
  return ToLogger(kLoggerReadFile, Word(handle), Word(buffer), Word(size));
}

int VyrReadFileAbs(int handle, unsigned char* buffer, int size) {
  return ToLogger(kLoggerReadFileAbs, Word(handle), Word(buffer), Word(size));
}

int GetHeader(int handle, FileHeader* header) {
  int answer = ToLogger(kLoggerGetHeader, Word(handle), Word(header));
  // The service's own answer is dropped: 5 becomes 0, while -19 passes through. A 0 therefore says
  // that the message was answered, not what the answer was.
  return answer == kLoggerServiceAbsent ? answer : 0;
}

int GetReadFileSize(int handle) {
  return ToLogger(kLoggerGetReadFileSize, Word(handle));
}

int GetReadFileAbsSize(int handle) {
  return ToLogger(kLoggerGetReadFileAbsSize, Word(handle));
}

// A negative distance survives the trip because Word(int) extends the sign.
int SetFilePosition(int handle, int DistanceToMove, int MoveMethod) {
  return ToLogger(kLoggerSetFilePosition, Word(handle), Word(DistanceToMove),
                  Word(MoveMethod));
}

int SetAbsFilePosition(int handle, int DistanceToMove, int MoveMethod) {
  return ToLogger(kLoggerSetAbsFilePosition, Word(handle), Word(DistanceToMove),
                  Word(MoveMethod));
}

int ValidateFile(const char* name, SearchParameters* params) {
  return ToLogger(kLoggerValidateFile, Word(name), Word(params));
}

int SetSearchParam(uint32_t a_iSearchMode, uint32_t a_iInitialValue,
                   uint32_t a_iEndValue, SearchParameters* params) {
  int answer = ToLogger(kLoggerSetSearchParam, Word(a_iSearchMode),
                        Word(a_iInitialValue), Word(a_iEndValue), Word(params));
  // As in GetHeader, only a failure to reach the service is reported.
  return answer == kLoggerServiceAbsent ? answer : 0;
}

int GetFilePos(int handle) { return ToLogger(kLoggerGetFilePos, Word(handle)); }

int GetAbsFilePos(int handle) {
  return ToLogger(kLoggerGetAbsFilePos, Word(handle));
}

int IsMounted(const char* volume) {
  return ToLogger(kLoggerIsMounted, Word(volume));
}

int GetLastLogTime() { return ToLogger(kLoggerGetLastLogTime); }

// Reads the 32 bits of an int answer as an unsigned time, since moments from 2^31 seconds on
// arrive negative: -2147483648 becomes 2147483648. The absent answer -19 becomes 4294967277, which
// lies beyond kRtcMaxTime and so gives 0.
uint32_t LastLogMoment(int answer) {
  const uint32_t moment = static_cast<uint32_t>(answer);
  return moment <= kRtcMaxTime ? moment : 0;
}

int VyrCreateFile(const char* name) {
  return ToLogger(kLoggerCreateFile, Word(name));
}

int VyrWriteFile(int handle, const unsigned char* buffer, int size,
                 const char* name) {
  return ToLogger(kLoggerWriteFile, Word(handle), Word(buffer), Word(size),
                  Word(name));
}

int VyrCloseFile(int handle) { return ToLogger(kLoggerCloseFile, Word(handle)); }

int VyrCreateDir(const char* name) {
  return ToLogger(kLoggerCreateDir, Word(name));
}

int RecoverLoggerFromBkp() { return ToLogger(kLoggerRecoverFromBkp); }

int LogEventItem(int a_iSize, const unsigned char* buffer) {
  return ToLogger(kLoggerLogEventItem, Word(a_iSize), Word(buffer));
}

int MFDSync(int a_Aux) { return ToLogger(kLoggerMFDSync, Word(a_Aux)); }

// Fills all five words; a further argument would have to travel in a block passed by address, as
// LogInfo does.
int CreateRecoverLogFile(int a_iRZCounter, FileHeader* a_pHeader,
                         int a_iInfoCounter, int a_RecoverFileType,
                         const char* a_CurrentLogFileName) {
  return ToLogger(kLoggerCreateRecoverLogFile, Word(a_iRZCounter),
                  Word(a_pHeader), Word(a_iInfoCounter),
                  Word(a_RecoverFileType), Word(a_CurrentLogFileName));
}

int ValidateRZFile(const char* name, SearchParameters* params) {
  return ToLogger(kLoggerValidateRZFile, Word(name), Word(params));
}

int DetectLogExtensiontype(const char* name) {
  return ToLogger(kLoggerDetectLogExtensiontype, Word(name));
}

int VyrCreateBigDir(const char* name) {
  return ToLogger(kLoggerCreateBigDir, Word(name));
}

int GetOpenLoggerFullPath(char* path) {
  return ToLogger(kLoggerGetOpenFullPath, Word(path));
}

// The cast to int selects the Word overload for numbers.
int SetLoggerReadError(EMfdErrorCause cause) {
  return Send(logger_error_tid, kLoggerErrorSetReadError,
              Word(static_cast<int>(cause)));
}

// The cause and kLoggerServiceAbsent share one return value, so test for the latter before reading
// the result as a cause.
int GetLoggerReadError() {
  return Send(logger_error_tid, kLoggerErrorGetReadError);
}

int ClearLoggerReadError() {
  return Send(logger_error_tid, kLoggerErrorClearReadError);
}
