/*
 * Keeps one pending flag for the whole program under a mutex: a notifier sets it and wakes the
 * waiters, a waiter sleeps until it is set or time runs out, then clears it, so notices given
 * before a wait merge.
 */
#include "commands/work_notice.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Notice {
  std::mutex lock;
  std::condition_variable given;
  bool pending = false;
};

Notice& TheNotice() {
  static Notice notice;
  return notice;
}

}  // namespace

void NotifyQueuedWork() {
  Notice& notice = TheNotice();
  {
    std::lock_guard<std::mutex> hold(notice.lock);
    notice.pending = true;
  }
  notice.given.notify_all();
}

void WaitQueuedWork(unsigned max_ms) {
  Notice& notice = TheNotice();
  std::unique_lock<std::mutex> hold(notice.lock);
  notice.given.wait_for(hold, std::chrono::milliseconds(max_ms),
                        [&notice] { return notice.pending; });
  notice.pending = false;
}
