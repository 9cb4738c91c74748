// The journal command retriever: positioning, the commands it hands out, and
// its recovery over damaged snapshots and records.

#include <string.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/fiscal_commands_interventions.h"
#include "commands/fiscal_commands_receipt.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "journal/file_header.h"
#include "replay/journal_fixture.h"
#include "replay/mfd_file_retrieve_command.h"
#include "replay/replay_shorthands.h"

// A namespace of its own: other files of the suite have their own Step and
// SubFile.
namespace mfd_file_retrieve_test {
namespace {

using velqara_test::Bytes;
using velqara_test::CommandEvent;
using velqara_test::JournalEvent;
using velqara_test::JournalFileBuilder;
using velqara_test::kOpen;
using velqara_test::MfdContainerBuilder;
using velqara_test::ProbeCommand;
using velqara_test::RecordProbe;
using velqara_test::ScopedTempFile;

const MODELO_ECF kModels[] = {VQ7100RXSZ, VQ7100RXSZ_II};

// The snapshot text of a model whose COO counter is `coo` (cached: making
// one takes a whole model).
const std::string& Snapshot(uint32_t coo) {
  static std::map<uint32_t, std::string> cache;
  auto found = cache.find(coo);
  if (found == cache.end()) {
    found = cache.emplace(coo, velqara_test::SnapshotWithCounter(COUNTER_COO, coo))
                .first;
  }
  return found->second;
}

// A command record tagged `tag` (its first parameter).
JournalEvent Tagged(const std::string& tag, int code = 21) {
  return CommandEvent(code, tag + "|", kOpen + 10, kOpen + 20);
}

// A journal file: header, then (unless coo is 0) a snapshot of that COO.
JournalFileBuilder SubFile(uint32_t coo) {
  JournalFileBuilder journal;
  journal.Header(kOpen, 1, coo, 1);
  if (coo != 0) journal.Snapshot(Snapshot(coo));
  return journal;
}

// What one GetNextCommand call gave: the tag of a replayed command, or
// "error 275" / "error 288", with the COO counter of the replay state.
struct Step {
  std::string what;
  int coo;
  bool operator==(const Step& other) const {
    return what == other.what && coo == other.coo;
  }
};

std::ostream& operator<<(std::ostream& out, const Step& step) {
  return out << "{" << step.what << ", " << step.coo << "}";
}

// Replays the whole journal with the probe command and lists every command;
// *damaged (when given) gets the count of damaged stretches.
std::vector<Step> Replay(const Bytes& mfd, MODELO_ECF model,
                         uint32_t* damaged = nullptr) {
  ScopedTempFile file(mfd);
  RecordProbe retriever;
  retriever.UseDispatch(velqara_test::ProbeDispatch);
  retriever.Init();
  std::vector<Step> steps;
  if (retriever.FindAll(file.path(), model) != 1) return steps;
  int guard = 0;
  while (Command* command = retriever.GetNextCommand()) {
    int coo = g_FDControllerDLLCopy.Contador_Get(COUNTER_COO);
    if (command->GetCmdType() == CMD_ERRO_RECUPERANDO_CMD_MFD ||
        command->GetCmdType() == CMD_ERRO_RECUPERANDO_FISCALDATA_MFD) {
      steps.push_back({"error " + std::to_string(command->GetCmdType()), coo});
    } else {
      steps.push_back({static_cast<ProbeCommand*>(command)->tag(), coo});
    }
    if (++guard > 100) break;
  }
  retriever.FreeFile();
  if (damaged != nullptr) *damaged = retriever.DamagedStretches();
  return steps;
}

TEST(MfdFileRetrieveCommandTest, RecoveryOverDamagedSnapshotsAndRecords) {
  // A snapshot whose stream does not inflate.
  JournalFileBuilder bad_snapshot;
  bad_snapshot.Header(kOpen, 1, 1, 1).RawRecord(FISCAL_DATA_ZLIB, Bytes(30, 7));
  // A snapshot that inflates but does not load.
  JournalFileBuilder refused_snapshot;
  refused_snapshot.Header(kOpen, 1, 1, 1).Snapshot("0|3|garbage|");

  // Every case but the good records and the empty sub-files loses what a
  // damaged stretch held, and counts it.
  struct Case {
    const char* what;
    std::vector<std::pair<JournalFileBuilder, uint8_t>> sub_files;
    std::vector<Step> expected;
    uint32_t damaged = 1;
  };
  std::vector<Case> cases;
  {
    Case c{"good records", {}, {{"a", 10}, {"b", 10}, {"c", 10}}, 0};
    JournalFileBuilder rez = SubFile(10);
    rez.Event(BOTH_TIMES_CMD, Tagged("a")).Event(TIMELESS_CMD_ZLIB, Tagged("b"))
        .Event(EVENT_WITH_SIGNATURE, Tagged("c"));
    c.sub_files = {{rez, REZ_FILE}};
    cases.push_back(c);
  }
  {
    Case c{"bad snapshot, then REF", {}, {{"r", 20}}};
    JournalFileBuilder rez = bad_snapshot, ref = SubFile(20);
    rez.Event(TIMELESS_CMD, Tagged("lost"));
    ref.Event(TIMELESS_CMD, Tagged("r"));
    c.sub_files = {{rez, REZ_FILE}, {ref, FD_REC_FILE}};
    cases.push_back(c);
  }
  {
    Case c{"refused snapshot, then two REF", {}, {{"r2", 30}}};
    JournalFileBuilder ref1 = refused_snapshot, ref2 = SubFile(30);
    ref1.Event(TIMELESS_CMD, Tagged("lost"));
    ref2.Event(TIMELESS_CMD, Tagged("r2"));
    c.sub_files = {{SubFile(10), REZ_FILE}, {ref1, FD_REC_FILE},
                   {ref2, FD_REC_FILE}};
    cases.push_back(c);
  }
  {
    // The error command runs on whatever state the failed load left.
    Case c{"bad snapshot, then REZ", {}, {{"error 288", 0}, {"z", 30}}};
    JournalFileBuilder rez = bad_snapshot, next = SubFile(30);
    rez.Event(TIMELESS_CMD, Tagged("lost"));
    next.Event(TIMELESS_CMD, Tagged("z"));
    c.sub_files = {{rez, REZ_FILE}, {next, REZ_FILE}};
    cases.push_back(c);
  }
  {
    Case c{"bad record, then REC", {}, {{"a", 10}, {"rec", 10}}};
    JournalFileBuilder rez = SubFile(10), rec = SubFile(0);
    rez.Event(TIMELESS_CMD, Tagged("a")).RawRecord(TIMELESS_CMD, Bytes(3, 1))
        .Event(TIMELESS_CMD, Tagged("skipped"));
    rec.Event(TIMELESS_CMD, Tagged("rec"));
    c.sub_files = {{rez, REZ_FILE}, {rec, REC_FILE}};
    cases.push_back(c);
  }
  // A damaged stretch between two commands of a REZ sub-file followed by
  // another REZ: the rest of the sub-file is skipped after the error command.
  auto damaged_then_rez = [&](const char* what, const JournalFileBuilder& damage) {
    Case c{what, {}, {{"a", 10}, {"error 275", 10}, {"z", 30}}};
    JournalFileBuilder rez = SubFile(10), next = SubFile(30);
    rez.Event(TIMELESS_CMD, Tagged("a")).Raw(damage.content())
        .Event(TIMELESS_CMD, Tagged("skipped"));
    next.Event(TIMELESS_CMD, Tagged("z"));
    c.sub_files = {{rez, REZ_FILE}, {next, REZ_FILE}};
    cases.push_back(c);
  };
  JournalFileBuilder bad_record, refused_command, mid_snapshot;
  bad_record.RawRecord(TIMELESS_CMD, Bytes(3, 1));
  refused_command.Event(TIMELESS_CMD,
                        Tagged("refused", velqara_test::kRefusedProbeCode));
  mid_snapshot.Snapshot(Snapshot(20));
  damaged_then_rez("bad record, then REZ", bad_record);
  damaged_then_rez("refused command, then REZ", refused_command);
  damaged_then_rez("snapshot record in mid sub-file", mid_snapshot);
  {
    Case c{"empty sub-files", {}, {{"z", 30}}, 0};
    JournalFileBuilder next = SubFile(30);
    next.Event(TIMELESS_CMD, Tagged("z"));
    c.sub_files = {{SubFile(10), REZ_FILE}, {SubFile(0), REC_FILE},
                   {next, REZ_FILE}};
    cases.push_back(c);
  }
  for (MODELO_ECF model : kModels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", model " << model);
      MfdContainerBuilder mfd(model);
      for (const auto& sub_file : c.sub_files) {
        mfd.SubFile(sub_file.first.content(), sub_file.second);
      }
      mfd.Signature();
      uint32_t damaged = 99;
      EXPECT_EQ(c.expected, Replay(mfd.bytes(), model, &damaged));
      EXPECT_EQ(c.damaged, damaged);
    }
  }
}

