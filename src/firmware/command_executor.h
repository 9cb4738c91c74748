// The command executor: one thread per command interface (the firmware
// starts one, for the host application's interface) that takes the queued
// command objects one at a time, internal ones first, and runs their
// aspects in a fixed order, with fiscal-data integrity checks, power-fail
// checkpoints and status bookkeeping between the steps; with nothing
// queued it does the idle work (the forced closing of an open voucher or
// management report, the RTD wait, the download timer, the business-day
// check), and its thread then waits for a queued command (commands/
// work_notice.h) or the idle work's next tenth of a second, whichever
// comes first, instead of polling.
//
// A command's status only grows (CMD_FILL_REPLY_OK, CMD_PRINT_OK when it
// prints, CMD_END_EXEC_OK), each change followed by a new command-area
// checksum, so that after a power failure the resume can tell how far it
// got. A command's model changes are sealed before its CMD_FILL_REPLY_OK,
// in a seal that names its run (FiscalDataController::SealFDModelFor): a
// start that finds the model sealed for the command it resumes takes its
// status up to CMD_FILL_REPLY_OK, so that a cut anywhere leaves the
// effects and the status before the command or both after it. A live
// command's print counts the lines it puts on paper (documents/
// resumable_print.h): resumed after a cut, it goes on from the line the
// cut kept from the paper; the start settles that count against the
// printer's paper before anything prints. Everything the executor does to
// a finished command (the internal queue's backup, its last status, the
// power-fail control) is done before its slot goes back to the free
// queue, where the dispatcher may refill it at once; the checksum is
// stored again after the release.
//
// Threads: the executor holds MainManagerLock for the whole of one command
// and for the idle business-day check, and takes FiscalDataLock only
// inside it, around model updates and the digest backup; the business-day
// check asks the mode manager for the COO-overflow cause between the two,
// with neither lock held. The day and the last document's time are told
// holding MainManagerLock alone (TellModelState): the mode manager and the
// watchdog only ever try that lock. The one exception inside a command: a streamed
// reading's Print asks the executor to serve it without the lock
// (ServeWithoutMainManagerLock, documents/reading_stream.h), which releases
// it and takes it back within that one call. firmware/threads.h lists
// every thread and lock.
#ifndef VELQARA_FIRMWARE_COMMAND_EXECUTOR_H_
#define VELQARA_FIRMWARE_COMMAND_EXECUTOR_H_

#include <stdint.h>

#include "commands/command_codes.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/firmware_services.h"

class Command;
class CommandManager;

// 1 until the first-start defaults of a printer in manufacturing mode were
// applied in this run.
extern int32_t check_mpf;

// 1 for the commands that always print; otherwise the controller's
// document-printing setting.
int PrintCommandEnabled(FiscalDataController* controller, EEscCmd type);

// The executor of one interface, as its thread runs it; tests drive it on
// their own thread. Not thread-safe: one thread runs it.
class CommandExecutor {
 public:
  // The manager is not owned and must outlive the executor.
  explicit CommandExecutor(CommandManager* manager);
  CommandExecutor(const CommandExecutor&) = delete;
  CommandExecutor& operator=(const CommandExecutor&) = delete;

  // The start: the controller bound to the live model and published in
  // g_pFDController, the model proved sound or rebuilt (with the
  // first-start defaults in manufacturing mode), and on interface 0 the
  // command interrupted by a power failure made the current command;
  // without one, the business day brought up to the clock (what that
  // queues runs first) before the host's frames are let in.
  void Start();
  // One turn of the loop: runs the current command or the head of the
  // internal, else the external, execution queue (1), or does the idle
  // work (0) without waiting. Before a host command the business day is
  // brought up to the clock, as the idle work does, and what that queues
  // runs first; a host command is taken only by the turn that checked the
  // day before it (one queued after the turn looked leaves it idle).
  // That host command runs at the instant the check judged by: it is
  // judged again (JudgeAgain) when the printer moved on since admission
  // judged it, and its start and end are stamped with that instant, and so
  // are the fiscal-memory registers it writes (an internal command's carry
  // the clock's reading at their write).
  int Turn();
  // The per-command sequence on `cmd`, which sits at the head of the
  // internal execution queue when `internal`, else of the external one;
  // its slot is released at the end, once the mode manager was told the
  // day the command left (TellModelState). Called under MainManagerLock.
  void Execute(Command* cmd, bool internal) REQUIRES(main_manager_lock);

  FiscalDataController* controller() { return &controller_; }
  // The command the next turn runs first (after a resume), or null.
  Command* current() const { return current_; }

 private:
  // At a start with the power-fail control off: a command at the head of
  // a queue that had already ended (CMD_END_EXEC_OK; the cut came after the
  // control went off, before its slot's release) gives its slot back
  // instead of running again.
  void ReleaseFinishedCommands() REQUIRES(main_manager_lock);
  void IdleWork();
  // The business-day check (CheckJornada, which takes the locks) on
  // interface 0 outside CMBD, then TellModelState.
  void CheckBusinessDay(RtcAbsoluteTime now) EXCLUDES(main_manager_lock, g_FDMutex);
  // The time `cmd` is stamped with: the instant of the check before it
  // for the host frame the turn took, else the clock.
  RtcAbsoluteTime RunInstant(const Command* cmd) const;
  // Holding the slot of the host frame the turn took (not yet started):
  // judges it again when the count its verdict rests on moved since it
  // was queued (CommandManager::JudgedAt), and seals the areas.
  void JudgeFrameAgainIfStale(Command* cmd) REQUIRES(main_manager_lock);
  // On interface 0, the end of every step that may move the business day
  // (the start, each command, the business-day check): the day's last
  // document time told to the clock watchdog (TellLastDocumentTime), and,
  // when the day is not the one last told, the day told to the mode
  // manager with a check of the mode (CheckFiscalModeForDay), so that the
  // next frame admitted is judged by the mode of the day the printer is in.
  // The first call after the start always tells it; a day the mode manager
  // did not get (a failed send) is told again at the next call. Each day
  // told counts as a move for the frames judged before it
  // (CommandManager::NoteDayMoved).
  void TellModelState() REQUIRES(main_manager_lock);
  // CheckRecoverFiscalData on this executor's controller and manager.
  int Recover(int force) REQUIRES(main_manager_lock);
  // The fiscal part of the sequence (integrity check to print), of a
  // command from the internal queue when `internal`, else of a host frame:
  // its result.
  int RunAspects(Command* cmd, int type, bool internal) REQUIRES(main_manager_lock);
  void FillReplyAfterPrint(Command* cmd, int type);
  void ReleaseSlot(Command* cmd, bool internal);

  FiscalDataController controller_;
  CommandManager* manager_;
  int interface_;
  Command* current_;
  bool current_internal_;
  // The host frame the turn took after its business-day check, and the
  // instant of that check; null between turns.
  Command* frame_;
  RtcAbsoluteTime frame_at_;
  // The business day last told to the mode manager; kDayNotTold before.
  static constexpr int kDayNotTold = -1;
  int day_told_;
};

// The thread body: cmdManager is the interface's CommandManager*. Runs
// until its thread is stopped (VyrStopThread, seen between turns).
void MainManager(uintptr_t cmdManager, uintptr_t);

#endif  // VELQARA_FIRMWARE_COMMAND_EXECUTOR_H_
