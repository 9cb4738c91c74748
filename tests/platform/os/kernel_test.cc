#include "platform/os/kernel.h"

#include <pthread.h>
#include <sched.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "platform/os/timeout_timer.h"
#include "platform/services/firmware_services.h"
#include "wait_bound.h"

namespace {

constexpr uint32_t kQuit = 0x51554954;
constexpr uint32_t kAdd = 0x41444400;

// Used entries of the thread table (services that other tests started stay
// for the whole process).
int UsedEntries() {
  int n = 0;
  while (n < 64 && velqara::ThreadIdAtTableEntry(n) != 0) ++n;
  return n;
}

// Polls `done`, up to the wait bound.
template <typename Pred>
bool WaitUntil(Pred done) {
  const auto deadline =
      std::chrono::steady_clock::now() + velqara_test::kWaitBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kShortLookupPause);
    baseline_ = UsedEntries();
  }
  void TearDown() override {
    velqara::ClearStopPeekFlag();
    velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
  }
  // True once this test's threads have all left the table.
  bool TableBackToBaseline() {
    return WaitUntil([this] { return UsedEntries() == baseline_; });
  }
  int baseline_ = 0;
};

// The empty polls of 100 ms after which a test's service thread gives up
// (a test that never sends it kQuit): the tests' wait bound, so that a
// test thread held up on a busy machine never finds its service gone.
constexpr int kIdlePolls = static_cast<int>(velqara_test::kWaitBoundMs / 100);

// A service that adds param[1] and param[2] into param[0], writes through
// the pointer in param[3] when there is one, and on kQuit replies and ends
// itself. It gives up after kIdlePolls polls without traffic.
void AdderService(uintptr_t, uintptr_t) {
  for (int idle = 0; idle < kIdlePolls;) {
    VYR_MSG msg;
    TID from = 0;
    if (VyrPeekMessage(&msg, &from, 100) != 0) break;
    if (msg.command == VYR_TIMEOUT_COMMAND) {
      ++idle;
      continue;
    }
    if (msg.command == kQuit) {
      VyrReplyMessage(from, &msg);
      break;
    }
    msg.param[0] = msg.param[1] + msg.param[2];
    if (msg.param[3] != 0) *reinterpret_cast<int*>(msg.param[3]) = 7;
    VyrReplyMessage(from, &msg);
  }
  VyrKillMe();
}

struct ClientResult {
  TID service = 0;
  bool under_fiscal_lock = false;  // the add is asked holding it
  int add_rc = 1;
  uintptr_t sum = 0;
  int written = 0;
  int quit_rc = 1;
  std::atomic<bool> done{false};
};

void AdderClient(uintptr_t arg, uintptr_t) {
  ClientResult* r = reinterpret_cast<ClientResult*>(arg);
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  msg.command = kAdd;
  msg.param[1] = 40;
  msg.param[2] = 2;
  msg.param[3] = reinterpret_cast<uintptr_t>(&r->written);
  if (r->under_fiscal_lock) {
    FiscalDataGuard guard;
    r->add_rc = VyrSendMessage(r->service, &msg);
  } else {
    r->add_rc = VyrSendMessage(r->service, &msg);
  }
  r->sum = msg.param[0];
  memset(&msg, 0, sizeof(msg));
  msg.command = kQuit;
  r->quit_rc = VyrSendMessage(r->service, &msg);
  r->done = true;
  VyrKillMe();
}

// Starts the adder and a client of it, and waits for the client's end.
void RunAdderAndClient(ClientResult* r) {
  ASSERT_EQ(VyrCreateThread("KtAdder", 4, 512, 0, &r->service, AdderService,
                            0, 0),
            0);
  TID client = 0;
  ASSERT_EQ(VyrCreateThread("KtClient", 3, 512, 0, &client, AdderClient,
                            reinterpret_cast<uintptr_t>(r), 0),
            0);
  ASSERT_TRUE(WaitUntil([&] { return r->done.load(); }));
}

TEST_F(KernelTest, SendIsAnsweredByTheServiceReply) {
  ClientResult r;
  ASSERT_NO_FATAL_FAILURE(RunAdderAndClient(&r));
  EXPECT_EQ(r.add_rc, 0);
  EXPECT_EQ(r.sum, 42u);
  EXPECT_EQ(r.written, 7);  // a pointer travels whole in a message word
  EXPECT_EQ(r.quit_rc, 0);
  EXPECT_TRUE(TableBackToBaseline());
}

