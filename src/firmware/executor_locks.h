// What the command executor shares with every other firmware thread: the
// main-manager lock, the fiscal-data lock, the per-interface user-cancel
// flags, the rule by which a command's status only moves up, the backup of
// the internal command queue and the flag that pauses the forced closing
// of an open credit/debit voucher or management report.
//
// Locks. MainManagerMutex serialises command execution with the threads
// that read or change the fiscal state or the reply slot, and every write
// of the fiscal data model is made holding it (the mode manager only tries
// it); the fiscal-data lock is taken inside it around the model's seal and
// backup. Order: MainManagerMutex first, never the other way. Both are
// plain, non-recursive mutexes: no thread takes either one twice.
// firmware/threads.h lists every thread and lock of the firmware in order.
// The fiscal-data lock is FiscalDataLock of platform/services/firmware_services.h.
// The lower layers reach the main-manager lock and the cancel flags through
// the same header, behind which the firmware's start-up installs this
// unit's lock and flags (ExecutorLocks, a field of FirmwareServices); the
// library never does.
//
// Cancel flags: one per interface (0 and 1), read and written under their
// own mutex from any thread; any other interface number reads 0 and is
// never written.
#ifndef VELQARA_FIRMWARE_EXECUTOR_LOCKS_H_
#define VELQARA_FIRMWARE_EXECUTOR_LOCKS_H_

#include <stdint.h>

#include "commands/command.h"
#include "platform/services/firmware_services.h"

class CommandManager;

// 1 pauses the forced closing of an open voucher or management report;
// set during a fiscal-data recovery and during a reprint. Written on the
// executor thread under MainManagerLock, read without a lock.
extern int32_t g_iCCD_RG_TimerPauseFlag;

// This unit's main-manager lock and cancel flags, FirmwareServices'
// executor_locks in the firmware's own table (firmware/printer_services.h).
// Their installation may not change while a thread holds the lock.
const ExecutorLockOps& ExecutorLocks();

// The status as an integer; 1 when a < b as integers.
int Status2Int(EStatus status);
int IsStatusLower(EStatus a, EStatus b);

// Raises the command's status to `status` (a lower one changes nothing)
// and then stores the command-area checksum of its manager's interface.
// Nothing for a null command; without a manager only the status moves.
void SetStatus(Command* cmd, EStatus status);

// Clears the interface's backup area (interface 0 PafInternalCommandsBkp,
// 1 FiscoInternalCommandsBkp), copies the manager's internal execution
// queue into it and stores the interface's command-area checksum. Nothing
// for another interface number or a null manager. A `finished` command
// still at the head of the internal queue is left out of the backup.
void BackupFilasComandosInternos(int iInterface, CommandManager* manager,
                                 const Command* finished = nullptr);

#endif  // VELQARA_FIRMWARE_EXECUTOR_LOCKS_H_
