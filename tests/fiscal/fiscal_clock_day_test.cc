// The clock and fiscal-day commands through a real controller: replayed
// clock commands change only the summer-time setting and never reach the
// clock; the fiscal-day changes and what they clear; the operating-time
// refusal; on the live road the clock calls, their failures and the month
// kept in the non-volatile configuration.

#include <string>

#include "fiscal_effects_fixture.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "live_doubles.h"
#include "platform/host/host_env.h"
#include "platform/services/nvram_config.h"

namespace {

// Runs the clock commands and the day-status change against the fixture's controller and compares
// the model with what a recording clock saw. Run takes an instance type as an optional third
// argument: without it the clock commands leave the clock untouched, with IT_EXEC_NORMAL they call
// it. The recorder is a member, so each test starts with an empty record, while the month lives in
// the global nvramConfig and is seeded by the test that reads it.
class ClockDayEffectsTest : public FiscalEffectsTest {
 protected:
  // The month is six characters, year first, so the string is built from an explicit length out of
  // a larger, zeroed buffer.
  std::string Month() {
    unsigned char month[8] = {};
    nvramConfig.GetMesAnoAtual(month);
    return std::string(reinterpret_cast<char*>(month), 6);
  }

  velqara::RecordingClock clock_;
};

TEST_F(ClockDayEffectsTest, ReplayedClockCommandsOnlyRecordTheSummerTimeSetting) {
  OpenDay();
  int coo = Counter(COUNTER_COO);
  CmdAjustaRelogio set;
  set.SetDataHora(At(9), 1);
  ASSERT_EQ(1, Run(set, At(8, 30)));
  EXPECT_EQ(1, fdc_.Conf_GetHorarioVerao());
  CmdHorarioVerao leave;
  leave.setHorarioVerao(0);
  ASSERT_EQ(1, Run(leave, At(8, 31)));
  EXPECT_EQ(0, fdc_.Conf_GetHorarioVerao());
  EXPECT_EQ(0, clock_.calls());
  EXPECT_EQ(coo, Counter(COUNTER_COO));
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, fdc_.Jornada_GetStatus());
}

TEST_F(ClockDayEffectsTest, StartingADayClearsTheDaysCountersButNotCooOrCrz) {
  OwnModel own;
  PutDayIn(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO);
  fdc_.Contador_Set(COUNTER_COO, 300);
  fdc_.Contador_Set(COUNTER_CRZ, 12);
  for (FISCALDATA_COUNTER_INDEX counter : {COUNTER_CFC, COUNTER_CDC, COUNTER_NCN}) {
    fdc_.Contador_Set(counter, 5);
  }
  fdc_.BaseRelGerencial_SetContador(0, 4);
  fdc_.SetFlag(FLAG_PERMITE_CCD, 1);
  CmdAlteraStatusJornada change;
  change.SetStatusJornada(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
  // The fourth argument of At is the day of the month: this is 5 March, a day after the fixture's
  // usual 4 March, and that instant must become the start of the day.
  ASSERT_EQ(1, Run(change, At(8, 0, 0, 5)));
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, fdc_.Jornada_GetStatus());
  EXPECT_EQ(At(8, 0, 0, 5), fdc_.Jornada_GetDataInicioJornada());
  for (FISCALDATA_COUNTER_INDEX counter : {COUNTER_CFC, COUNTER_CDC, COUNTER_NCN}) {
    EXPECT_EQ(0, Counter(counter)) << counter;
  }
  EXPECT_EQ(0, fdc_.BaseRelGerencial_GetContador(0));
  EXPECT_EQ(0, fdc_.GetFlag(FLAG_PERMITE_CCD));
  EXPECT_EQ(300, Counter(COUNTER_COO));
  EXPECT_EQ(12, Counter(COUNTER_CRZ));
}

TEST_F(ClockDayEffectsTest, FiscalDayChangesByTarget) {
  // The answer and the resulting status are separate columns because a refused transition can
  // still answer 1. The target is an int so that a row can hold 7, which is no day status.
  struct Case {
    JORNADA_STATUS_INDEX from;
    int target;
    BOOL result;
    JORNADA_STATUS_INDEX to;
  };
  const Case cases[] = {
      {JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, 1, 1,
       JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, 4, 1,
       JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO},
      // The model refuses the transition; the step still answers 1.
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, 4, 1,
       JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, 6, 1, JORNADA_INICIADA_EMITINDO_REDUCAO_Z},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, 0, 0,
       JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, 3, 0,
       JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, 5, 0,
       JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, 7, 0,
       JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.target);
    PutDayIn(c.from);
    CmdAlteraStatusJornada change;
    change.SetStatusJornada(static_cast<JORNADA_STATUS_INDEX>(c.target));
    // An error set beforehand shows that the step writes none: it must survive the rows that
    // answer 1 as well as those that answer 0.
    change.SetError(ERR_PAR_INVALIDO);
    EXPECT_EQ(c.result, Run(change, At(9)));
    EXPECT_EQ(c.to, fdc_.Jornada_GetStatus());
    EXPECT_EQ(ERR_PAR_INVALIDO, change.GetError());
  }
}

