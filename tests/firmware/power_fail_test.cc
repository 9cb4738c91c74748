#include "firmware/power_fail.h"

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "commands/test_command_manager.h"
#include "firmware/executor_locks.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

namespace {

using velqara_test::ExecutionFlags;

class QueuedCommand : public CmdUnknown {
 public:
  explicit QueuedCommand(int code) {
    m_eCmdType = static_cast<EEscCmd>(code);
    m_eStatusCmd = CMD_INIT_OK;
    m_CmdManager = &cmdPafManager;
    m_bValidCmd = 1;
  }
  COMMAND_IN_PLACE_COPY(QueuedCommand)
};

// Both interfaces' queues empty and their control words zeroed, as after a
// cleared memory.
class PowerControlTest : public ::testing::Test {
 protected:
  PowerControlTest() {
    for (int i = 0; i < kInterfaceCount; ++i) {
      EXPECT_EQ(1, Restart_Commands(i, 0));
      EXPECT_EQ(1, Update_Commands_CS(i));
      PowerControl[i] = 0;
      PowerCounter[i] = 0;
    }
    ResetPowerFailRunFlags();
  }
  ~PowerControlTest() override {
    for (int i = 0; i < kInterfaceCount; ++i) {
      Restart_Commands(i, 0);
      PowerControl[i] = 0;
      PowerCounter[i] = 0;
    }
    ResetPowerFailRunFlags();
  }
};

TEST_F(PowerControlTest, EnablingKeepsTheAttemptsOfAnEnabledWord) {
  EXPECT_EQ(0, IsPowerControlEnabled(0)) << "a zeroed word is not enabled";
  EnablePowerControl(0);
  EXPECT_EQ(1, IsPowerControlEnabled(0));
  EXPECT_EQ(3u, PowerCounter[0]);
  PowerControlDecreaseCounter(0);
  EXPECT_EQ(2u, PowerCounter[0]);
  EnablePowerControl(0);
  EXPECT_EQ(2u, PowerCounter[0]) << "re-enabling does not refill the attempts";

  DisablePowerControl(0);
  EXPECT_EQ(kPowerControlDisabled, PowerControl[0]);
  EXPECT_EQ(0u, PowerCounter[0]);
  EXPECT_EQ(0, IsPowerControlEnabled(0));
  PowerControlDecreaseCounter(0);
  EXPECT_EQ(0u, PowerCounter[0]) << "the counter never wraps";
  EnablePowerControl(0);
  EXPECT_EQ(3u, PowerCounter[0]) << "a disabled word gets three attempts";

  EXPECT_EQ(0, IsPowerControlEnabled(1)) << "each interface has its own word";
  PowerControl[1] = kPowerControlEnabled ^ 1u;
  EXPECT_EQ(0, IsPowerControlEnabled(1)) << "a word holding neither marker";
  for (int iface : {-1, 2}) {
    EnablePowerControl(iface);
    EXPECT_EQ(0, IsPowerControlEnabled(iface));
  }
}

TEST_F(PowerControlTest, NoAttemptLeftEmptiesBothQueuesAndDisables) {
  EnablePowerControl(0);
  QueuedCommand external(40);
  QueuedCommand internal(258);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&external, sizeof(external)));
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&internal, sizeof(internal)));

  PowerCounter[0] = 7;
  EXPECT_EQ(1, PowerFailCheckAttempts(0));
  EXPECT_EQ(3u, PowerCounter[0]) << "clamped to three";
  EXPECT_EQ(1, cmdPafManager.GetExecCount());

  PowerCounter[0] = 0;
  EXPECT_EQ(0, PowerFailCheckAttempts(0));
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
  EXPECT_EQ(kPowerControlDisabled, PowerControl[0]);
  EXPECT_EQ(1, Check_Commands_CS(0)) << "the emptied queues' checksum is stored";
}

TEST_F(PowerControlTest, RunFlagsComeBackAtEveryStart) {
  DisablePowerFailMessage();
  DisableCheckReimpressaGerencial();
  g_bRZReturningFromPowerFail = 1;
  EXPECT_EQ(0, IsPowerFailMessagePrintEnabled());
  EXPECT_EQ(0, IsCheckReimpressaGerencialEnabled());
  ResetPowerFailRunFlags();
  EXPECT_EQ(1, IsPowerFailMessagePrintEnabled());
  EXPECT_EQ(1, IsCheckReimpressaGerencialEnabled());
  EXPECT_EQ(0, g_bRZReturningFromPowerFail);
}

std::string InternalCodes() {
  std::string codes;
  for (int i = 0; i < cmdPafManager.GetInternalExecCount(); ++i) {
    if (!codes.empty()) codes += ",";
    codes += std::to_string(static_cast<int>(cmdPafManager.InternalExecAt(i)->GetCmdType()));
  }
  return codes;
}

