/*
 * Routes the main lock and the cancel flags through one replaceable table of functions, which
 * starts as a built-in table that does nothing. The table pointer is loaded at each call, so a
 * replacement counts from the next one. The fiscal data lock does not go through the table, and
 * the power-fail hook has an atomic pointer of its own.
 */
#include "platform/firmware_hooks.h"

#include <atomic>

#include "foundation/mutex.h"
#include "platform/device_stubs.h"
#include "platform/kernel.h"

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

// Filled by position, so it must follow the field order of ExecutorLockOps. The two nulls are
// ServeUnlocked and MainManagerTryLock, whose callers below supply the fallback.
const ExecutorLockOps kLibraryAnswers = {NoLock, NoLock, NeverCancelled, IgnoreCancel,
                                         IgnoreCancel, nullptr,      nullptr};

std::atomic<const ExecutorLockOps*> installed_ops{&kLibraryAnswers};

const ExecutorLockOps& Ops() { return *installed_ops.load(std::memory_order_acquire); }

}  // namespace

const ExecutorLockOps* SetExecutorLockOps(const ExecutorLockOps* ops) {
  const ExecutorLockOps* previous =
      installed_ops.exchange(ops != nullptr ? ops : &kLibraryAnswers, std::memory_order_acq_rel);
  // Null stands for the built-in table, so handing the result back to this function restores what
  // was installed before.
  return previous == &kLibraryAnswers ? nullptr : previous;
}

// The analysis cannot follow the installed ops: these two are the lock.
void MainManagerLock() NO_THREAD_SAFETY_ANALYSIS { Ops().MainManagerLock(); }

void MainManagerUnLock() NO_THREAD_SAFETY_ANALYSIS { Ops().MainManagerUnLock(); }

int MainManagerTryLock() NO_THREAD_SAFETY_ANALYSIS {
  const ExecutorLockOps& ops = Ops();
  return ops.MainManagerTryLock == nullptr ? 1 : ops.MainManagerTryLock();
}

void ServeWithoutMainManagerLock(void (*body)(void*), void* arg) {
  // A single load serves both the test and the call, so a swap in between cannot turn a checked
  // entry into a null one.
  const ExecutorLockOps& ops = Ops();
  if (ops.ServeUnlocked == nullptr) {
    body(arg);
  } else {
    ops.ServeUnlocked(body, arg);
  }
}

void FiscalDataLock() {
  g_FDMutex.Acquire();
  VyrEnterNoWaitLock();
}

void FiscalDataUnLock() {
  // Released in the reverse of the order in which FiscalDataLock took them.
  VyrLeaveNoWaitLock();
  g_FDMutex.Release();
}

int IsUserCancelled(int iface) { return Ops().IsUserCancelled(iface); }

void SetUserCancel(int iface) { Ops().SetUserCancel(iface); }

void ClearUserCancel(int iface) { Ops().ClearUserCancel(iface); }

namespace {
std::atomic<PowerFailCheckpointHook> checkpoint_hook{nullptr};
}  // namespace

PowerFailCheckpointHook SetPowerFailCheckpointHook(PowerFailCheckpointHook hook) {
  return checkpoint_hook.exchange(hook);
}

void CheckPowerFail(const char* a_FunctionName) {
  if (PowerFailCheckpointHook hook = checkpoint_hook.load()) hook(a_FunctionName);
  ::CheckPowerFailAt(a_FunctionName);
}
