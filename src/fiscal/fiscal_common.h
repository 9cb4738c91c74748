// Rules that the fiscal effects (the Fiscal() aspect) of every command
// family share: which instance types do what, the live checkpoints, the
// queueing of the internal CF-e signature record and the CF-e search key.
//
// A Fiscal() step changes the fiscal data model the same way for every
// instance type; signing, fiscal-memory writes, internal commands, queue
// checksums, power-fail checkpoints and the clock belong to the live road
// (IT_EXEC_NORMAL) only, and the journal recovery (IT_RECOVER_MFD) also
// keeps the live bookkeeping (firmware globals, the voucher and report
// timer mark, the journal's free space). A replayed command (IT_DLL, or the
// printer's IT_REIMPRESSAO) reaches none of them.
#ifndef VELQARA_FISCAL_FISCAL_COMMON_H_
#define VELQARA_FISCAL_FISCAL_COMMON_H_

#include <stdint.h>

#include "commands/command.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"
#include "mode_manager/sb_version.h"

class CommandManager;
class FiscalDataController;
class MfdFiscoPrinterRetrieveCommand;

// The amount a percentage (`percent` hundredths of a percent) of an item's
// total makes: total x percent / 10000 truncated, rounded to the cent.
inline Financial ItemPercentAmount(const Financial& total, uint32_t percent) {
  Financial amount(total.nr * BigInt(percent) / BigInt(10000));
  amount.Arredonda(2);
  return amount;
}

// The live road.
inline bool IsLive(EInstanceType type) { return type == IT_EXEC_NORMAL; }

// The live road and the journal recovery.
inline bool KeepsLiveBookkeeping(EInstanceType type) {
  return type == IT_EXEC_NORMAL || type == IT_RECOVER_MFD;
}

// Records the queue checksum of the manager's interface (nothing without a
// manager) and passes the power-fail checkpoint named after the step.
void LiveCheckpoint(CommandManager* manager, const char* step);

// Appends the internal record of the current receipt's CF-e signature
// (kind `tipo`, the current COO) to the manager's internal queue; a
// successful append is followed by Update_Commands_CS(0), a failed one (or
// no manager) is ignored.
void QueueCfeSignature(CommandManager* manager, FiscalDataController* controller, int tipo);

// A new CF-e random number (from the COO) and search key for the current
// receipt, stored in the CF-e data and, when `into_receipt`, in the receipt
// too. 1 when the key was generated and stored.
int StoreNewChaveDeBusca(FiscalDataController* controller, bool into_receipt)
    REQUIRES(main_manager_lock);

// Opens a new fiscal movement on the live road: queues the fiscal-day
// change at the head of the manager's internal queue (status 1, movement
// pre-blocked, with no movement date yet or until the end of the movement
// date's day; status 2, movement may start, after it), after a power
// failure the return record behind it, and backs the internal queue up.
// Does nothing without a controller or a manager.
void CmdInternoAbrirNovoMovimento(FiscalDataController* a_FiscalDataController,
                                  CommandManager* a_cmdManager, int a_ReturnFromPowerFail);

// 1 while the journal record of a Z reduction's power-failure notice waits
// for the next opening of a movement: set by a Z resumed after a power
// failure (the notice already printed), read and cleared by the executor's
// business-day check, which passes it to CmdInternoAbrirNovoMovimento. It
// lives in non-volatile memory: a start does not clear it, so a second
// power failure before that opening keeps the record waiting.
extern int g_bRZReturningFromPowerFail;

// The first and last COO a live journal reprint actually printed: -1 when
// the reprint starts, filled by its print step, stored by the reprint's
// internal record.
extern int COOInicialReimpressao;
extern int COOFinalReimpressao;

// Appends `command` to the manager's internal queue with the execution
// flags (fiscal check, fiscal, print, post-print, log, reply); 1 when
// queued (followed by Update_Commands_CS of the manager's interface), 0
// without a manager or a free slot. The local command is destroyed either
// way (the queue holds its own copy).
BOOL QueueInternal(CommandManager* manager, Command* command, BOOL check, BOOL fiscal, BOOL print,
                   BOOL post_print, BOOL log, BOOL reply);

// The command's journal retriever (created in *slot when it has none; the
// command's Destroy releases it), initialised; null with ERR_UNKNOWN in
// *error (and the retriever freed) when it cannot be initialised.
MfdFiscoPrinterRetrieveCommand* InitRetriever(MfdFiscoPrinterRetrieveCommand** slot,
                                              EErrorType* error);

// Changes the tax-authority record (its electronic address when `url` is
// not null, else its RTD time-out `timeout_secs`) on the live road and in
// the journal recovery, storing it on the live road only. 1 when done (or
// not this road's business); 0 with ERR_INT_RECUPERACAO_MF when the last
// record cannot be read, ERR_INT_GRAVACAO_MF when it cannot be stored.
BOOL ChangeFiscoRecord(FiscalDataController* controller, EInstanceType type, const char* url,
                       int timeout_secs, EErrorType* error);

#endif  // VELQARA_FISCAL_FISCAL_COMMON_H_
