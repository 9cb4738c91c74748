#include "foundation/side_thread.h"

#include <sched.h>

#include <utility>

namespace velqara {

namespace {

// Keeps the new thread off the caller's processor when another one is
// allowed: false, with the attribute left alone, otherwise (one processor,
// an affinity the process cannot read, a processor number unknown).
bool AwayFromCaller(pthread_attr_t* attr) {
  const int here = sched_getcpu();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (here < 0 || here >= CPU_SETSIZE ||
      pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0 ||
      !CPU_ISSET(here, &allowed) || CPU_COUNT(&allowed) < 2) {
    return false;
  }
  CPU_CLR(here, &allowed);
  return pthread_attr_setaffinity_np(attr, sizeof allowed, &allowed) == 0;
}

}  // namespace

bool SideThread::Start(std::function<void()> work) {
  if (started_) return false;
  work_ = std::move(work);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const bool placed = AwayFromCaller(&attr);
  started_ = pthread_create(&thread_, &attr, &SideThread::Run, this) == 0;
  pthread_attr_destroy(&attr);
  // The processors may have changed since they were read: anywhere, then.
  if (!started_ && placed) {
    started_ = pthread_create(&thread_, nullptr, &SideThread::Run, this) == 0;
  }
  return started_;
}

void SideThread::Join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

void* SideThread::Run(void* self) {
  static_cast<SideThread*>(self)->work_();
  return nullptr;
}

}  // namespace velqara
