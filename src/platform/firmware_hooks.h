// What the lower layers ask of the firmware's runtime: the power-fail
// checkpoint, the user-cancel flags, the main-manager lock and the
// data-capture values of the last documents. The library's answers are
// those of a printer whose firmware threads never run.
//
// The lock and the cancel flags belong to the firmware's executor, which
// installs them here (SetExecutorLockOps) when its runtime starts. Until
// then, and always on the library's road, the lock takes nothing, no
// interface is ever cancelled and raising a flag changes nothing.
#ifndef VELQARA_PLATFORM_FIRMWARE_HOOKS_H_
#define VELQARA_PLATFORM_FIRMWARE_HOOKS_H_

#include "foundation/financial.h"
#include "foundation/mutex.h"
#include "foundation/thread_annotations.h"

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

// Installs `ops` (null: the library's answers again) and returns the table
// it replaces. The table must outlive its installation. Installing while
// another thread holds the lock is the installer's fault.
const ExecutorLockOps* SetExecutorLockOps(const ExecutorLockOps* ops);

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

// The two locks of the fiscal state, first to last (firmware/threads.h
// lists every lock and thread). main_manager_lock names MainManagerMutex
// for the analysis only: the lock itself belongs to the firmware's
// executor and is reached through the installed ops.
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

// The firmware's power-fail checkpoint, named after the calling step; it
// forwards the name to the platform's checkpoint, which does nothing here.
void CheckPowerFail(const char* a_FunctionName);

// Called by CheckPowerFail with the step's name before the platform's
// checkpoint (tests cut the power there); null, the default: nothing.
// Returns the hook it replaces.
typedef void (*PowerFailCheckpointHook)(const char* a_FunctionName);
PowerFailCheckpointHook SetPowerFailCheckpointHook(PowerFailCheckpointHook hook);

#endif  // VELQARA_PLATFORM_FIRMWARE_HOOKS_H_