// What a power cut leaves is not damage: a record or a snapshot cut off by
// the end of its sub-file, before the REC or REF sub-file that goes on. The
// same cut before a REZ sub-file, a journal cut short (inside a sub-file or
// between two, without its signature sub-file), a record whose stream
// stops short and a REC sub-file whose header does not read are damaged
// stretches; the replay hands out the same commands as ever.
TEST(MfdFileRetrieveCommandTest, DamagedStretchesAreCountedAndPowerCutsAreNot) {
  // A record head that claims 40 bytes of which the sub-file holds 5.
  const Bytes torn = {TIMELESS_CMD, 0, 40, 1, 1, 2, 3, 4};
  JournalFileBuilder torn_snapshot;
  torn_snapshot.Header(kOpen, 1, 1, 1).Raw({FISCAL_DATA_ZLIB, 0x10, 0x00, 1, 2});
  // A zlib command record whose stream lacks its end: what it gives still
  // decodes.
  Bytes whole = velqara_test::Deflate(
      velqara_test::EventPayload(TIMELESS_CMD, Tagged("cut")));
  Bytes cut(whole.begin(), whole.end() - 4);

  struct Case {
    const char* what;
    std::vector<std::pair<JournalFileBuilder, uint8_t>> sub_files;
    bool signature;
    size_t drop;  // bytes cut off the container's end
    std::vector<std::string> tags;
    uint32_t damaged;
  };
  std::vector<Case> cases;
  {
    JournalFileBuilder rez = SubFile(10), rec = SubFile(0);
    rez.Event(TIMELESS_CMD, Tagged("a")).Raw(torn);
    rec.Event(TIMELESS_CMD, Tagged("rec"));
    cases.push_back({"torn record, then REC", {{rez, REZ_FILE}, {rec, REC_FILE}},
                     true, 0, {"a", "rec"}, 0});
    cases.push_back({"torn record, then REZ",
                     {{rez, REZ_FILE}, {SubFile(30), REZ_FILE}}, true, 0,
                     {"a", "error 275"}, 1});
    // A REC twin whose first byte is a longer header's length: its header
    // does not read, and its record is lost with it.
    Bytes twin = rec.content();
    twin[0] = 127;
    JournalFileBuilder damaged_twin;
    damaged_twin.Raw(twin);
    JournalFileBuilder first = SubFile(10);
    first.Event(TIMELESS_CMD, Tagged("a"));
    cases.push_back({"REC whose header does not read",
                     {{first, REZ_FILE}, {damaged_twin, REC_FILE}}, true, 0,
                     {"a"}, 1});
  }
  {
    JournalFileBuilder ref = SubFile(20);
    ref.Event(TIMELESS_CMD, Tagged("r"));
    cases.push_back({"torn snapshot, then REF",
                     {{torn_snapshot, REZ_FILE}, {ref, FD_REC_FILE}}, true, 0,
                     {"r"}, 0});
    cases.push_back({"missing snapshot, then REF",
                     {{SubFile(0), REZ_FILE}, {ref, FD_REC_FILE}}, true, 0,
                     {"r"}, 0});
  }
  {
    JournalFileBuilder first = SubFile(10), second = SubFile(30);
    first.Event(TIMELESS_CMD, Tagged("a"));
    second.Event(TIMELESS_CMD, Tagged("b")).Event(TIMELESS_CMD, Tagged("c"));
    cases.push_back({"whole journal", {{first, REZ_FILE}, {second, REZ_FILE}},
                     true, 0, {"a", "b", "c"}, 0});
    cases.push_back({"no signature sub-file",
                     {{first, REZ_FILE}, {second, REZ_FILE}}, false, 0,
                     {"a", "b", "c"}, 1});
    cases.push_back({"cut inside the last sub-file",
                     {{first, REZ_FILE}, {second, REZ_FILE}}, false, 3,
                     {"a"}, 1});
  }
  {
    JournalFileBuilder rez = SubFile(10);
    rez.RawRecord(TIMELESS_CMD_ZLIB, cut).Event(TIMELESS_CMD, Tagged("b"));
    cases.push_back({"stream cut short", {{rez, REZ_FILE}}, true, 0,
                     {"cut", "b"}, 1});
  }
  {
    // A snapshot whose stream stops short would load a state that lacks
    // its last parts: it is not read.
    Bytes snapshot = velqara_test::Deflate(velqara_test::ToBytes(Snapshot(10)));
    snapshot.resize(snapshot.size() - 4);
    JournalFileBuilder rez, next = SubFile(30);
    rez.Header(kOpen, 1, 10, 1).RawRecord(FISCAL_DATA_ZLIB, snapshot)
        .Event(TIMELESS_CMD, Tagged("lost"));
    next.Event(TIMELESS_CMD, Tagged("z"));
    cases.push_back({"snapshot stream cut short",
                     {{rez, REZ_FILE}, {next, REZ_FILE}}, true, 0,
                     {"error 288", "z"}, 1});
  }
  {
    // A record whose length takes in the whole record after it.
    Bytes swallowing = velqara_test::EventPayload(TIMELESS_CMD, Tagged("a"));
    const Bytes lost = velqara_test::EventPayload(TIMELESS_CMD, Tagged("b"));
    swallowing.insert(swallowing.end(),
                      {TIMELESS_CMD, 0, static_cast<uint8_t>(lost.size())});
    swallowing.insert(swallowing.end(), lost.begin(), lost.end());
    JournalFileBuilder rez = SubFile(10);
    rez.RawRecord(TIMELESS_CMD, swallowing).Event(TIMELESS_CMD, Tagged("c"));
    cases.push_back({"length taking in the next record", {{rez, REZ_FILE}},
                     true, 0, {"a", "c"}, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MfdContainerBuilder mfd(VQ7100RXSZ_II);
    for (const auto& sub_file : c.sub_files) {
      mfd.SubFile(sub_file.first.content(), sub_file.second);
    }
    if (c.signature) mfd.Signature();
    Bytes bytes = mfd.bytes();
    bytes.resize(bytes.size() - c.drop);
    uint32_t damaged = 99;
    std::vector<std::string> tags;
    for (const Step& step : Replay(bytes, VQ7100RXSZ_II, &damaged)) {
      tags.push_back(step.what);
    }
    EXPECT_EQ(c.tags, tags);
    EXPECT_EQ(c.damaged, damaged);
  }
}

// A file that is not a journal does not position: a text, random bytes, an
// empty file, a fiscal-memory image. An empty journal (its signature
// sub-file alone) does.
TEST(MfdFileRetrieveCommandTest, OnlyAJournalPositions) {
  Bytes random(3000);
  uint32_t x = 12345;
  for (uint8_t& b : random) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  MfdContainerBuilder empty(VQ7100RXSZ_II);
  empty.Signature();
  const struct {
    const char* what;
    Bytes bytes;
    int positioned;
  } cases[] = {
      {"text", velqara_test::ToBytes("# services\nftp 21/tcp\nssh 22/tcp\n"), 0},
      {"random bytes", random, 0},
      {"empty file", Bytes(), 0},
      {"fiscal-memory image", velqara_test::ToBytes("MFEX fiscal-memory image header"), 0},
      {"empty journal", empty.bytes(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempFile file(c.bytes);
    RecordProbe retriever;
    retriever.Init();
    EXPECT_EQ(c.positioned, retriever.FindAll(file.path(), VQ7100RXSZ_II));
    EXPECT_EQ(c.positioned, retriever.FindAll(file.path(), VQ7100RXSZ));
  }
}

// Replays from the snapshot before COO `start`, positioned by a search of
// COO `search` (`start` when 0) first.
std::vector<Step> ReplayFromCoo(const Bytes& mfd, MODELO_ECF model,
                                uint32_t start, uint32_t search = 0) {
  if (search == 0) search = start;
  ScopedTempFile file(mfd);
  RecordProbe retriever;
  retriever.UseDispatch(velqara_test::ProbeDispatch);
  retriever.Init();
  std::vector<Step> steps;
  if (retriever.FindByCOO(file.path(), model, static_cast<int>(search),
                          999999) != 1) {
    return steps;
  }
  retriever.ResumeAtSnapshotBefore(COO, start);
  int guard = 0;
  while (Command* command = retriever.GetNextCommand()) {
    const int coo = g_FDControllerDLLCopy.Contador_Get(COUNTER_COO);
    const EEscCmd type = command->GetCmdType();
    steps.push_back({type == CMD_ERRO_RECUPERANDO_FISCALDATA_MFD
                         ? "error 288"
                         : static_cast<ProbeCommand*>(command)->tag(),
                     coo});
    if (++guard > 100) break;
  }
  retriever.FreeFile();
  return steps;
}

TEST(MfdFileRetrieveCommandTest, RangedReplayStartsAtTheSnapshotBeforeTheRange) {
  // REZ (COO 10) a, REC (header COO 15) b, REF (20) c, REC (25) d, REZ (30) e.
  JournalFileBuilder rez10 = SubFile(10), rec15, ref20 = SubFile(20), rec25,
                     rez30 = SubFile(30);
  rec15.Header(kOpen, 1, 15, 1);
  rec25.Header(kOpen, 1, 25, 1);
  rez10.Event(TIMELESS_CMD, Tagged("a"));
  rec15.Event(TIMELESS_CMD, Tagged("b"));
  ref20.Event(TIMELESS_CMD, Tagged("c"));
  rec25.Event(TIMELESS_CMD, Tagged("d"));
  rez30.Event(TIMELESS_CMD, Tagged("e"));
  const std::vector<Step> all = {{"a", 10}, {"b", 10}, {"c", 20}, {"d", 20},
                                 {"e", 30}};
  struct Case {
    uint32_t start;
    size_t skipped;  // commands of `all` not read
  };
  // A header equal to the start may follow a document of that COO: the
  // replay begins one snapshot earlier.
  const Case cases[] = {{5, 0}, {10, 0}, {11, 0}, {20, 0}, {21, 2}, {26, 2},
                        {30, 2}, {31, 4}, {500, 4}};
  for (MODELO_ECF model : kModels) {
    MfdContainerBuilder mfd(model);
    mfd.SubFile(rez10.content(), REZ_FILE).SubFile(rec15.content(), REC_FILE)
        .SubFile(ref20.content(), FD_REC_FILE)
        .SubFile(rec25.content(), REC_FILE).SubFile(rez30.content(), REZ_FILE);
    mfd.Signature();
    ASSERT_EQ(all, Replay(mfd.bytes(), model));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "start " << c.start << ", model " << model);
      const std::vector<Step> expected(all.begin() + c.skipped, all.end());
      EXPECT_EQ(expected, ReplayFromCoo(mfd.bytes(), model, c.start));
      // After a search of another start the heads are read anew.
      EXPECT_EQ(expected, ReplayFromCoo(mfd.bytes(), model, c.start, 1));
    }
  }
}

// Replays from the snapshot before the day that begins at `start`,
// positioned by a search of that day.
std::vector<Step> ReplayFromDay(const Bytes& mfd, MODELO_ECF model,
                                uint32_t start) {
  ScopedTempFile file(mfd);
  RecordProbe retriever;
  retriever.UseDispatch(velqara_test::ProbeDispatch);
  retriever.Init();
  std::vector<Step> steps;
  RtcAbsoluteTime first, last;
  first = static_cast<unsigned long>(start);
  last = static_cast<unsigned long>(start + 86399);
  if (retriever.FindByDate(file.path(), model, first, last) != 1) return steps;
  retriever.ResumeAtSnapshotBefore(DATA, start);
  int guard = 0;
  while (Command* command = retriever.GetNextCommand()) {
    const EEscCmd type = command->GetCmdType();
    steps.push_back({type == CMD_ERRO_RECUPERANDO_CMD_MFD
                         ? "error 275"
                         : static_cast<ProbeCommand*>(command)->tag(),
                     g_FDControllerDLLCopy.Contador_Get(COUNTER_COO)});
    if (++guard > 100) break;
  }
  retriever.FreeFile();
  return steps;
}

TEST(MfdFileRetrieveCommandTest, ADayBeginsAtItsOwnSnapshotWhenNothingBeforeItReachesIt) {
  // The day before (COO 10) opens at 08:00 and holds a at 08:10, then
  // `late`; a REC sub-file may follow it; the day (COO 20) opens at 08:00
  // with b at 08:10.
  const uint32_t day = kOpen - kOpen % 86400 + 86400;
  const uint32_t before_day = day - 16 * 3600, day_open = day + 8 * 3600;
  struct Case {
    const char* what;
    JournalEvent late;
    bool damaged;        // a record of the day before cannot be read
    bool rec_late;       // `late` lies in a REC sub-file of its own
    bool day_is_rec;     // the day opens a REC sub-file (no snapshot)
    bool from_the_day;   // else from the day before
  };
  const Case cases[] = {
      {"late at 23:59:59", CommandEvent(21, "late|", day - 1, day - 1), false,
       false, false, true},
      {"late at the day's first second", CommandEvent(21, "late|", day, day),
       false, false, false, false},
      {"late at the day's first second, in a REC sub-file",
       CommandEvent(21, "late|", day, day), false, true, false, false},
      {"late before the day, in a REC sub-file",
       CommandEvent(21, "late|", day - 60, day - 60), false, true, false, true},
      {"a voucher reprinted before the day",
       CommandEvent(CMD_REIMPRIME_CCD, "late|", day - 60, day - 60), false,
       false, false, false},
      {"a record that cannot be read", CommandEvent(21, "late|", day - 1),
       true, false, false, false},
      {"the day without a snapshot", CommandEvent(21, "late|", day - 1, day - 1),
       false, false, true, false},
  };
  for (MODELO_ECF model : kModels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", model " << model);
      JournalFileBuilder before, rec, own;
      before.Header(before_day, 1, 10, 1).Snapshot(Snapshot(10));
      before.Event(BOTH_TIMES_CMD, CommandEvent(21, "a|", before_day + 600,
                                                before_day + 600));
      if (c.damaged) before.RawRecord(TIMELESS_CMD, Bytes(3, 1));
      rec.Header(day - 3600, 1, 15, 1);
      (c.rec_late ? rec : before).Event(BOTH_TIMES_CMD, c.late);
      own.Header(day_open, 2, 20, 1);
      if (!c.day_is_rec) own.Snapshot(Snapshot(20));
      own.Event(BOTH_TIMES_CMD, CommandEvent(21, "b|", day_open + 600,
                                             day_open + 600));
      MfdContainerBuilder mfd(model);
      mfd.SubFile(before.content(), REZ_FILE);
      if (c.rec_late) mfd.SubFile(rec.content(), REC_FILE);
      mfd.SubFile(own.content(), c.day_is_rec ? REC_FILE : REZ_FILE);
      mfd.Signature();
      const std::vector<Step> whole = Replay(mfd.bytes(), model);
      ASSERT_EQ(3u, whole.size());
      const std::vector<Step> expected =
          c.from_the_day ? std::vector<Step>{{"b", 20}} : whole;
      EXPECT_EQ(expected, ReplayFromDay(mfd.bytes(), model, day));
    }
  }
}

