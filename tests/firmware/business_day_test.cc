/*
 * Checks when the business-day code puts a command on the internal queue by itself: to change the
 * day's status, to read out and store a month, or to close a voucher left open. The fixture's
 * tests put the day in a status, fix the clock, call the check and then read the queue. The queue,
 * the mode record, the last movement month and several flags are globals that outlive a test, so
 * they are reset around their use. Two tests throw from a power-fail checkpoint to stop the call
 * midway.
 */
#include "firmware/business_day.h"

#include <string.h>

#include <memory>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "firmware/executor_locks.h"
#include "live_services/waiting_rtd_command.h"
#include "firmware/power_fail.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/firmware_services.h"
#include "platform/services/hash_monitor.h"
#include "platform/services/nvram_config.h"

namespace {

// Goes through the calendar form, which can write itself as text; the 20 bytes fit the 19
// characters of a text such as 01/02/2024 00:00:01 and its terminator.
std::string Text(RtcAbsoluteTime t) {
  RtcCalendar cal;
  cal = t;
  char buf[20];
  return cal.DateAndTime(buf);
}

TEST(MonthlyReadingTest, RangeCoversTheStoredMonthWhole) {
  // The range starts at second 1 of the month and ends at its last second. February has 29 days in
  // 2024 and also in 2000, a century year that divides by 400.
  struct Case {
    const char* stored;
    const char* from;
    const char* to;
  } cases[] = {
      {"202402", "01/02/2024 00:00:01", "29/02/2024 23:59:59"},
      {"202302", "01/02/2023 00:00:01", "28/02/2023 23:59:59"},
      {"202312", "01/12/2023 00:00:01", "31/12/2023 23:59:59"},
      {"202404", "01/04/2024 00:00:01", "30/04/2024 23:59:59"},
      {"200002", "01/02/2000 00:00:01", "29/02/2000 23:59:59"},
      {"203801", "01/01/2038 00:00:01", "31/01/2038 23:59:59"},
      {"209912", "01/12/2099 00:00:01", "31/12/2099 23:59:59"},
      // 2100 is a common year: its February ends on the 28th.
      {"210002", "01/02/2100 00:00:01", "28/02/2100 23:59:59"},
  };
  for (const Case& c : cases) {
    unsigned char stored[8] = {};
    memcpy(stored, c.stored, 6);
    RtcAbsoluteTime from, to;
    ASSERT_EQ(1, MonthlyReadingRange(stored, &from, &to)) << c.stored;
    EXPECT_EQ(c.from, Text(from)) << c.stored;
    EXPECT_EQ(c.to, Text(to)) << c.stored;
  }
}

TEST(MonthlyReadingTest, TextsThatAreNoMonthGiveNoRange) {
  // Besides short texts, months 00 and 13 and a letter, the last text has a good month in its
  // first six digits but fills all eight bytes, leaving no terminator.
  for (const char* bad : {"", "2024", "202413", "202400", "2024a2", "20240212"}) {
    unsigned char stored[8] = {};
    memcpy(stored, bad, strlen(bad));
    RtcAbsoluteTime from, to;
    // A mark to look for afterwards: if 7 is still there, the refusal left the output alone.
    from = 7ul;
    EXPECT_EQ(0, MonthlyReadingRange(stored, &from, &to)) << bad;
    EXPECT_EQ(7u, from.Seconds()) << bad;
  }
}

TEST(MonthlyReadingTest, LastMovementMonthAndItsChecksum) {
  memset(DataUltimoMvmto, 0, sizeof(DataUltimoMvmto));
  Update_DataUltimoMvmto_CS();
  // The expected values match the sum of the bytes less one, so an empty month gives 0 - 1,
  // wrapped to all ones.
  EXPECT_EQ(0xFFFFFFFFu, DataUltimoMvmto_CS);

  RtcCalendar cal;
  cal.setDate(15, 0, 3, 2024);
  cal.setTime(0, 30, 12);
  RtcAbsoluteTime when;
  when = cal;
  SetDataUltimoMvmto(when);
  EXPECT_STREQ("202403", DataUltimoMvmto);
  // The characters of 202403 add up to 299, and one less is 298, or 0x12A. Changing the last digit
  // to 4 below makes the sum 300 and breaks the match.
  EXPECT_EQ(0x12Au, DataUltimoMvmto_CS);
  EXPECT_EQ(1, Check_DataUltimoMvmto_CS());
  DataUltimoMvmto[5] = '4';
  EXPECT_EQ(0, Check_DataUltimoMvmto_CS());
  memset(DataUltimoMvmto, 0, sizeof(DataUltimoMvmto));
  Update_DataUltimoMvmto_CS();
}

RtcAbsoluteTime At(int day, int hour, int minute = 0, int second = 0) {
  RtcAbsoluteTime t;
  t.Set(day, 3, 2024, hour, minute, second);
  return t;
}

// A model of the test's own whose day is put straight into a status (the
// day started at 07:00 and its movement at 07:02 on 4 March 2024), the
// interface-0 queues empty and the mode MO without causes.
class CheckJornadaTest : public ::testing::Test {
 protected:
  CheckJornadaTest() : model_(new FiscalDataModel) {
    model_->Init(1);
    fdc_.Init(model_.get());
    EXPECT_EQ(1, Restart_Commands(0, 0));
    ModeManagerRecord().m_Mode = MODE_MO;
    ModeManagerRecord().m_Causes = 0;
  }
  // Leaves the next test an empty queue, mode 0 without causes and a clock that is no longer
  // fixed, since all of these are shared.
  ~CheckJornadaTest() override {
    Restart_Commands(0, 0);
    ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(0);
    ModeManagerRecord().m_Causes = 0;
    velqara::ReleaseClock();
  }

