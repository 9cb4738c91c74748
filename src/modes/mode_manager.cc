/*
 * Turns function calls into kernel messages for the mode manager and watchdog threads and hands
 * back the answer found in the reply. An error report runs through Report, then SetCause, which
 * calls an installed handler when already on the manager's thread and otherwise goes through
 * ToManager and Request. The thread ids, the hook table, the register counter and two test
 * counters are plain shared variables with no lock. Hooks have to be installed before the calls
 * that depend on them, since a missing one changes the answer.
 */
#include "modes/mode_manager.h"

#include <string.h>

#include "platform/kernel.h"

int gbMBD_mode = 0;
// A negative id means the thread does not exist; Request and OnManagerThread both test the sign
// before they use the id.
int32_t mode_mng = -1;
int32_t mode_watchdog = -1;

int g_MfdWriteTestError = 0;
int g_MfdReadTestError = 0;
int g_MfWriteTestError = 0;
int g_MfReadTestError = 0;
int g_FiscalDataLoadTestError = 0;

namespace {

// Requests counted for tests.
int max_rz_error_requests = 0;
// Raised before the send, so a request that finds no thread or fails to go out is counted too.
int intervention_requests = 0;

constexpr int kNoThread = -3;
// The failed-send column: the send's own error, or a fixed answer.
constexpr int kSendError = 1;

// Only the pointer is kept, so the table must stay alive for as long as it is installed.
const ModeServiceHooks* service_hooks = nullptr;

ModeRegisterCounter mode_register_counter = nullptr;
// The mode registers of the factory, the first user and the first MIL.
constexpr int kFirstMILModeRegisters = 6;

// Sends `code` with words 1-3 to `thread` and answers the reply's word 1:
// `without_thread` while the thread does not exist; on a failed send the
// send's error when `on_failure` is kSendError, else `on_failure`.
int Request(int32_t thread, uint32_t code, uintptr_t w1, uintptr_t w2, uintptr_t w3,
            int without_thread, int on_failure) {
  // Tested before the cast to TID, so the -1 of a thread that does not exist never reaches the
  // kernel.
  if (thread < 0) return without_thread;
  VYR_MSG msg;
  // Words that are not set below, such as param[0], go out as zero rather than as stack leftovers.
  memset(&msg, 0, sizeof(msg));
  msg.command = code;
  msg.param[1] = w1;
  msg.param[2] = w2;
  msg.param[3] = w3;
  const int rc = VyrSendMessage(static_cast<TID>(thread), &msg);
  // Because kSendError is 1, a fixed answer of 1 cannot be asked for. If the send returns 5,
  // ToManager's callers get 5, while EnterMIL, which passes 0, answers 0.
  if (rc != 0) return on_failure == kSendError ? rc : on_failure;
  // The answer sits in the same word that carried w1. A reply of -3 held in the unsigned word
  // comes out as -3 again.
  return static_cast<int>(static_cast<intptr_t>(msg.param[1]));
}

int ToManager(uint32_t code, uintptr_t w1 = 0, uintptr_t w2 = 0, uintptr_t w3 = 0) {
  return Request(mode_mng, code, w1, w2, w3, kNoThread, kSendError);
}

// The sign test keeps an id of -1, once cast to TID, from being compared with a real thread id.
bool OnManagerThread() {
  return mode_mng >= 0 && VyrGetMyThreadId() == static_cast<TID>(mode_mng);
}

// Without a table or a saving_mode hook no save is assumed, and guarded reports go ahead.
bool SavingMode() {
  return service_hooks != nullptr && service_hooks->saving_mode != nullptr &&
         service_hooks->saving_mode() != 0;
}

// One SetCause, skipped (0) while a save runs when `guarded`.
int Report(bool guarded, EModeCause cause, unsigned value, unsigned ext) {
  // The caller gets 0 and the cause is neither sent nor kept for later, so a report that still
  // matters has to be made again after the save.
  if (guarded && SavingMode()) return 0;
  return SetCause(cause, value, static_cast<EExtendedModeCause>(ext));
}

}  // namespace