TEST(MfdFileRetrieveCommandTest, RangedReplayReadsTheWholeJournalWithoutAUsableSnapshot) {
  JournalFileBuilder rez10 = SubFile(10), refused, low = SubFile(5),
                     rez30 = SubFile(30);
  refused.Header(kOpen, 1, 20, 1).Snapshot("0|3|garbage|");
  rez10.Event(TIMELESS_CMD, Tagged("a"));
  refused.Event(TIMELESS_CMD, Tagged("lost"));
  low.Event(TIMELESS_CMD, Tagged("low"));
  rez30.Event(TIMELESS_CMD, Tagged("z"));
  struct Case {
    const char* what;
    JournalFileBuilder middle;
  };
  // The snapshot before the range does not load; the headers fall back.
  const Case cases[] = {{"refused snapshot", refused}, {"falling headers", low}};
  for (MODELO_ECF model : kModels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", model " << model);
      MfdContainerBuilder mfd(model);
      mfd.SubFile(rez10.content(), REZ_FILE)
          .SubFile(c.middle.content(), REZ_FILE)
          .SubFile(rez30.content(), REZ_FILE);
      mfd.Signature();
      const std::vector<Step> whole = Replay(mfd.bytes(), model);
      ASSERT_EQ(3u, whole.size());
      EXPECT_EQ(whole, ReplayFromCoo(mfd.bytes(), model, 25));
    }
  }
}

