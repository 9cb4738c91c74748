// The engine's task on its own thread, and the paper-near-end watcher on a
// real kernel thread with the kernel's timers on a manual clock.
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "platform/host/mailbox_queue.h"
#include "platform/os/kernel.h"
#include "print_engine/engine_fixture.h"
#include "wait_bound.h"

namespace velqara {
namespace {

void Post(int handle, PRN_BUFFER* buf) { ASSERT_EQ(MBoxWrite(handle, buf, 0), 0); }

TEST(PrintTaskTest, RunsUntilItsMailboxClosesEvenOnARefusingMechanism) {
  CExecuter idle;
  idle.ProcessQueue(-1);  // no mailbox: returns at once
  EXPECT_EQ(idle.Mailbox(), -1);

  for (const int answer : {MechanismRecorder::kAcceptAll, -5}) {
    MechanismRecorder mec;
    mec.SetWriteAnswer(answer);
    MailboxQueue box(16);
    CExecuter engine;
    engine.SetSleep(CountSleep);
    engine.m_Mechanism = dev_open("mec", 2);
    const int handle = dev_open("mbox1", 2);
    std::thread task([&] { engine.ProcessQueue(dev_open("mbox1", 1)); });
    for (int i = 0; i < 3; ++i) {
      Post(handle, Message(CMD_PRINT_STRING, 0, 0, 0, "A"));
      Post(handle, Message(CMD_LINE_FEED));
    }
    box.Close();
    task.join();  // every message taken, the task ended
    EXPECT_EQ(box.Pending(), 0u);
    EXPECT_EQ(mec.RowCount(), answer < 0 ? 0u : 3u * 34);
    EXPECT_EQ(mec.WriteCalls(), 6);  // one call a write: a refusal is not retried
  }
}

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, true);
  }
  void TearDown() override {
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, false);
    velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
  }
};

// Advances the clock to the watcher's next check and waits until it has
// made it (its timer armed again).
void NextCheck(unsigned ms) {
  AdvanceTimerClock(ms);
  ASSERT_TRUE(WaitForArmedTimers(1, velqara_test::kWaitBoundMs));
}

TEST_F(WatcherTest, SensorChangesArriveThroughTheEngineMailbox) {
  MechanismRecorder mec;
  MailboxQueue box(8);
  CExecuter engine;
  engine.SetSleep(CountSleep);
  ASSERT_EQ(engine.Init(), 0);
  engine.SetMailbox(dev_open("mbox1", 1));
  ASSERT_TRUE(WaitForArmedTimers(1, velqara_test::kWaitBoundMs));

  NextCheck(2);  // first check after 2 ms: no change
  EXPECT_EQ(box.Pending(), 0u);
  MECHANISM_STATUS st{};
  st.m_NearEndPaper = 1;
  mec.SetStatus(st);
  NextCheck(CExecuter::PNES_CHECK_TIME);
  ASSERT_TRUE(box.WaitForPending(1, 5000));
  NextCheck(CExecuter::PNES_CHECK_TIME);  // unchanged: nothing more
  std::vector<void*> posted = box.Take();
  ASSERT_EQ(posted.size(), 1u);
  PRN_BUFFER* buf = static_cast<PRN_BUFFER*>(posted[0]);
  EXPECT_EQ(buf->m_Cmd, CMD_SET_LOW_PAPER_COUNT);
  EXPECT_EQ(buf->m_Param[0], 1u);
  EXPECT_EQ(engine.GetLowPaperLines(), 0);  // nothing happens on its thread

  // The engine's task runs it; from then on line feeds are counted.
  if (engine.Execute(buf)) ReleasePrnBuffer(buf);
  engine.LineFeed(true);
  engine.LineFeed(true);
  EXPECT_EQ(engine.GetLowPaperLines(), 2);

  st.m_NearEndPaper = 0;  // paper replaced
  mec.SetStatus(st);
  NextCheck(CExecuter::PNES_CHECK_TIME);
  ASSERT_TRUE(box.WaitForPending(1, 5000));
  posted = box.Take();
  buf = static_cast<PRN_BUFFER*>(posted[0]);
  EXPECT_EQ(buf->m_Param[0], 0u);
  if (engine.Execute(buf)) ReleasePrnBuffer(buf);
  EXPECT_EQ(engine.GetLowPaperLines(), 0);
  engine.StopWatcher();
}

}  // namespace
}  // namespace velqara
