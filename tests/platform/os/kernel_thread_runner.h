// Runs test code on a registered kernel thread: the firmware's services
// answer only threads made by VyrCreateThread.
#ifndef VELQARA_TESTS_PLATFORM_OS_KERNEL_THREAD_RUNNER_H_
#define VELQARA_TESTS_PLATFORM_OS_KERNEL_THREAD_RUNNER_H_

#include <functional>

namespace velqara_test {

// Runs `body` on a new kernel thread named `name` and waits, up to the
// wait bound (wait_bound.h), until it has ended and left the thread table;
// false when the thread could not be made. A body that outlives the bound
// aborts the process, naming the thread: it still uses the caller's frame.
bool RunOnKernelThread(const std::function<void()>& body,
                       const char* name = "KtTestClient");

}  // namespace velqara_test

#endif  // VELQARA_TESTS_PLATFORM_OS_KERNEL_THREAD_RUNNER_H_
