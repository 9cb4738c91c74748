// What the lower layers ask of the firmware's runtime, in one table: the
// executor's lock and cancel flags, the power-fail checkpoint, the mode
// manager's requests, cause handlers and count of mode registers, the
// journal volume's sleep and error service, the journal writer, the
// journal files the readers open, the operating mode Jornada reads, the
// operator's confirmation of a check's dialogue, the fiscal-data recovery and the journal it
// reads, the watchdog's journal time, the reply texts' buffers and mode
// flag text, and the executor's slot release. Also the data-capture values
// of the last documents and the two locks of the fiscal state.
//
// FirmwareServices is installed once: by the firmware's start-up
// (UserInit), or by a test fixture that puts its doubles in some fields.
// The library's answers are the null forms (no table, or a null field):
// those of a printer whose firmware threads never run. Until the firmware
// installs its table, and always on the library's road, the lock takes
// nothing, no interface is ever cancelled and raising a flag changes
// nothing.
//
// A field whose type belongs to a folder above this one is a pointer to a
// struct only named here (its header, given beside it, says what it
// holds): this header includes nothing above platform/.
#ifndef VELQARA_PLATFORM_SERVICES_FIRMWARE_SERVICES_H_
#define VELQARA_PLATFORM_SERVICES_FIRMWARE_SERVICES_H_

#include "foundation/financial.h"
#include "foundation/mutex.h"
#include "foundation/thread_annotations.h"
#include "platform/devices/prn_buffer.h"

class CommandManager;
class FiscalDataController;
struct ModeRequest;          // modes/mode_requests.h
struct ModeServiceHooks;     // modes/mode_requests.h
namespace velqara {
class RecoveryJournal;       // fiscal/fiscal_recovery.h
struct MfdServiceHooks;      // journal_volume/mfd_service.h
struct OperatingModeSource;  // fiscaldata/jornada.h
struct JournalWriterCalls;   // firmware/command_journal.h
struct JournalFiles;         // volume_readers/journal_files.h
}  // namespace velqara

// The executor's lock and cancel flags, as the firmware installs them. Every
// entry is set.
struct ExecutorLockOps {
  void (*MainManagerLock)();
  void (*MainManagerUnLock)();
  int (*IsUserCancelled)(int iface);
  void (*SetUserCancel)(int iface);
  void (*ClearUserCancel)(int iface);
  // Runs body(arg) with the lock released when the calling thread holds
  // it, and takes it back before returning; may be null (nothing to lend).
  void (*ServeUnlocked)(void (*body)(void*), void* arg);
  // Takes the lock only when it is free (1), else 0; may be null (1).
  int (*MainManagerTryLock)();
};

// Each field's library answer is given with it.
struct FirmwareServices {
  // The executor's lock and cancel flags. Null: no lock, no cancel.
  const ExecutorLockOps* executor_locks;
  // Called by CheckPowerFail with the step's name before the platform's
  // checkpoint (tests cut the power there). Null: nothing.
  void (*power_fail_checkpoint)(const char* a_FunctionName);
  // The mode manager's interventions, recovery bracket and cause and
  // error reports. Null: each is sent to the manager's thread
  // (ModeManagerRequest).
  int (*mode_request)(const ModeRequest& request);
  // The cause handlers of the mode manager's own thread and its saving
  // flag. Null: none.
  const ModeServiceHooks* mode_service;
  // The mode registers the fiscal memory holds, which FirstMIL asks.
  // Null: none counted (FirstMIL 0).
  int (*count_mode_registers)();
  // The journal volume's sleep between attempts and the logger's error
  // service. Null: the platform's Sleep and the logger error service.
  const velqara::MfdServiceHooks* journal_volume;
  // The journal writer of the command log. Null: the printer's journal.
  const velqara::JournalWriterCalls* journal_writer;
  // How the journal readers open and read the journal's files. Null: through
  // the logger service.
  const velqara::JournalFiles* journal_files;
  // Where Jornada reads the operating mode. Null: the mode manager.
  const velqara::OperatingModeSource* operating_mode;
  // The journal the fiscal-data recovery reads. Null: the printer's own.
  velqara::RecoveryJournal* recovery_journal;
  // The journal's newest time, which the clock watchdog reads. Null: the
  // journal logger's (GetLastLogTime).
  int (*last_log_time)();
  // The recovery behind the fiscal-data integrity check. Null: the live
  // model's digest alone, nothing rebuilt.
  int (*recover_fiscal_data)(FiscalDataController* controller, CommandManager* manager,
                             int a_iForceMFDRecover);
  // The buffer of a reply text. Null: AllocatePrnBuffer.
  PRN_BUFFER* (*allocate_reply_text)(unsigned size);
  // The mode manager's flag text of the manufacturer status, in GetMsgFlag's
  // form. Null: GetMsgFlag.
  int (*mode_flag_text)(char* buf, unsigned size);
  // The operator's answer to a check's confirmation dialogue, in
  // CheckConfirmByKeyboard's form. Null: the mode manager's
  // ConfirmByKeyboard.
  int (*check_keyboard_confirm)(int keycount, int timeout);
  // Called right after a finished command's slot went back to its free
  // queue. Null: nothing.
  void (*slot_released)(CommandManager* manager);
};

