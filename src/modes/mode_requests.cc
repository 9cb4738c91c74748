/*
 * Carries requests to the mode manager and watchdog threads, by direct message or through a
 * replaceable handler. The interventions, recovery calls and reports are packed by Ask into a
 * ModeRequest for the installed mode_request or, without one, for ModeManagerRequest, which looks
 * in the kReports table first and then in Message. The remaining calls send at once through
 * Request or ToManager. SetCause and SetExtendedCause are where both routes meet the manager's own
 * thread, and there they call its handler instead of sending.
 */
#include "modes/mode_requests.h"

#include <string.h>

#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"

std::atomic<int> gbMBD_mode{0};
int32_t mode_mng = -1;
int32_t mode_watchdog = -1;

namespace {

constexpr int kNoThread = -3;
// The failed-send column: the send's own error, or a fixed answer.
constexpr int kSendError = 1;

// The mode registers of the factory, the first user and the first MIL.
constexpr int kFirstMILModeRegisters = 6;

// Sends `code` with words 1-3 to `thread` and answers the reply's word 1:
// `without_thread` while the thread does not exist; on a failed send the
// send's error when `on_failure` is kSendError, else `on_failure`.
int Request(int32_t thread, uint32_t code, uintptr_t w1, uintptr_t w2, uintptr_t w3,
            int without_thread, int on_failure) {
  // A thread that does not exist is answered here, before a message is built, so nothing is sent.
  if (thread < 0) return without_thread;
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  msg.command = code;
  msg.param[1] = w1;
  msg.param[2] = w2;
  msg.param[3] = w3;
  const int rc = VyrSendMessage(static_cast<TID>(thread), &msg);
  // The value 1 is taken as the marker kSendError, so the fixed answers passed in must be
  // something else; the callers here use 0.
  if (rc != 0) return on_failure == kSendError ? rc : on_failure;
  // Reads the word that went out as w1, so the answer counts as the receiver's only after a send
  // that returned 0, as checked above.
  return static_cast<int>(static_cast<intptr_t>(msg.param[1]));
}

int ToManager(uint32_t code, uintptr_t w1 = 0, uintptr_t w2 = 0, uintptr_t w3 = 0) {
  return Request(mode_mng, code, w1, w2, w3, kNoThread, kSendError);
}

bool OnManagerThread() {
  return mode_mng >= 0 && VyrGetMyThreadId() == static_cast<TID>(mode_mng);
}

// Looked up at each use instead of being kept, so a newly installed table takes effect with the
// next request.
const ModeServiceHooks* ServiceHooks() { return InstalledFirmwareServices().mode_service; }

bool SavingMode() {
  const ModeServiceHooks* service_hooks = ServiceHooks();
  return service_hooks != nullptr && service_hooks->saving_mode != nullptr &&
         service_hooks->saving_mode() != 0;
}

// One SetCause, skipped (0) while a save runs when `guarded`.
int Report(bool guarded, EModeCause cause, unsigned value, unsigned ext) {
  // A skipped report answers 0 and is not queued; the cause stays unreported unless the caller
  // tries again.
  if (guarded && SavingMode()) return 0;
  return SetCause(cause, value, static_cast<EExtendedModeCause>(ext));
}

}  // namespace

int FirstMIL() {
  int (*count)() = InstalledFirmwareServices().count_mode_registers;
  // RecordedMode is used because GetFiscalMode would answer MODE_MBT during a hardware failure.
  // The count is taken only in MODE_MIL; 6 registers still give 1, 7 give 0.
  if (RecordedMode() != MODE_MIL || count == nullptr) return 0;
  return count() <= kFirstMILModeRegisters ? 1 : 0;
}

int CheckFiscalMode() { return ToManager(MODE_MSG_CHECK_FISCAL_MODE); }

int CheckFiscalModeForDay(int day) {
  // The marker in word 2 is what tells a day of 0 from no day at all, since CheckFiscalMode sends
  // zeros in both words.
  return ToManager(MODE_MSG_CHECK_FISCAL_MODE, 0, kDayGiven, static_cast<uintptr_t>(day));
}

