#include "foundation/mutex.h"

CMutex::CMutex() : acquired(false) { pthread_mutex_init(&mutex, nullptr); }

CMutex::~CMutex() {
  if (acquired) Release();
  pthread_mutex_destroy(&mutex);
}

CMutex* CMutex::Acquire() {
  pthread_mutex_lock(&mutex);
  acquired = true;
  return this;
}

CMutex* CMutex::Release() {
  pthread_mutex_unlock(&mutex);
  acquired = false;
  return this;
}
