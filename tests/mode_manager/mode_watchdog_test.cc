// The clock watchdog's steps, run directly on a kernel thread while the
// mode manager's thread answers the clock-failure requests.
#include <time.h>

#include <atomic>
#include <string>
#include <thread>

#include "firmware/executor_locks.h"
#include "fiscal/live_doubles.h"
#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "mode_manager/mode_service.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/scoped_firmware_services.h"

namespace velqara_test {
namespace {

// A sleep that moves the fixed clock and the RTC on together.
velqara::BridgeDevice* rtc_bridge = nullptr;
uint32_t rtc_seconds = 0;
void SleepWithRtc(unsigned ms) {
  velqara::FixClock(velqara::ClockNow() + ms / 1000);
  rtc_seconds += ms / 1000;
  rtc_bridge->SetRtcSeconds(rtc_seconds);
}

uint32_t journal_time = 0;
int JournalTime() { return static_cast<int>(journal_time); }

constexpr int kDay = 86400;

class ModeWatchdogTest : public ModeManagerFixture {
 protected:
  ModeWatchdogTest() {
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, true);  // no timer fires
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
    ProgramManufacture();
    ProgramUser("11222333000181", "123456789012", "");
    services_->last_log_time = JournalTime;
    services_->mode_service = ModeServiceCauseHandlers();
    journal_time = 0;
    RtcAbsoluteTime now;
    now.GetCurrentDateTime();
    now_ = now.s;
  }
  ~ModeWatchdogTest() override {
    StopModeManager();
    velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, false);
  }

  void Start(EFiscalMode mode, uint32_t causes) {
    ASSERT_EQ(0, StartModeManager(&manager()));
    SetRecord(mode, causes);
  }
  // The model's last document, sealed.
  void SetLastDocument(uint32_t seconds) {
    OwnModel own;
    RtcAbsoluteTime t;
    t.s = seconds;
    g_FDController.Jornada_SetDataUltimoComando(t);
    g_FDController.UpdateFDModelHash_AndBackupFiscalData();
  }
  int OnKernelThread(int (*step)()) {
    int answer = -100;
    EXPECT_TRUE(RunOnKernelThread([&] { answer = step(); }));
    return answer;
  }
  bool Failed() const { return (ModeManagerRecord().m_Causes & MC_FAIL_DATE_RTC) != 0; }

  uint32_t now_ = 0;  // the system clock's local seconds
};

TEST_F(ModeWatchdogTest, ClockComparisonAsATable) {
  const struct {
    const char* name;
    int rtc_offset;          // RTC - system clock
    int last_offset;         // last document - system clock
    int adjust;              // CheckAdjustTime's answer
    bool failure;            // MC_FAIL_DATE_RTC afterwards
  } cases[] = {
      {"one second ahead", 1, -kDay, 0, false},
      {"three seconds ahead", 3, -kDay, 1, false},
      {"six seconds ahead", 6, -kDay, 0, true},
      {"behind, after the last document", -3, -kDay, 1, false},
      {"far behind, after the last document", -9, -kDay, 0, true},
      {"five seconds before the last document", -3, 2, 0, true},
  };
  for (const auto& c : cases) {
    Start(MODE_MO, 0);
    SetLastDocument(now_ + c.last_offset);
    bridge_.SetRtcSeconds(now_ + c.rtc_offset);
    bridge_.ClearCalls();
    EXPECT_EQ(c.adjust, OnKernelThread(CheckAdjustTime)) << c.name;
    EXPECT_EQ(c.failure, Failed()) << c.name;
    StopModeManager();
  }
}

// A board controller whose clock request comes `stall_seconds` late: the
// fixed clock moves on before the RTC (the platform clock's own time) is
// read, as when the watchdog's thread is held up between its two reads.
int stall_seconds = 0;
int (*held_bridge)(DEV_BRIDGE_CMD*) = nullptr;
int StalledBridge(DEV_BRIDGE_CMD* request) {
  if (request != nullptr && request->cmd == BRIDGE_CMD_GET_CLOCK) {
    velqara::FixClock(velqara::ClockNow() + stall_seconds);
  }
  return held_bridge(request);
}

// The RTC and the system clock agree; only the reads are far apart. However
// long the thread waited between them, no drift is seen and no failure set.
TEST_F(ModeWatchdogTest, AThreadHeldUpBetweenTheTwoReadsSeesNoDrift) {
  for (int stall : {3, 6, 600}) {
    Start(MODE_MO, 0);
    SetLastDocument(now_ - kDay);
    stall_seconds = stall;
    held_bridge = velqara::ChangeEnv(&velqara::Env::bridge, StalledBridge);
    EXPECT_EQ(0, OnKernelThread(CheckAdjustTime)) << stall;
    velqara::ChangeEnv(&velqara::Env::bridge, held_bridge);
    EXPECT_FALSE(Failed()) << stall;
    StopModeManager();
  }
}