int SetCause(EModeCause cause, unsigned value, EExtendedModeCause ext) {
  // The manager cannot answer a message while it waits for that message's reply, so on its own
  // thread it has to take the direct call.
  if (OnManagerThread()) {
    const ModeServiceHooks* service_hooks = ServiceHooks();
    if (service_hooks == nullptr || service_hooks->set_cause == nullptr) return kNoThread;
    return static_cast<int>(service_hooks->set_cause(cause, value, ext));
  }
  return ToManager(MODE_MSG_SET_CAUSE, cause, value, ext);
}

int SetExtendedCause(EExtendedModeCause ext, unsigned value) {
  if (OnManagerThread()) {
    const ModeServiceHooks* service_hooks = ServiceHooks();
    if (service_hooks == nullptr || service_hooks->set_ext_cause == nullptr) return kNoThread;
    return static_cast<int>(service_hooks->set_ext_cause(ext, value));
  }
  // Word order differs from MODE_MSG_SET_CAUSE: here the extended cause is word 1 and the value
  // word 2.
  return ToManager(MODE_MSG_SET_EXT_CAUSE, ext, value);
}

int GetCtmFlag() { return ToManager(MODE_MSG_GET_CTM_FLAG); }
int SetFailDateRTC() { return ToManager(MODE_MSG_SET_FAIL_DATE_RTC); }
int ClearFailDateRTC() { return ToManager(MODE_MSG_CLEAR_FAIL_DATE_RTC); }

int GetMsgFlag(char* add_bufmsg, unsigned size) {
  // The text is not copied into the message; the caller's buffer is passed by address and must
  // outlive the call.
  return Request(mode_mng, MODE_MSG_GET_MSG_FLAG, 0, reinterpret_cast<uintptr_t>(add_bufmsg),
                 size, 0, 0);
}

int SetMPFPhase2() {
  // Placed before the mode test so that -3 reports a missing thread whatever the mode; ToManager
  // alone would be reached only in MODE_MPF.
  if (mode_mng < 0) return kNoThread;
  if (GetFiscalMode() != MODE_MPF) return 0;
  return ToManager(MODE_MSG_SET_MPF_PHASE2);
}

int CheckFailDateRTC() {
  return Request(mode_watchdog, MODE_MSG_CHECK_FAIL_DATE_RTC, 0, 0, 0, kNoThread, kSendError);
}

int CompareClocks() {
  // Addressed to mode_watchdog, so -3 here says that the watchdog's thread is missing, not the
  // manager's.
  return Request(mode_watchdog, MODE_MSG_COMPARE_CLOCKS, 0, 0, 0, kNoThread, kSendError);
}

