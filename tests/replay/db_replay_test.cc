#include "replay/db_replay.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "printer/null_printer_device.h"
#include "replay/cvelqara.h"
#include "replay/db_statement.h"
#include "replay/journal_fixture.h"
#include "replay/mf_image_fixture.h"
#include "replay/replay_journal.h"
#include "replay/replay_shorthands.h"
#include "replay/report_database.h"
#include "replay/temp_dir.h"
#include "storage/mf_registers.h"

namespace {

using velqara_test::Bytes;
using velqara_test::CommandEvent;
using velqara_test::JournalFileBuilder;
using velqara_test::MfdContainerBuilder;
using velqara_test::ScopedTempFile;
using velqara_test::SnapshotWithCounter;

// What the replayed commands saw of the printer device.
struct DeviceSeen {
  int commands = 0;
  int null_device = 0;
  int can_print = -1;
};
DeviceSeen g_seen;

// A command of the tests (parameters "tag|coo|crz|"): its Fiscal() moves
// the replay's counters and fails for the tag "fail"; its DBLogger() records
// the tag and the COO counter as a totalizador_reducao row and reports
// failure for the tag "nolog".
class LedgerCommand : public velqara_test::TaggedReplayCommand {
 public:
  COMMAND_IN_PLACE_COPY(LedgerCommand)

  BOOL Fiscal() override {
    ++g_seen.commands;
    NullPrinterDevice* device = dynamic_cast<NullPrinterDevice*>(CurrentPrinterDevice());
    if (device != nullptr) {
      ++g_seen.null_device;
      g_seen.can_print = device->CanPrint();
    }
    if (strcmp(m_cTag, "fail") == 0) return 0;
    MoveCounters();
    return 1;
  }

  BOOL DBLogger(sqlite3* db) override {
    DbStatement(db,
                "INSERT INTO totalizador_reducao(totalizador, cont_crz) "
                "VALUES(?, ?)")
        .Text(m_cTag)
        .Int(GetFDController()->Contador_Get(COUNTER_COO))
        .Execute();
    return strcmp(m_cTag, "nolog") != 0;
  }
};

const auto LedgerDispatch = velqara_test::DispatchTagged<LedgerCommand>;

using Step = velqara_test::ReplayStep;
using SubFile = velqara_test::ReplaySubFile;
using velqara_test::At;
using velqara_test::Journal;
using velqara_test::kSale;
using velqara_test::ModelFooter;

// Three days of commands; COO 2 to 8 and CRZ 1 to 3, tax-rate programming
// (code 81) before and after the middle day.
std::vector<SubFile> ThreeDays() {
  const uint32_t d4 = At(4, 8, 0, 0).Seconds(), d5 = At(5, 0, 0, 0).Seconds(),
                 d6 = At(6, 8, 0, 0).Seconds();
  return {
      {d4, 1, 1,
       {{kSale, "a|2|1|", d4},
        {CMD_INSERE_ALIQUOTA_ICMS_ISS, "rate|0|0|", d4 + 60},
        {kSale, "b|3|1|", At(4, 23, 59, 59).Seconds()}}},
      {d5, 2, 3,
       {{kSale, "c|4|2|", d5},
        {kSale, "d|5|2|", At(5, 23, 59, 59).Seconds()}}},
      {d6, 3, 5,
       {{kSale, "e|6|3|", d6},
        {CMD_INSERE_ALIQUOTA_ICMS_ISS, "late|0|0|", d6 + 60},
        {kSale, "f|8|3|", d6 + 120}}},
  };
}

class DbReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.m_CommandBuilder = LedgerDispatch;
    g_Velqara.m_CommandBuilder = LedgerDispatch;
    g_seen = DeviceSeen();
    ASSERT_TRUE(database_.Create(":memory:"));
  }
  void TearDown() override { g_Velqara.m_CommandBuilder = nullptr; }

  sqlite3* db() { return database_.db(); }

  // The tags the commands wrote, in order.
  std::string Written() {
    std::string tags;
    DbStatement query(db(), "SELECT totalizador FROM totalizador_reducao "
                            "ORDER BY num_sequencia");
    while (query.Step()) tags += std::string(query.ColumnText(0)) + " ";
    return tags;
  }
  // The counters of the final-state row.
  std::string FinalPosition() {
    DbStatement query(db(), "SELECT cont_coo || '/' || cont_crz FROM "
                            "posicao_totalizadores_contadores");
    std::string rows;
    while (query.Step()) rows += std::string(query.ColumnText(0)) + " ";
    return rows;
  }

  int Replay(const char* journal, EModoParametro mode, int first, int last,
             RtcAbsoluteTime day_first = RtcAbsoluteTime(),
             RtcAbsoluteTime day_last = RtcAbsoluteTime(),
             const char* mf = nullptr, int readMF = 0, int readMFD = 1) {
    return GeraDB(&context_, db(), mf, journal, readMF, readMFD, mode, first,
                  last, day_first, day_last);
  }

  ReportDatabase database_;
  ReplayContext context_;
};

