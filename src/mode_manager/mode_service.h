// The mode manager as a service: the "ModeManager" thread that owns the
// mode record, ticks once a second and answers the requests of
// modes/mode_requests.h; the "WatchdogTime" thread that keeps the clock
// consistent with the stored documents; the console command "mode"; the
// operator's confirmation by keys.
//
// InitModeManager runs once at firmware start-up (never in the library).
// The handlers are plain functions of one manager so that tests call them
// directly; the thread loops only receive, handle and answer. Console text
// goes through CPUTS.
#ifndef VELQARA_MODE_MANAGER_MODE_SERVICE_H_
#define VELQARA_MODE_MANAGER_MODE_SERVICE_H_

#include <stdint.h>

#include "mode_manager/mode_manager.h"
#include "platform/os/kernel.h"

// The timer periods of the two threads: the manager's tick and the
// watchdog's timer event.
struct ModeTimerPeriods {
  unsigned manager_ms = 1000;
  unsigned watchdog_ms = 60000;
};

// Start-up on g_ModeManager: 0; -17 when a thread already exists; the
// kernel's error when a thread cannot be made.
int InitModeManager();
// The same on `manager`, which must outlive the threads, with its timers
// at `periods`.
int StartModeManager(ModeManager* manager, const ModeTimerPeriods& periods = ModeTimerPeriods());
// The cause handlers and saving flag of the started manager, for the
// requests made on its own thread (FirmwareServices' mode_service, which
// the firmware's start-up installs).
const ModeServiceHooks* ModeServiceCauseHandlers();
// The mode registers the fiscal memory holds (FirmwareServices'
// count_mode_registers, which the firmware's start-up installs).
int CountModeRegisters();
// Stops "WatchdogTime", then "ModeManager", waiting for each to end, and
// marks them absent (mode_watchdog, mode_mng -1): they may be started
// again. Used by the firmware's stop.
void StopModeManager();

// The counters of the manager's tick.
struct ModeTickCounters {
  int tamper = 2;
  int timeout_mil = 0;
};

// Handles one message of the "ModeManager" thread on `manager`: the answer
// goes into word 1 of `msg` (left as it came where the handling says
// "unchanged"). Answers true when the message is to be replied to (every
// message but the timer's).
bool HandleModeMessage(ModeManager& manager, ModeTickCounters& counters, VYR_MSG* msg);

// The mode part of the manufacturer status (see GetMsgFlag).
int do_GetMsgFlag(ModeManager& manager, char* bufmsg, unsigned size);

// Console command "mode" and its text builders (shell 1 prints nothing;
// shell 0 appends to buffer, each piece only when it fits whole).
int mode_cmd(int argc, char** argv);
void ModeGet(int shell, char* buffer, unsigned buffer_size);
void ModeGetFlag(int shell, char* buffer, unsigned buffer_size);
void GetNrSerieShell(int shell, char* buffer, unsigned buffer_size);
void GetJornadaShell();

// Console handler of the data-corruption test switches
// (modes/cmbd_test_switches.h), which the firmware registers under no
// command name. The first word is the command's name; then none, "help" or
// "?" writes the help text; "reset" clears the five switches; "mfdwrite",
// "mfdread", "mfwrite", "mfread" and "fdload" set their switch to 1 when
// exactly one more word follows and it is "on", else to 0; "get" and any
// other word do nothing. Answers 0.
int cmbd_test(int argc, char** argv);

// Waits for the operator: 0 when `keycount` presses of the confirm key
// (code 2) come within `timeout` seconds of the platform clock, -1 when the
// other key (code 1) or the time limit comes first, -13 when the keyboard
// is busy, -14 when the printer is not ready (no device within
// kPrinterWaitMs, cover open, no paper, cutter, head temperature or head
// voltage).
int ConfirmByKeyboard(int keycount, int timeout);
constexpr unsigned kPrinterWaitMs = 10000;

// ---- Clock watchdog ----
// The thread's entry.
void WatchdogSyncTime(uintptr_t, uintptr_t);
// 1 when the system clock should be synchronised with the RTC, else 0.
int CheckAdjustTime();
// The comparison the watchdog runs every 121 timer events: when
// CheckAdjustTime says so, synchronise (bridge command 90), then the
// failure check.
void WatchdogCompareClocks();
// The failure check; 0. Like the comparison, it judges the clock against
// the time of the fiscal day's last command, read from the model when
// MainManagerLock is free (only tried), else the time read or told last;
// before any, it waits for the lock (a minute at most, then it leaves the
// failure cause as it is).
int do_CheckFailDateRTC();
// Tells the watchdog the time of the fiscal day's last command as the
// model holds it now. Called by the executor holding MainManagerLock,
// after each command and at its start: the watchdog cannot read the model
// while the executor holds that lock (a resumed Z's print, say).
void TellLastDocumentTime(uint32_t seconds) REQUIRES(main_manager_lock);
// Before the watchdog starts: no time is known (a time of an earlier run,
// in this process, is not this run's model's).
void ForgetLastDocumentTime();
// The manager's side of SetFailDateRTC / ClearFailDateRTC; 0.
int do_SetFailDateRTC(ModeManager& manager);
int do_ClearFailDateRTC(ModeManager& manager);
// Bridge request of the watchdog: set the system clock from the RTC.
enum { BRIDGE_CMD_SYNC_CLOCK = 90 };

namespace velqara {

// The watchdog's timer period of the started threads.
unsigned WatchdogPeriodMs();

}  // namespace velqara

#endif  // VELQARA_MODE_MANAGER_MODE_SERVICE_H_