  // Statuses 1 to 3 are steps, each built on the one before, while 4, 5 and 6 branch off from 3.
  // Status 5, for example, starts the day at 07:00, enables the movement at 07:01, starts it at
  // 07:02 and closes both at 07:03. A failed ASSERT leaves this method alone; the calling test
  // goes on.
  void PutDayIn(int status) {
    OwnModel own;
    Jornada* day = model_->GetJornada();
    day->Init();
    if (status >= 1) {
      ASSERT_EQ(1, day->Inicia_Jornada(1, 1, At(4, 7)));
    }
    if (status >= 2) {
      ASSERT_EQ(1, day->Habilita_MovimentoFiscal(At(4, 7, 1)));
    }
    if (status >= 3) {
      ASSERT_EQ(1, day->Inicia_MovimentoFiscal(At(4, 7, 2)));
    }
    if (status == 4) {
      ASSERT_EQ(1, day->Bloqueia_MovimentoFiscal(At(4, 7, 3)));
    }
    if (status == 5) {
      ASSERT_EQ(1, day->Encerra_JornadaEMovimentoFiscal(At(4, 7, 3), 1));
    }
    if (status == 6) {
      ASSERT_EQ(1, day->Aguarda_Rtd(At(4, 7, 3)));
    }
    ASSERT_EQ(status, static_cast<int>(day->GetStatus()));
    fdc_.Jornada_SetDataUltimoComando(At(4, 7, 3));
    fdc_.UpdateFDModelHash();
  }

  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
  velqara_test::ScopedFirmwareServices services_;
};

TEST_F(CheckJornadaTest, StatusModeAndTimeDecideTheQueuedCommand) {
  const uint32_t rtd_wait = WaitingRtdCommand::getTimeoutRtdSeconds();
  RtcAbsoluteTime rtd_due;
  // The wait counts from 07:03:00, when PutDayIn entered status 6. At exactly this second it is
  // not over yet; one second later it is.
  rtd_due = static_cast<unsigned long>(At(4, 7, 3).Seconds() + rtd_wait);
  // The limits are tried at the last second that does nothing and the first that acts: a
  // pre-blocked day stands at 23:59:59 and changes at midnight, a started one stands at 02:00:00
  // and is blocked at 02:00:01. An invalid day moves to status 2 in MPF and MNI but not in MO.
  struct Case {
    const char* name;
    int status;
    EFiscalMode mode;
    uint32_t causes;
    RtcAbsoluteTime now;
    bool z_queued;
    int queued;      // code, or -1 for nothing
    int new_status;  // of a queued status change
  } cases[] = {
      {"pre-blocked within its start day", 1, MODE_MO, 0, At(4, 23, 59, 59), false, -1, 0},
      {"pre-blocked past its start day", 1, MODE_MO, 0, At(5, 0), false, 258, 2},
      {"started until 02:00 next day", 3, MODE_MO, 0, At(5, 2), false, -1, 0},
      {"started past 02:00 next day", 3, MODE_MO, 0, At(5, 2, 0, 1), false, 258, 4},
      {"started past 02:00 with a Z queued", 3, MODE_MO, 0, At(6, 9), true, -1, 0},
      {"invalid day in MPF", 0, MODE_MPF, 0, At(4, 9), false, 258, 2},
      {"invalid day in MNI", 0, MODE_MNI, 0, At(4, 9), false, 258, 2},
      {"invalid day in MO", 0, MODE_MO, 0, At(4, 9), false, -1, 0},
      {"invalid day, clock not initialised", 0, MODE_MPF, MC_RTC_NOT_INITIALIZED, At(4, 9),
       false, -1, 0},
      {"RTD wait not over", 6, MODE_MO, 0, rtd_due, false, -1, 0},
      {"RTD wait over", 6, MODE_MO, 0, At(4, 7, 3, static_cast<int>(rtd_wait) + 1), false, 35, 0},
      {"intervention mode", 1, MODE_MBD, 0, At(6, 9), false, -1, 0},
      {"clock failure cause", 1, MODE_MO, MC_FAIL_DATE_RTC, At(6, 9), false, -1, 0},
      {"post-blocked", 4, MODE_MO, 0, At(6, 9), false, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, Restart_Commands(0, 0));
    PutDayIn(c.status);
    ModeManagerRecord().m_Mode = c.mode;
    ModeManagerRecord().m_Causes = c.causes;
    RtcCalendar cal;
    cal = c.now;
    velqara::FixLocalClock(cal.day, cal.month, cal.year, cal.hour, cal.minute, cal.second);
    if (c.z_queued) {
      CmdReducaoZ z;
      // Queued after the restart, which would drop it, and before the count is taken, so that the
      // check is measured only by what it adds.
      ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&z, sizeof(z)));
    }
    const int before = cmdPafManager.GetInternalExecCount();
    EXPECT_EQ(c.queued >= 0 ? 1 : 0, CheckJornada(&fdc_, &cmdPafManager));
    if (c.queued < 0) {
      EXPECT_EQ(before, cmdPafManager.GetInternalExecCount());
      continue;
    }
    ASSERT_EQ(before + 1, cmdPafManager.GetInternalExecCount());
    Command* queued = cmdPafManager.InternalExecAt(before);
    EXPECT_EQ(c.queued, static_cast<int>(queued->GetCmdType()));
    if (c.queued == 258) {
      EXPECT_EQ(c.new_status,
                static_cast<int>(static_cast<CmdAlteraStatusJornada*>(queued)->m_iStatusJornada));
    }
  }
}