// A service declared lock-free (it never takes the fiscal-data lock nor
// waits on a thread that may) is asked under that lock, also in a debug
// build.
TEST_F(KernelTest, ALockFreeServiceMayBeAskedUnderTheFiscalDataLock) {
  ClientResult r;
  r.under_fiscal_lock = true;
  ASSERT_EQ(0, VyrCreateThread("KtAdder", 4, 512, 0, &r.service, AdderService, 0, 0));
  ASSERT_EQ(0, VyrDeclareLockFreeService(r.service));
  TID client = 0;
  ASSERT_EQ(0, VyrCreateThread("KtClient", 3, 512, 0, &client, AdderClient,
                               reinterpret_cast<uintptr_t>(&r), 0));
  ASSERT_TRUE(WaitUntil([&] { return r.done.load(); }));
  EXPECT_EQ(0, r.add_rc);
  EXPECT_EQ(42u, r.sum);
  EXPECT_EQ(0, r.quit_rc);
  EXPECT_EQ(-3, VyrDeclareLockFreeService(0));
  EXPECT_TRUE(TableBackToBaseline());
}

TEST_F(KernelTest, AbsentThreadsAndNullMessagesAreRefusedAtOnce) {
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  const TID absent = static_cast<TID>(-1);
  EXPECT_EQ(VyrSendMessage(absent, &msg), -3);
  EXPECT_EQ(VyrSendMessage(absent, nullptr), -22);  // null is tested first
  EXPECT_EQ(VyrPutMessage(absent, nullptr), -3);    // receiver is first
  EXPECT_EQ(VyrPutMessage(absent, &msg), -3);
  EXPECT_EQ(VyrReceiveMessage(nullptr, nullptr), -22);
  EXPECT_EQ(VyrPeekMessage(nullptr, nullptr, 1), -22);
  char name[8];
  EXPECT_EQ(VyrGetThreadName(absent, name, sizeof(name)), -3);
  EXPECT_EQ(VyrGetThreadId("KtNobody"), 0u);
  EXPECT_EQ(VyrGetMyThreadId(), 0u);
  // The host's threads are not kernel threads: nothing to end.
  EXPECT_EQ(VyrKillMe(), -3);
}

// A thread that reads nothing until released, then records what it reads.
struct SilentReader {
  std::atomic<bool> release{false};
  std::atomic<bool> done{false};
  uint32_t commands[3] = {0, 0, 0};
  TID from = 99;
  int rc = 1;
};

void SilentThread(uintptr_t arg, uintptr_t) {
  SilentReader* s = reinterpret_cast<SilentReader*>(arg);
  if (WaitUntil([&] { return s->release.load(); })) {
    VYR_MSG msg;
    s->rc = VyrReceiveMessage(&msg, &s->from);
    s->commands[0] = msg.command;
    VyrReceiveMessage(&msg, nullptr);
    s->commands[1] = msg.command;
    VyrPeekMessage(&msg, nullptr, 1);
    s->commands[2] = msg.command;
  }
  s->done = true;
  VyrKillMe();
}

TEST_F(KernelTest, SeventeenthPutToASilentThreadReplacesSlotZero) {
  SilentReader s;
  TID tid = 0;
  ASSERT_EQ(VyrCreateThread("KtSilent", 4, 512, 0, &tid, SilentThread,
                            reinterpret_cast<uintptr_t>(&s), 0),
            0);
  for (uint32_t i = 1; i <= 17; ++i) {
    VYR_MSG msg;
    memset(&msg, 0, sizeof(msg));
    msg.command = i;
    ASSERT_EQ(VyrPutMessage(tid, &msg), 0);
  }
  s.release = true;
  ASSERT_TRUE(WaitUntil([&] { return s.done.load(); }));
  EXPECT_EQ(s.rc, 0);
  EXPECT_EQ(s.from, 0u);         // put by a thread outside the kernel
  EXPECT_EQ(s.commands[0], 17u);  // the first notice names slot 0
  EXPECT_EQ(s.commands[1], 2u);
  EXPECT_EQ(s.commands[2], 3u);
  EXPECT_TRUE(TableBackToBaseline());
}

struct PeekResult {
  int rc = 1;
  uint32_t command = 0;
  long elapsed_ms = -1;
  std::atomic<bool> done{false};
};

void PeekOnce(uintptr_t arg, uintptr_t timeout) {
  PeekResult* p = reinterpret_cast<PeekResult*>(arg);
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  const auto start = std::chrono::steady_clock::now();
  p->rc = VyrPeekMessage(&msg, nullptr, static_cast<unsigned>(timeout));
  p->elapsed_ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start)
          .count());
  p->command = msg.command;
  p->done = true;
  VyrKillMe();
}

