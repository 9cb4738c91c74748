// The mode manager as a service: its thread's answers to every message
// code, the recovery bracket, the guard while a save runs, and reports made
// from the storage and fiscal-data code reaching the mode through it.
#include "mode_manager/mode_service.h"

#include <string.h>
#include <time.h>

#include <functional>

#include "commands/fiscal_commands.h"
#include "firmware/executor_locks.h"
#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel_thread_runner.h"
#include "wait_bound.h"

namespace velqara_test {
namespace {

class ModeServiceTest : public ModeManagerFixture {
 protected:
  ModeServiceTest() {
    // Timers fire only when a test moves their clock.
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, true);
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
    ProgramManufacture();
    ProgramUser("11222333000181", "123456789012", "");
    services_->mode_service = ModeServiceCauseHandlers();
  }
  ~ModeServiceTest() override {
    StopModeManager();
    velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, false);
  }

  void Start(const ModeTimerPeriods& periods = ModeTimerPeriods()) {
    ASSERT_EQ(0, StartModeManager(&manager(), periods));
  }
  // A last document a day before the clock.
  void SetLastDocument() {
    OwnModel own;
    RtcAbsoluteTime t;
    t.GetCurrentDateTime();
    t.s -= 86400;
    g_FDController.Jornada_SetDataUltimoComando(t);
  }

  // Runs `request` on a kernel thread (only those get answers).
  int Ask(const std::function<int()>& request) {
    int answer = 12345;
    EXPECT_TRUE(RunOnKernelThread([&] { answer = request(); }));
    return answer;
  }

  // Sends a raw message to `thread` with `word1` in word 1; its answer.
  int SendRaw(int32_t thread, uint32_t code, uintptr_t word1 = 0) {
    return Ask([&] {
      VYR_MSG msg;
      memset(&msg, 0, sizeof(msg));
      msg.command = code;
      msg.param[1] = word1;
      const int rc = VyrSendMessage(static_cast<TID>(thread), &msg);
      return rc != 0 ? rc : static_cast<int>(static_cast<intptr_t>(msg.param[1]));
    });
  }
};

TEST_F(ModeServiceTest, EachCodeGivesItsAnswerAndEffect) {
  Start();
  struct Case {
    const char* name;
    EFiscalMode mode;
    uint32_t causes;
    std::function<int()> request;
    int answer;
    std::function<bool()> effect;
  };
  const auto causes = [] { return ModeManagerRecord().m_Causes; };
  const Case cases[] = {
      {"current mode", MODE_MO, 0,
       [] {
         VYR_MSG m = {};
         m.command = MODE_MSG_GET_CURRENT_MODE;
         VyrSendMessage(static_cast<TID>(mode_mng), &m);
         return static_cast<int>(m.param[1]);
       },
       MODE_MO, [] { return true; }},
      {"ctm flag", MODE_MO, 0, [] { return GetCtmFlag(); }, 0, [] { return true; }},
      {"entry into MIT", MODE_MIT, 0, [] { return SetEntradaMIT(); }, 1,
       [] { return ModeManagerRecord().m_Retry_Event == 4; }},
      {"entry into MBD", MODE_MO, 0, [] { return SetEntradaMBD(); }, 1,
       [] { return ModeManagerRecord().m_Mode == MODE_MBD; }},
      {"clock failure", MODE_MO, 0, [] { return SetFailDateRTC(); }, 0,
       [&] { return (causes() & MC_FAIL_DATE_RTC) != 0; }},
      {"clock failure cleared", MODE_MO, MC_FAIL_DATE_RTC | MC_RTC_NOT_INITIALIZED,
       [] { return ClearFailDateRTC(); }, 0, [&] { return causes() == 0; }},
      {"z waiting", MODE_MO, 0, [] { return SetWaitingZ(); }, MODE_MBT,
       [&] { return causes() == MC_WAITING_Z; }},
      {"mbd confirmation", MODE_CMBD, MC_MBD_MF_MFD_WRITE_ERROR,
       [] { return ConfirmMBDMode(); }, MODE_MBD, [] {
         return ModeManagerRecord().m_Mode == MODE_MBD;
       }},
      {"factory phase 2", MODE_MPF, MC_NO_SERIAL, [] { return SetMPFPhase2(); }, 0,
       [&] { return (causes() & MC_MPF_PHASE2) != 0; }},
      {"recovery start", MODE_MO, 0, [] { return SetRecoveryStart(); }, 0,
       [this] { return manager().m_RecoveryBlocked == 1; }},
      {"recovery end", MODE_MO, 0, [] { return SetRecoveryEnd(); }, 0,
       [this] { return manager().m_RecoveryBlocked == 0; }},
      {"status flags", MODE_MO, MC_WAITING_Z,
       [] {
         static char text[64];
         strcpy(text, "X");
         return GetMsgFlag(text, sizeof(text)) == 1 && strcmp(text, "XMO|\n MC_WAITING_Z\n") == 0;
       },
       1, [] { return true; }},
      {"enter MIL", MODE_MO, 0, [] { RtcAbsoluteTime t; t.s = 0; return EnterMIL(t); }, 1,
       [] { return ModeManagerRecord().m_Mode == MODE_MIL; }},
  };
  for (const Case& c : cases) {
    SetRecord(c.mode, c.causes);
    EXPECT_EQ(c.answer, Ask(c.request)) << c.name;
    EXPECT_TRUE(c.effect()) << c.name;
  }
}