TEST_F(DbReplayTest, RangesSelectTheCommandsThatWrite) {
  ScopedTempFile journal(Journal(ThreeDays()));
  struct Case {
    EModoParametro mode;
    int first, last;
    RtcAbsoluteTime day_first, day_last;
    const char* written;
    int commands;  // Fiscal() calls
  };
  const Case cases[] = {
      // After Fiscal() the COO lies in 3..5; the rate programmed before the
      // range writes, the one after it does not.
      {COO, 3, 5, {}, {}, "rate b c d ", 8},
      // CRZ 2..2 selects the counters 1 to 2.
      {CRZ, 2, 2, {}, {}, "a rate b c d ", 8},
      {CRZ, 3, 3, {}, {}, "rate c d e late f ", 8},
      // One day, given at 15:00: its 00:00:00 and 23:59:59 count. Every
      // record of the first day starts before it, so b, after the rate, is
      // not run.
      {DATA, 0, 0, At(5, 15, 0, 0), At(5, 15, 0, 0), "rate c d ", 7},
      {TOTAL, 0, 0, {}, {}, "a rate b c d e late f ", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.first));
    ASSERT_TRUE(database_.Create(":memory:"));
    g_seen = DeviceSeen();
    PrinterDevice* before = CurrentPrinterDevice();
    EXPECT_EQ(0, Replay(journal.path(), c.mode, c.first, c.last, c.day_first,
                        c.day_last));
    EXPECT_EQ(c.written, Written());
    // The final state is the journal's end's.
    EXPECT_EQ(c.commands, g_seen.commands);
    EXPECT_EQ("8/3 ", FinalPosition());
    EXPECT_EQ(VQ7100RXSZ_II, context_.m_Modelo);
    // Every command ran on the null device, which cannot print; the device
    // is given back afterwards.
    EXPECT_EQ(c.commands, g_seen.null_device);
    EXPECT_EQ(0, g_seen.can_print);
    EXPECT_EQ(before, CurrentPrinterDevice());
    EXPECT_EQ(1, CountRows(db(), "SELECT count(*) FROM meio_pagamento"));
  }
}