TEST_F(KernelTest, PeekWithNothingPendingTimesOutAfterOneSleep) {
  PeekResult p;
  TID tid = 0;
  ASSERT_EQ(VyrCreateThread("KtPeek", 4, 512, 0, &tid, PeekOnce,
                            reinterpret_cast<uintptr_t>(&p), 1),
            0);
  ASSERT_TRUE(WaitUntil([&] { return p.done.load(); }));
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.command, VYR_TIMEOUT_COMMAND);
  EXPECT_GE(p.elapsed_ms, 90);
  // One sleep, not many: a peek that went on polling would take minutes.
  EXPECT_LT(p.elapsed_ms, 30000);
  EXPECT_TRUE(TableBackToBaseline());
}

TEST_F(KernelTest, StoppedPeekEndsAtItsFirstEmptyPoll) {
  VyrStopPeekMessage();
  PeekResult p;
  TID tid = 0;
  // Without the stop flag this peek would poll for minutes.
  ASSERT_EQ(VyrCreateThread("KtPeek", 4, 512, 0, &tid, PeekOnce,
                            reinterpret_cast<uintptr_t>(&p), 100000000),
            0);
  ASSERT_TRUE(WaitUntil([&] { return p.done.load(); }));
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.command, VYR_TIMEOUT_COMMAND);
  EXPECT_LT(p.elapsed_ms, 30000);  // not the minutes of its timeout
  EXPECT_TRUE(TableBackToBaseline());
}

