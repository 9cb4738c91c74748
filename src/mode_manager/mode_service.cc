/*
 * Runs the mode manager as a message server on a thread of its own, with a watchdog thread beside
 * it. StartModeManager keeps the manager in service_manager, initialises it on the caller's thread
 * and then makes the threads, so initialisation is over before the first message is handled.
 * Requests and the one-shot timer arrive in the same loop and go one at a time through
 * HandleModeMessage, which calls the manager and puts answers into param[1]. mode_mng and
 * mode_watchdog hold the thread ids, with -1 for absent; the start checks them and StopModeManager
 * sets them back.
 */
#include "mode_manager/mode_service.h"

#include <string.h>
#include <time.h>

#include <atomic>
#include <initializer_list>

#include "platform/devices/hardware.h"

namespace {

std::atomic<unsigned> manager_period_ms{1000};
std::atomic<unsigned> watchdog_period_ms{60000};

ModeManager* service_manager = nullptr;

constexpr int kAlreadyStarted = -17;
constexpr int kUnknownCode = -22;

unsigned ServiceSetCause(unsigned cause, unsigned value, unsigned ext) {
  return service_manager->do_SetCause(cause, value, ext);
}
unsigned ServiceSetExtCause(unsigned ext, unsigned value) {
  return service_manager->do_SetExtCause(ext, value);
}
int ServiceSavingMode() { return service_manager != nullptr ? service_manager->bSavingMode : 0; }

const ModeServiceHooks kServiceHooks = {ServiceSetCause, ServiceSetExtCause, ServiceSavingMode};

bool Blocked(const ModeManager& manager) {
  return manager.m_RecoveryBlocked == 1 || hardware_there_is_fail() != 0;
}

void SetAnswer(VYR_MSG* msg, int answer) {
  // The detour through intptr_t keeps the sign: -22 is widened to the full word and still reads as
  // -22 when narrowed again.
  msg->param[1] = static_cast<uintptr_t>(static_cast<intptr_t>(answer));
}

// The once-a-second check; false when skipped.
bool Tick(ModeManager& manager, ModeTickCounters& counters, VYR_MSG* msg) {
  if (Blocked(manager)) return false;
  // The counter starts at 2, so the first tick checks the tamper; after that 1 is skipped and 2
  // checks, one tick in two. This runs before do_CheckMode so that the answer shows the mode it
  // led to.
  if (++counters.tamper > 1) {
    manager.do_CheckTamper();
    counters.tamper = 0;
  }
  const unsigned mode = manager.do_CheckMode();
  manager.do_SaveOpTime();
  // Reached on the 300th tick, about five minutes at the default period; requests that tick count
  // as well and bring it sooner.
  if (++counters.timeout_mil > 299) {
    manager.do_CheckTimeoutMIL();
    counters.timeout_mil = 0;
  }
  SetAnswer(msg, static_cast<int>(mode));
  return true;
}

void ModeManagerThread(uintptr_t, uintptr_t) {
  ModeManager& manager = *service_manager;
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  VyrSetTimer(manager_period_ms.load(), ONE_SHOT_TIMER, 0);
  ModeTickCounters counters;
  manager.bCMBD_ErrorChecked = 0;
  for (;;) {
    TID from = 0;
    const int rc = VyrReceiveMessage(&msg, &from);
    if (rc == VYR_STOPPED) break;
    if (rc != 0) continue;
    const bool timer = msg.command == VYR_TIMEOUT_COMMAND;
    if (HandleModeMessage(manager, counters, &msg)) VyrReplyMessage(from, &msg);
    // The timer is set again after the message is handled, so a slow tick cannot pile up timer
    // messages.
    if (timer) VyrSetTimer(manager_period_ms.load(), ONE_SHOT_TIMER, 0);
  }
  VyrCancelTimer(0);
}

}  // namespace