TEST_F(DbReplayTest, PastTheRangeTheReplayGoesOnFromTheLastSnapshot) {
  const uint32_t d7 = At(7, 8, 0, 0).Seconds();
  std::vector<SubFile> days = ThreeDays();
  days.push_back({d7, 4, 8, {{kSale, "g|9|4|", d7}, {kSale, "h|10|4|", d7}}});
  // The same days with the last snapshot refused: read whole after all.
  MfdContainerBuilder refused(VQ7100RXSZ_II);
  for (size_t n = 0; n < days.size(); ++n) {
    JournalFileBuilder file;
    file.Header(days[n].open_time, days[n].crz, days[n].coo, 1);
    file.Snapshot(n + 1 < days.size() ? SnapshotWithCounter(COUNTER_COO, days[n].coo)
                                      : std::string("0|3|garbage|"));
    for (const Step& step : days[n].steps) {
      file.Event(BOTH_TIMES_CMD,
                 CommandEvent(step.code, step.params, step.start, step.start));
    }
    refused.SubFile(file.content());
  }
  refused.Signature(ModelFooter());
  ScopedTempFile journal(Journal(days)), refused_journal(refused.bytes());
  struct Case {
    const char* journal;
    EModoParametro mode;
    int first, last;
    const char* written;
    int commands;  // Fiscal() calls
    const char* final_position;
  };
  const Case cases[] = {
      // Past the range at b: the days between are not read.
      {journal.path(), COO, 2, 2, "a rate ", 5, "10/4 "},
      {journal.path(), CRZ, 1, 1, "a rate b ", 6, "10/4 "},
      {journal.path(), TOTAL, 0, 0, "a rate b c d e late f g h ", 10, "10/4 "},
      // The last day is lost with its snapshot; past the range the journal
      // is read again from its start, to the same final state.
      {refused_journal.path(), TOTAL, 0, 0, "a rate b c d e late f ", 8,
       "8/3 "},
      {refused_journal.path(), COO, 2, 2, "a rate ", 11, "8/3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.first));
    ASSERT_TRUE(database_.Create(":memory:"));
    g_seen = DeviceSeen();
    EXPECT_EQ(0, Replay(c.journal, c.mode, c.first, c.last));
    EXPECT_EQ(c.written, Written());
    EXPECT_EQ(c.commands, g_seen.commands);
    EXPECT_EQ(c.final_position, FinalPosition());
  }
}

// Six sub-files: programming in a REC sub-file of the first day and in the
// third day, the range in the last days. `lost` refuses the third day's
// snapshot; `damaged` ends the second day with a record that cannot be read.
Bytes SixSubFiles(bool lost, bool damaged = false) {
  struct Piece {
    uint8_t type;
    int day, crz, coo;
    std::vector<std::pair<int, std::string>> steps;
  };
  const int kRate = CMD_INSERE_ALIQUOTA_ICMS_ISS;
  const int kPayment = CMD_INSERE_MEIO_PAGAMENTO;
  const Piece pieces[] = {
      {REZ_FILE, 4, 1, 1, {{kSale, "a|2|1|"}, {kSale, "b|3|1|"}}},
      {REC_FILE, 4, 1, 3, {{kRate, "rate|0|0|"}, {kSale, "c|4|1|"}}},
      {REZ_FILE, 5, 2, 4, {{kSale, "d|5|2|"}}},
      {REZ_FILE, 6, 3, 5,
       {{kSale, "e|6|3|"}, {kPayment, "pay|0|0|"}, {kSale, "f|7|3|"}}},
      {REZ_FILE, 7, 4, 7, {{kSale, "g|8|4|"}}},
      {REZ_FILE, 8, 5, 8, {{kSale, "h|9|5|"}, {kSale, "i|10|5|"}}},
  };
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  for (const Piece& piece : pieces) {
    const uint32_t open = At(piece.day, piece.type == REC_FILE ? 12 : 8).Seconds();
    JournalFileBuilder file;
    file.Header(open, piece.crz, piece.coo, 1);
    if (piece.type == REZ_FILE) {
      // The third day's snapshot is stored uncompressed.
      if (lost && piece.day == 6) {
        file.Snapshot("0|3|garbage|");
      } else {
        file.Snapshot(SnapshotWithCounter(COUNTER_COO, piece.coo), piece.day != 6);
      }
    }
    for (const auto& step : piece.steps) {
      file.Event(BOTH_TIMES_CMD, CommandEvent(step.first, step.second, open, open));
    }
    if (damaged && piece.day == 5) file.RawRecord(TIMELESS_CMD, Bytes(3, 1));
    mfd.SubFile(file.content(), piece.type);
  }
  mfd.Signature(ModelFooter());
  return mfd.bytes();
}

TEST_F(DbReplayTest, BeforeALateRangeOnlyTheProgrammingStretchesAreReplayed) {
  ScopedTempFile journal(SixSubFiles(false)), lost(SixSubFiles(true)),
      damaged(SixSubFiles(false, true));
  struct Case {
    const char* journal;
    EModoParametro mode;
    int first, last;
    int day;
    const char* written;  // tag:COO the command saw
    int commands;         // Fiscal() calls
  };
  const Case cases[] = {
      // From the last day's snapshot, after the stretches of the first and
      // the third day, each up to its last programming command (a, b, rate;
      // e, pay); c, d, f and g are not run.
      {journal.path(), COO, 9, 10, 0, "rate:3 pay:6 h:9 i:10 ", 7},
      {journal.path(), CRZ, 5, 5, 0, "rate:3 pay:6 g:8 h:9 i:10 ", 9},
      // A day's range begins at that day's own snapshot when every record
      // before it starts earlier: g, the day before, is not run either.
      {journal.path(), DATA, 0, 0, 8, "rate:3 pay:6 h:9 i:10 ", 7},
      // A stretch whose snapshot does not load: the whole journal, where
      // that day is lost after its snapshot.
      {lost.path(), COO, 9, 10, 0, "rate:3 h:9 i:10 ", 8},
      // A record the reading cannot vouch for: its stretch is replayed.
      {damaged.path(), COO, 9, 10, 0, "rate:3 pay:6 h:9 i:10 ", 8},
      {journal.path(), TOTAL, 0, 0, 0,
       "a:2 b:3 rate:3 c:4 d:5 e:6 pay:6 f:7 g:8 h:9 i:10 ", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.first));
    ASSERT_TRUE(database_.Create(":memory:"));
    g_seen = DeviceSeen();
    const RtcAbsoluteTime day = c.day == 0 ? RtcAbsoluteTime() : At(c.day, 10);
    EXPECT_EQ(0, Replay(c.journal, c.mode, c.first, c.last, day, day));
    std::string written;
    DbStatement query(db(), "SELECT totalizador || ':' || cont_crz FROM "
                            "totalizador_reducao ORDER BY num_sequencia");
    while (query.Step()) written += std::string(query.ColumnText(0)) + " ";
    EXPECT_EQ(c.written, written);
    EXPECT_EQ(c.commands, g_seen.commands);
    EXPECT_EQ("10/5 ", FinalPosition());
  }
}