// Records the commands it receives until kQuit, until `stop` is set (for a
// thread that can no longer be sent kQuit), or kIdlePolls empty polls.
struct Recorder {
  std::atomic<uint32_t> last{0};
  std::atomic<int> count{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
};

void RecorderThread(uintptr_t arg, uintptr_t) {
  Recorder* r = reinterpret_cast<Recorder*>(arg);
  for (int idle = 0; idle < kIdlePolls && !r->stop;) {
    VYR_MSG msg;
    if (VyrPeekMessage(&msg, nullptr, 100) != 0) break;
    if (msg.command == VYR_TIMEOUT_COMMAND) {
      ++idle;
      continue;
    }
    if (msg.command == kQuit) break;
    r->last = msg.command;
    ++r->count;
  }
  r->done = true;
  VyrKillMe();
}

void PutCommand(TID tid, uint32_t command) {
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  msg.command = command;
  EXPECT_EQ(VyrPutMessage(tid, &msg), 0);
}

// Stopping: whatever a thread waits in, the stop wakes it with VYR_STOPPED
// (or, when it polls, VyrStopRequested says so), and the join returns once
// it has ended and left the table.
struct StopProbe {
  TID partner = 0;  // the thread a send goes to
  std::atomic<int> rc{1};
  std::atomic<bool> waiting{false};
};

void ReceiveUntilStopped(uintptr_t arg, uintptr_t) {
  StopProbe* p = reinterpret_cast<StopProbe*>(arg);
  VYR_MSG msg;
  int rc;
  p->waiting = true;
  while ((rc = VyrReceiveMessage(&msg, nullptr)) == 0) {
  }
  p->rc = rc;
}

void PeekUntilStopped(uintptr_t arg, uintptr_t) {
  StopProbe* p = reinterpret_cast<StopProbe*>(arg);
  VYR_MSG msg;
  p->waiting = true;
  p->rc = VyrPeekMessage(&msg, nullptr, 100000000);  // minutes without the stop
}

void SendUnanswered(uintptr_t arg, uintptr_t) {
  StopProbe* p = reinterpret_cast<StopProbe*>(arg);
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  p->waiting = true;
  p->rc = VyrSendMessage(p->partner, &msg);  // the partner never replies
}

void PollUntilStopped(uintptr_t arg, uintptr_t) {
  StopProbe* p = reinterpret_cast<StopProbe*>(arg);
  p->waiting = true;
  while (VyrStopRequested() == 0) Sleep(1);
  p->rc = VYR_STOPPED;
}

TEST_F(KernelTest, AStoppedThreadEndsWhereverItWaitsAndIsJoined) {
  struct Case {
    const char* name;
    THREAD_ENTRY_POINT body;
  };
  const Case cases[] = {{"receive", ReceiveUntilStopped},
                        {"peek", PeekUntilStopped},
                        {"send without reply", SendUnanswered},
                        {"polling", PollUntilStopped}};
  for (const Case& c : cases) {
    StopProbe sink;
    TID sink_tid = 0;
    ASSERT_EQ(VyrCreateThread("KtSink", 4, 0, VYR_THREAD_JOINABLE, &sink_tid,
                              ReceiveUntilStopped, reinterpret_cast<uintptr_t>(&sink), 0),
              0);
    StopProbe p;
    p.partner = sink_tid;
    TID tid = 0;
    ASSERT_EQ(VyrCreateThread("KtStopped", 4, 0, VYR_THREAD_JOINABLE, &tid, c.body,
                              reinterpret_cast<uintptr_t>(&p), 0),
              0)
        << c.name;
    ASSERT_TRUE(WaitUntil([&] { return p.waiting.load(); })) << c.name;
    EXPECT_EQ(VyrStopThread(tid), 0) << c.name;
    EXPECT_EQ(VyrJoinThread(tid), 0) << c.name;
    EXPECT_EQ(p.rc.load(), VYR_STOPPED) << c.name;
    EXPECT_EQ(VyrGetThreadId("KtStopped"), 0u) << c.name << ": out of the table";
    EXPECT_EQ(VyrJoinThread(tid), -3) << c.name << ": joined once";
    EXPECT_EQ(VyrStopAndJoinThread(sink_tid), 0) << c.name;
    EXPECT_EQ(sink.rc.load(), VYR_STOPPED) << c.name;
  }
  EXPECT_EQ(UsedEntries(), baseline_);
}

// A thread asks a stopped thread, or joins itself: refused at once.
void AskStoppedThenJoinSelf(uintptr_t arg, uintptr_t) {
  StopProbe* p = reinterpret_cast<StopProbe*>(arg);
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  p->rc = VyrSendMessage(p->partner, &msg);
  p->partner = static_cast<TID>(VyrJoinThread(VyrGetMyThreadId()));
}

TEST_F(KernelTest, ASendToAStoppedThreadAndAJoinOfOneselfAreRefused) {
  StopProbe sink;
  TID sink_tid = 0;
  ASSERT_EQ(VyrCreateThread("KtSink", 4, 0, VYR_THREAD_JOINABLE, &sink_tid, ReceiveUntilStopped,
                            reinterpret_cast<uintptr_t>(&sink), 0),
            0);
  ASSERT_EQ(VyrStopThread(sink_tid), 0);
  StopProbe p;
  p.partner = sink_tid;
  TID tid = 0;
  ASSERT_EQ(VyrCreateThread("KtAsker", 4, 0, VYR_THREAD_JOINABLE, &tid, AskStoppedThenJoinSelf,
                            reinterpret_cast<uintptr_t>(&p), 0),
            0);
  ASSERT_EQ(VyrJoinThread(tid), 0);
  EXPECT_EQ(p.rc.load(), VYR_STOPPED);
  EXPECT_EQ(static_cast<int>(p.partner), -35);
  EXPECT_EQ(VyrJoinThread(sink_tid), 0);
  EXPECT_EQ(VyrStopThread(sink_tid), -3) << "gone once joined";
  EXPECT_EQ(UsedEntries(), baseline_);
}

// A thread records the scheduling it runs with.
struct SchedulingProbe {
  int policy = -1;
  int priority = -1;
};

void RecordScheduling(uintptr_t arg, uintptr_t) {
  SchedulingProbe* p = reinterpret_cast<SchedulingProbe*>(arg);
  struct sched_param param;
  pthread_getschedparam(pthread_self(), &p->policy, &param);
  p->priority = param.sched_priority;
}

// The services poll their sockets; as real-time threads (which a privileged
// host grants) they would starve every ordinary thread of the machine.
TEST_F(KernelTest, EveryPriorityKeepsTheCreatorsScheduling) {
  int own_policy = -1;
  struct sched_param own;
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &own_policy, &own), 0);
  for (int prio = 0; prio <= 5; ++prio) {
    SchedulingProbe p;
    TID tid = 0;
    ASSERT_EQ(VyrCreateThread("KtScheduled", prio, 0, VYR_THREAD_JOINABLE, &tid,
                              RecordScheduling, reinterpret_cast<uintptr_t>(&p), 0),
              0);
    ASSERT_EQ(VyrJoinThread(tid), 0);
    EXPECT_EQ(p.policy, own_policy) << "priority " << prio;
    EXPECT_EQ(p.priority, own.sched_priority) << "priority " << prio;
  }
  EXPECT_EQ(UsedEntries(), baseline_);
}

