// The command lock: CmdManagerMutex guards the command areas of both
// interfaces (the managers, their queues and slots, the reply slot, the
// backup, the sealed images and the checksum words) and the reply
// protocol's state. The scanner, the status poll and the executor read and
// write them only under it; the admission holds it across the busy test of
// both interfaces and the enqueue, which is why one lock serves both.
//
// Held briefly, never across a synchronous kernel message or a wait on
// another thread, except a message to a lock-free service (a print buffer
// taken or given back, a journal file closed by a replaced reply image); a
// reply package written to the interface's own channel is the one I/O done
// under it. CommandLock holds it for a scope and counts it as a no-wait
// lock, so that a debug build stops at any other send made under it
// (platform/os/kernel.h). Its place in the lock order and the threads that
// take it are listed in firmware/threads.h.
#ifndef VELQARA_COMMANDS_COMMAND_LOCK_H_
#define VELQARA_COMMANDS_COMMAND_LOCK_H_

#include "fiscaldata/controller_lock.h"
#include "foundation/mutex.h"
#include "foundation/thread_annotations.h"
#include "platform/os/kernel.h"
#include "storage/mf_lock.h"

// Fifth in the lock order: after the controller lock (and through it the
// admission's and the executor's locks), before the fiscal-memory lock.
extern CMutex CmdManagerMutex ACQUIRED_AFTER(mutexFD) ACQUIRED_BEFORE(MFMutex);

class SCOPED_CAPABILITY CommandLock {
 public:
  CommandLock() ACQUIRE(CmdManagerMutex) {
    CmdManagerMutex.Acquire();
    VyrEnterNoWaitLock();
  }
  ~CommandLock() RELEASE() {
    VyrLeaveNoWaitLock();
    CmdManagerMutex.Release();
  }
  CommandLock(const CommandLock&) = delete;
  CommandLock& operator=(const CommandLock&) = delete;
};

#endif  // VELQARA_COMMANDS_COMMAND_LOCK_H_
