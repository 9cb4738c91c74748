// A queued host frame judged again from its raw frame (JudgeAgain): the
// executor does so when the business day moved the mode after admission
// judged the frame, so that the verdict rests on the mode as it is when
// the frame runs, both ways: a frame refused for a block the clock has
// left runs with its parameters read, one admitted before the block began
// is refused as the printer refuses it now.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "commands/check_cases.h"
#include "commands/command_lock.h"
#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands_receipt.h"
#include "commands/frame_builder.h"
#include "commands/live_road.h"
#include "commands/own_command_areas.h"
#include "commands/scripted_channel.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"

namespace judge_again {

using velqara_test::BuildFrame;
using velqara_test::RunOnKernelThread;
using velqara_test::ScopedMode;
using velqara_test::ScriptedChannel;

class JudgeAgainTest : public velqara_test::LiveRoadTest {
 protected:
  void SetUp() override {
    LiveRoadTest::SetUp();
    velqara_test::ResetInterfaceManagers(&paf_, &fisco_);
  }
  void TearDown() override {
    velqara_test::ClearInterfaceManagers();
    LiveRoadTest::TearDown();
  }

  // Admits a receipt's opening as a point of sale sends it; the queued
  // command, or null.
  Command* AdmitOpening() {
    CommandDataFisco frame = BuildFrame(CMD_ABRE_CUPOM, "|||", 9);
    frame.m_CmdManager = &cmdPafManager;
    CmdAbreCupom opening;
    EXPECT_TRUE(RunOnKernelThread([&] { AdmitLiveCommand(&opening, sizeof(opening), &frame); }));
    return cmdPafManager.HeadExec();
  }

  ScriptedChannel paf_;
  ScriptedChannel fisco_;
};

TEST_F(JudgeAgainTest, AQueuedFrameTakesTheVerdictOfTheModeItRunsIn) {
  const struct {
    const char* what;
    EFiscalMode admitted_in;
    uint32_t admitted_causes;
    EFiscalMode runs_in;
    uint32_t runs_causes;
    int valid;
    EErrorType error;
    EErrorType detail;
  } cases[] = {
      {"the Z's block ended at midnight", MODE_MBT, MC_Z_BLOCKED, MODE_MO, 0, 1, ERR_NO_ERROR,
       ERR_DETALHE_FABRICANTE},
      {"the movement ended at 02:00", MODE_MO, 0, MODE_MBT, MC_WAITING_Z, 0, ERR_RZ,
       ERR_WAITING_Z},
      {"still blocked by the Z", MODE_MBT, MC_Z_BLOCKED, MODE_MBT, MC_Z_BLOCKED, 0, ERR_RZ,
       ERR_Z_BLOCKED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    velqara_test::ClearInterfaceManagers();
    velqara_test::ResetInterfaceManagers(&paf_, &fisco_);
    Command* queued = nullptr;
    {
      ScopedMode admitted(c.admitted_in, c.admitted_causes);
      queued = AdmitOpening();
    }
    ASSERT_NE(nullptr, queued);
    EXPECT_EQ(CommandManager::ReleasedCount(), cmdPafManager.JudgedAt())
        << "admission notes the count it judged by";
    ScopedMode runs(c.runs_in, c.runs_causes);
    ASSERT_TRUE(JudgeAgain(queued, &cmdPafManager));
    EXPECT_EQ(c.valid, queued->IsValid());
    EXPECT_EQ(c.error, queued->GetError());
    EXPECT_EQ(c.detail, queued->GetErrorDetailed());
    EXPECT_EQ(CMD_ABRE_CUPOM, queued->GetCmdType());
    EXPECT_EQ(9, queued->GetSequenceCmd() & 0xFF);
  }
}

// A day told to the mode counts as a move: the frame queued before it no
// longer holds the count it was judged by.
TEST_F(JudgeAgainTest, ADayToldMovesTheCountAQueuedFrameWasJudgedBy) {
  ASSERT_NE(nullptr, AdmitOpening());
  const uint32_t judged = cmdPafManager.JudgedAt();
  CommandManager::NoteDayMoved();
  EXPECT_NE(judged, CommandManager::ReleasedCount());
}

// Without a raw frame, or with one that is not the command's, nothing is
// judged: the verdict stays as admission gave it.
TEST_F(JudgeAgainTest, ACommandWithoutItsOwnRawFrameKeepsItsVerdict) {
  Command* queued = nullptr;
  {
    ScopedMode admitted(MODE_MBT, MC_Z_BLOCKED);
    queued = AdmitOpening();
  }
  ASSERT_NE(nullptr, queued);
  ASSERT_NE(nullptr, queued->GetCmdRAW());
  PRN_BUFFER* raw = queued->GetCmdRAW();
  const char code = raw->m_Data[2];
  raw->m_Data[2] = static_cast<char>(CMD_ACIONA_GUILHOTINA);
  EXPECT_FALSE(JudgeAgain(queued, &cmdPafManager)) << "a raw frame of another code";
  raw->m_Data[2] = code;
  queued->SetCmdRAW(nullptr);
  EXPECT_FALSE(JudgeAgain(queued, &cmdPafManager)) << "no raw frame";
  queued->SetCmdRAW(raw);
  EXPECT_EQ(0, queued->IsValid());
  EXPECT_EQ(ERR_Z_BLOCKED, queued->GetErrorDetailed());
}

// The scanner reads the queued frame's slot under the command lock (its
// sequence, for a sync request, a resent frame or a poll) while the
// executor judges that frame again: the scanner only ever sees the slot
// whole, the verdict before or after, never half-written (ThreadSanitizer
// reports no race in its run).
TEST_F(JudgeAgainTest, TheScannerReadsAFrameJudgedAgainOnlyWhole) {
  Command* queued = nullptr;
  {
    ScopedMode admitted(MODE_MBT, MC_Z_BLOCKED);
    queued = AdmitOpening();
  }
  ASSERT_NE(nullptr, queued);
  std::atomic<bool> reading{false};
  std::atomic<bool> judged{false};
  int reads = 0;
  int torn = 0;
  std::thread scanner([&] {
    // Reads on for a while after the judging too: its last reads follow
    // the slot's last writes.
    for (int after = 0; after < 200; after += judged.load(std::memory_order_relaxed) ? 1 : 0) {
      CommandLock lock;
      const Command* head = cmdPafManager.cmdExecQueue.Head();
      if (head == nullptr || (head->GetSequenceCmd() & 0xFF) != 9 ||
          head->GetCmdType() != CMD_ABRE_CUPOM) {
        ++torn;
      }
      ++reads;
      reading.store(true, std::memory_order_relaxed);
    }
  });
  while (!reading.load(std::memory_order_relaxed)) {
  }
  for (int i = 0; i < 20; ++i) {
    // The block's end and its return, one after the other; the last judged
    // in the mode MO.
    const bool blocked = i % 2 == 0;
    ScopedMode runs(blocked ? MODE_MBT : MODE_MO, blocked ? uint32_t{MC_Z_BLOCKED} : 0u);
    EXPECT_TRUE(JudgeAgain(queued, &cmdPafManager));
  }
  judged.store(true, std::memory_order_relaxed);
  scanner.join();
  EXPECT_EQ(0, torn) << "of " << reads << " reads";
  EXPECT_EQ(1, queued->IsValid()) << "the last verdict, in the mode MO";
  EXPECT_EQ(9, queued->GetSequenceCmd() & 0xFF);
}

}  // namespace judge_again
