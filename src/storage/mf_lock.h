// The fiscal-memory lock: MFMutex guards the store's shared state (each
// MFManager's folders, their paths, files and register buffers, its
// initialised and mounted marks) and every read of the volume made by the
// store or the export (MF_Extractor), so that the executor and the mode
// manager never meet on a folder's file or on the volume's one open-file
// slot. One lock for the process, as the volume is one.
//
// Held for one manager operation or one exported package, never across a
// synchronous kernel message or a wait on another thread: the errors a
// store meets are told to the mode manager after it is released
// (MFReports). MFLock holds it for a scope and counts it as a no-wait lock,
// so that a debug build stops any send made under it (platform/os/kernel.h).
// It is taken below every other firmware lock and holds only the volume's
// own lock below it (firmware/threads.h).
#ifndef VELQARA_STORAGE_MF_LOCK_H_
#define VELQARA_STORAGE_MF_LOCK_H_

#include "foundation/mutex.h"
#include "foundation/thread_annotations.h"
#include "platform/os/kernel.h"

// Sixth in the lock order: the command lock names it as the next one.
extern CMutex MFMutex;

class SCOPED_CAPABILITY MFLock {
 public:
  MFLock() ACQUIRE(MFMutex) {
    MFMutex.Acquire();
    VyrEnterNoWaitLock();
  }
  ~MFLock() RELEASE() {
    VyrLeaveNoWaitLock();
    MFMutex.Release();
  }
  MFLock(const MFLock&) = delete;
  MFLock& operator=(const MFLock&) = delete;
};

#endif  // VELQARA_STORAGE_MF_LOCK_H_