// Returning the old table lets a caller put it back afterwards; null removes the hooks.
const ModeServiceHooks* SetModeServiceHooks(const ModeServiceHooks* hooks) {
  const ModeServiceHooks* previous = service_hooks;
  service_hooks = hooks;
  return previous;
}

ModeRegisterCounter SetModeRegisterCounter(ModeRegisterCounter counter) {
  ModeRegisterCounter previous = mode_register_counter;
  mode_register_counter = counter;
  return previous;
}

// Reads m_Mode straight from the record, so a hardware failure, for which GetFiscalMode answers
// MODE_MBT, does not hide MODE_MIL here. The counter runs only once the mode matches: a count of 6
// gives 1, a count of 7 gives 0.
int FirstMIL() {
  if (ModeManagerRecord().m_Mode != MODE_MIL || mode_register_counter == nullptr) return 0;
  return mode_register_counter() <= kFirstMILModeRegisters ? 1 : 0;
}

int CheckFiscalMode() { return ToManager(MODE_MSG_CHECK_FISCAL_MODE); }

int EnterMIL(RtcAbsoluteTime a_Timeout) {
  ++intervention_requests;
  // The timeout's seconds travel in word 2; word 1 stays 0 and is where the answer comes back.
  return Request(mode_mng, MODE_MSG_ENTER_MIL, 0, a_Timeout.s, 0, 0, 0);
}
int ExitMIL() {
  ++intervention_requests;
  return Request(mode_mng, MODE_MSG_EXIT_MIL, 0, 0, 0, 0, 0);
}
int ExitMIT() {
  ++intervention_requests;
  return Request(mode_mng, MODE_MSG_EXIT_MIT, 0, 0, 0, 0, 0);
}

// A send waits for the manager's reply, so the manager must not send to itself; on its own thread
// the handler is called directly. A missing handler gives the same -3 as a missing thread.
int SetCause(EModeCause cause, unsigned value, EExtendedModeCause ext) {
  if (OnManagerThread()) {
    if (service_hooks == nullptr || service_hooks->set_cause == nullptr) return kNoThread;
    return static_cast<int>(service_hooks->set_cause(cause, value, ext));
  }
  return ToManager(MODE_MSG_SET_CAUSE, cause, value, ext);
}

int SetExtendedCause(EExtendedModeCause ext, unsigned value) {
  if (OnManagerThread()) {
    if (service_hooks == nullptr || service_hooks->set_ext_cause == nullptr) return kNoThread;
    return static_cast<int>(service_hooks->set_ext_cause(ext, value));
  }
  // The extended cause goes in word 1 and its value in word 2, unlike SetCause, where the extended
  // cause is word 3.
  return ToManager(MODE_MSG_SET_EXT_CAUSE, ext, value);
}

int GetCtmFlag() { return ToManager(MODE_MSG_GET_CTM_FLAG); }
int SetEntradaMBD() {
  ++intervention_requests;
  // Answers -3 without the thread but 0 after a failed send, so a send error is not passed on to
  // the caller.
  return Request(mode_mng, MODE_MSG_SET_ENTRADA_MBD, 0, 0, 0, kNoThread, 0);
}
int SetEntradaMIT() {
  ++intervention_requests;
  return Request(mode_mng, MODE_MSG_SET_ENTRADA_MIT, 0, 0, 0, kNoThread, 0);
}
int SetFailDateRTC() { return ToManager(MODE_MSG_SET_FAIL_DATE_RTC); }
int ClearFailDateRTC() { return ToManager(MODE_MSG_CLEAR_FAIL_DATE_RTC); }
int SetRecoveryStart() { return ToManager(MODE_MSG_RECOVERY_START); }
int SetRecoveryEnd() { return ToManager(MODE_MSG_RECOVERY_END); }

int GetMsgFlag(char* add_bufmsg, unsigned size) {
  // Only the buffer's address travels, in word 2, with its size in word 3; the buffer must stay
  // valid until the request returns.
  return Request(mode_mng, MODE_MSG_GET_MSG_FLAG, 0, reinterpret_cast<uintptr_t>(add_bufmsg),
                 size, 0, 0);
}