// The plan checks that the later snapshots load without loading them into
// the replay model: a planned replay begins on the model the positioning
// cleared, and on a cleared one too when another replay wrote the model
// after that clearing.
TEST(MfdFileRetrieveCommandTest, APlannedReplayBeginsOnAClearedModel) {
  // REZ (COO 10) p (wanted) and a, REZ (20) b, REZ (30) z.
  JournalFileBuilder rez10 = SubFile(10), rez20 = SubFile(20),
                     rez30 = SubFile(30);
  rez10.Event(TIMELESS_CMD, Tagged("p", 22));
  rez10.Event(TIMELESS_CMD, Tagged("a"));
  rez20.Event(TIMELESS_CMD, Tagged("b"));
  rez30.Event(TIMELESS_CMD, Tagged("z"));
  std::unique_ptr<FiscalDataModel> cleared(new FiscalDataModel());
  FiscalDataController binder;
  binder.Init(cleared.get());
  const std::vector<Step> expected = {{"p", 10}, {"z", 30}};
  for (MODELO_ECF model : kModels) {
    MfdContainerBuilder mfd(model);
    mfd.SubFile(rez10.content(), REZ_FILE).SubFile(rez20.content(), REZ_FILE)
        .SubFile(rez30.content(), REZ_FILE);
    mfd.Signature();
    ScopedTempFile file(mfd.bytes());
    for (bool another_replay : {false, true}) {
      SCOPED_TRACE(testing::Message() << "model " << model << ", another replay "
                                      << another_replay);
      RecordProbe retriever;
      retriever.UseDispatch(velqara_test::ProbeDispatch);
      retriever.Init();
      ASSERT_EQ(1, retriever.FindByCOO(file.path(), model, 31, 31));
      if (another_replay) {
        RecordProbe other;
        other.UseDispatch(velqara_test::ProbeDispatch);
        other.Init();
        ASSERT_EQ(1, other.FindAll(file.path(), model));
        ASSERT_NE(nullptr, other.GetNextCommand());
        ASSERT_EQ(10, g_FDControllerDLLCopy.Contador_Get(COUNTER_COO));
        other.FreeFile();
      }
      retriever.ResumeAtSnapshotBefore(
          COO, 31, [](EEscCmd code) { return static_cast<int>(code) == 22; });
      EXPECT_EQ(0, memcmp(static_cast<const void*>(cleared.get()),
                          static_cast<const void*>(&g_FDModelDLLCopy),
                          sizeof(FiscalDataModel)));
      std::vector<Step> steps;
      while (Command* command = retriever.GetNextCommand()) {
        steps.push_back({static_cast<ProbeCommand*>(command)->tag(),
                         g_FDControllerDLLCopy.Contador_Get(COUNTER_COO)});
        if (steps.size() > 10) break;
      }
      retriever.FreeFile();
      EXPECT_EQ(expected, steps);
    }
  }
}

