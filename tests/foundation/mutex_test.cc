#include "foundation/mutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Takes the mutex and keeps it past the scope, as a test of what happens
// to a mutex left held must (the analysis would refuse the scope).
void AcquireAndKeep(CMutex* mutex) NO_THREAD_SAFETY_ANALYSIS { mutex->Acquire(); }

// Four threads add 10000 each to one counter, each addition through `add`.
template <class Add>
long CountOnFourThreads(Add add) {
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) add(&counter);
    });
  }
  for (std::thread& t : threads) t.join();
  return counter;
}

TEST(CMutexTest, SerialisesThreads) {
  CMutex mutex;
  EXPECT_EQ(40000, CountOnFourThreads([&](long* counter) {
              mutex.Acquire();
              ++*counter;
              mutex.Release();
            }));
}

TEST(CMutexTest, AcquireAndReleaseReturnTheMutex) {
  CMutex mutex;
  EXPECT_EQ(&mutex, mutex.Acquire());
  EXPECT_EQ(&mutex, mutex.Release());
}

TEST(CMutexTest, DestroyingAHeldMutexReleasesIt) {
  // Under the thread sanitizer or a checking pthread build, destroying a
  // locked mutex is reported; here it must simply complete.
  CMutex* mutex = new CMutex();
  AcquireAndKeep(mutex);
  delete mutex;
  SUCCEED();
}

TEST(CMutexTest, TheScopedLockHoldsUntilTheEndOfItsScope) {
  CMutex mutex;
  const long counted = CountOnFourThreads([&](long* counter) {
    CMutexLock lock(&mutex);
    ++*counter;
  });
  // Released at every scope's end: taking it again here does not block.
  CMutexLock lock(&mutex);
  EXPECT_EQ(40000, counted);
}

}  // namespace