int SetMPFPhase2() {
  // Tested before the mode, so a missing manager answers -3 in every mode. During a hardware
  // failure GetFiscalMode gives MODE_MBT, and the answer is then 0 with no message.
  if (mode_mng < 0) return kNoThread;
  if (GetFiscalMode() != MODE_MPF) return 0;
  return ToManager(MODE_MSG_SET_MPF_PHASE2);
}

int CheckFailDateRTC() {
  // Goes to the watchdog's thread, so it depends on mode_watchdog and works the same whether or
  // not the manager exists.
  return Request(mode_watchdog, MODE_MSG_CHECK_FAIL_DATE_RTC, 0, 0, 0, kNoThread, kSendError);
}

// The Z causes are unguarded: they are sent even while a save runs.
int SetWaitingZ() { return Report(false, MC_WAITING_Z, 1, 0); }
int ClearWaitingZ() { return Report(false, MC_WAITING_Z, 0, 0); }
int SetZBlocked() { return Report(false, MC_Z_BLOCKED, 1, 0); }
int ClearZBlocked() {
  ++intervention_requests;
  return Report(false, MC_Z_BLOCKED, 0, 0);
}
int SetMfdWriteError(EExtendedModeCause c) { return Report(true, MC_MBD_MF_MFD_WRITE_ERROR, 1, c); }
int ClearMfdWriteError() { return Report(true, MC_MBD_MF_MFD_WRITE_ERROR, 0, 0); }
int SetMfdReadError(EExtendedModeCause c) { return Report(true, MC_MBD_MF_MFD_READ_ERROR, 1, c); }
int ClearMfdReadError() { return Report(true, MC_MBD_MF_MFD_READ_ERROR, 0, 0); }
// Uses the same cause bit as SetMfdWriteError; only the extended cause tells the two stores apart.
// The two clear calls carry no extended cause and so send identical reports. The read errors are
// paired in the same way.
int SetMFWriteError(EExtendedModeCause c) { return Report(true, MC_MBD_MF_MFD_WRITE_ERROR, 1, c); }
int ClearMfWriteError() { return Report(true, MC_MBD_MF_MFD_WRITE_ERROR, 0, 0); }
int SetMFReadError(EExtendedModeCause c) { return Report(true, MC_MBD_MF_MFD_READ_ERROR, 1, c); }
int ClearMfReadError() { return Report(true, MC_MBD_MF_MFD_READ_ERROR, 0, 0); }
int SetTimestampUnderflow() { return Report(true, MC_MBD_TIMESTAMP_UNDERFLOW, 1, 0); }
int ClearTimestampUnderflow() { return Report(true, MC_MBD_TIMESTAMP_UNDERFLOW, 0, 0); }
int SetCooOverflow() { return Report(true, MC_COO_OVERFLOW, 1, 0); }
int ClearCooOverflow() {
  ++intervention_requests;
  return Report(true, MC_COO_OVERFLOW, 0, 0);
}
int SetNvramError(EExtendedModeCause c) { return Report(true, MC_MBT_NVRAM_ERROR, 1, c); }
int ClearNvramError() { return Report(true, MC_MBT_NVRAM_ERROR, 0, 0); }
int SetMFMaxRZError() {
  // Has its own counter and leaves intervention_requests alone.
  ++max_rz_error_requests;
  return Report(false, MC_MBD_MF_MFD_FULL, 1, 0);
}
int ConfirmMBDMode() {
  ++intervention_requests;
  return SetExtendedCause(EMC_MBD_MODE_CONFIRM, 1);
}

void CmbdTestReset() {
  g_MfdWriteTestError = 0;
  g_MfdReadTestError = 0;
  g_MfWriteTestError = 0;
  g_MfReadTestError = 0;
  g_FiscalDataLoadTestError = 0;
}

int velqara::MFMaxRZErrorRequestsForTest() { return max_rz_error_requests; }

// Replaces the whole cause word instead of adding bits, sends no message and leaves m_Checksum as
// it was.
void velqara::SetModeCausesForTest(uint32_t causes) {
  ModeManagerRecord().m_Causes = causes;
}

int velqara::InterventionRequestsForTest() { return intervention_requests; }