TEST_F(ModeWatchdogTest, SynchronisationIsFollowedByAClearingCheck) {
  Start(MODE_MO, MC_RTC_NOT_INITIALIZED);
  SetLastDocument(now_ - kDay);
  bridge_.SetRtcSeconds(now_ + 3);
  bridge_.ClearCalls();
  EXPECT_TRUE(RunOnKernelThread([] { WatchdogCompareClocks(); }));
  EXPECT_EQ(1, bridge_.CountOf(BRIDGE_CMD_SYNC_CLOCK));
  EXPECT_EQ(0u, record().m_Causes & MC_RTC_NOT_INITIALIZED);  // the check cleared
  // Six seconds ahead: no synchronisation.
  bridge_.SetRtcSeconds(now_ + 6);
  bridge_.ClearCalls();
  EXPECT_TRUE(RunOnKernelThread([] { WatchdogCompareClocks(); }));
  EXPECT_EQ(0, bridge_.CountOf(BRIDGE_CMD_SYNC_CLOCK));
  EXPECT_TRUE(Failed());
}

TEST_F(ModeWatchdogTest, RtcJustBeforeTheLastDocumentIsWaitedFor) {
  Start(MODE_MO, 0);
  // RTC 3 s behind the system clock and 2 s before the last document.
  rtc_seconds = now_ - 3;
  SetLastDocument(rtc_seconds + 2);
  bridge_.SetRtcSeconds(rtc_seconds);
  rtc_bridge = &bridge_;
  decltype(velqara::Env::sleep) previous = velqara::ChangeEnv(&velqara::Env::sleep, SleepWithRtc);
  const int64_t before = velqara::ClockNow();
  EXPECT_EQ(1, OnKernelThread(CheckAdjustTime));
  velqara::ChangeEnv(&velqara::Env::sleep, previous);
  EXPECT_EQ(3, velqara::ClockNow() - before);
  EXPECT_FALSE(Failed());
}

TEST_F(ModeWatchdogTest, FailureCheckAsATable) {
  const std::string kThirtyDays =
      " O Rel\xF3gio avan\xE7ou mais de 30 dias em rela\xE7\xE3o ao \xFAltimo documento "
      "armazenado\n\n Data e hora atual: 01/03/2024 10:00:00\n\n Se o hor\xE1rio estiver "
      "correto, pressione a tecla \"Confirma\" 5 vezes para aceitar\nou\n Informar ao "
      "Credenciado para acertar o Rel\xF3gio";
  const struct {
    const char* name;
    EFiscalMode mode;
    uint32_t causes;
    int64_t last_offset;  // last document - system clock
    int presses;          // confirm presses offered
    bool failure;
    std::vector<std::string> printed;  // the printed messages, in order
  } cases[] = {
      {"29 days 23 hours", MODE_MO, MC_FAIL_DATE_RTC, -(30 * 86400 - 3600), 0, false, {}},
      {"behind the last document", MODE_MO, 0, 60, 0, true,
       {" Data e hora atual: 01/03/2024 10:00:00\n\n \xDAltimo documento: 01/03/2024 10:01:00\n\n"
       " O Rel\xF3gio est\xE1 inferior ao \xFAltimo documento     armazenado.\n\n\n"
       " Informar ao Credenciado para acertar o Rel\xF3gio\n"}},
      {"30 days, refused", MODE_MO, 0, -30 * 86400, 2, true,
       {kThirtyDays, "Data e hora atual n\xE3o confirmados,\naguardando credenciado\n"}},
      {"30 days, confirmed", MODE_MO, 0, -30 * 86400, 5, false,
       {kThirtyDays, "Data e hora atual: 01/03/2024 10:00:05\n"}},
      {"MBD only clears", MODE_MBD, MC_FAIL_DATE_RTC, 60, 0, false, {}},
  };
  for (const auto& c : cases) {
    Start(c.mode, c.causes);
    SetLastDocument(static_cast<uint32_t>(now_ + c.last_offset));
    const int64_t start = velqara::ClockNow();
    velqara::ScriptedKeyboard keys;
    for (int i = 1; i <= c.presses; ++i) keys.PressAt(start + i, 2);
    printer_.Clear();
    EXPECT_EQ(0, OnKernelThread(do_CheckFailDateRTC)) << c.name;
    EXPECT_EQ(c.failure, Failed()) << c.name;
    // Each message prints centred between two rules (a line feed each here).
    std::string expected;
    for (const std::string& m : c.printed) expected += "\n\n\n\n" + m + "\n\n\n" + std::string(13, '\n');
    EXPECT_EQ(expected, printer_.text) << c.name;
    StopModeManager();
    velqara::FixClock(start);
  }
}

// Asked to compare the clocks now (the board's clock chip jumped), the
// watchdog runs its periodic comparison at once and answers: a chip set
// half an hour behind the last document is a clock failure, printed.
TEST_F(ModeWatchdogTest, ACompareRequestRunsTheComparisonAtOnce) {
  EXPECT_EQ(-3, CompareClocks()) << "no watchdog thread";
  Start(MODE_MO, 0);
  SetLastDocument(now_ - 60);
  bridge_.SetRtcSeconds(now_);  // the chip agrees with the system clock
  EXPECT_EQ(0, OnKernelThread(CompareClocks));
  EXPECT_FALSE(Failed());
  EXPECT_EQ("", printer_.text);

  bridge_.SetRtcSeconds(now_ - 1800);  // the chip jumps back half an hour
  EXPECT_EQ(0, OnKernelThread(CompareClocks));
  EXPECT_TRUE(Failed());
  EXPECT_NE(std::string::npos,
            printer_.text.find(" O Rel\xF3gio est\xE1 inferior ao \xFAltimo documento"));
}

