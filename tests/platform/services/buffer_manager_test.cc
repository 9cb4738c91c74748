/*
 * Checks fixed-size buffer pools, a buffer queue that can be walked, and the process-wide service
 * that hands out nonvolatile, heap and macro buffers. The first two tests work on local objects.
 * The last drives the service through free functions, first while it is absent and then, after
 * InitPrnBufferManager, from kernel threads. Its steps share the service's state, so each expected
 * count depends on what the steps before it took, queued or gave back.
 */
#include "platform/services/buffer_manager.h"

#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/os/nonvolatile_section.h"

namespace {

// Get(100) passes over the 64 pool and takes the single 256 buffer, so the next Get(100) fails and
// counts one reject. Get(257) fits no pool and is not counted: the 256 pool still reports 1, not
// 2.
TEST(UsrBufferManagerTest, PoolsServeTheFirstFittingSizeAndCountRejects) {
  // The {0, 0} entry ends the table, as Init is given no length.
  const PRN_BUF_CFG cfg[] = {{64, 2}, {256, 1}, {0, 0}};
  UsrBufferManager pools;
  ASSERT_EQ(pools.Init(cfg), 0);
  EXPECT_EQ(pools.Config(), cfg);
  EXPECT_EQ(pools.Get(257), nullptr);  // larger than every pool

  PRN_BUFFER* big = pools.Get(100);
  ASSERT_NE(big, nullptr);
  // Writes all 256 bytes although 100 were asked for: a buffer has the full size of its pool.
  memset(big->m_Data, 1, 256);
  EXPECT_EQ(pools.Get(100), nullptr);  // the 256 pool is empty: one reject
  PRN_BUFFER* small1 = pools.Get(10);
  PRN_BUFFER* small2 = pools.Get(64);
  ASSERT_NE(small1, nullptr);
  ASSERT_NE(small2, nullptr);
  EXPECT_NE(small1, small2);

  // Preset to 99 so that a field GetState failed to write would show.
  PRN_BUF_STATE state = {99, 99, 99};
  pools.GetState(256, &state);
  EXPECT_EQ(state.m_Count, 0u);
  EXPECT_EQ(state.m_LWM, 0u);
  EXPECT_EQ(state.m_Reject, 1u);

  EXPECT_EQ(pools.Append(small1), 0);
  EXPECT_EQ(pools.Append(big), 0);
  // small2 is still out, hence one of the two buffers is available. The low-water mark stays at 0
  // from the moment both were taken.
  pools.GetState(64, &state);
  EXPECT_EQ(state.m_Count, 1u);
  EXPECT_EQ(state.m_LWM, 0u);  // the fewest ever available
  EXPECT_EQ(state.m_Reject, 0u);

  // GetState wants the exact pool size, where Get rounds up. Without a match it leaves the
  // caller's struct as it was.
  PRN_BUF_STATE untouched = {7, 7, 7};
  pools.GetState(100, &untouched);  // no pool of exactly 100 bytes
  EXPECT_EQ(untouched.m_Count, 7u);

  PRN_BUFFER* heap = AllocatePrnBuffer(8);
  // A refused buffer still belongs to the caller, who must release it.
  EXPECT_EQ(pools.Append(heap), -22);  // not a pool buffer
  ReleasePrnBuffer(heap);
  EXPECT_EQ(pools.Append(small2), 0);
}

// FindFirst and FindNext move a cursor and leave the count at 2; Get removes in arrival order. The
// Get on the drained queue is what makes Rejected 1.
TEST(UsrBufferQueueTest, WalkDoesNotTakeBuffers) {
  UsrBufferQueue queue;
  queue.Init(0, 2);
  USR_BUFFER a = {}, b = {};
  queue.Append(&a);
  queue.Append(&b);
  EXPECT_EQ(queue.FindFirst(), &a);
  EXPECT_EQ(queue.FindNext(), &b);
  EXPECT_EQ(queue.FindNext(), nullptr);
  EXPECT_EQ(queue.Count(), 2u);
  EXPECT_EQ(queue.Get(), &a);
  EXPECT_EQ(queue.Get(), &b);
  EXPECT_EQ(queue.Get(), nullptr);
  EXPECT_EQ(queue.Rejected(), 1u);
  EXPECT_EQ(queue.LWM(), 0u);
}

using velqara_test::RunOnKernelThread;

// The service, once started, runs for the rest of the process: the absent
// and the running service are checked here in order.
TEST(BufferManagerServiceTest, AbsentThenRunning) {
  int err = 0;
  EXPECT_EQ(GetNvramBuffer(100, &err), nullptr);
  EXPECT_EQ(err, -3);
  // A null error pointer must be accepted here.
  EXPECT_EQ(GetPrnBuffer(100, nullptr), nullptr);
  EXPECT_EQ(AvailableNvramBuffer(), -3);
  EXPECT_EQ(CountNvramBuffer(), -3);
  EXPECT_EQ(InitNvramBuffer(), -3);
  EXPECT_EQ(MacroFindFirst(), nullptr);
  EXPECT_EQ(MacroClear(), -3);
  EXPECT_NE(MacroAppend(nullptr), 0);
  unsigned count = 0;
  EXPECT_EQ(GetMacroBufferStatus(&count), -3);
  // A null buffer gives -22 even with no service, so the argument is judged before the missing
  // service can give -3.
  EXPECT_EQ(ReleaseNvramBuffer(nullptr), -22);
  EXPECT_EQ(IsAllocated(nullptr), -22);

  // This pacing stays in force for both kernel-thread blocks and is set back to null at the end of
  // the test.
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
  ASSERT_EQ(InitPrnBufferManager(nullptr), 0);
  EXPECT_EQ(InitPrnBufferManager(nullptr), -17);

  // A failed ASSERT inside the lambda returns from the lambda, not from the test.
  ASSERT_TRUE(RunOnKernelThread([] {
    // The capacity of 15 is known before the table is set up, but nothing counts as available
    // until InitNvramBuffer has run.
    EXPECT_EQ(CountNvramBuffer(), 15);
    EXPECT_EQ(AvailableNvramBuffer(), 0);  // table not initialised
    EXPECT_EQ(InitNvramBuffer(), 0);
    EXPECT_EQ(m_NvramMagicNumber, 0x19760113u);
    EXPECT_EQ(AvailableNvramBuffer(), 15);

    int e = 1;
    PRN_BUFFER* nv = GetNvramBuffer(100, &e);
    ASSERT_NE(nv, nullptr);
    EXPECT_EQ(e, 0);
    memset(nv->m_Data, 0, 100);
    EXPECT_EQ(IsAllocated(nv), 0);  // the allocation table stays empty
    EXPECT_EQ(ReleaseNvramBuffer(nv), 0);
    PRN_BUFFER* heap = GetPrnBuffer(10, &e);
    ASSERT_NE(heap, nullptr);
    ReleasePrnBuffer(heap);

    // The kept table first, so that a queued command's buffer outlives the
    // process; the heap beyond 1280 bytes or once all fifteen are taken.
    std::vector<PRN_BUFFER*> taken;
    // The first request is for exactly 1280 bytes, the largest a table buffer holds. The others
    // ask for 1 byte and still use up a whole slot each.
    for (int i = 0; i < 15; ++i) taken.push_back(GetNvramBuffer(i == 0 ? 1280 : 1, &e));
    for (PRN_BUFFER* buffer : taken) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(buffer);
      EXPECT_TRUE(p >= velqara::NonVolatileBegin() && p < velqara::NonVolatileEnd());
      const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer->m_Data);
      // Tests the full 1280 bytes, so the buffers asked for as 1 byte must lie wholly inside the
      // section too.
      EXPECT_TRUE(data >= velqara::NonVolatileBegin() && data + 1280 <= velqara::NonVolatileEnd());
    }
    EXPECT_EQ(AvailableNvramBuffer(), 0);
    PRN_BUFFER* extra = GetNvramBuffer(10, &e);
    PRN_BUFFER* large = nullptr;
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(ReleaseNvramBuffer(taken[3]), 0);
    EXPECT_EQ(AvailableNvramBuffer(), 1);
    // One byte over the limit goes to the heap although a slot is free, so the available count
    // stays 1.
    large = GetNvramBuffer(1281, &e);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(AvailableNvramBuffer(), 1);
    // ReleaseNvramBuffer takes heap buffers as well; giving them back does not raise the table's
    // count.
    EXPECT_EQ(ReleaseNvramBuffer(extra), 0);
    EXPECT_EQ(ReleaseNvramBuffer(large), 0);
    for (PRN_BUFFER* buffer : taken) ReleaseNvramBuffer(buffer);
    EXPECT_EQ(AvailableNvramBuffer(), 15);

    PRN_BUF_STATE state = {5, 5, 5};
    // The call succeeds even without a matching pool, so only the untouched 5 tells the caller
    // that nothing was reported.
    EXPECT_EQ(GetPrnBufferStatus(64, &state), 0);
    EXPECT_EQ(state.m_Count, 5u);  // no pool of that size

    VYR_MSG msg;
    memset(&msg, 0, sizeof(msg));
    msg.command = 0x5C7A008E;
    // Sending succeeds with 0 while the service's own answer, -22, comes back inside the message.
    ASSERT_EQ(VyrSendMessage(VyrGetThreadId("BufferManager"), &msg), 0);
    EXPECT_EQ(static_cast<intptr_t>(msg.param[0]), -22);
  }));

  ASSERT_TRUE(RunOnKernelThread([] {
    // Heap buffers queued as macros: the queue fills at 2048 and its clear
    // releases what it holds (the sanitizer sees no leak or corruption).
    PRN_BUFFER* first = nullptr;
    PRN_BUFFER* second = nullptr;
    for (unsigned i = 0; i < 2048; ++i) {
      PRN_BUFFER* b = AllocatePrnBuffer(16);
      if (i == 0) first = b;
      if (i == 1) second = b;
      // Once appended, the buffer belongs to the queue, and MacroClear will release it.
      ASSERT_EQ(MacroAppend(b), 0) << i;
    }
    PRN_BUFFER* extra = AllocatePrnBuffer(16);
    // The 2049th buffer is refused and stays with the caller, hence the release on the next line.
    EXPECT_EQ(MacroAppend(extra), -12);
    ReleasePrnBuffer(extra);
    unsigned n = 0;
    EXPECT_EQ(GetMacroBufferStatus(&n), 0);
    EXPECT_EQ(n, 2048u);

    EXPECT_EQ(MacroFindFirst(), first);
    EXPECT_EQ(MacroFindNext(), second);

    char report[512] = "";
    // The refused append above does not count as a lost buffer in this report.
    BufMngState(0, report, sizeof(report));
    EXPECT_EQ(std::string(report),
              "\nPrinter buffer state:"
              "\nMacro buffer state :\n"
              "-> Buffer count        : 2048\n"
              "-> Buffers lost        : 0\n");

    // From here first and second point to released buffers and must not be used.
    EXPECT_EQ(MacroClear(), 0);
    EXPECT_EQ(GetMacroBufferStatus(&n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(MacroFindFirst(), nullptr);

    PRN_BUFFER* only = AllocatePrnBuffer(4);
    ASSERT_EQ(MacroAppend(only), 0);
    EXPECT_EQ(MacroFindFirst(), only);
    EXPECT_EQ(MacroFindNext(), nullptr);  // after the last
    EXPECT_EQ(MacroFindNext(), nullptr);
    EXPECT_EQ(MacroClear(), 0);

    char stat[] = "stat", help[] = "help", name[] = "bufmng";
    char* args_stat[] = {name, stat};
    char* args_help[] = {name, help};
    EXPECT_EQ(bufmng_cmd(2, args_stat), 0);
    EXPECT_EQ(bufmng_cmd(2, args_help), 0);
    // A count of 1 means no subcommand, which also returns 0.
    EXPECT_EQ(bufmng_cmd(1, args_stat), 0);
  }));
  velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
}

}  // namespace
