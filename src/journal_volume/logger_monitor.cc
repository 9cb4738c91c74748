/*
 * Runs the journal writer's operations and the journal read error's operations on two service
 * threads, so that callers reach them by message. Each thread sits in Serve: it takes a message,
 * passes it to its dispatcher, puts the result in the first parameter word and replies. The
 * writer's dispatcher looks the code up in kLoggerRows, whose small functions turn message words
 * into typed arguments; the error dispatcher is a plain switch. StartLogMonitor publishes the
 * thread ids in logger_tid and logger_error_tid, and StopLogMonitor sets them back to -1, which
 * both functions read as not running.
 */
#include "journal_volume/logger_monitor.h"

#include <initializer_list>

#include "foundation/code_rows.h"
#include "modes/mode_record.h"
#include "modes/mode_requests.h"
#include "platform/os/kernel.h"
#include "storage/logger_service.h"

Logger g_oLogger;

namespace velqara {

// With a cap of 936 MiB, a 1024 MiB volume with 200 MiB free has 824 used and answers 112; with 50
// MiB free it has 974 used and answers 0. A 512 MiB volume with 100 MiB free answers 100
// unchanged.
uint32_t CappedFreeSpace(uint32_t free_bytes, uint32_t total) {
  uint32_t used = total - free_bytes;
  // This test must come first: it guarantees used is below the cap, so the unsigned subtraction on
  // the next line cannot wrap to a huge value.
  if (used >= kLoggerVolumeCap) return 0;
  if (total >= kLoggerVolumeCap) return kLoggerVolumeCap - used;
  return free_bytes;
}

}  // namespace velqara

namespace {

using namespace velqara;

const int kThreadPriority = 4;
const unsigned kThreadStack = 0x10000;
const int kAlreadyStarted = -17;

// Message words as the operation's arguments.
template <typename T>
T* Ptr(uintptr_t word) {
  // The word is a raw address, not a copy, so an operation reads and writes the sender's own
  // memory through it.
  return reinterpret_cast<T*>(word);
}
int Int(uintptr_t word) {
  // Keeps the low 32 bits with their sign, so a word that was widened from -1 comes back as -1.
  return static_cast<int>(static_cast<intptr_t>(word));
}
uint32_t U32(uintptr_t word) { return static_cast<uint32_t>(word); }
typedef const unsigned char Byte;

// The signature block of a signed record: its size and bytes (and the free
// space); a missing block is refused as a missing signature.
const LogInfo* Info(uintptr_t word) { return Ptr<const LogInfo>(word); }
// Answered before the operation is called, so a request without its block leaves the writer
// untouched.
const int kNoSignature = -22;

// The rows' lambdas capture nothing and so convert to this plain function pointer, which lets the
// table be constexpr. p is the message's parameter array.
typedef int (*LoggerOperation)(Logger& l, const uintptr_t* p);
struct LoggerRow {
  uint32_t code;
  LoggerOperation run;
};

// How each shape of journal/log_events.h is read from the message words
// (as the service's wrappers put them).
#define VELQARA_RUN_Timeless(name) return l.name(Int(p[0]), Ptr<Byte>(p[1]));
// The time takes the first word, so size and data move up by one compared with Timeless.
#define VELQARA_RUN_InitTime(name) \
  return l.name(U32(p[0]), Int(p[1]), Ptr<Byte>(p[2]));
#define VELQARA_RUN_FinishTime(name) VELQARA_RUN_InitTime(name)
#define VELQARA_RUN_Times(name) \
  return l.name(U32(p[0]), U32(p[1]), Int(p[2]), Ptr<Byte>(p[3]));
// The message carries the block in its last word, but the operation takes the signature before the
// data; the order of p[] here is therefore not the order of the arguments.
#define VELQARA_RUN_Signed(name)                                            \
  const LogInfo* info = Info(p[4]);                                         \
  if (info == nullptr) return kNoSignature;                                 \
  return l.name(U32(p[0]), U32(p[1]), info->m_iSignatureSize,               \
                info->m_Signature, Int(p[2]), Ptr<Byte>(p[3]));
// Same words as Signed, with the block's free space passed as an extra argument ahead of the
// signature.
#define VELQARA_RUN_MFDInfo(name)                                           \
  const LogInfo* info = Info(p[4]);                                         \
  if (info == nullptr) return kNoSignature;                                 \
  return l.name(U32(p[0]), U32(p[1]), info->m_MFDFreeSpace,                 \
                info->m_iSignatureSize, info->m_Signature, Int(p[2]),       \
                Ptr<Byte>(p[3]));
// There is one time word instead of two, so each later word sits one place lower and the block is
// in p[3], not p[4].
#define VELQARA_RUN_InitSigned(name)                                        \
  const LogInfo* info = Info(p[3]);                                         \
  if (info == nullptr) return kNoSignature;                                 \
  return l.name(U32(p[0]), info->m_iSignatureSize, info->m_Signature,       \
                Int(p[1]), Ptr<Byte>(p[2]));
// Expanded once per entry of VELQARA_LOG_EVENTS. name gives both the message code (kLogger plus
// name) and the Logger method to call, and shape picks the VELQARA_RUN_ macro; code and type are
// not used in the expansion.
#define VELQARA_LOGGER_ROW(name, code, type, shape)                 \
  {kLogger##name, [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) { \
     VELQARA_RUN_##shape(name)                                             \
   }},

