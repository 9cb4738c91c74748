/*
 * Routes the lower layers' lock, cancel and power-fail calls to the installed service table, and
 * gives do-nothing answers when no executor lock table is there. One atomic pointer holds the
 * table; each call looks it up afresh, so a replacement takes effect from the next call. The
 * fiscal-data lock stands apart: it uses its own mutex and not the table.
 */
#include "platform/services/firmware_services.h"

#include <atomic>

#include "foundation/mutex.h"
#include "platform/devices/hardware.h"
#include "platform/os/kernel.h"

int g_COOUltimoCupomFiscal = 0;
Financial g_ValorPagoUltimoCupom;
int g_COOUltimoCCD = 0;

LockName main_manager_lock;
CMutex g_FDMutex;

namespace {

// The library's answers: no lock, no cancel.
void NoLock() {}
int NeverCancelled(int) { return 0; }
void IgnoreCancel(int) {}

const ExecutorLockOps kLibraryLocks = {NoLock, NoLock, NeverCancelled, IgnoreCancel,
                                       IgnoreCancel, nullptr, nullptr};

const FirmwareServices kLibraryServices = {};

// Never null: the library's own table stands in, so readers dereference it without a check.
std::atomic<const FirmwareServices*> installed{&kLibraryServices};

const ExecutorLockOps& Ops() {
  const ExecutorLockOps* locks = InstalledFirmwareServices().executor_locks;
  return locks != nullptr ? *locks : kLibraryLocks;
}

}  // namespace

const FirmwareServices* InstallFirmwareServices(const FirmwareServices* services) {
  // The release half of this swap pairs with the acquire load in InstalledFirmwareServices, so a
  // reader sees the table's contents as they were filled before installation.
  const FirmwareServices* previous = installed.exchange(
      services != nullptr ? services : &kLibraryServices, std::memory_order_acq_rel);
  return previous == &kLibraryServices ? nullptr : previous;
}

const FirmwareServices& InstalledFirmwareServices() {
  return *installed.load(std::memory_order_acquire);
}

// The analysis cannot follow the installed ops: these two are the lock.
void MainManagerLock() NO_THREAD_SAFETY_ANALYSIS { Ops().MainManagerLock(); }

void MainManagerUnLock() NO_THREAD_SAFETY_ANALYSIS { Ops().MainManagerUnLock(); }

int MainManagerTryLock() NO_THREAD_SAFETY_ANALYSIS {
  const ExecutorLockOps& ops = Ops();
  // A null entry counts as taken, in step with the library's lock, which takes nothing.
  return ops.MainManagerTryLock == nullptr ? 1 : ops.MainManagerTryLock();
}

void ServeWithoutMainManagerLock(void (*body)(void*), void* arg) {
  const ExecutorLockOps& ops = Ops();
  if (ops.ServeUnlocked == nullptr) {
    body(arg);
  } else {
    ops.ServeUnlocked(body, arg);
  }
}

void FiscalDataLock() {
  g_FDMutex.Acquire();
  // Entered only once the mutex is held, so the wait for the mutex lies outside the no-wait
  // section; the unlock undoes the two in reverse order.
  VyrEnterNoWaitLock();
}

void FiscalDataUnLock() {
  VyrLeaveNoWaitLock();
  g_FDMutex.Release();
}

int IsUserCancelled(int iface) { return Ops().IsUserCancelled(iface); }

void SetUserCancel(int iface) { Ops().SetUserCancel(iface); }

void ClearUserCancel(int iface) { Ops().ClearUserCancel(iface); }

void CheckPowerFail(const char* a_FunctionName) {
  if (auto checkpoint = InstalledFirmwareServices().power_fail_checkpoint) {
    checkpoint(a_FunctionName);
  }
  ::CheckPowerFailAt(a_FunctionName);
}
