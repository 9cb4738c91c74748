/*
 * Drives a fiscal day through its statuses and checks what each transition accepts, records or
 * leaves alone. DayIn() brings a day into a given status through the real transitions, and Apply()
 * then tries one more. Other tests follow the operating time, which is kept as a start moment that
 * pauses push forward, and the snapshot that saves and loads a day. The operating mode decides
 * whether that time runs, so the fixture installs a fake mode source backed by two globals, which
 * tests change before calling the day.
 */
#include "fiscaldata/jornada.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fiscaldata/fd_record.h"
#include "modes/mode_requests.h"
#include "platform/scoped_firmware_services.h"

namespace {

using velqara::test::PartReader;
using velqara::test::RoundTrip;
using velqara::test::SavedPart;

// Moments fall in January 2024, on day 10 unless another is given; days 11 and 12 serve the cases
// that cross midnight.
RtcAbsoluteTime At(int hour, int minute, int day = 10) {
  RtcAbsoluteTime t;
  t.Set(day, 1, 2024, hour, minute, 0);
  return t;
}

// The mode that Jornada sees during one test.
int g_mode = MODE_MO;
int g_first_mil = 0;
int FakeMode() { return g_mode; }
int FakeFirstMIL() { return g_first_mil; }
// The source is made of plain function pointers, which cannot carry a test object, so the fake
// mode lives in globals.
const velqara::OperatingModeSource kFakeModes = {FakeMode, FakeFirstMIL};

class JornadaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive each test, so they are set again here; otherwise a mode left by one test
    // would hold the count in the next.
    g_mode = MODE_MO;
    g_first_mil = 0;
    services_->operating_mode = &kFakeModes;
  }

  velqara_test::ScopedFirmwareServices services_;
};

// A day brought into `status` through the transitions.
Jornada DayIn(int status) {
  Jornada j;
  if (status == 0) return j;
  j.Inicia_Jornada(10, 100, At(7, 0));
  if (status == 1) return j;
  j.Habilita_MovimentoFiscal(At(7, 30));
  if (status == 2) return j;
  j.Inicia_MovimentoFiscal(At(8, 0));
  if (status == 3) return j;
  // Statuses 4, 5 and 6 each branch off from 3. A day in 5 has therefore never been blocked or
  // waited in 6, which matters for the dates it holds.
  if (status == 4) {
    j.Bloqueia_MovimentoFiscal(At(18, 0));
  } else if (status == 5) {
    j.Encerra_JornadaEMovimentoFiscal(At(19, 0), 150);
  } else if (status == 6) {
    j.Aguarda_Rtd(At(19, 0));
  }
  return j;
}

enum Transition { kInicia, kHabilita, kIniciaMov, kBloqueia, kAguardaRtd, kEncerra };

// The counters 11, 200 and 250 and the time of 20:00 differ from all that DayIn() uses, so a
// refused transition that still wrote one of them shows up in the byte comparison.
int Apply(Jornada* j, Transition t) {
  RtcAbsoluteTime when = At(20, 0);
  switch (t) {
    case kInicia: return j->Inicia_Jornada(11, 200, when);
    case kHabilita: return j->Habilita_MovimentoFiscal(when);
    case kIniciaMov: return j->Inicia_MovimentoFiscal(when);
    case kBloqueia: return j->Bloqueia_MovimentoFiscal(when);
    case kAguardaRtd: return j->Aguarda_Rtd(when);
    case kEncerra: return j->Encerra_JornadaEMovimentoFiscal(when, 250);
  }
  // Neither 0 nor 1, so a transition without a case above fails the test whichever answer was
  // expected.
  return -1;
}