TEST_F(CheckJornadaTest, AClosedDayOpensTheNextMovement) {
  PutDayIn(5);
  velqara::FixLocalClock(5, 3, 2024, 8, 0, 0);
  AutoLMFPrinted = 1;
  EXPECT_EQ(1, CheckJornada(&fdc_, &cmdPafManager));
  EXPECT_EQ(0, AutoLMFPrinted);
  EXPECT_STREQ("202403", DataUltimoMvmto);
  // At least one, as an opening may queue more, such as the deferred notice tested further down;
  // the status change has to be first.
  ASSERT_GE(cmdPafManager.GetInternalExecCount(), 1);
  EXPECT_EQ(258, static_cast<int>(cmdPafManager.InternalExecAt(0)->GetCmdType()));
}

// Without the hash service the configuration record cannot be shown intact:
// the month check only notes the month of the last movement.
TEST_F(CheckJornadaTest, AnUnprovenConfigurationOnlyRefreshesTheLastMovementMonth) {
  PutDayIn(2);
  ASSERT_EQ(0, nvramConfig.CheckHash());
  memset(DataUltimoMvmto, 0, sizeof(DataUltimoMvmto));
  Update_DataUltimoMvmto_CS();
  // The clock stands in April while the day began in March, so 202404 shows that the noted month
  // comes from the clock. The result stays 0 although the month was written, because nothing was
  // queued.
  velqara::FixLocalClock(2, 4, 2024, 9, 0, 0);
  EXPECT_EQ(0, CheckJornada(&fdc_, &cmdPafManager));
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
  EXPECT_STREQ("202404", DataUltimoMvmto);
  EXPECT_EQ(1, Check_DataUltimoMvmto_CS());
  memset(DataUltimoMvmto, 0, sizeof(DataUltimoMvmto));
  Update_DataUltimoMvmto_CS();
}