// What "LoggerMonitor" runs for each code, with the words p[0..4]; the
// record writers first. An operation on the writer's state requires the
// serving thread's role.
constexpr LoggerRow kLoggerRows[] = {
    VELQARA_LOG_EVENTS(VELQARA_LOGGER_ROW)
    {kLoggerInit, [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) { return l.Init(); }},
    {kLoggerCreateLogFile,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.CreateLogFile(Ptr<TIME>(p[0]), Int(p[1]), Ptr<FileHeader>(p[2]),
                              Int(p[3]));
     }},
    {kLoggerCloseLogFile,
     [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) { return l.CloseLogFile(); }},
    {kLoggerLogFiscalData,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.LogFiscalDataZlib(Int(p[0]), Ptr<const char>(p[1]));
     }},
    {kLoggerGetLogFileSize,
     [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) { return l.GetLogFileSize(); }},
    {kLoggerIsReady,
     [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) { return l.IsLoggerReady(); }},
    {kLoggerGetCRZ, [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) { return l.GetCRZ(); }},
    {kLoggerGetFullPath,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.GetLogFileFullPath(Ptr<char>(p[0]));
     }},
    {kLoggerGetMFDTotalSize,
     [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) {
       uint32_t total = l.GetMFDTotalSize();
       // Clamping also keeps the answer positive as an int: the cap, 981467136, is below 2^31, so
       // a large volume cannot look like a negative error code.
       return static_cast<int>(total < kLoggerVolumeCap ? total
                                                        : kLoggerVolumeCap);
     }},
    {kLoggerGetMFDFreeSpace,
     [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) {
       uint32_t free_bytes = l.GetMFDFreeSpace();
       // Takes the real total, not the clamped one. For 1024 MiB with 200 free, a total clamped to
       // 936 would make the used space 736 and the answer 200 instead of 112.
       return static_cast<int>(CappedFreeSpace(free_bytes, l.GetMFDTotalSize()));
     }},
    {kLoggerGetVolumeFreeSpace,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.GetVolumeFreeSpace(Ptr<const char>(p[0]));
     }},
    {kLoggerOpenReadFile,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       // p[2] decides what p[0] points to: a TIME, with p[1] as its companion number, or else a
       // path. A wrong selector would have the address read as the wrong type.
       return p[2] == kOpenReadByTime ? l.OpenReadFile(Ptr<TIME>(p[0]), Int(p[1]))
                                      : l.OpenReadFile(Ptr<const char>(p[0]));
     }},
    {kLoggerCloseReadFile,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) { return l.CloseReadFile(Int(p[0])); }},
    {kLoggerReadFile,
     [](Logger&, const uintptr_t* p) {
       // A static operation needs no writer state, hence no REQUIRES on this row; it still runs on
       // the serving thread, in turn with the others.
       return Logger::VyrReadFile(Int(p[0]), Ptr<unsigned char>(p[1]),
                                  Int(p[2]));
     }},
    {kLoggerReadFileAbs,
     [](Logger&, const uintptr_t* p) {
       return Logger::VyrReadFileAbs(Int(p[0]), Ptr<unsigned char>(p[1]),
                                     Int(p[2]));
     }},
    {kLoggerGetHeader,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.GetHeader(Int(p[0]), Ptr<FileHeader>(p[1]));
     }},
    {kLoggerGetReadFileSize,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.GetReadFileSize(Int(p[0]));
     }},
    {kLoggerGetReadFileAbsSize,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.GetReadFileAbsSize(Int(p[0]));
     }},
    {kLoggerSetFilePosition,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.SetFilePosition(Int(p[0]), Int(p[1]), Int(p[2]));
     }},
    {kLoggerSetAbsFilePosition,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.SetAbsFilePosition(Int(p[0]), Int(p[1]), Int(p[2]));
     }},
    {kLoggerValidateFile,
     [](Logger&, const uintptr_t* p) {
       return Logger::ValidateFile(Ptr<const char>(p[0]),
                                   Ptr<SearchParameters>(p[1]));
     }},
    {kLoggerSetSearchParam,
     [](Logger&, const uintptr_t* p) {
       Logger::SetSearchParam(U32(p[0]), U32(p[1]), U32(p[2]),
                              Ptr<SearchParameters>(p[3]));
       // The result of SetSearchParam is not passed on, so the sender gets a fixed 0.
       return 0;
     }},
    {kLoggerGetFilePos,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) { return l.GetFilePos(Int(p[0])); }},
    {kLoggerGetAbsFilePos,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) { return l.GetAbsFilePos(Int(p[0])); }},
    {kLoggerIsMounted,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.IsMounted(Ptr<const char>(p[0]));
     }},
    {kLoggerGetLastLogTime,
     [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) { return l.GetLastLogTime(); }},
    {kLoggerCreateFile,
     [](Logger&, const uintptr_t* p) {
       return Logger::VyrCreateFile(Ptr<const char>(p[0]));
     }},
    {kLoggerWriteFile,
     [](Logger&, const uintptr_t* p) {
       return Logger::VyrWriteFile(Int(p[0]), Ptr<Byte>(p[1]), Int(p[2]),
                                   Ptr<const char>(p[3]));
     }},
    {kLoggerCloseFile,
     [](Logger&, const uintptr_t* p) { return Logger::VyrCloseFile(Int(p[0])); }},
    {kLoggerCreateDir,
     [](Logger&, const uintptr_t* p) {
       return Logger::VyrCreateDir(Ptr<const char>(p[0]));
     }},
    {kLoggerRecoverFromBkp,
     [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) { return l.RecoverLoggerFromBkp(); }},
    {kLoggerLogEventItem,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.LogItem(Int(p[0]), Ptr<Byte>(p[1]));
     }},
    {kLoggerMFDSync,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) { return l.MFDSync(Int(p[0])); }},
    {kLoggerCreateRecoverLogFile,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.CreateRecoverLogFile(Int(p[0]), Ptr<FileHeader>(p[1]),
                                     Int(p[2]), Int(p[3]),
                                     Ptr<const char>(p[4]));
     }},
    {kLoggerValidateRZFile,
     [](Logger&, const uintptr_t* p) {
       return Logger::ValidateRZFile(Ptr<const char>(p[0]),
                                     Ptr<SearchParameters>(p[1]));
     }},
    {kLoggerDetectLogExtensiontype,
     [](Logger&, const uintptr_t* p) {
       return Logger::DetectLogExtensiontype(Ptr<const char>(p[0]));
     }},
    {kLoggerCreateBigDir,
     [](Logger&, const uintptr_t* p) {
       return Logger::VyrCreateBigDir(Ptr<const char>(p[0]));
     }},
    {kLoggerMarkJournalLost,
     [](Logger& l, const uintptr_t*) REQUIRES(l.m_Thread) { return l.MarkJournalLost(); }},
    {kLoggerGetOpenFullPath,
     [](Logger& l, const uintptr_t* p) REQUIRES(l.m_Thread) {
       return l.GetOpenLogFileFullPath(Ptr<char>(p[0]));
     }},
};
// RunLoggerOperation stops at the first row that matches, so a second row with the same code would
// never run; this turns such a duplicate into a build error.
static_assert(CodesUnique(kLoggerRows), "one row per message code");
#undef VELQARA_LOGGER_ROW

