// The power-fail control of the command interfaces.
//
// Each interface (0 or 1) keeps a control word and a counter of resume
// attempts beside its command areas (PowerControl and PowerCounter of
// commands/command_manager.h, in non-volatile memory). The executor enables
// the word while a fiscal command runs or a document is open and disables
// it once nothing is pending; at start an enabled word asks for a resume,
// and each resume uses one of three attempts. Re-enabling an enabled word
// keeps its counter, so a command that fails the start three times in a
// row is dropped at the fourth.
//
// Two run flags, set again at every start (ResetPowerFailRunFlags): the
// power-failure notice and the reprint of an interrupted management report
// are each tried at most once per run.
//
// An interrupted management report is not reprinted at the resume: every
// live print resumed after a power failure goes on from the line the cut
// kept from the paper (documents/resumable_print.h), so what the report
// printed before the cut is on paper whole, and its reprint would put the
// report on the paper twice, beside a notice, where its second copy shows
// it once.
//
// Threads: called on the executor thread (and by the keyboard print menu)
// under MainManagerLock; nothing here locks. Interface numbers other than
// 0 and 1 change nothing and answer 0.
#ifndef VELQARA_FIRMWARE_POWER_FAIL_H_
#define VELQARA_FIRMWARE_POWER_FAIL_H_

#include <stdint.h>

#include "fiscal/fiscal_common.h"
#include "platform/services/firmware_services.h"

// Writes the enabled marker and 3 attempts, unless already enabled.
void EnablePowerControl(int iInterface);
// Writes the disabled marker and 0 attempts.
void DisablePowerControl(int iInterface);
// 1 when the interface's word holds the enabled marker.
int IsPowerControlEnabled(int iInterface);
// One attempt less; a counter of 0 stays 0.
void PowerControlDecreaseCounter(int iInterface);
// An enabled word's attempts back to 3: the executor calls it once a
// command ran to its end, so that the attempts count the starts one
// command failed in a row, not the cuts of a whole receipt.
void RefillPowerFailAttempts(int iInterface);

void DisablePowerFailMessage();
int IsPowerFailMessagePrintEnabled();
void DisableCheckReimpressaGerencial();
int IsCheckReimpressaGerencialEnabled();

// g_bRZReturningFromPowerFail (fiscal/fiscal_common.h) is set when a Z
// reduction was interrupted after its reply and its notice found no place
// in the internal queue, and by a Z run again because it was interrupted
// before its reply: the next opening of a movement journals the notice and
// clears it. It is kept in non-volatile memory and survives a start.

// The first step of a resume: clamps the counter to 3; with no attempt
// left, empties the interface's queues (Restart_Commands without rollback),
// disables the word and stores the checksum. 1 when attempts remain.
int PowerFailCheckAttempts(int iInterface);

class Command;
class CommandManager;
class FiscalDataController;

// At start, after a power failure: chooses the command to resume (the
// external head in execution, else the internal head, all its queue marked
// for recovery), places the power-failure notice in the internal queue (or
// defers it through g_bRZReturningFromPowerFail), backs the model up and
// uses one attempt. Returns the command, still in its slot, with
// *bIsInternalCmd telling which queue holds it; null when nothing is to be
// resumed (a notice is then still queued for an open document). With no
// attempt left the interface's queues are emptied and nothing resumes.
// It reprints nothing of an interrupted management report.
Command* PowerFailReturn(CommandManager* manager, FiscalDataController* controller,
                         int iInterface, int* bIsInternalCmd) REQUIRES(main_manager_lock);

// Decides how the resumed command `cmd` (still in its slot; in the internal
// queue when bIsInternalCmd) runs again: with its reply made only its
// print remains (none for the fiscal-memory reading and the journal
// reprint); printed, only its reply; earlier, an internal command restarts
// from the internal queue's backup and an external one in full with the
// internal queues emptied. A queued operating-time command and notice
// survive the rollback or reset. Returns the command to run (possibly
// another slot) with its execution flags set, or null; stores the
// interface's checksum.
Command* PrepareCommand(Command* cmd, CommandManager* manager, int bIsInternalCmd);

// Before PrepareCommand, when the start found the model failing its digest
// and restored it from its copy, and the copy was not sealed for the
// command (the executor seals a command's model before its status, naming
// it; such a copy holds its effects): a resumed document command (receipt,
// voucher, management report...) that succeeded and had its reply made
// (CMD_FILL_REPLY_OK) was cut before its model changes were sealed, so the
// restore took its effects away while its reply went out and its journal
// record was written. It goes back to CMD_LOG_OK with its journal-record
// and reply flags cleared: PrepareCommand then runs its check and effects
// again, as for a command cut before its reply, without a second record or
// reply. Commands whose effects reach the fiscal memory (the Z, the
// programming and intervention commands) are left as they are: running
// them again would store their register twice. 1 when `cmd` was set back,
// else 0 (nothing changed). Stores no checksum: PrepareCommand does.
int RedoEffectsLostToRestore(Command* cmd);

// Before PrepareCommand, when the start found the model failing its digest
// and restored it from its copy: a resumed command whose effects reach the
// fiscal memory (the Z reduction, the programming and intervention
// commands) that succeeded, had its journal record written and its reply
// made (CMD_FILL_REPLY_OK or beyond) was cut before its model changes were
// sealed. The copy, taken before it, lacks them; running it again would
// store its register twice (and a Z would be refused for it). The journal
// holds its record: the model is rebuilt from the journal and the fiscal
// memory (CheckRecoverFiscalData forced), so that it holds the command
// exactly once, and the command's flags are left to PrepareCommand (print
// or reply only). When that rebuild fails, the model is taken back from
// its copy again, as before. 1 when the model was rebuilt from the
// journal, else 0.
int RebuildEffectsFromJournal(Command* cmd, FiscalDataController* controller,
                              CommandManager* manager) REQUIRES(main_manager_lock);

// Reprints the part of an interrupted management report that the paper may
// have lost: the document header, the first seven stored lines (the COO of
// the first in bold) and the rest of the stored text from the current line
// position, with the "not a fiscal document" notice every 10 lines; the
// closing timer is paused meanwhile. Only with a proven model, while the
// report flag is on or `cmd` (may be null) is an unprinted closing of a
// management report; not when the report holds only its heading, which
// its opening printed whole (unless `cmd` is that opening, cut before its
// print). 1 when it reprinted, else 0. Prints on the global printer
// device. The resume does not call it (above).
int CheckReimpressaoGerencial(FiscalDataController* controller, Command* cmd)
    REQUIRES(main_manager_lock);

// The start of a run: both run flags enabled (g_bRZReturningFromPowerFail,
// kept across power failures, stays as it is).
void ResetPowerFailRunFlags();

#endif  // VELQARA_FIRMWARE_POWER_FAIL_H_