// Damage anywhere in the days the planning reads ends in a result, never
// in a crash, a hang or a read outside the file, and the same one each time.
TEST_F(DbReplayTest, PlanningOverDamagedDaysIsHarmless) {
  const Bytes sound = SixSubFiles(false);
  // Every 97th byte: heads, snapshots and records of each day are hit.
  for (size_t at = 0; at < sound.size(); at += 97) {
    Bytes damaged = sound;
    damaged[at] = static_cast<uint8_t>(damaged[at] ^ 0x5A);
    ScopedTempFile journal(damaged);
    SCOPED_TRACE(at);
    ASSERT_TRUE(database_.Create(":memory:"));
    const int result = Replay(journal.path(), COO, 9, 10);
    EXPECT_TRUE(result == 0 || result == 1);
    const std::string written = Written();
    ASSERT_TRUE(database_.Create(":memory:"));
    EXPECT_EQ(result, Replay(journal.path(), COO, 9, 10));
    EXPECT_EQ(written, Written());
  }
}

TEST_F(DbReplayTest, OrchestratorKeepsTheModelOfItsInput) {
  ScopedTempFile journal(Journal(ThreeDays()));
  g_Velqara.m_Modelo = DESCONHECIDO;
  EXPECT_EQ(0, g_Velqara.GeraDB(db(), nullptr, journal.path(), 0, 1, COO, 3,
                                5, {}, {}));
  EXPECT_EQ(VQ7100RXSZ_II, g_Velqara.m_Modelo);
  EXPECT_EQ("rate b c d ", Written());
  EXPECT_EQ(5, g_Velqara.GeraDB(nullptr, nullptr, journal.path(), 0, 1, TOTAL,
                                0, 0, {}, {}));
  g_Velqara.m_Modelo = DESCONHECIDO;
}

TEST_F(DbReplayTest, FailedAspectsAreLoggedAndTheReplayGoesOn) {
  std::vector<SubFile> journal_days = {
      {At(4, 8, 0, 0).Seconds(), 1, 1,
       {{kSale, "fail|7|1|", 0}, {kSale, "nolog|2|1|", 0}, {kSale, "x|3|1|", 0}}}};
  ScopedTempFile journal(Journal(journal_days));
  EXPECT_EQ(0, Replay(journal.path(), TOTAL, 0, 0));
  // The failed Fiscal() neither moved the COO nor wrote.
  EXPECT_EQ("nolog x ", Written());
  EXPECT_EQ("3/1 ", FinalPosition());
}

TEST_F(DbReplayTest, ASnapshotThatDoesNotLoadPassesAsOneErrorCommand) {
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  JournalFileBuilder lost, next;
  lost.Header(At(4, 8, 0, 0).Seconds(), 1, 1, 1)
      .Snapshot("not a snapshot|")
      .Event(BOTH_TIMES_CMD, CommandEvent(kSale, "lost|2|1|"));
  next.Header(At(5, 8, 0, 0).Seconds(), 2, 3, 1)
      .Snapshot(SnapshotWithCounter(COUNTER_COO, 3))
      .Event(BOTH_TIMES_CMD, CommandEvent(kSale, "kept|4|2|"));
  mfd.SubFile(lost.content()).SubFile(next.content()).Signature(ModelFooter());
  ScopedTempFile journal(mfd.bytes());
  EXPECT_EQ(0, Replay(journal.path(), TOTAL, 0, 0));
  EXPECT_EQ("kept ", Written());
  EXPECT_EQ(1, g_seen.commands);  // the error command is not a test command
  EXPECT_EQ("4/2 ", FinalPosition());
}

