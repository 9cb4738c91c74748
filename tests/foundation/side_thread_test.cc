// SideThread: the work runs, Join waits for it, and the thread starts off
// the caller's processor whenever another one is allowed, leaving the
// caller's own placement alone.

#include "foundation/side_thread.h"

#include <sched.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

using velqara::SideThread;

struct Placement {
  cpu_set_t caller_before;
  cpu_set_t caller_after;
  cpu_set_t side;
  bool ran = false;
};

// Runs a SideThread from a thread whose allowed processors are `allowed`,
// and records where each of the two may run.
Placement StartFrom(const cpu_set_t& allowed) {
  Placement seen;
  std::thread caller([&] {
    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
    pthread_getaffinity_np(pthread_self(), sizeof seen.caller_before,
                           &seen.caller_before);
    SideThread side;
    ASSERT_TRUE(side.Start([&] {
      pthread_getaffinity_np(pthread_self(), sizeof seen.side, &seen.side);
      seen.ran = true;
    }));
    side.Join();
    pthread_getaffinity_np(pthread_self(), sizeof seen.caller_after,
                           &seen.caller_after);
  });
  caller.join();
  return seen;
}

TEST(SideThreadTest, StartsOffTheCallersProcessorWhenAnotherIsAllowed) {
  cpu_set_t process;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof process, &process));
  if (CPU_COUNT(&process) < 2) GTEST_SKIP() << "one processor allowed";
  const Placement seen = StartFrom(process);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(CPU_EQUAL(&seen.caller_before, &seen.caller_after));
  // Every allowed processor but one: the caller's when the thread started
  // (the caller may have moved since).
  cpu_set_t within;
  CPU_AND(&within, &seen.side, &process);
  EXPECT_TRUE(CPU_EQUAL(&within, &seen.side));
  EXPECT_EQ(CPU_COUNT(&process) - 1, CPU_COUNT(&seen.side));
}

TEST(SideThreadTest, WithOneProcessorAllowedTheWorkRunsThere) {
  cpu_set_t process, one;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof process, &process));
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &process)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  const Placement seen = StartFrom(one);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(CPU_EQUAL(&one, &seen.side));
  EXPECT_TRUE(CPU_EQUAL(&one, &seen.caller_after));
}

TEST(SideThreadTest, JoinWaitsForTheWorkAndTheDestructorJoins) {
  std::atomic<int> done{0};
  {
    SideThread side;
    side.Join();  // nothing started: returns at once
    ASSERT_TRUE(side.Start([&] {
      std::this_thread::yield();
      done = 1;
    }));
    EXPECT_FALSE(side.Start([] {}));  // one start per object
    side.Join();
    EXPECT_EQ(1, done.load());
    side.Join();
  }
  {
    SideThread side;
    ASSERT_TRUE(side.Start([&] { done = 2; }));
  }
  EXPECT_EQ(2, done.load());
}

}  // namespace