// Prompt pacing (the simulator's fast mode): no lookup or peek sleeps, so
// the pauses are set far longer than any test may wait; a message, a stop
// or a lookup is served as soon as it can be.
class KernelPromptTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    prompt_.Change(&velqara::Env::pacing, &kPrompt);
  }
  void TearDown() override {
    prompt_.Restore();
    KernelTest::TearDown();
  }
  static constexpr unsigned kLongPauseMs = 60000;
  static constexpr velqara::KernelPacing kPrompt = {kLongPauseMs, kLongPauseMs, true};
  velqara::ScopedEnv prompt_;
};

TEST_F(KernelPromptTest, SendAndReplyFindTheirThreadsWithoutPausing) {
  ClientResult r;
  ASSERT_NO_FATAL_FAILURE(RunAdderAndClient(&r));
  EXPECT_EQ(r.add_rc, 0);
  EXPECT_EQ(r.sum, 42u);
  EXPECT_EQ(r.quit_rc, 0);
  EXPECT_TRUE(TableBackToBaseline());
}

// A peek that waits ends as soon as a message comes or the peeks are
// stopped, not at its next poll after the paced sleep.
TEST_F(KernelPromptTest, AWaitingPeekEndsWithTheMessageOrTheStop) {
  const struct Case {
    const char* what;
    bool stop;
    unsigned timeout;
    uint32_t command;
  } cases[] = {{"a message", false, 100, kAdd},
               {"the stop", true, 100000000, VYR_TIMEOUT_COMMAND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeekResult p;
    TID tid = 0;
    ASSERT_EQ(VyrCreateThread("KtPeek", 4, 512, 0, &tid, PeekOnce,
                              reinterpret_cast<uintptr_t>(&p), c.timeout),
              0);
    // Most likely the peek waits by now; a message that comes first is
    // taken at once in either pacing.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (c.stop) {
      VyrStopPeekMessage();
    } else {
      PutCommand(tid, kAdd);
    }
    ASSERT_TRUE(WaitUntil([&] { return p.done.load(); }));
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.command, c.command);
    EXPECT_TRUE(TableBackToBaseline());
    velqara::ClearStopPeekFlag();
  }
}

// A lookup that misses waits for a registration no longer than the paced
// lookup's three pauses.
TEST_F(KernelPromptTest, ALookupThatMissesEndsWithinThePacedLookupsTime) {
  static constexpr velqara::KernelPacing kShortLookups = {1, kLongPauseMs, true};
  prompt_.Change(&velqara::Env::pacing, &kShortLookups);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(-3, VyrDeclareLockFreeService(0x7FFF));
  // The paced lookup's pauses take 3 ms; a lookup that took the peek's
  // pause instead would wait a minute at least.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongPauseMs / 2));
}

TEST_F(KernelTest, RemovingAMiddleThreadKeepsTheOthersReachable) {
  Recorder a, b, c;
  TID ta = 0, tb = 0, tc = 0;
  ASSERT_EQ(VyrCreateThread("KtLoggerMonitor", 4, 0, 0, &ta, RecorderThread,
                            reinterpret_cast<uintptr_t>(&a), 0),
            0);
  ASSERT_EQ(VyrCreateThread("KtLoggerErrorMonitor", 4, 0, 0, &tb,
                            RecorderThread, reinterpret_cast<uintptr_t>(&b),
                            0),
            0);
  ASSERT_EQ(VyrCreateThread("KtThird", 4, 0, 0, &tc, RecorderThread,
                            reinterpret_cast<uintptr_t>(&c), 0),
            0);
  EXPECT_EQ(VyrGetThreadId("KtLogger"), ta);  // first in table order
  EXPECT_EQ(VyrGetThreadId("KtLoggerE"), tb);
  char cut[4];
  ASSERT_EQ(VyrGetThreadName(tc, cut, sizeof(cut)), 0);
  EXPECT_EQ(memcmp(cut, "KtTh", 4), 0);  // cut without terminator
  char name[50];
  ASSERT_EQ(VyrGetThreadName(tc, name, sizeof(name)), 0);
  EXPECT_STREQ(name, "KtThird");

  ASSERT_EQ(VyrRemoveThreadFromTable(tb), 1);
  EXPECT_EQ(VyrRemoveThreadFromTable(tb), 0);
  EXPECT_EQ(velqara::ThreadIdAtTableEntry(baseline_), ta);
  EXPECT_EQ(velqara::ThreadIdAtTableEntry(baseline_ + 1), tc);
  EXPECT_EQ(velqara::ThreadIdAtTableEntry(baseline_ + 2), 0u);
  EXPECT_EQ(VyrGetThreadId("KtLoggerE"), 0u);

  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  EXPECT_EQ(VyrPutMessage(tb, &msg), -3);
  PutCommand(ta, 0xA);
  PutCommand(tc, 0xC);
  EXPECT_TRUE(WaitUntil([&] { return a.count == 1 && c.count == 1; }));
  EXPECT_EQ(a.last.load(), 0xAu);
  EXPECT_EQ(c.last.load(), 0xCu);
  PutCommand(ta, kQuit);
  PutCommand(tc, kQuit);
  EXPECT_TRUE(TableBackToBaseline());
  // The removed thread can no longer receive; told to stop, it ends at its
  // next empty poll.
  EXPECT_TRUE(WaitUntil([&] { return a.done && c.done; }));
  EXPECT_EQ(b.count.load(), 0);
  b.stop = true;
  EXPECT_TRUE(WaitUntil([&] { return b.done.load(); }));
}

