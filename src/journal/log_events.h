// The journal's command-record writers, listed once.
//
// VELQARA_LOG_EVENTS(X) calls X(name, code, type, shape) for each writer:
//   name   the writer: Logger::name (journal_volume/logger.h) and
//          the service's name (storage/logger_service.h);
//   code   the "LoggerMonitor" message code, velqara::kLogger<name>;
//   type   the record type written (journal/journal_format.h);
//   shape  its arguments after the times: Timeless, InitTime, FinishTime,
//          Times, Signed, MFDInfo or InitSigned.
// The writer of journaled items (LogItem / LogEventItem) is not a row: its
// service name differs from the writer's.
//
// VELQARA_LOG_PARAMS_<shape>(S) is the shape's parameter list, S the type of
// the signature's size; VELQARA_LOG_ARGS_<shape> the same arguments in the
// order of one full record (start, finish, free space, signature size,
// signature, size, command), the absent ones 0; and
// VELQARA_LOG_PICK_<shape>(the seven of a full record) the shape's own
// arguments taken back from them.
#ifndef VELQARA_JOURNAL_LOG_EVENTS_H_
#define VELQARA_JOURNAL_LOG_EVENTS_H_

#define VELQARA_LOG_EVENTS(X)                                                  \
  X(LogEvent, 4, TIMELESS_CMD, Timeless)                                       \
  X(LogEventInitTime, 5, INIT_TIME_CMD, InitTime)                              \
  X(LogEventFinishTime, 6, FINISH_TIME_CMD, FinishTime)                        \
  X(LogEventWithTimes, 7, BOTH_TIMES_CMD, Times)                               \
  X(LogEventWithSignature, 9, EVENT_WITH_SIGNATURE, Signed)                    \
  X(LogEventMFDInfo, 10, EVENT_MFDSIZE, MFDInfo)                               \
  X(LogEventZlib, 38, TIMELESS_CMD_ZLIB, Timeless)                             \
  X(LogEventInitTimeZlib, 39, INIT_TIME_CMD_ZLIB, InitTime)                    \
  X(LogEventFinishTimeZlib, 40, FINISH_TIME_CMD_ZLIB, FinishTime)              \
  X(LogEventWithTimesZlib, 41, BOTH_TIMES_CMD_ZLIB, Times)                     \
  X(LogEventWithSignatureZlib, 43, EVENT_WITH_SIGNATURE_ZLIB, Signed)          \
  X(LogEventMFDInfoZlib, 44, EVENT_MFDSIZE_ZLIB, MFDInfo)                      \
  X(LogEventWithInitTimeSignatureZlib, 45, EVENT_WITH_INIT_SIG_ZLIB, InitSigned)

#define VELQARA_LOG_PARAMS_Timeless(S) int size, const unsigned char* cmd
#define VELQARA_LOG_PARAMS_InitTime(S) \
  uint32_t start, int size, const unsigned char* cmd
#define VELQARA_LOG_PARAMS_FinishTime(S) \
  uint32_t finish, int size, const unsigned char* cmd
#define VELQARA_LOG_PARAMS_Times(S) \
  uint32_t start, uint32_t finish, int size, const unsigned char* cmd
#define VELQARA_LOG_PARAMS_Signed(S)                                 \
  uint32_t start, uint32_t finish, S sigSize, const unsigned char* sig, \
      int size, const unsigned char* cmd
#define VELQARA_LOG_PARAMS_MFDInfo(S)                                    \
  uint32_t start, uint32_t finish, uint32_t freeSpace, S sigSize,       \
      const unsigned char* sig, int size, const unsigned char* cmd
#define VELQARA_LOG_PARAMS_InitSigned(S)                                   \
  uint32_t start, S sigSize, const unsigned char* sig, int size, \
      const unsigned char* cmd

#define VELQARA_LOG_ARGS_Timeless 0, 0, 0, 0, nullptr, size, cmd
#define VELQARA_LOG_ARGS_InitTime start, 0, 0, 0, nullptr, size, cmd
#define VELQARA_LOG_ARGS_FinishTime 0, finish, 0, 0, nullptr, size, cmd
#define VELQARA_LOG_ARGS_Times start, finish, 0, 0, nullptr, size, cmd
#define VELQARA_LOG_ARGS_Signed start, finish, 0, sigSize, sig, size, cmd
#define VELQARA_LOG_ARGS_MFDInfo \
  start, finish, freeSpace, sigSize, sig, size, cmd
#define VELQARA_LOG_ARGS_InitSigned start, 0, 0, sigSize, sig, size, cmd

#define VELQARA_LOG_PICK_Timeless(t0, t1, free, n, sig, size, cmd) size, cmd
#define VELQARA_LOG_PICK_InitTime(t0, t1, free, n, sig, size, cmd) \
  t0, size, cmd
#define VELQARA_LOG_PICK_FinishTime(t0, t1, free, n, sig, size, cmd) \
  t1, size, cmd
#define VELQARA_LOG_PICK_Times(t0, t1, free, n, sig, size, cmd) \
  t0, t1, size, cmd
#define VELQARA_LOG_PICK_Signed(t0, t1, free, n, sig, size, cmd) \
  t0, t1, n, sig, size, cmd
#define VELQARA_LOG_PICK_MFDInfo(t0, t1, free, n, sig, size, cmd) \
  t0, t1, free, n, sig, size, cmd
#define VELQARA_LOG_PICK_InitSigned(t0, t1, free, n, sig, size, cmd) \
  t0, n, sig, size, cmd

#endif  // VELQARA_JOURNAL_LOG_EVENTS_H_