TEST_F(ModeServiceTest, UnknownCodesAnswerMinusTwentyTwoAndStartingTwiceMinusSeventeen) {
  Start();
  SetRecord(MODE_MO, 0);
  // 0x5C7B0096 belongs to the watchdog, not to the manager.
  for (uint32_t code : {0x5C7B0096u, 0x5C7B0099u, 0x12345678u}) {
    EXPECT_EQ(-22, SendRaw(mode_mng, code)) << std::hex << code;
  }
  EXPECT_EQ(MODE_MO, record().m_Mode);
  // The recovery bracket leaves the sender's word 1 as it was.
  EXPECT_EQ(77, SendRaw(mode_mng, MODE_MSG_RECOVERY_START, 77));
  EXPECT_EQ(77, SendRaw(mode_mng, MODE_MSG_RECOVERY_END, 77));
  EXPECT_EQ(-17, InitModeManager());
  EXPECT_EQ(-17, StartModeManager(&manager()));
}

TEST_F(ModeServiceTest, RecoveryBlocksTicksAndInterventionRequests) {
  Start();
  SetRecord(MODE_MO, 0);
  printer_.status.coverOpen = 1;
  ASSERT_EQ(0, Ask([] { return SetRecoveryStart(); }));
  // The tick is skipped: the answer is the sender's cleared word.
  EXPECT_EQ(0, Ask([] { return CheckFiscalMode(); }));
  RtcAbsoluteTime timeout;
  timeout.s = 0;
  EXPECT_EQ(1, Ask([&] { return EnterMIL(timeout); }));
  EXPECT_EQ(1, Ask([] { return ExitMIT(); }));
  EXPECT_EQ(MODE_MO, record().m_Mode);
  EXPECT_EQ(0u, record().m_Causes);
  // A cause request comes back with its word 1 (the cause) untouched.
  EXPECT_EQ(static_cast<int>(MC_WAITING_Z), SendRaw(mode_mng, MODE_MSG_SET_CAUSE, MC_WAITING_Z));
  EXPECT_EQ(0u, record().m_Causes);

  ASSERT_EQ(0, Ask([] { return SetRecoveryEnd(); }));
  EXPECT_EQ(MODE_MBT, Ask([] { return CheckFiscalMode(); }));
  EXPECT_NE(0u, record().m_Causes & MC_COVER_OPEN);
}