namespace {

// One row per report: the cause word, its value, whether the extended
// cause is passed on, and whether it is skipped while a save runs.
struct ReportRow {
  ModeRequestKind kind;
  EModeCause cause;
  unsigned value;
  // When false, the request's cause field is ignored and 0 is passed on.
  bool with_ext;
  bool guarded;
};
// Rows are found by kind, so their order is free, but each kind needs a single row because the
// first match wins. The MFD and MF rows share their cause bits: a write error of either store
// raises 0x100000, and only the extended cause says which one failed.
const ReportRow kReports[] = {
    {MODE_REQUEST_WAITING_Z, MC_WAITING_Z, 1, false, false},
    {MODE_REQUEST_CLEAR_WAITING_Z, MC_WAITING_Z, 0, false, false},
    {MODE_REQUEST_Z_BLOCKED, MC_Z_BLOCKED, 1, false, false},
    {MODE_REQUEST_CLEAR_Z_BLOCKED, MC_Z_BLOCKED, 0, false, false},
    {MODE_REQUEST_MFD_WRITE_ERROR, MC_MBD_MF_MFD_WRITE_ERROR, 1, true, true},
    {MODE_REQUEST_CLEAR_MFD_WRITE_ERROR, MC_MBD_MF_MFD_WRITE_ERROR, 0, false, true},
    {MODE_REQUEST_MFD_READ_ERROR, MC_MBD_MF_MFD_READ_ERROR, 1, true, true},
    {MODE_REQUEST_CLEAR_MFD_READ_ERROR, MC_MBD_MF_MFD_READ_ERROR, 0, false, true},
    {MODE_REQUEST_MF_WRITE_ERROR, MC_MBD_MF_MFD_WRITE_ERROR, 1, true, true},
    {MODE_REQUEST_CLEAR_MF_WRITE_ERROR, MC_MBD_MF_MFD_WRITE_ERROR, 0, false, true},
    {MODE_REQUEST_MF_READ_ERROR, MC_MBD_MF_MFD_READ_ERROR, 1, true, true},
    {MODE_REQUEST_CLEAR_MF_READ_ERROR, MC_MBD_MF_MFD_READ_ERROR, 0, false, true},
    {MODE_REQUEST_TIMESTAMP_UNDERFLOW, MC_MBD_TIMESTAMP_UNDERFLOW, 1, false, true},
    {MODE_REQUEST_CLEAR_TIMESTAMP_UNDERFLOW, MC_MBD_TIMESTAMP_UNDERFLOW, 0, false, true},
    {MODE_REQUEST_COO_OVERFLOW, MC_COO_OVERFLOW, 1, false, true},
    {MODE_REQUEST_CLEAR_COO_OVERFLOW, MC_COO_OVERFLOW, 0, false, true},
    {MODE_REQUEST_NVRAM_ERROR, MC_MBT_NVRAM_ERROR, 1, true, true},
    {MODE_REQUEST_CLEAR_NVRAM_ERROR, MC_MBT_NVRAM_ERROR, 0, false, true},
    {MODE_REQUEST_MF_MAX_RZ_ERROR, MC_MBD_MF_MFD_FULL, 1, false, false},
};

// The interventions and the recovery bracket: the message, and the answers
// without the thread and after a failed send.
int Message(const ModeRequest& request) {
  // The three intervention commands answer 0 both without the thread and after a failed send; the
  // two ENTRADA requests answer -3 without the thread and 0 after a failed send.
  switch (request.kind) {
    case MODE_REQUEST_ENTER_MIL:
      return Request(mode_mng, MODE_MSG_ENTER_MIL, 0, request.timeout_s, 0, 0, 0);
    case MODE_REQUEST_EXIT_MIL: return Request(mode_mng, MODE_MSG_EXIT_MIL, 0, 0, 0, 0, 0);
    case MODE_REQUEST_EXIT_MIT: return Request(mode_mng, MODE_MSG_EXIT_MIT, 0, 0, 0, 0, 0);
    case MODE_REQUEST_ENTRADA_MBD:
      return Request(mode_mng, MODE_MSG_SET_ENTRADA_MBD, 0, 0, 0, kNoThread, 0);
    case MODE_REQUEST_ENTRADA_MIT:
      return Request(mode_mng, MODE_MSG_SET_ENTRADA_MIT, 0, 0, 0, kNoThread, 0);
    // Goes through SetExtendedCause, so it also works on the manager's own thread when the handler
    // is installed.
    case MODE_REQUEST_CONFIRM_MBD: return SetExtendedCause(EMC_MBD_MODE_CONFIRM, 1);
    case MODE_REQUEST_RECOVERY_START: return ToManager(MODE_MSG_RECOVERY_START);
    case MODE_REQUEST_RECOVERY_END: return ToManager(MODE_MSG_RECOVERY_END);
    // Catches MODE_REQUEST_KINDS and other values outside the list, and would also catch a report
    // kind that has no row in kReports.
    default: return kNoThread;
  }
}

int Ask(ModeRequestKind kind, uint32_t cause = 0, uint32_t timeout_s = 0) {
  int (*request)(const ModeRequest&) = InstalledFirmwareServices().mode_request;
  // An installed mode_request replaces the whole library path, including the guard during a save,
  // and its answer is returned unchanged.
  if (request == nullptr) request = ModeManagerRequest;
  return request(ModeRequest{kind, cause, timeout_s});
}

}  // namespace