// Scans the table in order and hands the row the whole parameter array; each row reads just the
// words its operation needs.
int RunLoggerOperation(Logger& logger, const VYR_MSG& msg) REQUIRES(logger.m_Thread) {
  for (const LoggerRow& row : kLoggerRows) {
    if (row.code == msg.command) return row.run(logger, msg.param);
  }
  return kLoggerUnknownCode;
}

// Works on the operating mode flags and not on the writer, so it takes no Logger and needs no
// serving role.
int RunErrorOperation(const VYR_MSG& msg) {
  switch (msg.command) {
    case kLoggerErrorSetReadError:
      return SetMfdReadError(static_cast<EExtendedModeCause>(U32(msg.param[0])));
    case kLoggerErrorGetReadError:
      // Both flags must be set for a 1: the general read error in the fiscal mode and its cause in
      // the extended mode. Either one alone answers 0.
      return (GetFlagFiscalMode() & MC_MBD_MF_MFD_READ_ERROR) != 0 &&
                     (GetExtendedFlagFiscalMode() & EMC_CMBD_MFD_READ_ERROR) != 0
                 ? 1
                 : 0;
    case kLoggerErrorClearReadError:
      return ClearMfdReadError();
    default:
      return kLoggerUnknownCode;
  }
}

// Both threads: receive, run, answer in p0, reply; a failed receive is
// ignored; the stop ends the thread.
template <typename Run>
void Serve(Run run) {
  for (;;) {
    VYR_MSG msg;
    TID from = 0;
    const int rc = VyrReceiveMessage(&msg, &from);
    // Must be tested before the general failure below, which would otherwise swallow the stop and
    // keep the thread looping, so that the join in StopLogMonitor would not end.
    if (rc == VYR_STOPPED) return;
    if (rc != 0) continue;
    int answer = run(msg);
    // Widened through the signed type so that a negative answer keeps its value: on 64-bit words
    // -40 travels as 0xFFFFFFFFFFFFFFD8 and narrows back to -40. The request's first word is
    // overwritten, since the same message serves as the reply.
    msg.param[0] = static_cast<uintptr_t>(static_cast<intptr_t>(answer));
    VyrReplyMessage(from, &msg);
  }
}

