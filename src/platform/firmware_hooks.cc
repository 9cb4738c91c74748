#include "platform/firmware_hooks.h"

#include <atomic>

#include "foundation/mutex.h"
#include "platform/device_stubs.h"

int g_COOUltimoCupomFiscal = 0;
Financial g_ValorPagoUltimoCupom;
int g_COOUltimoCCD = 0;

namespace {

CMutex MainManagerMutex;
std::atomic<bool> main_manager_held{false};

}  // namespace

void MainManagerLock() {
  MainManagerMutex.Acquire();
  main_manager_held = true;
}

void MainManagerUnLock() {
  if (!main_manager_held.exchange(false)) return;
  MainManagerMutex.Release();
}

namespace {
CMutex g_FDMutex;
}  // namespace

void FiscalDataLock() { g_FDMutex.Acquire(); }
void FiscalDataUnLock() { g_FDMutex.Release(); }

namespace {

CMutex m_MutexUserCancel;
int user_cancelled[2] = {0, 0};

}  // namespace

int IsUserCancelled(int iface) {
  if (iface != 0 && iface != 1) return 0;
  m_MutexUserCancel.Acquire();
  int cancelled = user_cancelled[iface];
  m_MutexUserCancel.Release();
  return cancelled;
}

namespace {

void SetFlag(int iface, int value) {
  if (iface != 0 && iface != 1) return;
  m_MutexUserCancel.Acquire();
  user_cancelled[iface] = value;
  m_MutexUserCancel.Release();
}

}  // namespace

void SetUserCancel(int iface) { SetFlag(iface, 1); }

void ClearUserCancel(int iface) { SetFlag(iface, 0); }

void CheckPowerFail(const char* /*a_FunctionName*/) { ::CheckPowerFail(); }
