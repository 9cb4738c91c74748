#include "firmware/executor_locks.h"

#include <string.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "gtest/gtest.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/firmware_services.h"
#include "wait_bound.h"

namespace {

// Releases the executor's lock that nobody holds, as a test of that misuse
// must (the analysis would refuse the call).
void ReleaseHeldByNobody() NO_THREAD_SAFETY_ANALYSIS { MainManagerUnLock(); }

// The firmware's lock and flags behind the hooks for one test.
class ExecutorLocksTest : public ::testing::Test {
 protected:
  ExecutorLocksTest() { services_->executor_locks = &ExecutorLocks(); }
  ~ExecutorLocksTest() override {
    ClearUserCancel(0);
    ClearUserCancel(1);
  }

  velqara_test::ScopedFirmwareServices services_;
};

TEST_F(ExecutorLocksTest, OnlyInterfacesZeroAndOneHaveCancelFlags) {
  for (int iface : {-1, 2, 5}) SetUserCancel(iface);
  for (int iface : {-1, 0, 1, 2, 5}) EXPECT_EQ(0, IsUserCancelled(iface)) << iface;
  SetUserCancel(1);
  EXPECT_EQ(1, IsUserCancelled(1));
  EXPECT_EQ(0, IsUserCancelled(0));
  EXPECT_EQ(0, IsUserCancelled(2));
  ClearUserCancel(1);
  EXPECT_EQ(0, IsUserCancelled(1));

  // Once uninstalled the library's answers hold again: nothing rises.
  SetUserCancel(0);
  services_->executor_locks = nullptr;
  EXPECT_EQ(0, IsUserCancelled(0));
  SetUserCancel(1);
  EXPECT_EQ(0, IsUserCancelled(1));
  services_->executor_locks = &ExecutorLocks();
  EXPECT_EQ(1, IsUserCancelled(0)) << "the firmware's flag kept its value";
}

TEST_F(ExecutorLocksTest, TwoThreadsTakingBothLocksInOrderNeverDeadlock) {
  constexpr int kRounds = 2000;
  int shared = 0;
  auto body = [&shared] {
    for (int i = 0; i < kRounds; ++i) {
      MainManagerLock();
      FiscalDataLock();
      ++shared;
      FiscalDataUnLock();
      MainManagerUnLock();
    }
  };
  std::thread first(body);
  std::thread second(body);
  first.join();
  second.join();
  EXPECT_EQ(2 * kRounds, shared);
  ReleaseHeldByNobody();  // nothing happens
  MainManagerLock();
  MainManagerUnLock();
}

// Takes and releases the main-manager lock on a thread of its own: true
// when it got it within five seconds (a lock left held never comes back).
bool AnotherThreadTakesTheLock() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> taken = done->get_future();
  // Detached, so that a failing test reports instead of hanging on it.
  std::thread([done] {
    MainManagerLock();
    MainManagerUnLock();
    done->set_value();
  }).detach();
  return taken.wait_for(velqara_test::kWaitBound) == std::future_status::ready;
}

// A streamed reading is served with the lock lent out by its holder: other
// threads (the status polls) take it meanwhile, and the holder has it back
// after. A thread that does not hold it lends nothing and takes nothing.
TEST_F(ExecutorLocksTest, OnlyTheHolderLendsTheLockForTheLengthOfOneCall) {
  bool polled = false;
  MainManagerLock();
  ServeWithoutMainManagerLock([](void* arg) { *static_cast<bool*>(arg) = AnotherThreadTakesTheLock(); },
                              &polled);
  EXPECT_TRUE(polled) << "the lock is free while the body runs";
  MainManagerUnLock();
  EXPECT_TRUE(AnotherThreadTakesTheLock());

  int runs = 0;
  ServeWithoutMainManagerLock([](void* arg) { ++*static_cast<int*>(arg); }, &runs);
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(AnotherThreadTakesTheLock()) << "not left held by a thread that never held it";
}