// The resumed command (external, or the head of the internal queue backed
// up alone) with a queued operating-time command and notice queued after
// the backup.
TEST_F(PowerControlTest, ResumeMatrix) {
  struct Case {
    bool internal;
    int code;
    EStatus status;
    const char* flags;
    const char* queue_after;
  } cases[] = {
      {false, 40, CMD_ACK, "111111", "283,276"},
      {false, 40, CMD_FILL_REPLY_OK, "001001", "50,283,276"},
      {false, 22, CMD_FILL_REPLY_OK, "000001", "50,283,276"},
      {false, 100, CMD_FILL_REPLY_OK, "000001", "50,283,276"},
      {false, 40, CMD_PRINT_OK, "000001", "50,283,276"},
      {false, 40, CMD_END_EXEC_OK, "000001", "50,283,276"},
      {false, 72, CMD_ACK, "111111", "283,276"},
      {true, 50, CMD_ACK, "111111", "50,276,283"},
      {true, 21, CMD_ACK, "111111", "21,283,276"},
      {true, 50, CMD_FILL_REPLY_OK, "001001", "50,283,276"},
      {true, 50, CMD_PRINT_OK, "000001", "50,283,276"},
      {true, 283, CMD_ACK, "111111", "283,283,276"},
      {true, 289, CMD_ACK, "111111", "289,283,276"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.internal ? "internal " : "external ") + std::to_string(c.code) +
                 " status " + std::to_string(static_cast<int>(c.status)));
    ASSERT_EQ(1, Restart_Commands(0, 0));
    QueuedCommand head(c.internal ? c.code : 50);
    head.SetExecutionFlags(1, 1, 1, 1, 1, 1);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&head, sizeof(head)));
    BackupFilasComandosInternos(0, &cmdPafManager);
    QueuedCommand operating_time(283), notice(276);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&operating_time, sizeof(operating_time)));
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&notice, sizeof(notice)));
    Command* resumed = nullptr;
    if (c.internal) {
      resumed = cmdPafManager.HeadInternalExec();
    } else {
      QueuedCommand external(c.code);
      external.SetExecutionFlags(1, 1, 1, 1, 1, 1);
      ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&external, sizeof(external)));
      resumed = cmdPafManager.HeadExec();
    }
    resumed->SetStatus(c.status);
    resumed->SetState(CMD_PF_RECOVER);
    Command* run = PrepareCommand(resumed, &cmdPafManager, c.internal ? 1 : 0);
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(c.code, static_cast<int>(run->GetCmdType()));
    EXPECT_EQ(CMD_PF_RECOVER, run->GetState());
    EXPECT_EQ(c.flags, ExecutionFlags(run));
    EXPECT_EQ(c.queue_after, InternalCodes());
    EXPECT_EQ(1, Check_Commands_CS(0));
  }
}

// Where the power-failure notice goes for a resumed internal head.
TEST_F(PowerControlTest, TheNoticeFollowsTheLastQueuedNoticeOrTheDayChange) {
  struct Case {
    int code;
    EStatus status;
    std::vector<int> queued_after_head;
    const char* queue_after;
    int deferred;
  } cases[] = {
      {21, CMD_FILL_REPLY_OK, {258}, "21,258,276", 0},
      {21, CMD_END_EXEC_OK, {276, 258}, "21,276,276,258", 0},
      {21, CMD_FILL_REPLY_OK, {}, "21", 1},
      {21, CMD_ACK, {258}, "21,258", 0},
      {40, CMD_ACK, {}, "40,276", 0},
      {40, CMD_ACK, {276, 258}, "40,276,276,258", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.queue_after));
    ASSERT_EQ(1, Restart_Commands(0, 0));
    ResetPowerFailRunFlags();
    DisablePowerControl(0);
    EnablePowerControl(0);
    QueuedCommand head(c.code);
    head.SetStatus(c.status);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&head, sizeof(head)));
    for (int code : c.queued_after_head) {
      QueuedCommand queued(code);
      ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&queued, sizeof(queued)));
    }
    int internal = -1;
    Command* resumed = PowerFailReturn(&cmdPafManager, nullptr, 0, &internal);
    ASSERT_NE(nullptr, resumed);
    EXPECT_EQ(1, internal);
    EXPECT_EQ(CMD_PF_RECOVER, resumed->GetState());
    EXPECT_EQ(c.queue_after, InternalCodes());
    EXPECT_EQ(c.deferred, g_bRZReturningFromPowerFail);
    EXPECT_EQ(2u, PowerCounter[0]) << "one attempt used";
    // A Z run again from the start only changes its state; PrepareCommand
    // stores the checksum after it.
    if (c.code != 21 || c.status != CMD_ACK) {
      EXPECT_EQ(1, Check_Commands_CS(0));
    }
  }
}

TEST_F(PowerControlTest, TheNoticeIsPrintedOncePerRun) {
  EnablePowerControl(0);
  QueuedCommand head(40);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&head, sizeof(head)));
  int internal = -1;
  ASSERT_NE(nullptr, PowerFailReturn(&cmdPafManager, nullptr, 0, &internal));
  EXPECT_EQ(0, IsPowerFailMessagePrintEnabled());
  EXPECT_EQ(CMD_PRINT_OK, cmdPafManager.InternalExecAt(1)->GetStatus());
  ASSERT_NE(nullptr, PowerFailReturn(&cmdPafManager, nullptr, 0, &internal));
  EXPECT_EQ("40,276,276", InternalCodes()) << "a second notice follows the first";
  EXPECT_NE(CMD_PRINT_OK, cmdPafManager.InternalExecAt(2)->GetStatus()) << "not printed again";
}

TEST_F(PowerControlTest, NothingQueuedResumesNothing) {
  EnablePowerControl(0);
  int internal = -1;
  EXPECT_EQ(nullptr, PowerFailReturn(&cmdPafManager, nullptr, 0, &internal));
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
  EXPECT_EQ(3u, PowerCounter[0]) << "no attempt used";
  QueuedCommand external(40);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&external, sizeof(external)));
  PowerCounter[0] = 0;
  EXPECT_EQ(nullptr, PowerFailReturn(&cmdPafManager, nullptr, 0, &internal));
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  EXPECT_EQ(0, IsPowerControlEnabled(0));
}

}  // namespace
