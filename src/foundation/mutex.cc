#include "foundation/mutex.h"

CMutex::CMutex() : acquired(false) { pthread_mutex_init(&mutex, nullptr); }

// Destroying a CMutex that another thread may still lock is the owner's
// fault; the flag tells only whether the destroying scope left it held.
CMutex::~CMutex() NO_THREAD_SAFETY_ANALYSIS {
  if (acquired.load(std::memory_order_relaxed)) Release();
  pthread_mutex_destroy(&mutex);
}

CMutex* CMutex::Acquire() {
  pthread_mutex_lock(&mutex);
  acquired.store(true, std::memory_order_relaxed);
  return this;
}

bool CMutex::TryAcquire() {
  if (pthread_mutex_trylock(&mutex) != 0) return false;
  acquired.store(true, std::memory_order_relaxed);
  return true;
}

// The flag is cleared while the lock is still held: cleared after the
// unlock, it would race with the next owner's setting it.
CMutex* CMutex::Release() {
  acquired.store(false, std::memory_order_relaxed);
  pthread_mutex_unlock(&mutex);
  return this;
}