TEST(MfdFileRetrieveCommandTest, ReplayedCommandsCarryTheirRecordAndTheReplayController) {
  const Bytes signature(32, 0x3C);
  JournalFileBuilder rez = SubFile(10);
  rez.Event(BOTH_TIMES_CMD, CommandEvent(21, "both|", 100, 200))
      .Event(EVENT_WITH_SIGNATURE, CommandEvent(21, "signed|", 101, 201, signature))
      .Event(EVENT_WITH_INIT_SIG_ZLIB,
             CommandEvent(21, "start|", 102, 202, signature))
      .Event(TIMELESS_CMD, CommandEvent(280, "extended|"));
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.SubFile(rez.content()).Signature();
  ScopedTempFile file(mfd.bytes());

  struct Expected {
    const char* tag;
    int code;
    uint32_t start, finish;
    Bytes signature;
  };
  const Expected expected[] = {
      {"both", 21, 100, 200, Bytes(32, 0)},
      {"signed", 21, 101, 201, signature},
      {"start", 21, 102, 0, signature},
      {"extended", 280, 0, 0, Bytes(32, 0)},
  };
  RecordProbe retriever;
  retriever.UseDispatch(velqara_test::ProbeDispatch);
  EXPECT_EQ(nullptr, retriever.GetNextCommand());  // before Init
  retriever.Init();
  ASSERT_EQ(1, retriever.FindAll(file.path(), VQ7100RXSZ));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.tag);
    Command* command = retriever.GetNextCommand();
    ASSERT_NE(nullptr, command);
    EXPECT_EQ(e.tag, static_cast<ProbeCommand*>(command)->tag());
    EXPECT_EQ(e.code, command->GetCmdType());
    EXPECT_EQ(IT_DLL, command->GetInstanceType());
    EXPECT_EQ(1, command->GetCmdVersion());
    EXPECT_EQ(e.start, command->GetExecStart().Seconds());
    EXPECT_EQ(e.finish, command->GetExecEnd().Seconds());
    EXPECT_EQ(1, command->IsSignedDoc());
    EXPECT_EQ(e.signature, Bytes(command->GetSignatureDoc(),
                                 command->GetSignatureDoc() + 32));
    EXPECT_EQ(&g_FDControllerDLLCopy, command->GetFDController());
    EXPECT_EQ(&g_FDControllerDLLCopy, retriever.GetLastFiscalData());
    EXPECT_EQ(10, g_FDControllerDLLCopy.Contador_Get(COUNTER_COO));
  }
  EXPECT_EQ(nullptr, retriever.GetNextCommand());
}

