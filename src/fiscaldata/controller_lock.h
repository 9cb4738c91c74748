// The controller lock: mutexFD guards a controller's binding to its model
// (Init, InitBackup) and the first-start defaults (InitDefaultConfig, once
// per process). Fourth in the firmware's lock order (firmware/threads.h):
// taken after the fiscal-data lock, before the command lock. Held for one
// binding or the defaults, never across a synchronous kernel message:
// ControllerLock counts it as a no-wait lock, so that a debug build stops
// any send made under it (platform/os/kernel.h).
#ifndef VELQARA_FISCALDATA_CONTROLLER_LOCK_H_
#define VELQARA_FISCALDATA_CONTROLLER_LOCK_H_

#include "foundation/mutex.h"
#include "foundation/thread_annotations.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"

extern CMutex mutexFD ACQUIRED_AFTER(g_FDMutex);

// Holds mutexFD for the length of a scope.
class SCOPED_CAPABILITY ControllerLock {
 public:
  ControllerLock() ACQUIRE(mutexFD) {
    mutexFD.Acquire();
    VyrEnterNoWaitLock();
  }
  ~ControllerLock() RELEASE() {
    VyrLeaveNoWaitLock();
    mutexFD.Release();
  }
  ControllerLock(const ControllerLock&) = delete;
  ControllerLock& operator=(const ControllerLock&) = delete;
};

#endif  // VELQARA_FISCALDATA_CONTROLLER_LOCK_H_