TEST_F(JornadaTest, EveryTransitionFromEveryStatus) {
  // Each row lists the statuses that accept the transition, and the loop takes the others of 0 to
  // 6 as refusals. Status 6 is accepted by all rows but Aguarda_Rtd, the one that leads into it. A
  // changed rule needs its digits changed here.
  const struct {
    Transition transition;
    const char* name;
    const char* accepted_from;  // status digits
    int target;
  } table[] = {
      {kInicia, "Inicia_Jornada", "056", 1},
      {kHabilita, "Habilita_MovimentoFiscal", "16", 2},
      {kIniciaMov, "Inicia_MovimentoFiscal", "26", 3},
      {kBloqueia, "Bloqueia_MovimentoFiscal", "36", 4},
      {kAguardaRtd, "Aguarda_Rtd", "234", 6},
      {kEncerra, "Encerra_JornadaEMovimentoFiscal", "2346", 5},
  };
  for (const auto& row : table) {
    for (int status = 0; status <= 6; ++status) {
      Jornada day = DayIn(status);
      // Stops the test if DayIn() did not reach the status, since the answers below would then
      // belong to another one.
      ASSERT_EQ(status, day.GetStatus());
      Jornada before = day;
      bool accepted = std::strchr(row.accepted_from, '0' + status) != nullptr;
      EXPECT_EQ(accepted ? 1 : 0, Apply(&day, row.transition))
          << row.name << " from " << status;
      if (accepted) {
        EXPECT_EQ(row.target, day.GetStatus()) << row.name << " from " << status;
      } else {
        EXPECT_EQ(0, std::memcmp(&before, &day, sizeof(Jornada)))
            << row.name << " from " << status << " changed the day";
      }
    }
  }
}

TEST_F(JornadaTest, UnknownStatusFromADamagedSnapshotIsAcceptedByEveryTransition) {
  for (Transition t : {kInicia, kHabilita, kIniciaMov, kBloqueia, kAguardaRtd,
                       kEncerra}) {
    // The third field is the status, and 9 is none of the known ones. Loading takes it as it is,
    // and each transition then accepts it, so such a day can still be moved on. The day is loaded
    // anew for each transition, because an accepted one replaces the 9.
    PartReader reader("7|1|9|0|0|0|0|0|0|0|0|0|0|0|0|0|");
    Jornada day;
    ASSERT_EQ(1, day.Load(reader.record()));
    EXPECT_EQ(1, Apply(&day, t)) << t;
  }
}

TEST_F(JornadaTest, TransitionsRecordTheirDatesAndCounters) {
  Jornada ended = DayIn(5);
  EXPECT_EQ(10, ended.GetCRZ());
  EXPECT_EQ(100, ended.Getm_iCOOInicioJornada());
  EXPECT_EQ(150, ended.Getm_iCOOFimJornada());
  EXPECT_EQ(At(8, 0), ended.GetDataInicioMovimento());
  EXPECT_EQ(At(19, 0), ended.GetDataFimMovimento());

  // A new day from status 5 clears everything of the previous one first.
  ended.SetDataUltimoComando(At(19, 5));
  ASSERT_EQ(1, ended.Inicia_Jornada(11, 151, At(7, 0, 11)));
  Jornada fresh;
  fresh.Inicia_Jornada(11, 151, At(7, 0, 11));
  // Comparing all bytes with a day that started from nothing shows that no date or counter of the
  // old day is left, the last command time set just above included.
  EXPECT_EQ(0, std::memcmp(&fresh, &ended, sizeof(Jornada)));

  // Waiting for the RTD print from status 2 records no end of movement.
  Jornada enabled = DayIn(2);
  enabled.Aguarda_Rtd(At(19, 0));
  // The movement had not begun in status 2, so there is no end to record and the date stays at 0
  // seconds.
  EXPECT_EQ(0u, enabled.GetDataFimMovimento().Seconds());
  Jornada moving = DayIn(3);
  moving.Aguarda_Rtd(At(19, 0));
  EXPECT_EQ(At(19, 0), moving.GetDataFimMovimento());
  // Ending from status 6 keeps the end of movement recorded at the Z.
  moving.Encerra_JornadaEMovimentoFiscal(At(19, 10), 151);
  // Aguarda_Rtd() had already recorded 19:00 when it left status 3, and ending at 19:10 does not
  // overwrite it.
  EXPECT_EQ(At(19, 0), moving.GetDataFimMovimento());
  EXPECT_EQ(151, moving.Getm_iCOOFimJornada());
}

