// CMutex: the system's mutex, a plain (non-recursive) POSIX mutex.
//
// Acquire blocks until the lock is held; a thread that acquires twice blocks
// itself. The destructor releases a lock still held through this object.
// Not copyable.
#ifndef VELQARA_FOUNDATION_MUTEX_H_
#define VELQARA_FOUNDATION_MUTEX_H_

#include <pthread.h>

class CMutex {
 public:
  CMutex();
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  CMutex* Acquire();
  CMutex* Release();

 private:
  pthread_mutex_t mutex;
  bool acquired;  // true while locked through this object
};

#endif  // VELQARA_FOUNDATION_MUTEX_H_
