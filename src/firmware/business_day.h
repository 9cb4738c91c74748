// The business-day supervision's month bookkeeping.
//
// DataUltimoMvmto holds the month of the last movement as "yyyymm" with its
// NUL, guarded by DataUltimoMvmto_CS (0xFFFFFFFF plus its seven bytes taken
// unsigned, modulo 2^32). AutoLMFPrinted is 1 once the automatic monthly
// fiscal-memory reading was queued (or not wanted) for the current month
// change; g_bPrintStatusJornadaUmaVez says the business-day status notice
// may still be printed once. All four belong to the executor thread.
#ifndef VELQARA_FIRMWARE_BUSINESS_DAY_H_
#define VELQARA_FIRMWARE_BUSINESS_DAY_H_

#include <stdint.h>

#include "foundation/rtc_time.h"
#include "platform/services/firmware_services.h"

extern char DataUltimoMvmto[7];
extern uint32_t DataUltimoMvmto_CS;
extern int32_t AutoLMFPrinted;
extern int32_t g_bPrintStatusJornadaUmaVez;

// Recomputes DataUltimoMvmto_CS.
void Update_DataUltimoMvmto_CS();
// 1 when the stored checksum matches a fresh one.
int Check_DataUltimoMvmto_CS();
// Writes the month of `when` as "yyyymm" into DataUltimoMvmto and updates
// its checksum.
void SetDataUltimoMvmto(RtcAbsoluteTime when);

// The range of the monthly reading of a stored "yyyymm" month (up to 8
// bytes, need not end in NUL): day 1 at 00:00:01 to its last day at
// 23:59:59, February of a leap year (RtcIsLeapYear) ending on the 29th. 0, range
// untouched, for a text that is not such a month.
int MonthlyReadingRange(const unsigned char* mes_ano, RtcAbsoluteTime* from, RtcAbsoluteTime* to);

class CommandManager;
class FiscalDataController;

// The idle turn's business-day check on interface 0: first the COO-overflow
// cause is brought up to the document quota (UpdateCOO_OverflowStatus),
// then CheckJornadaStatus runs. Called with neither lock held: it takes
// MainManagerLock and FiscalDataLock to read the model, releases both to
// ask the mode manager for the cause's change, and takes them again for
// the status check. 0 without a controller or manager, in MBD, under the
// clock-failure cause or a hardware failure.
int CheckJornada(FiscalDataController* controller, CommandManager* manager)
    EXCLUDES(main_manager_lock, g_FDMutex);
// The same check judged at `now`, one reading of the clock: the executor's
// check before a host frame runs the frame at that instant, so that what
// the check found due and the time the frame's document carries agree.
int CheckJornada(FiscalDataController* controller, CommandManager* manager, RtcAbsoluteTime now)
    EXCLUDES(main_manager_lock, g_FDMutex);

// Under both locks: queues the status change, the monthly reading, the
// month's storing or the RTD print the day's status calls for, or opens
// the next movement. 1 when it queued a command or opened a movement; 0
// otherwise, also when no internal slot was free (reported, and tried
// again at a later turn). Times come from the injectable clock.
int CheckJornadaStatus(FiscalDataController* controller, CommandManager* manager)
    REQUIRES(main_manager_lock, g_FDMutex);
// The same at `now` (see CheckJornada).
int CheckJornadaStatus(FiscalDataController* controller, CommandManager* manager,
                       RtcAbsoluteTime now) REQUIRES(main_manager_lock, g_FDMutex);

// The change of the mode cause MC_COO_OVERFLOW the document quota calls
// for: read from the model (under FiscalDataLock), applied by a synchronous
// request to the mode manager (with no lock held).
enum CooOverflowChange { kCooOverflowKept, kCooOverflowSet, kCooOverflowCleared };
CooOverflowChange CooOverflowChangeDue(FiscalDataController* controller);
void ApplyCooOverflowChange(CooOverflowChange change) EXCLUDES(g_FDMutex);

// Sets or clears the mode cause MC_COO_OVERFLOW from the document quota:
// the two above in a row, with no lock held.
void UpdateCOO_OverflowStatus(FiscalDataController* controller) EXCLUDES(g_FDMutex);

// Prints the business-day status notice ("ECF BLOQUEADO POR RZ" in status
// 1, "ECF AGUARDANDO RZ" in status 4) at most once until a new movement is
// opened; t_bDontPrint 1, mode MBD or MPF use the chance up without
// printing. A model whose digest fails prints nothing and keeps the chance.
// Called under MainManagerLock, which guards the controller's last proof.
void PrintJornadaStatusOnce(FiscalDataController* controller, CommandManager* manager,
                            int t_bDontPrint) REQUIRES(main_manager_lock);

// Queues the forced closing of a voucher or management report open longer
// than its two minutes (never while the closing timer is paused, under the
// clock-failure cause or a hardware failure), then stops the watch and
// backs the model and the internal queue up. Runs without locks on the
// executor thread and takes MainManagerLock and FiscalDataLock for the
// model's write alone.
void ChecaFechamentoCCDGerencial(int iInterface, FiscalDataController* controller,
                                 CommandManager* manager)
    EXCLUDES(main_manager_lock, g_FDMutex);

#endif  // VELQARA_FIRMWARE_BUSINESS_DAY_H_