TEST_F(ClockDayEffectsTest, TheOperatingTimeIsRefusedOnAPreBlockedDay) {
  PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO);
  CmdSetaTempoOperacional refused;
  refused.m_Timestamp = At(6);
  EXPECT_EQ(0, Run(refused, At(9)));
  EXPECT_EQ(ERR_RZ, refused.GetError());
  EXPECT_EQ(ERR_Z_BLOCKED, refused.GetErrorDetailed());
  EXPECT_EQ(0u, fdc_.Jornada_GetTempoOperacionalAbsoluto().s);

  PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
  CmdSetaTempoOperacional set;
  set.m_Timestamp = At(6);
  EXPECT_EQ(1, Run(set, At(9)));
  EXPECT_EQ(ERR_NO_ERROR, set.GetError());
  EXPECT_EQ(At(6), fdc_.Jornada_GetTempoOperacionalAbsoluto());
}

TEST_F(ClockDayEffectsTest, TheLiveClockSettingCallsTheClockTheChipAndTheModeManager) {
  CmdAjustaRelogio set;
  set.SetDataHora(At(9, 15), 1);
  ASSERT_EQ(1, Run(set, At(9), IT_EXEC_NORMAL));
  ASSERT_EQ(1u, clock_.times.size());
  // What reaches the clock is the commanded 09:15, not the 09:00 at which the command runs.
  EXPECT_EQ(At(9, 15).s, clock_.times[0]);
  ASSERT_EQ(2u, clock_.bridge.size());
  EXPECT_EQ(91, clock_.bridge[0].cmd);
  EXPECT_EQ(56, clock_.bridge[1].cmd);
  EXPECT_EQ(1, clock_.bridge[1].summer_time);
  EXPECT_EQ(1, clock_.clears);
  EXPECT_EQ(ERR_NO_ERROR, set.GetError());
  EXPECT_EQ(1, fdc_.Conf_GetHorarioVerao());
}

TEST_F(ClockDayEffectsTest, AFailingClockCallFailsTheSettingWithAHardwareError) {
  // The live setting makes three calls, one for the time and two on the bridge, so indices 0, 1
  // and 2 fail each of them in turn.
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    velqara::RecordingClock clock;
    clock.fail_call = failing;
    CmdAjustaRelogio set;
    set.SetDataHora(At(9, 15), 1);
    EXPECT_EQ(0, Run(set, At(9), IT_EXEC_NORMAL));
    EXPECT_EQ(ERR_FALHA_HARDWARE, set.GetError());
    // Even a failure of the last call leaves the old setting in the model and the clear undone, so
    // neither may be moved ahead of the clock calls.
    EXPECT_EQ(0, fdc_.Conf_GetHorarioVerao());
    EXPECT_EQ(0, clock.clears);
  }
}

TEST_F(ClockDayEffectsTest, LiveSummerTimeMovesTheClockAnHour) {
  OwnModel own;
  velqara::ScopedFixedClock now(4, 3, 2024, 12, 0, 0);
  // The clock check the change runs wants a last command within 30 days.
  fdc_.Jornada_SetDataUltimoComando(At(10));
  CmdHorarioVerao enter;
  enter.setHorarioVerao(1);
  ASSERT_EQ(1, Run(enter, At(12), IT_EXEC_NORMAL));
  ASSERT_EQ(1u, clock_.times.size());
  // 12:00 from the fixed clock plus one hour gives 13:00.
  EXPECT_EQ(At(13).s, clock_.times[0]);
  EXPECT_EQ(1, fdc_.Conf_GetHorarioVerao());

  // The number of calls made so far is the index of the next one, so the first call of the leave
  // command fails.
  clock_.fail_call = static_cast<int>(clock_.calls());
  CmdHorarioVerao leave;
  leave.setHorarioVerao(0);
  EXPECT_EQ(0, Run(leave, At(12), IT_EXEC_NORMAL));
  EXPECT_EQ(ERR_REL_ES_VERAO_NAO_PERMITIDA, leave.GetError());
  // The recorder keeps the time of a failed call too: 12:00 less one hour is 11:00, yet the model
  // stays in summer time.
  EXPECT_EQ(At(11).s, clock_.times.back());
  EXPECT_EQ(1, fdc_.Conf_GetHorarioVerao());
}

TEST_F(ClockDayEffectsTest, TheMonthIsKeptByTheLiveRoadAndTheRecoveryOnly) {
  nvramConfig.SetMesAnoAtual(reinterpret_cast<const unsigned char*>("199901"), 6);
  CmdAtualizaMesAnoAtual month;
  RtcAbsoluteTime march15;
  march15.Set(15, 3, 2024, 10, 0, 0);
  // A run as IT_DLL answers 1 but keeps the seeded month; IT_RECOVER_MFD then writes the month of
  // the run time, so 15 March 2024 becomes 202403.
  ASSERT_EQ(1, Run(month, march15, IT_DLL));
  EXPECT_EQ("199901", Month());
  ASSERT_EQ(1, Run(month, march15, IT_RECOVER_MFD));
  EXPECT_EQ("202403", Month());
}

}  // namespace
