// The requests to the operating-mode manager and their message codes.
//
// The manager is a firmware thread ("ModeManager", started by
// InitModeManager in mode_manager/mode_service.h); the library never starts
// it. Each request below sends one synchronous kernel message and answers
// the reply's word 1; while the thread does not exist (mode_mng < 0) it
// answers its "without thread" result and changes nothing, and when the
// send fails its "failed send" result. Requests block their caller until
// the manager answers; they are made from threads other than the manager's,
// except SetCause and SetExtendedCause, which on the manager's own thread
// call the cause handler the firmware installs (FirmwareServices'
// mode_service, platform/services/firmware_services.h).
//
// The mode record (modes/mode_record.h) stays all zero inside the library,
// and gbMBD_mode stays 0.
#ifndef VELQARA_MODES_MODE_REQUESTS_H_
#define VELQARA_MODES_MODE_REQUESTS_H_

#include <stdint.h>

#include <atomic>

#include "foundation/rtc_time.h"
#include "modes/mode_record.h"

// 1 once the manager holds the printer in MODE_MBD; 0 here. Written by
// "ModeManager", read by the fiscal-memory store on any thread; a flag that
// publishes nothing with it, so both sides use relaxed order.
extern std::atomic<int> gbMBD_mode;

// Thread ids of "ModeManager" and "WatchdogTime"; -1 until they exist.
extern int32_t mode_mng;
extern int32_t mode_watchdog;

// Message codes of the two threads (word 0 of a kernel message). The
// kernel's timer message is VYR_TIMEOUT_COMMAND (0x400055AA).
enum ModeMessageCode : uint32_t {
  // Word 2 kDayGiven: word 3 is the business day's status (see
  // CheckFiscalModeForDay); any other word 2, none.
  MODE_MSG_CHECK_FISCAL_MODE = 0x5C7B0080u,
  MODE_MSG_GET_CURRENT_MODE = 0x5C7B0081u,
  MODE_MSG_ENTER_MIL = 0x5C7B0082u,
  MODE_MSG_EXIT_MIL = 0x5C7B0083u,
  MODE_MSG_EXIT_MIT = 0x5C7B0084u,
  MODE_MSG_SET_CAUSE = 0x5C7B0090u,
  MODE_MSG_GET_CTM_FLAG = 0x5C7B0091u,
  MODE_MSG_SET_ENTRADA_MBD = 0x5C7B0092u,
  MODE_MSG_SET_ENTRADA_MIT = 0x5C7B0093u,
  MODE_MSG_SET_FAIL_DATE_RTC = 0x5C7B0094u,
  MODE_MSG_CLEAR_FAIL_DATE_RTC = 0x5C7B0095u,
  MODE_MSG_CHECK_FAIL_DATE_RTC = 0x5C7B0096u,  // to "WatchdogTime"
  MODE_MSG_SET_EXT_CAUSE = 0x5C7B0097u,
  MODE_MSG_COMPARE_CLOCKS = 0x5C7B0098u,  // to "WatchdogTime"
  MODE_MSG_RECOVERY_START = 0x5C7B00A0u,
  MODE_MSG_RECOVERY_END = 0x5C7B00A1u,
  MODE_MSG_GET_MSG_FLAG = 0x5C7B00A2u,
  MODE_MSG_SET_MPF_PHASE2 = 0x5C7B00B0u,
};

// Word 2 of MODE_MSG_CHECK_FISCAL_MODE that says word 3 holds the day.
constexpr uintptr_t kDayGiven = 1;

// What the mode service gives the requests (FirmwareServices'
// mode_service): the cause handlers a request made on the manager's own
// thread calls, and the flag of a save under way (1 while the manager
// writes its record; the guarded error reports then answer 0 without a
// message). Null members, or no table: none.
struct ModeServiceHooks {
  unsigned (*set_cause)(unsigned cause, unsigned value, unsigned ext_cause);
  unsigned (*set_ext_cause)(unsigned ext_cause, unsigned value);
  int (*saving_mode)();
};