// With the hash service running, the configuration record is proven on the
// firmware's threads: the month change queues the reading of the stored
// month, then the storing of the new one.
TEST_F(CheckJornadaTest, AMonthChangeWithAProvenConfiguration) {
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kShortLookupPause);
  const int started = StartHashMonitor();
  ASSERT_TRUE(started == 0 || started == -17) << started;
  unsigned char saved_digest[sizeof(l_HashDigest)];
  memcpy(saved_digest, l_HashDigest, sizeof(saved_digest));
  // The flag splits a month change over two calls: with February stored and March on the clock, a
  // cleared flag gives the reading, code 22, and becomes set; a set flag gives the storing, code
  // 281. It falls back to 0 when the months agree or the document quota is reached. Without a
  // stored month there is nothing to read, so the storing comes at once.
  struct Case {
    const char* name;
    const char* stored;
    int auto_reading;    // AutoLMFPrinted before
    uint32_t causes;
    int result;
    int queued;          // code, or -1 for nothing
    int auto_after;
  } cases[] = {
      {"month changed: the stored month's reading", "202402", 0, 0, 1, 22, 1},
      {"reading queued: the new month stored", "202402", 1, 0, 1, 281, 1},
      {"no stored month: only the new month stored", "", 0, 0, 1, 281, 0},
      {"month unchanged", "202403", 1, 0, 0, -1, 0},
      {"document quota reached", "202402", 1, MC_COO_OVERFLOW, 0, -1, 0},
      {"document quota reached, no reading yet", "202402", 0, MC_COO_OVERFLOW, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, Restart_Commands(0, 0));
    PutDayIn(2);
    ModeManagerRecord().m_Causes = c.causes;
    AutoLMFPrinted = c.auto_reading;
    velqara::FixLocalClock(2, 3, 2024, 9, 0, 0);
    int proven = 0, result = -1;
    // Storing the month, proving the record and running the check share one run on the thread, so
    // that `proven` speaks of the record CheckJornada saw.
    ASSERT_TRUE(velqara_test::RunOnKernelThread([&] {
      nvramConfig.SetMesAnoAtual(reinterpret_cast<const unsigned char*>(c.stored),
                                 static_cast<unsigned char>(strlen(c.stored)));
      proven = nvramConfig.CheckHash();
      result = CheckJornada(&fdc_, &cmdPafManager);
    }));
    ASSERT_EQ(1, proven);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.auto_after, AutoLMFPrinted);
    if (c.queued < 0) {
      EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
      continue;
    }
    ASSERT_EQ(1, cmdPafManager.GetInternalExecCount());
    Command* queued = cmdPafManager.InternalExecAt(0);
    ASSERT_EQ(c.queued, static_cast<int>(queued->GetCmdType()));
    if (c.queued == 22) {
      auto* reading = static_cast<CmdLeituraMF*>(queued);
      EXPECT_EQ("01/02/2024 00:00:01", Text(reading->m_DataInicial));
      EXPECT_EQ("29/02/2024 23:59:59", Text(reading->m_DataFinal));
    }
  }
  AutoLMFPrinted = 0;
  nvramConfig.SetMesAnoAtual(nullptr, 0);
  memcpy(l_HashDigest, saved_digest, sizeof(saved_digest));
  velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
}