// A damaged record in the middle day loses the sale "d" (COO 5, CRZ 2):
// the replay tells so when its range may hold what the stretch lost, and
// not when the range lies wholly before it or after it (the next day's
// header, COO 5, bounds it from above).
TEST_F(DbReplayTest, TheRangeMeetsADamagedStretchOnlyWhenItMayHoldWhatItLost) {
  JournalFileBuilder day4, day5, day6;
  day4.Header(At(4, 8).Seconds(), 1, 1, 1)
      .Snapshot(SnapshotWithCounter(COUNTER_COO, 1))
      .Event(BOTH_TIMES_CMD, CommandEvent(kSale, "a|2|1|", At(4, 8).Seconds()))
      .Event(BOTH_TIMES_CMD, CommandEvent(kSale, "b|3|1|", At(4, 9).Seconds()));
  // A programming command before the damage has the stretch read even for
  // a range after it.
  day5.Header(At(5, 8).Seconds(), 2, 3, 1)
      .Snapshot(SnapshotWithCounter(COUNTER_COO, 3))
      .Event(BOTH_TIMES_CMD, CommandEvent(kSale, "c|4|2|", At(5, 8).Seconds()))
      .Event(BOTH_TIMES_CMD, CommandEvent(CMD_INSERE_ALIQUOTA_ICMS_ISS,
                                          "rate|0|0|", At(5, 9).Seconds()))
      .RawRecord(BOTH_TIMES_CMD, Bytes(12, 1))
      .Event(BOTH_TIMES_CMD, CommandEvent(kSale, "d|5|2|", At(5, 10).Seconds()));
  day6.Header(At(6, 8).Seconds(), 2, 5, 1)
      .Snapshot(SnapshotWithCounter(COUNTER_COO, 5))
      .Event(BOTH_TIMES_CMD, CommandEvent(kSale, "e|6|3|", At(6, 8).Seconds()))
      .Event(BOTH_TIMES_CMD, CommandEvent(kSale, "f|8|3|", At(6, 9).Seconds()));
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  mfd.SubFile(day4.content()).SubFile(day5.content()).SubFile(day6.content());
  mfd.Signature(ModelFooter());
  ScopedTempFile journal(mfd.bytes());
  const struct {
    EModoParametro mode;
    int first, last;
    bool met;
  } cases[] = {
      {TOTAL, 0, 0, true},
      {COO, 2, 3, false},  // past the range before the damage
      {COO, 5, 5, true},
      {COO, 4, 4, true},   // the stretch begins in the range
      {COO, 6, 8, false},  // the next day's header: the lost ones are below
      {CRZ, 2, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.first) +
                 "-" + std::to_string(c.last));
    ASSERT_TRUE(database_.Create(":memory:"));
    context_.m_bDamaged = !c.met;
    EXPECT_EQ(0, Replay(journal.path(), c.mode, c.first, c.last));
    EXPECT_EQ(c.met, context_.m_bDamaged);
  }
}

TEST_F(DbReplayTest, RefusedCallsAndModes) {
  ScopedTempFile journal(Journal(ThreeDays()));
  EXPECT_EQ(5, GeraDB(&context_, nullptr, nullptr, journal.path(), 0, 1, TOTAL,
                      0, 0, {}, {}));
  EXPECT_EQ(0, g_seen.commands);

  // Modes without a journal search replay nothing; fiscal-memory rows stay.
  MFMoedas real;
  real.Set_Moeda("R$", 2);
  auto mf = velqara::MfTestImage().Add(&real, 0).Write();
  for (EModoParametro mode : {CCF, CB_CFE}) {
    ASSERT_TRUE(database_.Create(":memory:"));
    EXPECT_EQ(1, Replay(journal.path(), mode, 0, 0, {}, {}, mf->path().c_str(), 1));
    EXPECT_EQ(1, CountRows(db(), "SELECT count(*) FROM moeda"));
    EXPECT_EQ(0, CountRows(db(), "SELECT count(*) FROM posicao_totalizadores_contadores"));
  }
  EXPECT_EQ(0, g_seen.commands);
  EXPECT_EQ(1, Replay("/nonexistent/velqara.mfd", TOTAL, 0, 0));
  EXPECT_EQ(6, Replay(journal.path(), TOTAL, 0, 0, {}, {},
                      "/nonexistent/velqara.mf", 1));
}

