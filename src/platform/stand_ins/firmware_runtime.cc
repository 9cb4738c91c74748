/*
 * Answers a cancel query by copying the interface's flag under the mutex; other numbers get 0
 * without locking.
 */
#include "platform/stand_ins/firmware_runtime.h"

#include "foundation/mutex.h"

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