TEST_F(CheckJornadaTest, AVoucherOpenLongerThanTwoMinutesIsClosed) {
  struct Case {
    const char* name;
    int seconds_since_mark;
    int paused;
    uint32_t causes;
    bool closed;
  } cases[] = {
      {"exactly 120 s", 120, 0, 0, false},
      {"121 s", 121, 0, 0, true},
      {"121 s, timer paused", 121, 1, 0, false},
      {"121 s, clock failure", 121, 0, MC_FAIL_DATE_RTC, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, Restart_Commands(0, 0));
    PutDayIn(3);
    ModeManagerRecord().m_Causes = c.causes;
    g_iCCD_RG_TimerPauseFlag = c.paused;
    velqara::FixLocalClock(4, 3, 2024, 10, 0, 0);
    fdc_.TimeManagerCcdRg_MarkTimeStamp(At(4, 10));
    // The mark was set at 10:00:00 and the clock now moves on by the case's seconds: 121 becomes 2
    // minutes and 1 second.
    velqara::FixLocalClock(4, 3, 2024, 10, c.seconds_since_mark / 60,
                                c.seconds_since_mark % 60);
    ChecaFechamentoCCDGerencial(0, &fdc_, &cmdPafManager);
    // Cleared before the checks, since a failing ASSERT ends the test at once and would leave the
    // pause set for later ones.
    g_iCCD_RG_TimerPauseFlag = 0;
    if (!c.closed) {
      EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
      continue;
    }
    ASSERT_EQ(1, cmdPafManager.GetInternalExecCount());
    auto* closing = static_cast<CmdFechaCCDGerencial*>(cmdPafManager.InternalExecAt(0));
    EXPECT_EQ(CMD_FECHA_CCD_GERENCIAL, closing->GetCmdType());
    EXPECT_EQ(nvramConfig.GetPaperCutType() != 2 ? 1 : 0, closing->m_bAcionaGuilhotina);
    EXPECT_EQ(1, cmdPafManager.GetBackupInternalExecCount()) << "the queue was backed up";
    EXPECT_EQ(0u, fdc_.TimeManagerCcdRg_GetRemainingSeconds()) << "the watch stopped";
  }
}

// The power goes once the forced closing is queued, before the watch
// stops: the closing must already sit in the queue's backup, which the
// resume rolls the internal queue back to; once the stopped watch is
// sealed nothing would queue it again.
struct PowerCut {};
// Throwing ends the call under test at this one checkpoint, so that its remaining steps are not
// done, as when the power goes; other checkpoints pass.
void CutAtTheClosingCheckpoint(const char* name) {
  if (name != nullptr && strcmp(name, "ChecaFechamentoCCDGerencial") == 0) throw PowerCut();
}

TEST_F(CheckJornadaTest, AForcedClosingCutBeforeTheWatchStopsIsInTheQueueBackup) {
  PutDayIn(3);
  velqara::FixLocalClock(4, 3, 2024, 10, 0, 0);
  fdc_.TimeManagerCcdRg_MarkTimeStamp(At(4, 10));
  velqara::FixLocalClock(4, 3, 2024, 10, 2, 1);
  services_->power_fail_checkpoint = &CutAtTheClosingCheckpoint;
  bool cut = false;
  try {
    ChecaFechamentoCCDGerencial(0, &fdc_, &cmdPafManager);
  } catch (const PowerCut&) {
    cut = true;
  }
  services_->power_fail_checkpoint = nullptr;
  ASSERT_TRUE(cut);
  ASSERT_EQ(1, cmdPafManager.GetBackupInternalExecCount());
  EXPECT_EQ(1, Check_Commands_CS(0));
  // Wipes the live queue so that the closing found after the roll-back can only come from the
  // backup.
  memset(PafInternalCommands, 0, kInternalCommandSlots * kCommandSlotSize);
  cmdPafManager.RollBackInternalQueue(PafInternalCommands);
  ASSERT_EQ(1, cmdPafManager.GetInternalExecCount()) << "the resume finds the closing";
  EXPECT_EQ(CMD_FECHA_CCD_GERENCIAL, cmdPafManager.HeadInternalExec()->GetCmdType());
}