TEST_F(JornadaTest, CopiaJornadaTakesOnlyTheKeyValues) {
  Jornada day = DayIn(5);
  Jornada last;
  EXPECT_EQ(1, last.CopiaJornada(&day));
  // The source is in status 5, yet the copy stays in 0, and its operating time stays unset too: it
  // holds the figures of a day without being a day in progress.
  EXPECT_EQ(0, last.GetStatus());
  EXPECT_EQ(10, last.GetCRZ());
  EXPECT_EQ(100, last.Getm_iCOOInicioJornada());
  EXPECT_EQ(150, last.Getm_iCOOFimJornada());
  EXPECT_EQ(At(7, 0), last.GetDataInicioJornada());
  EXPECT_EQ(At(8, 0), last.GetDataInicioMovimento());
  EXPECT_EQ(At(19, 0), last.GetDataFimMovimento());
  EXPECT_EQ(0u, last.GetTempoOperacionalAbsoluto().Seconds());
}

TEST_F(JornadaTest, OperatingTimeWithAndWithoutPauses) {
  Jornada day;
  RtcAbsoluteTime start = At(8, 0);
  day.StartTempoOperacionalStart(start);
  EXPECT_EQ(7200u, day.GetTempoOperacional(At(10, 0)).Seconds());

  day.IniciaPausaTempoOper(At(9, 0));
  // The count stands still at the pause: from 8:00 to 9:00 is 3600 seconds, although it is asked
  // for at 10:00.
  EXPECT_EQ(3600u, day.GetTempoOperacional(At(10, 0)).Seconds());

  day.FinalizaPausaTempoOper(At(9, 30));
  // The 30 minutes of pause are added to the start, moving it from 8:00 to 8:30. No separate sum
  // of pauses is needed, and 10:00 less 8:30 gives 5400.
  EXPECT_EQ(At(8, 30), day.GetTempoOperacionalAbsoluto());
  EXPECT_EQ(5400u, day.GetTempoOperacional(At(10, 0)).Seconds());

  // Ending a pause that never began restarts the count at its end.
  day.FinalizaPausaTempoOper(At(9, 45));
  EXPECT_EQ(900u, day.GetTempoOperacional(At(10, 0)).Seconds());

  // Nothing counted before the start, nothing without a start or a now.
  EXPECT_EQ(0u, day.GetTempoOperacional(At(9, 0)).Seconds());
  EXPECT_EQ(0u, day.GetTempoOperacional(RtcAbsoluteTime()).Seconds());
  EXPECT_EQ(0u, Jornada().GetTempoOperacional(At(10, 0)).Seconds());
}

TEST_F(JornadaTest, OperatingTimeIsCappedAt26Hours) {
  Jornada day;
  day.Inicia_Jornada(1, 1, At(7, 0));
  day.Habilita_MovimentoFiscal(At(8, 0));  // starts the count
  EXPECT_EQ(At(8, 0), day.GetTempoOperacionalAbsoluto());
  // From 8:00 to 10:00 on the next day is exactly 26 hours, the limit itself. The line below asks
  // after 49 hours and gets the same figure.
  EXPECT_EQ(93600u, day.GetTempoOperacional(At(10, 0, 11)).Seconds());  // 26 h
  EXPECT_EQ(93600u, day.GetTempoOperacional(At(9, 0, 12)).Seconds());
  EXPECT_EQ(93600u, MAX_TEMPO_OPERACIONAL);
}

TEST_F(JornadaTest, ModesMPFAndMNIHoldTheCount) {
  Jornada day;
  day.StartTempoOperacionalStart(At(8, 0));
  for (int mode : {MODE_MNI, MODE_MPF}) {
    g_mode = mode;
    EXPECT_EQ(0u, day.GetTempoOperacional(At(10, 0)).Seconds()) << mode;
    day.StartTempoOperacionalStart(At(9, 0));
    day.IniciaPausaTempoOper(At(9, 0));
  }
  g_mode = MODE_MO;
  // Still counted from 8:00, so the start and the pause asked for at 9:00 in the two held modes
  // were ignored; either of them would have left 3600.
  EXPECT_EQ(7200u, day.GetTempoOperacional(At(10, 0)).Seconds());

  // The first logical intervention holds starting and pausing too, but
  // the time is still reported.
  g_first_mil = 1;
  g_mode = MODE_MIL;
  day.StartTempoOperacionalStart(At(9, 0));
  day.IniciaPausaTempoOper(At(9, 0));
  EXPECT_EQ(7200u, day.GetTempoOperacional(At(10, 0)).Seconds());
  // Ending a pause works in every mode.
  day.FinalizaPausaTempoOper(At(9, 50));
  // The pause at 9:00 had been ignored, so ending it at 9:50 restarts the count there, and ten
  // minutes remain.
  EXPECT_EQ(600u, day.GetTempoOperacional(At(10, 0)).Seconds());
}

