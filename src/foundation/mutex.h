// CMutex: the system's mutex, a plain (non-recursive) POSIX mutex.
//
// Acquire blocks until the lock is held; a thread that acquires twice blocks
// itself. TryAcquire never blocks. The destructor releases a lock still held through this object.
// Not copyable. CMutexLock holds one for the life of a scope.
//
// The firmware's locks, their order and which thread takes which are listed
// in firmware/threads.h.
#ifndef VELQARA_FOUNDATION_MUTEX_H_
#define VELQARA_FOUNDATION_MUTEX_H_

#include <pthread.h>

#include <atomic>

#include "foundation/thread_annotations.h"

class CAPABILITY("mutex") CMutex {
 public:
  CMutex();
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  CMutex* Acquire() ACQUIRE();
  CMutex* Release() RELEASE();
  // Takes the lock only when it is free: true when taken.
  bool TryAcquire() TRY_ACQUIRE(true);

 private:
  pthread_mutex_t mutex;
  // true while locked through this object. Set after the lock is taken and
  // cleared before it is released, so only the owner writes it; atomic
  // because the destructor reads it without the lock.
  std::atomic<bool> acquired;
};

// Holds `mu` from construction to the end of the scope.
class SCOPED_CAPABILITY CMutexLock {
 public:
  explicit CMutexLock(CMutex* mu) ACQUIRE(mu) : mu_(mu) { mu_->Acquire(); }
  ~CMutexLock() RELEASE() { mu_->Release(); }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

 private:
  CMutex* const mu_;
};

#endif  // VELQARA_FOUNDATION_MUTEX_H_