// While a client waits for a reply, another sender's message waits in its
// queue and comes before any later notice.
struct QueueScenario {
  TID service = 0;
  TID client = 0;
  std::atomic<int> stage{0};
  int send_rc = 1;
  uintptr_t reply = 0;
  uint32_t first = 0, second = 0;
  std::atomic<bool> done{false};
};

void SlowService(uintptr_t arg, uintptr_t) {
  QueueScenario* q = reinterpret_cast<QueueScenario*>(arg);
  VYR_MSG msg;
  TID from = 0;
  if (VyrPeekMessage(&msg, &from, 3000) == 0 &&
      msg.command != VYR_TIMEOUT_COMMAND) {
    q->stage = 1;  // the host now puts a message to the client
    WaitUntil([&] { return q->stage.load() == 2; });
    msg.param[0] = 99;
    VyrReplyMessage(from, &msg);
  }
  VyrKillMe();
}

void WaitingClient(uintptr_t arg, uintptr_t) {
  QueueScenario* q = reinterpret_cast<QueueScenario*>(arg);
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  msg.command = 1;
  q->send_rc = VyrSendMessage(q->service, &msg);
  q->reply = msg.param[0];
  q->stage = 3;  // the host now puts a second message
  if (WaitUntil([&] { return q->stage.load() == 4; })) {
    VyrReceiveMessage(&msg, nullptr);
    q->first = msg.command;
    VyrReceiveMessage(&msg, nullptr);
    q->second = msg.command;
  }
  q->done = true;
  VyrKillMe();
}

TEST_F(KernelTest, MessageArrivingDuringASendIsReceivedFirstAfterIt) {
  QueueScenario q;
  ASSERT_EQ(VyrCreateThread("KtSlow", 4, 0, 0, &q.service, SlowService,
                            reinterpret_cast<uintptr_t>(&q), 0),
            0);
  ASSERT_EQ(VyrCreateThread("KtWaiting", 4, 0, 0, &q.client, WaitingClient,
                            reinterpret_cast<uintptr_t>(&q), 0),
            0);
  ASSERT_TRUE(WaitUntil([&] { return q.stage.load() == 1; }));
  PutCommand(q.client, 0x3D);
  q.stage = 2;
  ASSERT_TRUE(WaitUntil([&] { return q.stage.load() == 3; }));
  PutCommand(q.client, 0x4E);
  q.stage = 4;
  ASSERT_TRUE(WaitUntil([&] { return q.done.load(); }));
  EXPECT_EQ(q.send_rc, 0);
  EXPECT_EQ(q.reply, 99u);
  EXPECT_EQ(q.first, 0x3Du);
  EXPECT_EQ(q.second, 0x4Eu);
  EXPECT_TRUE(TableBackToBaseline());
}

// The receiver of a synchronous send may be waiting for the fiscal-data
// lock; a debug build stops the sender that holds it. The count follows
// the lock, on the holder's thread only.
#ifndef NDEBUG
void AskAnAdderUnderTheFiscalDataLock() {
  TID service = 0;
  if (VyrCreateThread("KtAdder", 4, 512, 0, &service, AdderService, 0, 0) != 0) return;
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  msg.command = kAdd;
  FiscalDataLock();
  VyrSendMessage(service, &msg);
  FiscalDataUnLock();
}

void JoinAThreadUnderTheFiscalDataLock() {
  TID tid = 0;
  if (VyrCreateThread("KtEnds", 4, 512, VYR_THREAD_JOINABLE, &tid, [](uintptr_t, uintptr_t) {},
                      0, 0) != 0) {
    return;
  }
  FiscalDataLock();
  VyrJoinThread(tid);
  FiscalDataUnLock();
}
#endif