TEST_F(CheckJornadaTest, ADeferredPowerFailureNoticeIsQueuedByOneOpeningOnly) {
  // Set once, ahead of the loop: the opening on 5 March queues the notice and clears the flag, so
  // the one on 6 March finds nothing to report.
  g_bRZReturningFromPowerFail = 1;
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    ASSERT_EQ(1, Restart_Commands(0, 0));
    PutDayIn(5);
    velqara::FixLocalClock(5 + opening, 3, 2024, 8, 0, 0);
    EXPECT_EQ(1, CheckJornada(&fdc_, &cmdPafManager));
    EXPECT_EQ(opening == 0 ? 1 : -1,
              cmdPafManager.FindInternalExecCommand(CMD_RETORNO_FALTA_ENERGIA) >= 0 ? 1 : -1);
    EXPECT_EQ(0, g_bRZReturningFromPowerFail);
  }
}

void CutAtTheDayCheckpoint(const char* name) {
  if (name != nullptr && strcmp(name, "CheckJornada") == 0) throw PowerCut();
}

// Counts the notices instead of looking for the first, so that one queued twice is noticed.
int QueuedNotices() {
  int notices = 0;
  for (int i = 0; i < cmdPafManager.GetInternalExecCount(); ++i) {
    if (cmdPafManager.InternalExecAt(i)->GetCmdType() == CMD_RETORNO_FALTA_ENERGIA) ++notices;
  }
  return notices;
}

// A resumed Z left its notice's record to the next opening; the power goes
// again as that opening begins. The start keeps the deferred notice: the
// opening after it queues the record once, and no later opening again.
TEST_F(CheckJornadaTest, ADeferredPowerFailureNoticeSurvivesASecondCut) {
  g_bRZReturningFromPowerFail = 1;
  ASSERT_EQ(1, Restart_Commands(0, 0));
  PutDayIn(5);
  velqara::FixLocalClock(5, 3, 2024, 8, 0, 0);
  services_->power_fail_checkpoint = &CutAtTheDayCheckpoint;
  bool cut = false;
  try {
    CheckJornada(&fdc_, &cmdPafManager);
  } catch (const PowerCut&) {
    cut = true;
  }
  services_->power_fail_checkpoint = nullptr;
  ASSERT_TRUE(cut);
  // The reset must leave the deferred notice standing, or the opening that was cut would lose the
  // record for good.
  ResetPowerFailRunFlags();  // the start after the second cut
  EXPECT_EQ(1, g_bRZReturningFromPowerFail);
  EXPECT_EQ(1, CheckJornada(&fdc_, &cmdPafManager));
  EXPECT_EQ(1, QueuedNotices());
  EXPECT_EQ(0, g_bRZReturningFromPowerFail);

  // Another start and another closed day: the notice was queued above, so this opening must add
  // none.
  ResetPowerFailRunFlags();
  ASSERT_EQ(1, Restart_Commands(0, 0));
  PutDayIn(5);
  velqara::FixLocalClock(6, 3, 2024, 8, 0, 0);
  EXPECT_EQ(1, CheckJornada(&fdc_, &cmdPafManager));
  EXPECT_EQ(0, QueuedNotices());
}

TEST_F(CheckJornadaTest, AFullInternalQueueIsTriedAgainLater) {
  // A pre-blocked day is due a status change on the next morning, as in the table above, so a
  // result of 0 comes from the full queue alone.
  PutDayIn(1);
  velqara::FixLocalClock(5, 3, 2024, 9, 0, 0);
  CmdUnknown filler;
  // Appends until the queue refuses, so the test need not know how many commands it holds.
  while (cmdPafManager.AppendCmdToInternalExecQueue(&filler, sizeof(filler)) == 1) {
  }
  const int full = cmdPafManager.GetInternalExecCount();
  EXPECT_EQ(0, CheckJornada(&fdc_, &cmdPafManager));
  EXPECT_EQ(full, cmdPafManager.GetInternalExecCount());
  // Frees one slot. The refused call left the status change still due, so the same call now
  // succeeds.
  cmdPafManager.ReleaseInternalCommand(cmdPafManager.HeadInternalExec());
  EXPECT_EQ(1, CheckJornada(&fdc_, &cmdPafManager));
}

}  // namespace