void LoggerMonitor(uintptr_t logger, uintptr_t) {
  Logger& writer = *reinterpret_cast<Logger*>(logger);
  Serve([&](const VYR_MSG& msg) {
    // Lives for one operation and supplies the role the table's rows require; it goes out of scope
    // when the lambda returns, before Serve replies.
    Logger::Serving serving(writer);
    return RunLoggerOperation(writer, msg);
  });
}

void LoggerErrorMonitor(uintptr_t, uintptr_t) {
  Serve([](const VYR_MSG& msg) { return RunErrorOperation(msg); });
}

}  // namespace

int StartLogMonitor() {
  // One live thread is enough to refuse. After a start in which just one of the two was created,
  // StopLogMonitor has to run before another attempt.
  if (logger_tid.load() >= 0 || logger_error_tid.load() >= 0) {
    return kAlreadyStarted;
  }
  TID tid = 0;
  int created = VyrCreateThread("LoggerMonitor", kThreadPriority, kThreadStack,
                                VYR_THREAD_JOINABLE, &tid, LoggerMonitor,
                                reinterpret_cast<uintptr_t>(&g_oLogger), 0);
  if (created == 0) {
    // The writer takes no fiscal lock and waits only on the buffer
    // manager: a thread holding the fiscal-data lock may journal. (Not so
    // the error monitor, which asks the mode manager.)
    VyrDeclareLockFreeService(tid);
    // Stored after the declaration above, so a thread that finds a valid id here also finds the
    // service already declared.
    logger_tid.store(static_cast<int>(tid));
  }
  created = VyrCreateThread("LoggerErrorMonitor", kThreadPriority,
                            kThreadStack, VYR_THREAD_JOINABLE, &tid, LoggerErrorMonitor, 0, 0);
  if (created == 0) logger_error_tid.store(static_cast<int>(tid));
  return created;
}

int StopLogMonitor() {
  // Takes the threads in the reverse of their starting order.
  for (std::atomic<int>* tid : {&logger_error_tid, &logger_tid}) {
    if (tid->load() < 0) continue;
    VyrStopAndJoinThread(static_cast<TID>(tid->load()));
    // Reset after the join, not before: until the old thread has ended, StartLogMonitor still sees
    // an id and refuses to create a second one beside it.
    tid->store(-1);
  }
  return 0;
}