TEST_F(ModeWatchdogTest, FactoryPhaseOneTakesTheNewestJournalTime) {
  velqara::RecordingClock clock;
  Start(MODE_MPF, MC_NO_SERIAL | MC_RTC_NOT_INITIALIZED);
  journal_time = now_ - 2u * kDay;
  bridge_.ClearCalls();
  EXPECT_EQ(0, OnKernelThread(do_CheckFailDateRTC));
  EXPECT_EQ(std::vector<uint32_t>{journal_time}, clock.times);
  EXPECT_EQ(1, bridge_.CountOf(BRIDGE_CMD_UPDATE_CLOCK_CHIP));
  // Within a day of it, or in phase 2, the clock is left alone.
  journal_time = now_ - static_cast<uint32_t>(kDay) + 10;
  EXPECT_EQ(0, OnKernelThread(do_CheckFailDateRTC));
  SetRecord(MODE_MPF, MC_MPF_PHASE2 | MC_RTC_NOT_INITIALIZED);
  journal_time = now_ - 2u * kDay;
  EXPECT_EQ(0, OnKernelThread(do_CheckFailDateRTC));
  EXPECT_EQ(1u, clock.times.size());
}

// The watchdog reads the day's last document under the executor's lock,
// only tried: while a command holds it (and may be writing that time) the
// comparison goes on with the time it read last, and reads again after.
TEST_F(ModeWatchdogTest, WhileACommandHoldsTheModelTheLastDocumentTimeReadLastStands) {
  velqara_test::ScopedFirmwareServices services;
  services->executor_locks = &ExecutorLocks();
  Start(MODE_MO, 0);
  SetLastDocument(now_ - kDay);
  bridge_.SetRtcSeconds(now_ - 3);  // behind, after the last document: corrected
  EXPECT_EQ(1, OnKernelThread(CheckAdjustTime));
  {
    MainManagerGuard executor;     // a command runs
    SetLastDocument(now_ + 2);     // and its time is not the day's last document yet
    EXPECT_EQ(1, OnKernelThread(CheckAdjustTime));
    EXPECT_FALSE(Failed());
  }
  EXPECT_EQ(0, OnKernelThread(CheckAdjustTime));  // five seconds before it now
  EXPECT_TRUE(Failed());
}

// At a start after a cut inside a Z, the executor holds its lock while it
// resumes the Z's print, and the journal's newest time may be far behind
// (its day's file closed by the Z): the start's check waits for the lock
// and compares the clock with the model's last document, 40 seconds old,
// instead of taking the journal's time for it (which asked for the
// technician: "more than 30 days").
TEST_F(ModeWatchdogTest, TheStartsCheckWaitsForTheLastDocumentWhileAResumeHoldsTheLock) {
  velqara_test::ScopedFirmwareServices services;
  services->executor_locks = &ExecutorLocks();
  services->last_log_time = JournalTime;
  Start(MODE_MO, 0);
  SetLastDocument(now_ - 40);
  journal_time = now_ - 40u * kDay;
  std::atomic<bool> checked{false};
  std::thread check;
  {
    MainManagerGuard resume;  // the executor resumes the Z
    check = std::thread([this, &checked] {
      EXPECT_EQ(0, OnKernelThread(do_CheckFailDateRTC));
      checked = true;
    });
    struct timespec pause = {0, 200 * 1000000};
    nanosleep(&pause, nullptr);
    EXPECT_FALSE(checked.load()) << "judged without the last document's time";
  }  // the resume's print is done
  check.join();
  EXPECT_TRUE(checked.load());
  EXPECT_FALSE(Failed());
  EXPECT_EQ("", printer_.text) << "nothing printed, no technician asked for";
}

// A cut inside a command (the next day's opening, which clears the day's
// times before its record sets them) left the live model unsealed: before
// the executor's start takes it back from its copy, the start's check
// compares the clock with the copy's last document, not with the journal's
// newest time (none, the day's file closed by the Z).
TEST_F(ModeWatchdogTest, AModelLeftUnsealedByACutIsJudgedByItsCopy) {
  Start(MODE_MO, 0);
  SetLastDocument(now_ - 40);
  {
    OwnModel own;  // the cut's half-made change, not sealed
    RtcAbsoluteTime none;
    none.s = 0;
    g_FDController.Jornada_SetDataUltimoComando(none);
  }
  ASSERT_EQ(0, g_FDController.CheckFDModelHash());
  journal_time = 0;
  EXPECT_EQ(0, OnKernelThread(do_CheckFailDateRTC));
  EXPECT_FALSE(Failed());
  EXPECT_EQ("", printer_.text);
}

}  // namespace
}  // namespace velqara_test