TEST(MfdFileRetrieveCommandTest, ErrorCommandsAreValidNoticesOnTheReplayController) {
  struct Case {
    uint8_t second_type;  // REZ gives 275 for the bad record
    bool bad_snapshot;
    int code;
  };
  for (const Case& c : {Case{REZ_FILE, false, CMD_ERRO_RECUPERANDO_CMD_MFD},
                        Case{REZ_FILE, true, CMD_ERRO_RECUPERANDO_FISCALDATA_MFD}}) {
    SCOPED_TRACE(c.code);
    JournalFileBuilder first = SubFile(c.bad_snapshot ? 0 : 10);
    if (c.bad_snapshot) first.RawRecord(FISCAL_DATA_ZLIB, Bytes(9, 9));
    first.RawRecord(BOTH_TIMES_CMD, Bytes(9, 9));
    MfdContainerBuilder mfd(VQ7100RXSZ);
    mfd.SubFile(first.content()).SubFile(SubFile(20).content(), c.second_type)
        .Signature();
    ScopedTempFile file(mfd.bytes());
    MfdFileFiscoRetrieveCommand retriever;
    retriever.Init();
    ASSERT_EQ(1, retriever.FindAll(file.path(), VQ7100RXSZ));
    Command* command = retriever.GetNextCommand();
    ASSERT_NE(nullptr, command);
    EXPECT_EQ(c.code, command->GetCmdType());
    EXPECT_EQ(1, command->IsValid());
    EXPECT_EQ(IT_EXEC_NORMAL, command->GetInstanceType());
    EXPECT_EQ(0u, command->GetExecStart().Seconds());
    EXPECT_EQ(0, command->IsSignedDoc());
    EXPECT_EQ(&g_FDControllerDLLCopy, command->GetFDController());
    EXPECT_STREQ(
        "Erro recuperando dados da MFD!\n"
        "Saltando para o pr\xF3ximo movimento v\xE1lido!\n",
        static_cast<CmdErroRecuperandoDadosMFD*>(command)->GetMsgErro());
    // The next sub-file holds no records: the end.
    EXPECT_EQ(nullptr, retriever.GetNextCommand());
  }
}

