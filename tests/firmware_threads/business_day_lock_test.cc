// The executor's idle business-day check meets a mode-manager check that
// takes the fiscal-data lock: the executor asks the mode manager to set the
// COO-overflow cause (a synchronous message), the mode manager serves
// messages only between its checks. Asked under the fiscal-data lock, the
// two would wait for each other for ever; the executor asks with no lock
// held, so the turn ends.
#include <sched.h>
#include <time.h>

#include <atomic>

#include <gtest/gtest.h>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "firmware/command_executor.h"
#include "firmware/executor_fixture.h"
#include "foundation/clock.h"
#include "modes/mode_requests.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/firmware_services.h"
#include "wait_bound.h"

namespace velqara_test {
namespace {

// 1: the executor is about to ask; 2: the mode manager's check is about to
// take the fiscal-data lock; 3: the request was served.
std::atomic<int> stage{0};
std::atomic<bool> turn_done{false};
std::atomic<unsigned> requested_cause{0};

// Up to `ms` milliseconds of 1 ms pauses until `done`: the bound that makes
// a wait for ever a failure instead of a hang.
template <class Done>
bool WaitUntil(Done done, unsigned ms) {
  for (unsigned i = 0; i < ms && !done(); ++i) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return done();
}

// Called right before the request is sent: hands the turn to the mode
// manager's check and lets it reach the lock first.
int AboutToAsk() {
  if (stage.load() == 0) {
    stage.store(1);
    WaitUntil([] { return stage.load() >= 2; }, velqara_test::kWaitBoundMs);
  }
  return 0;
}

const ModeServiceHooks kHooks = {nullptr, nullptr, AboutToAsk};

// The mode manager as the test plays it: one check under the fiscal-data
// lock, then one request served.
void ModeManagerDouble(uintptr_t, uintptr_t) {
  WaitUntil([] { return stage.load() >= 1; }, velqara_test::kWaitBoundMs);
  stage.store(2);
  FiscalDataLock();
  FiscalDataUnLock();
  VYR_MSG msg;
  TID from = 0;
  if (VyrReceiveMessage(&msg, &from) == 0) {
    requested_cause.store(static_cast<unsigned>(msg.param[1]));
    msg.param[1] = 0;
    // Served before the reply: once replied, the executor's turn may end
    // and the test read the stage before this thread runs again.
    stage.store(3);
    VyrReplyMessage(from, &msg);
  }
  VyrRemoveThreadFromTable(VyrGetMyThreadId());
}

void ExecutorTurn(uintptr_t executor, uintptr_t) {
  reinterpret_cast<CommandExecutor*>(executor)->Turn();
  turn_done.store(true);
  VyrRemoveThreadFromTable(VyrGetMyThreadId());
}

class BusinessDayLockTest : public LiveModelTest {
 protected:
  BusinessDayLockTest()
      : clock_(4, 3, 2024, 10, 0, 0),
        executor_(&cmdPafManager) {
    services_->mode_service = &kHooks;
    check_mpf = 0;
    stage.store(0);
    turn_done.store(false);
    requested_cause.store(0);
  }
  ~BusinessDayLockTest() override {
    mode_mng = -1;
    SetLiveFDController(nullptr);
    check_mpf = 1;
  }

  // A movement begun this morning whose document quota is used up, and
  // the executor started on it: the idle check asks for the COO-overflow
  // cause, and nothing else (the day is the one its start told).
  void UseUpTheQuotaAndStart() {
    {
      OwnModel own;
      BeginMovementOn(4);
      fdc_.Contador_Set(COUNTER_COO_INSERIDOS, 1);
      fdc_.Contador_Set(COUNTER_COO_RESTANTES_REF, Coo());
      fdc_.UpdateFDModelHash_AndBackupFiscalData();
      ASSERT_EQ(1, fdc_.Contador_QtMaximaDocAtingida());
    }
    executor_.Start();
  }

  velqara::ScopedFixedClock clock_;
  CommandExecutor executor_;
};

TEST_F(BusinessDayLockTest, TheIdleCheckAsksTheModeManagerWithNoLockHeld) {
  UseUpTheQuotaAndStart();
  TID manager = 0;
  ASSERT_EQ(0, VyrCreateThread("ModeManager", 4, 8192, 0, &manager, ModeManagerDouble, 0, 0));
  mode_mng = static_cast<int32_t>(manager);
  TID executor = 0;
  ASSERT_EQ(0, VyrCreateThread("PafExecuter", 3, 131072, 0, &executor, ExecutorTurn,
                               reinterpret_cast<uintptr_t>(&executor_), 0));

  ASSERT_TRUE(WaitUntil([] { return turn_done.load(); }, velqara_test::kWaitBoundMs))
      << "the executor and the mode manager wait for each other";
  EXPECT_EQ(3, stage.load());
  EXPECT_EQ(static_cast<unsigned>(MC_COO_OVERFLOW), requested_cause.load());
  EXPECT_EQ(0, VyrNoWaitLocksHeld());
}

}  // namespace
}  // namespace velqara_test