TEST(KernelNoWaitLockTest, ASendUnderTheFiscalDataLockStopsADebugBuild) {
  FiscalDataLock();
  EXPECT_EQ(1, VyrNoWaitLocksHeld());
  int elsewhere = -1;
  std::thread([&] { elsewhere = VyrNoWaitLocksHeld(); }).join();
  EXPECT_EQ(0, elsewhere);
  FiscalDataUnLock();
  EXPECT_EQ(0, VyrNoWaitLocksHeld());
#ifdef NDEBUG
  GTEST_SKIP() << "the assertion is made by debug builds";
#else
  EXPECT_DEATH(AskAnAdderUnderTheFiscalDataLock(), "send under the fiscal-data lock");
  EXPECT_DEATH(JoinAThreadUnderTheFiscalDataLock(), "join under the fiscal-data lock");
#endif
}

TEST(KernelInertServicesTest, AnswerSuccessAndTouchNothing) {
  TIME t = {123, 456};
  EXPECT_EQ(GetTime(&t), 0);
  EXPECT_EQ(t.sec, 123u);
  EXPECT_EQ(t.nsec, 456u);
  EXPECT_EQ(VyrSetTimer(10, ONE_SHOT_TIMER, 1), 0);
  EXPECT_EQ(VyrCancelTimer(1), 0);
  SEM sem = {5};
  EXPECT_EQ(InitSemaphore(&sem, 1), 0);
  EXPECT_EQ(WaitSemaphore(&sem, 10), 0);
  EXPECT_EQ(sem.count, 5);
  EXPECT_EQ(CGETS(), nullptr);
  EXPECT_EQ(RegisterCommand("x", nullptr, "y"), 0);
}

// SetTime is the library's stub until a host fills the Env's set_time;
// then it is that host's clock setting, its answer passed on.
uint32_t g_set_to = 0;
int g_set_answer = 0;
int RecordSetTime(uint32_t seconds) {
  g_set_to = seconds;
  return g_set_answer;
}

TEST(KernelSetTimeTest, TheStubSetsNothingAndAHostsSettingIsCalled) {
  g_set_to = 0;
  EXPECT_EQ(0, SetTime(1772370000u));
  EXPECT_EQ(0u, g_set_to);
  velqara::ScopedEnv host(&velqara::Env::set_time, &RecordSetTime);
  EXPECT_EQ(0, SetTime(1772370000u));
  EXPECT_EQ(1772370000u, g_set_to);
  g_set_answer = -22;
  EXPECT_EQ(-22, SetTime(4102444800u));
  EXPECT_EQ(4102444800u, g_set_to);
  g_set_answer = 0;
}

void FixedClock(uint32_t* sec, uint32_t* nsec) {
  *sec = 10;
  *nsec = 700000000;
}
TIME g_clock = {0, 0};
void SettableClock(uint32_t* sec, uint32_t* nsec) {
  *sec = g_clock.sec;
  *nsec = g_clock.nsec;
}

TEST(TimeoutTimerTest, EndCarriesNanosecondsIntoSeconds) {
  velqara::ChangeEnv(&velqara::Env::monotonic, SettableClock);
  g_clock = {10, 700000000};
  TimeoutTimer timer;
  timer.Start(1500);  // ends at 12 s 200 000 000 ns
  g_clock = {12, 199999999};
  EXPECT_EQ(timer.IsTimeout(), 0);
  g_clock = {11, 999999999};
  EXPECT_EQ(timer.IsTimeout(), 0);
  g_clock = {12, 200000000};
  EXPECT_EQ(timer.IsTimeout(), 1);
  g_clock = {13, 0};
  EXPECT_EQ(timer.IsTimeout(), 1);
  velqara::ChangeEnv(&velqara::Env::monotonic, nullptr);
}

TEST(TimeoutTimerTest, CurrentTimeMillisWrapsIn32Bits) {
  velqara::ChangeEnv(&velqara::Env::monotonic, FixedClock);
  EXPECT_EQ(currentTimeMillis(), 10700u);
  g_clock = {4294968, 5000000};  // 4294968005 ms wraps to 709
  velqara::ChangeEnv(&velqara::Env::monotonic, SettableClock);
  EXPECT_EQ(currentTimeMillis(), 709u);
  velqara::ChangeEnv(&velqara::Env::monotonic, nullptr);
}

TEST(TimeoutTimerTest, HostClockTimeOutExpires) {
  TimeoutTimer timer;
  timer.Start(20);
  EXPECT_EQ(timer.IsTimeout(), 0);
  EXPECT_TRUE(WaitUntil([&] { return timer.IsTimeout() == 1; }));
}