// The executor asks for the check at once after a command that moved the
// business day, and tells the day the command left. Another thread may hold
// the model's writers' lock by then (a status poll building a package),
// which the manager only tries: a check told nothing reads nothing and keeps
// the day before the move (the morning's frames refused as blocked by
// yesterday's Z until a periodic check finds the lock free); told the day,
// it follows it, and so do the checks after it while the lock stays busy. A
// day outside the statuses is not taken.
TEST_F(ModeServiceTest, TheCheckToldTheMovedDayFollowsItWhileAnotherThreadHoldsTheModel) {
  services_->executor_locks = &ExecutorLocks();
  Start();
  SetRecord(MODE_MO, 0);
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  Jornada* day = g_FiscalDataModel.GetJornada();
  {
    OwnModel own;
    ASSERT_EQ(1, day->Inicia_Jornada(1, 1, now));  // blocked by the Z until midnight
    g_FiscalDataModel.UpdateHash();
  }
  EXPECT_EQ(MODE_MBT, Ask([] { return CheckFiscalMode(); }));
  ASSERT_EQ(static_cast<uint32_t>(MC_Z_BLOCKED), record().m_Causes & causes_MBT_Mask);
  {
    OwnModel own;  // the executor's command opens the new day
    ASSERT_EQ(1, day->Habilita_MovimentoFiscal(now));
    g_FiscalDataModel.UpdateHash();
  }
  const int opened = day->GetStatus();
  ASSERT_NE(static_cast<int>(JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO), opened);

  MainManagerGuard poll;  // another thread builds a reply package meanwhile
  EXPECT_EQ(MODE_MBT, Ask([] { return CheckFiscalMode(); }));
  EXPECT_EQ(MODE_MBT, Ask([] { return CheckFiscalModeForDay(-1); }));
  EXPECT_EQ(MODE_MBT, Ask([] { return CheckFiscalModeForDay(7); }));
  EXPECT_EQ(static_cast<uint32_t>(MC_Z_BLOCKED), record().m_Causes & causes_MBT_Mask);

  EXPECT_EQ(MODE_MO, Ask([opened] { return CheckFiscalModeForDay(opened); }));
  EXPECT_EQ(0u, record().m_Causes & causes_MBT_Mask);
  EXPECT_EQ(MODE_MO, Ask([] { return CheckFiscalMode(); })) << "a later check keeps the day told";
  EXPECT_EQ(0u, record().m_Causes & causes_MBT_Mask);
}

TEST_F(ModeServiceTest, PhaseTwoOutsideTheFactorySendsNothing) {
  Start();
  SetRecord(MODE_MO, 0);
  EXPECT_EQ(0, Ask([] { return SetMPFPhase2(); }));
  EXPECT_EQ(0u, record().m_Causes & MC_MPF_PHASE2);
}

TEST_F(ModeServiceTest, GuardedReportsWhileASaveRunsSendNothing) {
  Start();
  SetRecord(MODE_MO, 0);
  manager().bSavingMode = 1;
  const std::function<int()> guarded[] = {
      [] { return SetMfdWriteError(EMC_CMBD_MFD_WRITE_ERROR); },
      [] { return SetMfdReadError(EMC_CMBD_MFD_READ_ERROR); },
      [] { return SetMFWriteError(EMC_CMBD_MF_WRITE_ERROR); },
      [] { return SetMFReadError(EMC_CMBD_MF_READ_ERROR); },
      [] { return SetTimestampUnderflow(); },
      [] { return SetCooOverflow(); },
      [] { return SetNvramError(EMC_CMBD_FD_LOAD_ERROR); },
  };
  for (const auto& request : guarded) EXPECT_EQ(0, Ask(request));
  EXPECT_EQ(0u, record().m_Causes);
  EXPECT_EQ(0u, record().m_ExtCauses);
  // Reports without the guard still go through.
  EXPECT_EQ(MODE_MBT, Ask([] { return SetZBlocked(); }));
  EXPECT_EQ(MC_Z_BLOCKED, record().m_Causes);
  manager().bSavingMode = 0;
}