TEST(MfdFileRetrieveCommandTest, CompactSaleItemsReplayAsSaleItemCommands) {
  velqara_test::CompactItem item{"0001234", "CAFE", "UN", 2500, 250, "T", 1,
                                 3, 2, 'A'};
  JournalFileBuilder rez = SubFile(10);
  rez.RawRecord(LOG_ITEM_COMPACTED_2, velqara_test::CompactItemPayload(item))
      .RawRecord(LOG_ITEM, velqara_test::CompactItemPayload(item));
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.SubFile(rez.content()).Signature();
  ScopedTempFile file(mfd.bytes());
  MfdFileFiscoRetrieveCommand retriever;
  retriever.Init();
  ASSERT_EQ(1, retriever.FindAll(file.path(), VQ7100RXSZ));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Command* command = retriever.GetNextCommand();
    ASSERT_NE(nullptr, command);
    CmdVendeItem* sale = dynamic_cast<CmdVendeItem*>(command);
    ASSERT_NE(nullptr, sale);
    EXPECT_EQ(1, sale->IsValid());
    EXPECT_EQ(IT_DLL, sale->GetInstanceType());
    EXPECT_STREQ("0001234", sale->m_cCodigo);
    EXPECT_STREQ("CAFE", sale->m_cDescricao);
    EXPECT_STREQ("UN", sale->m_cUnidMedida);
    EXPECT_STREQ("T", sale->m_sSitTrib.m_cTipo);
    EXPECT_EQ(1, sale->m_sSitTrib.m_iIndice);
    EXPECT_EQ(2500u, sale->m_Quantidade);
    EXPECT_EQ(3, sale->m_iCasasQuant);
    EXPECT_EQ(250u, sale->m_ValorUnitario);
    EXPECT_EQ(2, sale->m_iCasasValor);
    EXPECT_EQ('A', sale->m_cTipoCalculo);
    sale->Destroy();
  }
  EXPECT_EQ(nullptr, retriever.GetNextCommand());
}

TEST(MfdFileRetrieveCommandTest, CommandsThatDispatchRefusesBecomeErrorCommands) {
  JournalEvent bad_checksum = CommandEvent(CMD_VENDE_ITEM, "789|CAFE|T01|UN|1000|3|250|2|A|");
  bad_checksum.body.back() ^= 1;
  struct Case {
    const char* what;
    JournalEvent event;
  };
  const Case cases[] = {
      {"code without a class", CommandEvent(250, "x|")},
      {"checksum that does not hold", bad_checksum},
      {"parameters refused", CommandEvent(CMD_VENDE_ITEM, "789|CAFE|")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JournalFileBuilder rez = SubFile(10);
    rez.Event(TIMELESS_CMD, c.event);
    MfdContainerBuilder mfd(VQ7100RXSZ);
    mfd.SubFile(rez.content()).SubFile(SubFile(20).content()).Signature();
    ScopedTempFile file(mfd.bytes());
    MfdFileFiscoRetrieveCommand retriever;
    retriever.Init();
    ASSERT_EQ(1, retriever.FindAll(file.path(), VQ7100RXSZ));
    Command* command = retriever.GetNextCommand();
    ASSERT_NE(nullptr, command);
    EXPECT_EQ(CMD_ERRO_RECUPERANDO_CMD_MFD, command->GetCmdType());
    EXPECT_EQ(nullptr, retriever.GetNextCommand());
  }
}

TEST(MfdFileRetrieveCommandTest, FreeSpaceRecordSetsThePercentageForEveryLaterCommand) {
  JournalFileBuilder rez = SubFile(10);
  rez.Event(TIMELESS_CMD, Tagged("before1"))
      .Event(TIMELESS_CMD, Tagged("before2"))
      .Event(EVENT_MFDSIZE, CommandEvent(21, "sized|", 1, 2, Bytes(32, 1),
                                         490733568))
      .Event(TIMELESS_CMD, Tagged("after"));
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  mfd.SubFile(rez.content()).Signature();
  ScopedTempFile file(mfd.bytes());
  RecordProbe retriever;
  retriever.UseDispatch(velqara_test::ProbeDispatch);
  retriever.Init();
  ASSERT_EQ(1, retriever.FindAll(file.path(), VQ7100RXSZ_II));

  struct Expected {
    const char* tag;
    double percentage;  // after the call; the caller's replay then sets 12.5
  };
  const Expected expected[] = {
      {"before1", g_FDControllerDLLCopy.InfoMFD_GetPercentualLivreMFD()},
      {"before2", 12.5},  // not touched before the first free-space record
      {"sized", 50.0},    // 490733568 of 981467136 bytes
      {"after", 50.0},    // set again from the same value
  };
  bool first = true;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.tag);
    Command* command = retriever.GetNextCommand();
    ASSERT_NE(nullptr, command);
    EXPECT_EQ(e.tag, static_cast<ProbeCommand*>(command)->tag());
    if (!first) {
      EXPECT_EQ(e.percentage, g_FDControllerDLLCopy.InfoMFD_GetPercentualLivreMFD());
    }
    first = false;
    g_FDControllerDLLCopy.InfoMFD_SetPercentualLivreMFD(12.5);
  }
}