// MODE_REQUEST_MF_READ_ERROR with cause 0x100 matches its row and becomes SetCause(0x200000, 1,
// 0x100), unless a save is running. A kind without a row falls through to Message.
int ModeManagerRequest(const ModeRequest& request) {
  for (const ReportRow& row : kReports) {
    if (row.kind == request.kind) {
      return Report(row.guarded, row.cause, row.value, row.with_ext ? request.cause : 0);
    }
  }
  return Message(request);
}

int EnterMIL(RtcAbsoluteTime a_Timeout) {
  // The request carries the timeout as 32 bits, so the cast keeps only the low 32 bits of the
  // seconds.
  return Ask(MODE_REQUEST_ENTER_MIL, 0, static_cast<uint32_t>(a_Timeout.s));
}
int ExitMIL() { return Ask(MODE_REQUEST_EXIT_MIL); }
int ExitMIT() { return Ask(MODE_REQUEST_EXIT_MIT); }
int SetEntradaMBD() { return Ask(MODE_REQUEST_ENTRADA_MBD); }
int SetEntradaMIT() { return Ask(MODE_REQUEST_ENTRADA_MIT); }
int ConfirmMBDMode() { return Ask(MODE_REQUEST_CONFIRM_MBD); }
int SetRecoveryStart() { return Ask(MODE_REQUEST_RECOVERY_START); }
int SetRecoveryEnd() { return Ask(MODE_REQUEST_RECOVERY_END); }
// From here on the calls are reports; which are guarded and which cause bit they touch is decided
// by their rows in kReports, not here.
int SetWaitingZ() { return Ask(MODE_REQUEST_WAITING_Z); }
int ClearWaitingZ() { return Ask(MODE_REQUEST_CLEAR_WAITING_Z); }
int SetZBlocked() { return Ask(MODE_REQUEST_Z_BLOCKED); }
int ClearZBlocked() { return Ask(MODE_REQUEST_CLEAR_Z_BLOCKED); }
// The extended cause travels in the request's cause field; the row adds the main cause bit and the
// value 1.
int SetMfdWriteError(EExtendedModeCause c) { return Ask(MODE_REQUEST_MFD_WRITE_ERROR, c); }
// Sends no extended cause, so the clear does not say which kind of write error ended.
int ClearMfdWriteError() { return Ask(MODE_REQUEST_CLEAR_MFD_WRITE_ERROR); }
int SetMfdReadError(EExtendedModeCause c) { return Ask(MODE_REQUEST_MFD_READ_ERROR, c); }
int ClearMfdReadError() { return Ask(MODE_REQUEST_CLEAR_MFD_READ_ERROR); }
int SetMFWriteError(EExtendedModeCause c) { return Ask(MODE_REQUEST_MF_WRITE_ERROR, c); }
int ClearMfWriteError() { return Ask(MODE_REQUEST_CLEAR_MF_WRITE_ERROR); }
int SetMFReadError(EExtendedModeCause c) { return Ask(MODE_REQUEST_MF_READ_ERROR, c); }
int ClearMfReadError() { return Ask(MODE_REQUEST_CLEAR_MF_READ_ERROR); }
int SetTimestampUnderflow() { return Ask(MODE_REQUEST_TIMESTAMP_UNDERFLOW); }
int ClearTimestampUnderflow() { return Ask(MODE_REQUEST_CLEAR_TIMESTAMP_UNDERFLOW); }
int SetCooOverflow() { return Ask(MODE_REQUEST_COO_OVERFLOW); }
int ClearCooOverflow() { return Ask(MODE_REQUEST_CLEAR_COO_OVERFLOW); }
int SetNvramError(EExtendedModeCause c) { return Ask(MODE_REQUEST_NVRAM_ERROR, c); }
int ClearNvramError() { return Ask(MODE_REQUEST_CLEAR_NVRAM_ERROR); }
// Unguarded in its row, so it is sent even while a save runs.
int SetMFMaxRZError() { return Ask(MODE_REQUEST_MF_MAX_RZ_ERROR); }