// An internal command with the code and sequence a test gives it.
class TaggedCommand : public CmdUnknown {
 public:
  TaggedCommand(int code, int seq) {
    m_eCmdType = static_cast<EEscCmd>(code);
    m_iCmdSeq = seq;
    m_eStatusCmd = CMD_INIT_OK;
    m_CmdManager = &cmdPafManager;
  }
  COMMAND_IN_PLACE_COPY(TaggedCommand)
};

// The interface managers over their non-volatile areas, restarted empty.
class CommandStatusTest : public ::testing::Test {
 protected:
  CommandStatusTest() {
    for (int i = 0; i < kInterfaceCount; ++i) {
      EXPECT_EQ(1, Restart_Commands(i, 0));
      EXPECT_EQ(1, Update_Commands_CS(i));
      PowerCounter[i] = 0;
    }
  }
  ~CommandStatusTest() override {
    for (int i = 0; i < kInterfaceCount; ++i) Restart_Commands(i, 0);
  }

  static void QueueInternal(int code, int seq) {
    TaggedCommand cmd(code, seq);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&cmd, sizeof(cmd)));
  }
};

TEST(CommandStatusRuleTest, StatusOrderIsTheIntegerOrder) {
  EXPECT_EQ(8, Status2Int(CMD_END_EXEC_OK));
  EXPECT_EQ(1, IsStatusLower(CMD_FILL_REPLY_OK, CMD_PRINT_OK));
  EXPECT_EQ(0, IsStatusLower(CMD_PRINT_OK, CMD_PRINT_OK));
  EXPECT_EQ(0, IsStatusLower(CMD_REPLY_ON_POWERFAIL, CMD_NEW));
}

TEST_F(CommandStatusTest, StatusOnlyRisesAndEachRiseRecordsTheChecksum) {
  QueueInternal(40, 1);
  ASSERT_EQ(1, Update_Commands_CS(0));
  Command* queued = cmdPafManager.HeadInternalExec();
  ASSERT_NE(nullptr, queued);

  SetStatus(queued, CMD_PRINT_OK);
  EXPECT_EQ(CMD_PRINT_OK, queued->GetStatus());
  EXPECT_EQ(1, Check_Commands_CS(0)) << "the rise was recorded";

  const uint32_t marker = Commands_CS[0] ^ 0x5A5A5A5Au;
  Commands_CS[0] = marker;
  SetStatus(queued, CMD_FILL_REPLY_OK);
  EXPECT_EQ(CMD_PRINT_OK, queued->GetStatus());
  EXPECT_EQ(marker, Commands_CS[0]) << "a lower status records nothing";

  SetStatus(queued, CMD_PRINT_OK);  // the same status counts as a rise
  EXPECT_EQ(1, Check_Commands_CS(0));
  SetStatus(nullptr, CMD_END_EXEC_OK);
}

TEST_F(CommandStatusTest, TheInternalQueueBackupComesBackThroughARollback) {
  for (int seq = 1; seq <= 3; ++seq) QueueInternal(50 + seq, seq);
  memset(PafInternalCommandsBkp, 0xA5, sizeof(PafInternalCommandsBkp));  // stale bytes
  BackupFilasComandosInternos(_PAF_, &cmdPafManager);
  EXPECT_EQ(3, cmdPafManager.GetBackupInternalExecCount());
  EXPECT_EQ(1, Check_Commands_CS(0)) << "the backup records the area's checksum";

  // The executor runs the first one; then the power goes.
  cmdPafManager.ReleaseInternalCommand(cmdPafManager.HeadInternalExec());
  PowerCounter[0] = 1;
  ASSERT_EQ(1, Restart_Commands(0, 1));
  ASSERT_EQ(3, cmdPafManager.GetInternalExecCount());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(i + 1, cmdPafManager.InternalExecAt(i)->GetSequenceCmd());
    EXPECT_EQ(51 + i, cmdPafManager.InternalExecAt(i)->GetCmdType());
  }

  // Other interface numbers and a missing manager change nothing.
  const uint32_t before = Commands_CS[1];
  BackupFilasComandosInternos(2, &cmdFiscoManager);
  BackupFilasComandosInternos(_FISCO_, nullptr);
  EXPECT_EQ(before, Commands_CS[1]);
}

}  // namespace