TEST_F(ModeServiceTest, CauseOnTheManagersOwnThreadIsHandledInPlace) {
  Start();
  SetRecord(MODE_MO, 0);
  const int32_t manager_thread = mode_mng;
  // A thread that is the manager (by id) must not send to itself.
  EXPECT_EQ(MODE_MBT, Ask([] {
              mode_mng = static_cast<int32_t>(VyrGetMyThreadId());
              return SetCause(MC_WAITING_Z, 1, static_cast<EExtendedModeCause>(0));
            }));
  mode_mng = manager_thread;
  EXPECT_EQ(MC_WAITING_Z, record().m_Causes & MC_WAITING_Z);
}

TEST_F(ModeServiceTest, FiscalMemoryWriteFailureInStorageLeadsToCMBD) {
  Start();
  SetRecord(MODE_MO, 0);
  fiscal_memory_.FailNextWrites(1000);
  EXPECT_EQ(0, Ask([] {
              MFMode reg;
              reg.SetMode(1, &ModeManagerRecord());
              return g_FDController.Mode_MFStore(&reg);
            }));
  fiscal_memory_.FailNextWrites(0);
  EXPECT_EQ(MODE_CMBD, record().m_Mode);
  EXPECT_NE(0u, record().m_Causes & MC_MBD_MF_MFD_WRITE_ERROR);
  EXPECT_NE(0u, record().m_ExtCauses & EMC_CMBD_MF_WRITE_ERROR);
}

TEST_F(ModeServiceTest, LastZOfTheFiscalMemoryTakesTheFullStoragePath) {
  OwnModel own;
  Start();
  SetRecord(MODE_MO, 0);
  g_FDController.Contador_Set(COUNTER_CRZ, 3650);
  Ask([] {
    RtcAbsoluteTime emission;
    emission.s = 1709290000;
    return g_FDController.ReducaoZ_MFStore(emission, 1);
  });
  EXPECT_NE(0u, record().m_Causes & MC_MBD_MF_MFD_FULL);
  EXPECT_EQ((std::vector<int>{CMD_REDUCAO_Z, CMD_ENTRADA_MBD_INTERNO}), QueuedCodes());
}

// The record's words as the other threads read them while the manager's
// threads run: relaxed atomic loads.
uint32_t LiveCauses() {
  return __atomic_load_n(&ModeManagerRecord().m_Causes, __ATOMIC_RELAXED);
}
EFiscalMode LiveMode() {
  return __atomic_load_n(&ModeManagerRecord().m_Mode, __ATOMIC_RELAXED);
}

// Polls `done`, up to the wait bound of real time.
bool Eventually(const std::function<bool()>& done) {
  for (unsigned i = 0; i < velqara_test::kWaitBoundMs; ++i) {
    if (done()) return true;
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return done();
}

TEST_F(ModeServiceTest, TimersTickTheManagerAndPaceTheWatchdog) {
  // The watchdog's minute shortened to 10 ms; the manager keeps its second.
  ModeTimerPeriods periods;
  periods.watchdog_ms = 10;
  Start(periods);
  SetRecord(MODE_MO, 0);
  SetLastDocument();
  printer_.status.coverOpen = 1;
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  bridge_.SetRtcSeconds(now.s + 6);  // a comparison declares a clock failure
  for (int event = 1; event <= 121; ++event) {
    ASSERT_TRUE(velqara::WaitForArmedTimers(2, velqara_test::kWaitBoundMs)) << event;
    if (event == 100) {
      EXPECT_EQ(0u, record().m_Causes & MC_COVER_OPEN);  // no tick yet
    }
    if (event == 121) {
      EXPECT_EQ(0u, record().m_Causes & MC_FAIL_DATE_RTC);  // no comparison yet
    }
    velqara::AdvanceTimerClock(10);
  }
  // The manager ticked at its second; the watchdog compared at its 121st event.
  EXPECT_TRUE(Eventually([] { return (LiveCauses() & MC_COVER_OPEN) != 0; }));
  EXPECT_TRUE(Eventually([] { return (LiveCauses() & MC_FAIL_DATE_RTC) != 0; }));
  EXPECT_EQ(MODE_MBT, LiveMode());
}

}  // namespace
}  // namespace velqara_test
