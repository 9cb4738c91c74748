#include "firmware/power_fail.h"

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "gtest/gtest.h"

namespace {

class QueuedCommand : public CmdUnknown {
 public:
  explicit QueuedCommand(int code) {
    m_eCmdType = static_cast<EEscCmd>(code);
    m_eStatusCmd = CMD_INIT_OK;
    m_CmdManager = &cmdPafManager;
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

}  // namespace