bool HandleModeMessage(ModeManager& manager, ModeTickCounters& counters, VYR_MSG* msg) {
  // w looks into the message itself: SetAnswer overwrites w[1], so an argument held there must be
  // read first.
  const uintptr_t* w = msg->param;
  switch (msg->command) {
    case VYR_TIMEOUT_COMMAND:
      Tick(manager, counters, msg);
      return false;
    case MODE_MSG_CHECK_FISCAL_MODE:
      // The tick merely tries the model's lock, which may be taken; the day sent along is stored
      // first so that the tick can still decide on it.
      if (w[2] == kDayGiven) manager.SeeBusinessDay(static_cast<int>(static_cast<intptr_t>(w[3])));
      Tick(manager, counters, msg);
      break;
    case MODE_MSG_GET_CURRENT_MODE:
      SetAnswer(msg, GetFiscalMode());
      break;
    case MODE_MSG_ENTER_MIL:
      SetAnswer(msg, Blocked(manager) ? 1 : manager.do_EnterMIL(static_cast<unsigned>(w[2])));
      break;
    case MODE_MSG_EXIT_MIL:
      SetAnswer(msg, Blocked(manager) ? 1 : manager.do_ExitMIL());
      break;
    case MODE_MSG_EXIT_MIT:
      SetAnswer(msg, Blocked(manager) ? 1 : manager.do_ExitMIT());
      break;
    case MODE_MSG_SET_CAUSE:
      // While blocked, word 1 goes back unchanged, still holding the cause that came in.
      if (!Blocked(manager)) {
        SetAnswer(msg, static_cast<int>(manager.do_SetCause(static_cast<unsigned>(w[1]),
                                                            static_cast<unsigned>(w[2]),
                                                            static_cast<unsigned>(w[3]))));
      }
      break;
    case MODE_MSG_GET_CTM_FLAG:
      SetAnswer(msg, static_cast<int>(CTMFlag));
      break;
    case MODE_MSG_SET_ENTRADA_MBD:
      manager.do_SetEntradaMBD();
      SetAnswer(msg, 1);
      break;
    case MODE_MSG_SET_ENTRADA_MIT:
      manager.do_SetEntradaMIT();
      SetAnswer(msg, 1);
      break;
    case MODE_MSG_SET_FAIL_DATE_RTC:
      if (!hardware_there_is_fail()) do_SetFailDateRTC(manager);
      SetAnswer(msg, 0);
      break;
    case MODE_MSG_CLEAR_FAIL_DATE_RTC:
      if (!hardware_there_is_fail()) do_ClearFailDateRTC(manager);
      SetAnswer(msg, 0);
      break;
    case MODE_MSG_SET_EXT_CAUSE:
      if (!Blocked(manager)) {
        SetAnswer(msg, static_cast<int>(manager.do_SetExtCause(static_cast<unsigned>(w[1]),
                                                               static_cast<unsigned>(w[2]))));
      }
      break;
    case MODE_MSG_RECOVERY_START:
      manager.m_RecoveryBlocked = 1;
      break;
    case MODE_MSG_RECOVERY_END:
      manager.m_RecoveryBlocked = 0;
      break;
    case MODE_MSG_GET_MSG_FLAG:
      // The text is written straight into the sender's buffer, which must stay alive until the
      // reply.
      SetAnswer(msg, do_GetMsgFlag(manager, reinterpret_cast<char*>(w[2]),
                                   static_cast<unsigned>(w[3])));
      break;
    case MODE_MSG_SET_MPF_PHASE2:
      manager.do_SetMPFPhase2();
      SetAnswer(msg, 0);
      break;
    default:
      // An unknown code is still replied to, so its sender is not left waiting.
      SetAnswer(msg, kUnknownCode);
      break;
  }
  return true;
}

int InitModeManager() { return StartModeManager(&g_ModeManager); }

const ModeServiceHooks* ModeServiceCauseHandlers() { return &kServiceHooks; }

int StartModeManager(ModeManager* manager, const ModeTimerPeriods& periods) {
  if (mode_mng != -1) return kAlreadyStarted;
  service_manager = manager;
  manager_period_ms.store(periods.manager_ms);
  watchdog_period_ms.store(periods.watchdog_ms);
  const int init = manager->do_Init();
  if (init != 0) return init;
  TID tid = 0;
  int rc = VyrCreateThread("ModeManager", 4, 8192, VYR_THREAD_JOINABLE, &tid, ModeManagerThread,
                           0, 0);
  if (rc != 0) {
    mode_mng = -1;
    return rc;
  }
  mode_mng = static_cast<int32_t>(tid);
  if (mode_watchdog != -1) return kAlreadyStarted;
  ForgetLastDocumentTime();
  // With failed hardware the start still answers 0, but no watchdog is made.
  if (!hardware_there_is_fail()) {
    rc = VyrCreateThread("WatchdogTime", 3, 4096, VYR_THREAD_JOINABLE, &tid, WatchdogSyncTime, 0,
                         0);
    if (rc != 0) {
      mode_watchdog = -1;
      return rc;
    }
    mode_watchdog = static_cast<int32_t>(tid);
  }
  RegisterCommand("mode", mode_cmd, "Fiscal mode manipulation");
  return 0;
}

unsigned velqara::WatchdogPeriodMs() { return watchdog_period_ms.load(); }

void StopModeManager() {
  for (int32_t* thread : {&mode_watchdog, &mode_mng}) {
    // An absent thread is skipped, so a second stop does nothing.
    if (*thread < 0) continue;
    VyrStopAndJoinThread(static_cast<TID>(*thread));
    *thread = -1;
  }
}