TEST_F(DbReplayTest, FiscalMemoryRowsComeFirstAndReductionsOnlyWithoutJournal) {
  ScopedTempFile journal(Journal(ThreeDays()));
  MFReducaoZ z = velqara::MakeReducaoZ(1, At(4, 23, 0, 0));
  MFSoftwareBasico sb;
  sb.Set_VersaoSB("01.00.00", 8);
  auto mf = velqara::MfTestImage().Add(&z, 0).Add(&sb, 0).Write();

  EXPECT_EQ(0, Replay(journal.path(), TOTAL, 0, 0, {}, {}, mf->path().c_str(), 1));
  EXPECT_EQ(1, context_.m_bMfDataLoaded);
  EXPECT_EQ(1, CountRows(db(), "SELECT count(*) FROM versao_sb"));
  EXPECT_EQ(0, CountRows(db(), "SELECT count(*) FROM reducao_z"));
  EXPECT_EQ("8/3 ", FinalPosition());

  ASSERT_TRUE(database_.Create(":memory:"));
  g_seen = DeviceSeen();
  EXPECT_EQ(0, Replay(nullptr, TOTAL, 0, 0, {}, {}, mf->path().c_str(), 1, 0));
  EXPECT_EQ(1, CountRows(db(), "SELECT count(*) FROM reducao_z"));
  EXPECT_EQ("100/1 ", FinalPosition());  // the last reduction's
  EXPECT_EQ(0, g_seen.commands);
}

// Replays with $TMPDIR pointing at a directory of its own, which must be
// empty again afterwards.
class TdmReplayTest : public DbReplayTest {
 protected:
  int ReplayInScratch(const char* journal, EModoParametro mode, int first,
                      int last, int readMF = 0) {
    const char* old = getenv("TMPDIR");
    std::string saved(old == nullptr ? "" : old);
    setenv("TMPDIR", scratch_.path().c_str(), 1);
    int result = Replay(journal, mode, first, last, {}, {}, nullptr, readMF);
    if (old == nullptr) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", saved.c_str(), 1);
    }
    return result;
  }

  TempDir scratch_;
};

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(TdmReplayTest, TdmPartsAreReplayedFromPrivateFilesLeftNowhere) {
  Bytes journal = Journal(ThreeDays());
  MFMoedas real;
  real.Set_Moeda("R$", 2);
  std::string image = velqara::MfTestImage().Add(&real, 0).bytes();
  const std::string footer = ModelFooter();

  ScopedTempFile tdm(velqara_test::ToBytes("<MF>" + image + "</MF><MFD>" +
                                           Text(journal) + "</MFD>" + footer));
  ASSERT_TRUE(scratch_.ok());
  EXPECT_EQ(0, ReplayInScratch(tdm.path(), COO, 3, 5));  // readMF forced by the TDM
  EXPECT_EQ("rate b c d ", Written());
  EXPECT_EQ(1, CountRows(db(), "SELECT count(*) FROM moeda"));
  EXPECT_EQ(std::vector<std::string>{}, scratch_.Entries());

  // No fiscal-memory part: the journal alone.
  ASSERT_TRUE(database_.Create(":memory:"));
  ScopedTempFile no_mf(velqara_test::ToBytes("</MF><MFD>" + Text(journal) +
                                             "</MFD>" + footer));
  EXPECT_EQ(0, ReplayInScratch(no_mf.path(), TOTAL, 0, 0, 1));
  EXPECT_EQ(0, CountRows(db(), "SELECT count(*) FROM moeda"));
  EXPECT_EQ("8/3 ", FinalPosition());
  EXPECT_EQ(std::vector<std::string>{}, scratch_.Entries());

  // Cut before the journal ends: 6, nothing replayed, nothing left.
  ASSERT_TRUE(database_.Create(":memory:"));
  g_seen = DeviceSeen();
  std::string cut = "<MF>" + image + "</MF><MFD>" + Text(journal);
  cut.resize(cut.size() - 10);
  ScopedTempFile cut_tdm(velqara_test::ToBytes(cut));
  EXPECT_EQ(6, ReplayInScratch(cut_tdm.path(), TOTAL, 0, 0));
  EXPECT_EQ(0, g_seen.commands);
  EXPECT_EQ(0, CountRows(db(), "SELECT count(*) FROM moeda"));
  EXPECT_EQ(std::vector<std::string>{}, scratch_.Entries());
}

}  // namespace
