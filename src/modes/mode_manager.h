// The requests to the operating-mode manager, as the library answers them.
//
// The mode manager is a firmware thread that never runs inside the library:
// the mode record (modes/mode_record.h) stays all zero, every request that
// has to reach the manager answers -3 and changes nothing, and gbMBD_mode
// stays 0.
#ifndef VELQARA_MODES_MODE_MANAGER_H_
#define VELQARA_MODES_MODE_MANAGER_H_

#include <stdint.h>

#include "foundation/rtc_time.h"
#include "modes/mode_record.h"

// 1 while the manager holds the printer in MODE_MBD; 0 here.
extern int gbMBD_mode;

// 1 in the printer's first logical-intervention mode: the mode is MODE_MIL
// and the fiscal memory holds at most 6 mode registers (counted by the
// counter the mode manager installs; none is installed in the library,
// where the mode is never MODE_MIL), else 0.
int FirstMIL();
// Installs the counter of mode registers FirstMIL asks (null: none) and
// returns the one it replaces.
typedef int (*ModeRegisterCounter)();
ModeRegisterCounter SetModeRegisterCounter(ModeRegisterCounter counter);

// Requests to the manager thread: -3 (the thread does not run).
int SetMfdReadError(EExtendedModeCause cause);
int ClearMfdReadError();
int SetMFReadError(EExtendedModeCause cause);
int ClearMfReadError();
int SetMFWriteError(EExtendedModeCause cause);
int ClearMfWriteError();
int SetMFMaxRZError();
// Clears the clock-failure cause.
int ClearFailDateRTC();

// The intervention and block requests of the fiscal effects. Without the
// manager's thread EnterMIL, ExitMIL and ExitMIT answer 0 (not done) and the
// others -3; none changes anything.
int EnterMIL(RtcAbsoluteTime a_Timeout);
int ExitMIL();
int ExitMIT();
int SetEntradaMBD();
int SetEntradaMIT();
int ClearZBlocked();
int ClearCooOverflow();
int ConfirmMBDMode();

// Clears the five test-error flags of the data-corruption test mode.
void CmbdTestReset();

namespace velqara {

// Test hooks, never called by the library itself: the number of
// SetMFMaxRZError requests made so far (each still answers -3), and a cause
// word for GetFlagFiscalMode to report (a platform hardware failure still
// takes precedence).
int MFMaxRZErrorRequestsForTest();
void SetModeCausesForTest(uint32_t causes);
// The intervention and block requests made so far.
int InterventionRequestsForTest();

}  // namespace velqara

#endif  // VELQARA_MODES_MODE_MANAGER_H_