namespace timers {

constexpr uint32_t kCancel = 0x43414E43;

// What the timer thread received: the timer parameters, in order.
struct TimerLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uintptr_t> params;
  bool cancelled = false;
};
TimerLog* g_log = nullptr;

// Arms a one-shot timer (param 7, 2 ms) and a periodic one (param 8,
// 10 ms); logs every timer message; kCancel cancels the periodic one and
// kQuit ends the thread.
void TimerThread(uintptr_t, uintptr_t) {
  VyrSetTimer(2, ONE_SHOT_TIMER, 7);
  VyrSetTimer(10, PERIODIC_TIMER, 8);
  for (;;) {
    VYR_MSG msg;
    TID from = 0;
    if (VyrReceiveMessage(&msg, &from) != 0) break;
    std::lock_guard<std::mutex> lock(g_log->mutex);
    if (msg.command == kQuit) break;
    if (msg.command == kCancel) {
      VyrCancelTimer(8);
      g_log->cancelled = true;
    } else if (msg.command == VYR_TIMEOUT_COMMAND && from == 0) {
      g_log->params.push_back(msg.param[0]);
    }
    g_log->changed.notify_all();
  }
  VyrKillMe();
}

class KernelTimerTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, true);
    g_log = &log_;
  }
  void TearDown() override {
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, false);
    KernelTest::TearDown();
  }
  // Waits until `n` parameters were logged; the logged ones.
  std::vector<uintptr_t> Logged(size_t n) {
    std::unique_lock<std::mutex> lock(log_.mutex);
    log_.changed.wait_for(lock, velqara_test::kWaitBound,
                          [&] { return log_.params.size() >= n; });
    return log_.params;
  }
  TimerLog log_;
};

TEST_F(KernelTimerTest, TimersSendTheirMessageToTheThreadThatArmedThem) {
  TID tid = 0;
  ASSERT_EQ(VyrCreateThread("TimerProbe", 1, 0, 0, &tid, TimerThread, 0, 0), 0);
  ASSERT_TRUE(velqara::WaitForArmedTimers(2, velqara_test::kWaitBoundMs));
  velqara::AdvanceTimerClock(1);
  velqara::AdvanceTimerClock(1);  // the one-shot expires at 2 ms
  EXPECT_EQ(Logged(1), (std::vector<uintptr_t>{7}));
  velqara::AdvanceTimerClock(25);  // the periodic one at 10 and 20 ms
  EXPECT_EQ(Logged(3), (std::vector<uintptr_t>{7, 8, 8}));

  VYR_MSG cancel = {};
  cancel.command = kCancel;
  ASSERT_EQ(VyrPutMessage(tid, &cancel), 0);
  {
    std::unique_lock<std::mutex> lock(log_.mutex);
    ASSERT_TRUE(log_.changed.wait_for(lock, velqara_test::kWaitBound,
                                      [&] { return log_.cancelled; }));
  }
  velqara::AdvanceTimerClock(100);
  VYR_MSG quit = {};
  quit.command = kQuit;
  ASSERT_EQ(VyrPutMessage(tid, &quit), 0);
  EXPECT_TRUE(TableBackToBaseline());
  EXPECT_EQ(Logged(3).size(), 3u);  // nothing after the cancel
}

TEST_F(KernelTimerTest, SwitchingTheClockDropsTheArmedTimers) {
  TID tid = 0;
  ASSERT_EQ(VyrCreateThread("TimerProbe", 1, 0, 0, &tid, TimerThread, 0, 0), 0);
  ASSERT_TRUE(velqara::WaitForArmedTimers(2, velqara_test::kWaitBoundMs));
  velqara::ChangeEnv(&velqara::Env::manual_timer_clock, false);
  EXPECT_FALSE(velqara::WaitForArmedTimers(1, 0));  // the kernel took the switch
  velqara::ChangeEnv(&velqara::Env::manual_timer_clock, true);
  velqara::AdvanceTimerClock(100);  // a fresh manual clock, nothing armed
  VYR_MSG quit = {};
  quit.command = kQuit;
  ASSERT_EQ(VyrPutMessage(tid, &quit), 0);
  EXPECT_TRUE(TableBackToBaseline());
  std::lock_guard<std::mutex> lock(log_.mutex);
  EXPECT_TRUE(log_.params.empty());
}

TEST(KernelTimerArgsTest, RefusesUnknownModesAndEmptyPeriods) {
  EXPECT_EQ(VyrSetTimer(10, static_cast<TIMER_MODE>(3), 1), -22);
  EXPECT_EQ(VyrSetTimer(0, PERIODIC_TIMER, 1), -22);
}

}  // namespace timers

}  // namespace
