// SideThread: one thread for work that runs beside its caller's, such as a
// hash that the caller needs only at the end of its own work.
//
// The thread starts on a processor other than the one the caller stands on
// whenever the process may use another one: a new thread otherwise tends to
// start on its creator's processor, where the two take turns instead of
// running at the same time. Only the new thread's placement is chosen; the
// caller's own threads are left as they are. Join() waits for the work; the
// destructor joins a thread still running.
#ifndef VELQARA_FOUNDATION_SIDE_THREAD_H_
#define VELQARA_FOUNDATION_SIDE_THREAD_H_

#include <pthread.h>

#include <functional>

namespace velqara {

class SideThread {
 public:
  SideThread() = default;
  ~SideThread() { Join(); }
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Starts `work` on the thread; false, with nothing started, when no
  // thread can be made (the caller then does the work itself). At most one
  // start per object.
  bool Start(std::function<void()> work);
  // Waits for the work to end; nothing when no thread runs.
  void Join();

 private:
  static void* Run(void* self);

  std::function<void()> work_;
  pthread_t thread_;
  bool started_ = false;
};

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_SIDE_THREAD_H_
