#include "platform/os/kernel_thread_runner.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/os/kernel.h"
#include "wait_bound.h"

namespace velqara_test {

bool RunOnKernelThread(const std::function<void()>& body, const char* name) {
  struct Job {
    const std::function<void()>* body;
    std::atomic<bool> done{false};
  } job;
  job.body = &body;
  TID tid = 0;
  auto main = [](uintptr_t arg, uintptr_t) {
    Job* j = reinterpret_cast<Job*>(arg);
    (*j->body)();
    j->done = true;
    VyrKillMe();
  };
  if (VyrCreateThread(name, 4, 0, 0, &tid, main,
                      reinterpret_cast<uintptr_t>(&job), 0) != 0) {
    return false;
  }
  // Its body done, and the thread out of the table (a next one of the
  // same name finds it gone).
  auto in_table = [tid] {
    for (int entry = 0; entry < 64; ++entry) {
      if (velqara::ThreadIdAtTableEntry(entry) == tid) return true;
    }
    return false;
  };
  const auto deadline =
      std::chrono::steady_clock::now() + velqara_test::kWaitBound;
  while (!job.done || in_table()) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The body still runs on the caller's frame, which a return would
      // pull from under it: the process ends here, naming the thread.
      std::fprintf(stderr, "RunOnKernelThread: thread \"%s\" did not end within %lld s\n",
                   name, static_cast<long long>(velqara_test::kWaitBound.count()));
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace velqara_test