TEST(MfdFileRetrieveCommandTest, PositioningOpensSearchesAndClosesTheJournal) {
  JournalFileBuilder first = SubFile(10), second = SubFile(30);
  first.Event(TIMELESS_CMD, Tagged("a"));
  second.Event(TIMELESS_CMD, Tagged("b"));
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.SubFile(first.content()).SubFile(second.content()).Signature();
  ScopedTempFile file(mfd.bytes());
  // A header without the COO element.
  FileHeader date_only;
  date_only.Add(hDATE, kOpen);
  JournalFileBuilder no_coo;
  no_coo.Header(date_only).Snapshot(Snapshot(10));
  MfdContainerBuilder no_coo_mfd(VQ7100RXSZ);
  no_coo_mfd.SubFile(no_coo.content()).Signature();
  ScopedTempFile no_coo_file(no_coo_mfd.bytes());
  RtcAbsoluteTime day_start, day_end;
  day_start = kOpen - 100;
  day_end = kOpen + 100;

  struct Case {
    const char* what;
    std::function<int(MfdFileFiscoRetrieveCommand*)> position;
    int result;
  };
  const Case cases[] = {
      {"COO range inside", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindByCOO(file.path(), VQ7100RXSZ, 10, 20); }, 1},
      {"COO range after the journal", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindByCOO(file.path(), VQ7100RXSZ, 900000, 900010); }, 1},
      {"CRZ range", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindByCRZ(file.path(), VQ7100RXSZ, 0, 1); }, 1},
      {"dates", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindByDate(file.path(), VQ7100RXSZ, day_start, day_end); }, 1},
      {"everything", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindAll(file.path(), VQ7100RXSZ); }, 1},
      {"empty name", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindByCOO("", VQ7100RXSZ, 1, 2); }, 0},
      {"null name", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindAll(nullptr, VQ7100RXSZ); }, 0},
      {"missing file", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindAll("/nonexistent/journal.mfd", VQ7100RXSZ); }, 0},
      {"header without COO", [&](MfdFileFiscoRetrieveCommand* r) {
         return r->FindByCOO(no_coo_file.path(), VQ7100RXSZ, 1, 2); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordProbe retriever;
    retriever.UseDispatch(velqara_test::ProbeDispatch);
    retriever.Init();
    ASSERT_EQ(c.result, c.position(&retriever));
    if (c.result == 0) continue;  // the caller replays nothing
    // Whatever the range, the replay starts at the first sub-file and the
    // caller selects its commands.
    std::vector<std::string> tags;
    while (Command* command = retriever.GetNextCommand()) {
      tags.push_back(static_cast<ProbeCommand*>(command)->tag());
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), tags);
  }
}

TEST(MfdFileRetrieveCommandTest, EveryReplayStartsFromACleanState) {
  // One retriever replays a journal with a long-form snapshot (COO 77) and
  // long-form records, then a journal that begins with a REC sub-file: the
  // second replay runs on a new model, with 2-byte sizes and no free space.
  Bytes text = velqara_test::ToBytes(Snapshot(77));
  uint8_t size[4];
  velqara::WriteBigEndian32(static_cast<uint32_t>(text.size()), size);
  JournalFileBuilder long_form;
  long_form.Header(kOpen, 1, 1, 1)
      .Raw({FISCAL_DATA, 0, 0, size[2], size[3]})
      .Raw(text)
      .LongRecord(EVENT_MFDSIZE, velqara_test::EventPayload(
                                     EVENT_MFDSIZE,
                                     CommandEvent(21, "long|", 1, 2,
                                                  Bytes(32, 1), 490733568)));
  MfdContainerBuilder before(VQ7100RXSZ);
  before.SubFile(long_form.content()).Signature();
  ScopedTempFile before_file(before.bytes());

  JournalFileBuilder rec = SubFile(0);
  rec.Event(TIMELESS_CMD, Tagged("rec"));
  MfdContainerBuilder after(VQ7100RXSZ);
  after.SubFile(rec.content(), REC_FILE).Signature();
  ScopedTempFile after_file(after.bytes());

  RecordProbe retriever;
  retriever.UseDispatch(velqara_test::ProbeDispatch);
  retriever.Init();
  ASSERT_EQ(1, retriever.FindAll(before_file.path(), VQ7100RXSZ));
  Command* command = retriever.GetNextCommand();
  ASSERT_NE(nullptr, command);
  EXPECT_EQ("long", static_cast<ProbeCommand*>(command)->tag());
  EXPECT_EQ(77, g_FDControllerDLLCopy.Contador_Get(COUNTER_COO));
  EXPECT_EQ(4, retriever.GetEventSizeBytes());
  EXPECT_EQ(nullptr, retriever.GetNextCommand());

  ASSERT_EQ(1, retriever.FindAll(after_file.path(), VQ7100RXSZ));
  EXPECT_EQ(0, g_FDControllerDLLCopy.Contador_Get(COUNTER_COO));
  // Not the counters alone: every byte is a new model's, bound to a
  // controller (which sets the counter widths).
  std::unique_ptr<FiscalDataModel> fresh(new FiscalDataModel());
  FiscalDataController binder;
  binder.Init(fresh.get());
  EXPECT_EQ(0, memcmp(static_cast<const void*>(fresh.get()),
                      static_cast<const void*>(&g_FDModelDLLCopy),
                      sizeof(FiscalDataModel)));
  g_FDControllerDLLCopy.InfoMFD_SetPercentualLivreMFD(12.5);
  command = retriever.GetNextCommand();
  ASSERT_NE(nullptr, command);
  EXPECT_EQ("rec", static_cast<ProbeCommand*>(command)->tag());
  EXPECT_EQ(2, retriever.GetEventSizeBytes());
  EXPECT_EQ(12.5, g_FDControllerDLLCopy.InfoMFD_GetPercentualLivreMFD());
}

}  // namespace
}  // namespace mfd_file_retrieve_test
