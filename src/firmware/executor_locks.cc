#include "firmware/executor_locks.h"

#include <string.h>

#include <atomic>
#include <thread>

#include "commands/command_manager.h"
#include "foundation/mutex.h"
#include "platform/services/firmware_services.h"
#include "storage/mf_lock.h"

int32_t g_iCCD_RG_TimerPauseFlag = 0;

namespace {

// The lock main_manager_lock names for the analysis: first in the order.
CMutex MainManagerMutex ACQUIRED_BEFORE(g_FDMutex);
// Set while MainManagerMutex is held, so that a release without a hold
// does nothing instead of unlocking a mutex nobody holds.
std::atomic<bool> main_manager_held{false};
// The thread holding it (meaningful while held): only the holder lends it.
std::atomic<std::thread::id> main_manager_owner{};

// A leaf of the lock order: nothing is taken under it.
CMutex m_MutexUserCancel ACQUIRED_AFTER(MFMutex);
int32_t m_UserCancelled[2] GUARDED_BY(m_MutexUserCancel) = {0, 0};

void LockMainManager() ACQUIRE(MainManagerMutex) {
  MainManagerMutex.Acquire();
  main_manager_owner = std::this_thread::get_id();
  main_manager_held = true;
}

int TryLockMainManager() TRY_ACQUIRE(1, MainManagerMutex) {
  if (!MainManagerMutex.TryAcquire()) return 0;
  main_manager_owner = std::this_thread::get_id();
  main_manager_held = true;
  return 1;
}

// The analysis cannot see that the flag is set exactly while the lock is
// held: the release happens only then.
void UnLockMainManager() RELEASE(MainManagerMutex) NO_THREAD_SAFETY_ANALYSIS {
  if (!main_manager_held.exchange(false)) return;
  MainManagerMutex.Release();
}

bool HeldByThisThread() {
  return main_manager_held && main_manager_owner.load() == std::this_thread::get_id();
}

// The one place the lock is lent out while a command runs: a streamed
// reading's Print, on the executor's thread, which holds it.
void ServeUnlocked(void (*body)(void*), void* arg) REQUIRES(MainManagerMutex) {
  if (!HeldByThisThread()) {
    body(arg);
    return;
  }
  UnLockMainManager();
  body(arg);
  LockMainManager();
}

bool IsInterface(int iface) { return iface == 0 || iface == 1; }

int ReadUserCancel(int iface) {
  if (!IsInterface(iface)) return 0;
  CMutexLock lock(&m_MutexUserCancel);
  return m_UserCancelled[iface];
}

void WriteUserCancel(int iface, int32_t value) {
  if (!IsInterface(iface)) return;
  CMutexLock lock(&m_MutexUserCancel);
  m_UserCancelled[iface] = value;
}

void RaiseUserCancel(int iface) { WriteUserCancel(iface, 1); }
void LowerUserCancel(int iface) { WriteUserCancel(iface, 0); }

const ExecutorLockOps kExecutorLocks = {LockMainManager, UnLockMainManager, ReadUserCancel,
                                        RaiseUserCancel,  LowerUserCancel,   ServeUnlocked,
                                        TryLockMainManager};

}  // namespace

const ExecutorLockOps& ExecutorLocks() { return kExecutorLocks; }

int Status2Int(EStatus status) { return static_cast<int>(status); }

int IsStatusLower(EStatus a, EStatus b) { return Status2Int(a) < Status2Int(b) ? 1 : 0; }

void SetStatus(Command* cmd, EStatus status) {
  if (cmd == nullptr || IsStatusLower(status, cmd->GetStatus())) return;
  cmd->SetStatus(status);
  if (CommandManager* manager = cmd->GetCmdManager()) {
    Update_Commands_CS(manager->GetInterfaceType());
  }
}

void BackupFilasComandosInternos(int iInterface, CommandManager* manager,
                                 const Command* finished) {
  BYTE* area = iInterface == _PAF_     ? PafInternalCommandsBkp
               : iInterface == _FISCO_ ? FiscoInternalCommandsBkp
                                       : nullptr;
  if (area == nullptr || manager == nullptr) return;
  {
    CommandLock lock;  // the backup area is the command lock's, as every area
    memset(area, 0, kInternalCommandSlots * kCommandSlotSize);
  }
  manager->BackupInternalQueue(area, finished);
  Update_Commands_CS(iInterface);
}