// Installs `services` (null: the library's answers again) and returns the
// table it replaces (null for the library's). The table is read where it
// is, not copied: it must outlive its installation. Install before the
// threads that read it run; installing while another thread holds the
// lock is the installer's fault.
const FirmwareServices* InstallFirmwareServices(const FirmwareServices* services);
// The installed table, or the library's (every field null).
const FirmwareServices& InstalledFirmwareServices();

// The cancel request of interface iface (0 or 1); 0 for any other number.
int IsUserCancelled(int iface);
// Raise or clear the cancel request of interface iface; other numbers are
// ignored.
void SetUserCancel(int iface);
void ClearUserCancel(int iface);

// What the data-capture reply tells of the last documents: the COO of the
// last fiscal receipt opened, the payments registered in it and the COO of
// the last credit/debit voucher. Written by the receipt and voucher steps of
// the live road (and the journal recovery); the library never writes them.
extern int g_COOUltimoCupomFiscal;
extern Financial g_ValorPagoUltimoCupom;
extern int g_COOUltimoCCD;

// The two locks of the fiscal state, first and third in the lock order
// (firmware/threads.h lists every lock and thread; the admission's lock
// comes between them, and each lock below names its neighbours with
// ACQUIRED_AFTER / ACQUIRED_BEFORE). main_manager_lock names
// MainManagerMutex for the analysis only: the lock itself belongs to the
// firmware's executor and is reached through the installed ops. g_FDMutex
// guards no datum of its own: it serialises the seal and backup of the
// live model (whose bytes the writers' lock guards) with the mode
// manager's writes and the idle business-day check.
class CAPABILITY("mutex") LockName {};
extern LockName main_manager_lock;
extern CMutex g_FDMutex ACQUIRED_AFTER(main_manager_lock);

// Take and release MainManagerMutex, which serialises the executor's command
// execution with the host's synchronous replies and report printing. The
// executor holds it while a command runs. Without the firmware's lock
// installed both do nothing.
void MainManagerLock() ACQUIRE(main_manager_lock);
void MainManagerUnLock() RELEASE(main_manager_lock);
// Takes it only when it is free: 1 taken, 0 not. For the mode manager,
// which writes the model under it but must never wait for the executor
// (the executor waits on the mode manager while holding it).
int MainManagerTryLock() TRY_ACQUIRE(1, main_manager_lock);

// Runs body(arg) with MainManagerMutex lent out by the executor: released
// for the call when the calling thread holds it, held again on return (not
// when body throws, as after a power failure). A streamed reading is
// served so, letting the status polls take the lock while it streams; the
// lock is never released anywhere else. Without the firmware's lock
// installed, just body(arg).
void ServeWithoutMainManagerLock(void (*body)(void*), void* arg);

// Take and release g_FDMutex, held around the seal and backup of the live
// fiscal data model and the mode manager's writes. Every writer of the
// model holds MainManagerLock (the writers' lock) first; not recursive. No
// thread sends a synchronous kernel message while it holds it.
void FiscalDataLock() ACQUIRE(g_FDMutex);
void FiscalDataUnLock() RELEASE(g_FDMutex);

// The two locks held for the life of a scope.
class SCOPED_CAPABILITY MainManagerGuard {
 public:
  MainManagerGuard() ACQUIRE(main_manager_lock) { MainManagerLock(); }
  ~MainManagerGuard() RELEASE() { MainManagerUnLock(); }
  MainManagerGuard(const MainManagerGuard&) = delete;
  MainManagerGuard& operator=(const MainManagerGuard&) = delete;
};

class SCOPED_CAPABILITY FiscalDataGuard {
 public:
  FiscalDataGuard() ACQUIRE(g_FDMutex) { FiscalDataLock(); }
  ~FiscalDataGuard() RELEASE() { FiscalDataUnLock(); }
  FiscalDataGuard(const FiscalDataGuard&) = delete;
  FiscalDataGuard& operator=(const FiscalDataGuard&) = delete;
};

// A model this thread owns: the analysis counts the writers' lock as held
// for the scope, and nothing happens at run time. Sound only where no other
// thread can reach the model written: the library's replay (no firmware
// thread runs beside it), a journal reader's commands, which write the
// reader's own model, never the live one, and the tools' and tests'
// builders of a printer's state (a model of their own, or the live one
// before the firmware's threads start). Anywhere else take the lock.
class SCOPED_CAPABILITY OwnModel {
 public:
  OwnModel() ACQUIRE(main_manager_lock) {}
  ~OwnModel() RELEASE() {}
  OwnModel(const OwnModel&) = delete;
  OwnModel& operator=(const OwnModel&) = delete;
};

// The firmware's power-fail checkpoint, named after the calling step: the
// installed checkpoint (power_fail_checkpoint), then the platform's, which
// does nothing here.
void CheckPowerFail(const char* a_FunctionName);

#endif  // VELQARA_PLATFORM_SERVICES_FIRMWARE_SERVICES_H_