// The interventions, the recovery bracket and the cause and error reports,
// each one request of this kind. The functions below of the same names make them through
// FirmwareServices' mode_request; ModeManagerRequest, its library answer,
// does what each function says.
enum ModeRequestKind {
  MODE_REQUEST_ENTER_MIL,
  MODE_REQUEST_EXIT_MIL,
  MODE_REQUEST_EXIT_MIT,
  MODE_REQUEST_ENTRADA_MBD,
  MODE_REQUEST_ENTRADA_MIT,
  MODE_REQUEST_CONFIRM_MBD,
  MODE_REQUEST_RECOVERY_START,
  MODE_REQUEST_RECOVERY_END,
  MODE_REQUEST_WAITING_Z,
  MODE_REQUEST_CLEAR_WAITING_Z,
  MODE_REQUEST_Z_BLOCKED,
  MODE_REQUEST_CLEAR_Z_BLOCKED,
  MODE_REQUEST_MFD_WRITE_ERROR,
  MODE_REQUEST_CLEAR_MFD_WRITE_ERROR,
  MODE_REQUEST_MFD_READ_ERROR,
  MODE_REQUEST_CLEAR_MFD_READ_ERROR,
  MODE_REQUEST_MF_WRITE_ERROR,
  MODE_REQUEST_CLEAR_MF_WRITE_ERROR,
  MODE_REQUEST_MF_READ_ERROR,
  MODE_REQUEST_CLEAR_MF_READ_ERROR,
  MODE_REQUEST_TIMESTAMP_UNDERFLOW,
  MODE_REQUEST_CLEAR_TIMESTAMP_UNDERFLOW,
  MODE_REQUEST_COO_OVERFLOW,
  MODE_REQUEST_CLEAR_COO_OVERFLOW,
  MODE_REQUEST_NVRAM_ERROR,
  MODE_REQUEST_CLEAR_NVRAM_ERROR,
  MODE_REQUEST_MF_MAX_RZ_ERROR,
  MODE_REQUEST_KINDS  // the number of kinds
};
struct ModeRequest {
  ModeRequestKind kind;
  uint32_t cause;      // the extended cause of a Set...Error; 0 otherwise
  uint32_t timeout_s;  // EnterMIL's a_Timeout; 0 otherwise
};
// Sends the request to the manager's thread (or, on that thread, to its
// cause handler) and answers as its function below says; an unknown kind
// answers -3 and sends nothing.
int ModeManagerRequest(const ModeRequest& request);

// 1 in the printer's first logical-intervention mode: the mode is MODE_MIL
// and the fiscal memory holds at most 6 mode registers (counted by
// FirmwareServices' count_mode_registers; without one, as in the library,
// where the mode is never MODE_MIL, 0), else 0.
int FirstMIL();

// ---- Requests (without thread / failed send) ----
int CheckFiscalMode();                       // -3 / the send error
// The same check, told the business day's status (a JORNADA_STATUS_INDEX of
// fiscaldata/jornada.h) as the model's writer left it: the check takes it
// for the day even when it cannot read the model itself (another thread
// holds the model's writers' lock, which the manager only tries), so that
// the mode follows the day at once. Made by the executor, which alone moves
// the day, after the command that moved it.
int CheckFiscalModeForDay(int day);          // -3 / the send error
int EnterMIL(RtcAbsoluteTime a_Timeout);     // 0 / 0
int ExitMIL();                               // 0 / 0
int ExitMIT();                               // 0 / 0
int SetCause(EModeCause cause, unsigned value, EExtendedModeCause ext);  // -3 / error
int SetExtendedCause(EExtendedModeCause ext, unsigned value);  // -3 / error
int GetCtmFlag();                            // -3 / the send error
int SetEntradaMBD();                         // -3 / 0
int SetEntradaMIT();                         // -3 / 0
int SetFailDateRTC();                        // -3 / the send error
int ClearFailDateRTC();                      // -3 / the send error
int SetRecoveryStart();                      // -3 / the send error
int SetRecoveryEnd();                        // -3 / the send error
// Appends the mode part of the manufacturer status to the text in
// add_bufmsg (size bytes in all): 1 done, 0 no cause listed, -1 too small
// (the text built so far stays).
int GetMsgFlag(char* add_bufmsg, unsigned size);  // 0 / 0
// -3 without the thread; else 0 without a message outside MODE_MPF.
int SetMPFPhase2();
// To "WatchdogTime": the clock-failure check. -3 / the send error.
int CheckFailDateRTC();
// To "WatchdogTime": the comparison of the clock chip with the system
// clock that its timer runs every 121 events, run now (the board tells of
// a clock chip that jumped). -3 / the send error; else 0.
int CompareClocks();

// ---- Cause and error reports, each one SetCause ----
// Those marked "guarded" answer 0 without a message while a save runs.
int SetWaitingZ();
int ClearWaitingZ();
int SetZBlocked();
int ClearZBlocked();
int SetMfdWriteError(EExtendedModeCause cause);  // guarded
int ClearMfdWriteError();                        // guarded
int SetMfdReadError(EExtendedModeCause cause);   // guarded
int ClearMfdReadError();                         // guarded
int SetMFWriteError(EExtendedModeCause cause);   // guarded
int ClearMfWriteError();                         // guarded
int SetMFReadError(EExtendedModeCause cause);    // guarded
int ClearMfReadError();                          // guarded
int SetTimestampUnderflow();                     // guarded
int ClearTimestampUnderflow();                   // guarded
int SetCooOverflow();                            // guarded
int ClearCooOverflow();                          // guarded
int SetNvramError(EExtendedModeCause cause);     // guarded
int ClearNvramError();                           // guarded
int SetMFMaxRZError();
// SetExtendedCause(EMC_MBD_MODE_CONFIRM, 1).
int ConfirmMBDMode();

#endif  // VELQARA_MODES_MODE_REQUESTS_H_