TEST_F(JornadaTest, FiscalDocumentTimeNeverGoesBelowZero) {
  Jornada day;
  day.AcumulaTempoEmitindoDocFiscal(RtcRelativeTime(40));
  day.AcumulaTempoEmitindoDocFiscal(RtcRelativeTime(20));
  day.DecrementaTempoEmitindoDocFiscal(RtcRelativeTime(15));
  EXPECT_EQ(45u, day.GetTempoEmitindoDocFiscal().Seconds());
  // Taking 46 from 45 stops at 0; an unsigned count of seconds would otherwise wrap round to a
  // huge time.
  day.DecrementaTempoEmitindoDocFiscal(RtcRelativeTime(46));
  EXPECT_EQ(0u, day.GetTempoEmitindoDocFiscal().Seconds());
}

TEST_F(JornadaTest, SnapshotKeepsEverythingButAPauseInProgress) {
  Jornada day = DayIn(4);
  day.SetDataUltimoComando(At(18, 5));
  day.AcumulaTempoEmitindoDocFiscal(RtcRelativeTime(321));
  day.IniciaPausaTempoOper(At(12, 0));

  std::string text = SavedPart(day);
  char expected[256];
  // 7:30 stands here twice, once as the enabling of the movement and once as the start of the
  // operating time, which the same transition sets. The pause begun at 12:00 has no field. Saved
  // days depend on this order, so a field moved here would be loaded into the wrong place.
  std::snprintf(expected, sizeof(expected),
                "7|1|4|10|100|0|%u|0|0|%u|%u|%u|0|%u|%u|321|",
                At(7, 0).Seconds(), At(7, 30).Seconds(), At(8, 0).Seconds(),
                At(18, 0).Seconds(), At(18, 5).Seconds(), At(7, 30).Seconds());
  EXPECT_EQ(expected, text);

  Jornada loaded;
  ASSERT_EQ(1, RoundTrip(day, &loaded));
  EXPECT_EQ(4, loaded.GetStatus());
  EXPECT_EQ(10, loaded.GetCRZ());
  EXPECT_EQ(100, loaded.Getm_iCOOInicioJornada());
  EXPECT_EQ(At(7, 0), loaded.GetDataInicioJornada());
  EXPECT_EQ(At(8, 0), loaded.GetDataInicioMovimento());
  EXPECT_EQ(At(18, 5), loaded.GetDataUltimoComando());
  EXPECT_EQ(At(7, 30), loaded.GetTempoOperacionalAbsoluto());
  EXPECT_EQ(321u, loaded.GetTempoEmitindoDocFiscal().Seconds());
  // The pause was not carried: the time runs on to now.
  EXPECT_EQ(9000u, loaded.GetTempoOperacional(At(10, 0)).Seconds());
  // The original is still paused at 12:00, and 12:00 less 7:30 is 16200 seconds even when asked at
  // 18:00.
  EXPECT_EQ(16200u, day.GetTempoOperacional(At(18, 0)).Seconds());

  // A pause in progress in the receiving day stays as it was.
  Jornada paused;
  paused.IniciaPausaTempoOper(At(9, 0));
  ASSERT_EQ(1, RoundTrip(DayIn(3), &paused));
  // Loading brought the start of 7:30 but left the receiver's own pause at 9:00, hence an hour and
  // a half.
  EXPECT_EQ(5400u, paused.GetTempoOperacional(At(12, 0)).Seconds());
}

TEST_F(JornadaTest, LoadRefusesAnotherIdentifier) {
  Jornada day = DayIn(3);
  Jornada before = day;
  // The first field is 8 where a saved day has 7. The zeros after it would have reset the status,
  // so the unchanged bytes show that the identifier is tested before anything is stored.
  PartReader reader("8|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|");
  EXPECT_EQ(0, day.Load(reader.record()));
  EXPECT_EQ(0, std::memcmp(&before, &day, sizeof(Jornada)));
}

}  // namespace
