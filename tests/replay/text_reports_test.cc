// The text second copy of a journal and the movement dates of a COO or CRZ
// range, over journals written by the project's journal builder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "commands/fiscal_commands_interventions.h"
#include "commands/fiscal_commands_readings.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "printer/printer_device.h"
#include "replay/cvelqara.h"
#include "replay/db_replay.h"
#include "replay/journal_fixture.h"
#include "replay/replay_journal.h"
#include "replay/replay_shorthands.h"
#include "replay/temp_dir.h"

namespace {

using velqara_test::Bytes;
using velqara_test::ScopedTempFile;

int g_fiscal_calls = 0;

// A command of the tests (parameters "tag|coo|crz|"): Fiscal() moves the
// replay's counters; Print() writes the tag on a line of its own.
class TagCommand : public velqara_test::TaggedReplayCommand {
 public:
  COMMAND_IN_PLACE_COPY(TagCommand)
  BOOL Fiscal() override {
    ++g_fiscal_calls;
    MoveCounters();
    return 1;
  }
  BOOL Print() override {
    m_PrinterDevice->Print("%s", m_cTag);
    m_PrinterDevice->NewLine(1);
    return 1;
  }
};

// Code 22 builds the real fiscal-memory reading; any other code a
// TagCommand.
void TextDispatch(CommandDataFisco* frame, Command* slot) {
  if (frame->m_Cmd == CMD_LEITURA_MF) {
    CmdLeituraMF reading(IMPRESSAO, ANALITICO, CRZ, {}, {}, 1, 1);
    reading.SetCmdVersion(slot->GetCmdVersion());
    reading.CopyInto(slot);
    return;
  }
  velqara_test::DispatchTagged<TagCommand>(frame, slot);
}

using Step = velqara_test::ReplayStep;
using SubFile = velqara_test::ReplaySubFile;
using velqara_test::At;
using velqara_test::Journal;
using velqara_test::kSale;
using velqara_test::ModelFooter;

// Four movements, one a day from the 4th: a sale ("sN", COO 10N) and the
// Z reduction ("zN", CRZ N) at 23:00.
std::vector<SubFile> FourMovements() {
  std::vector<SubFile> days;
  for (int n = 1; n <= 4; ++n) {
    const uint32_t open = At(3 + n, 8).Seconds();
    const std::string coo = std::to_string(100 + n);
    days.push_back({open, static_cast<uint32_t>(n - 1),
                    static_cast<uint32_t>(100 + n - 1),
                    {{kSale,
                      "s" + std::to_string(n) + "|" + coo + "|" +
                          std::to_string(n - 1) + "|",
                      open},
                     {CMD_REDUCAO_Z, "z" + std::to_string(n) + "|0|" +
                                         std::to_string(n) + "|",
                      At(3 + n, 23).Seconds()}}});
  }
  return days;
}

std::string ReadReportText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

class TextReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Velqara.m_CommandBuilder = TextDispatch;
    g_fiscal_calls = 0;
  }
  void TearDown() override { g_Velqara.m_CommandBuilder = nullptr; }

  std::string Copy(const char* journal, EModoParametro mode, int first,
                   int last, RtcAbsoluteTime day_first = RtcAbsoluteTime(),
                   RtcAbsoluteTime day_last = RtcAbsoluteTime(),
                   int expected_result = 0) {
    std::string out = dir_.File("copy.txt");
    EXPECT_EQ(expected_result,
              g_Velqara.GeraText(journal, out.c_str(), mode, first, last,
                                 day_first, day_last));
    return ReadReportText(out);
  }

  TempDir dir_;
};

TEST_F(TextReportsTest, SecondCopyPrintsTheRangeAndStopsAtTheFirstCommandPastIt) {
  ScopedTempFile journal(Journal(FourMovements()));
  struct Case {
    EModoParametro mode;
    int first, last;
    RtcAbsoluteTime day_first, day_last;
    const char* printed;
    int fiscal_calls;  // the command past the range is the last one read
  };
  const Case cases[] = {
      // From the snapshot of the movement opened at COO 101: movement 1 is
      // not read.
      {COO, 102, 103, {}, {}, "s2\nz2\ns3\nz3\n", 5},
      {COO, 104, 104, {}, {}, "s4\nz4\n", 2},
      {CRZ, 4, 4, {}, {}, "z3\ns4\nz4\n", 4},
      // A day begins at its own snapshot when every record before it
      // starts earlier: the day before is not read.
      {DATA, 0, 0, At(7, 12), At(7, 12), "s4\nz4\n", 2},
      // CRZ 2..3 runs from counter 1: the Z reduction 1, movements 2 and 3
      // with their reductions, and movement 4 without its reduction.
      {CRZ, 2, 3, {}, {}, "z1\ns2\nz2\ns3\nz3\ns4\n", 8},
      // One day, given at noon: its 00:00:00 and 23:59:59 count.
      {DATA, 0, 0, At(5, 12), At(5, 12), "s2\nz2\n", 3},
      {TOTAL, 0, 0, {}, {}, "s1\nz1\ns2\nz2\ns3\nz3\ns4\nz4\n", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.first));
    g_fiscal_calls = 0;
    PrinterDevice* before = CurrentPrinterDevice();
    EXPECT_EQ(c.printed,
              Copy(journal.path(), c.mode, c.first, c.last, c.day_first,
                   c.day_last));
    EXPECT_EQ(c.fiscal_calls, g_fiscal_calls);
    EXPECT_EQ(before, CurrentPrinterDevice());
    EXPECT_EQ(VQ7100RXSZ_II, g_Velqara.m_Modelo);
  }
}

TEST_F(TextReportsTest, PowerFailNoticeOverwritesOnlyTheBlanksBeforeIt) {
  const uint32_t t = At(4, 8).Seconds();
  ScopedTempFile journal(Journal({{t, 0, 1,
                                   {{kSale, "abcdefghij|2|0|", t},
                                    {CMD_RETORNO_FALTA_ENERGIA, "PF|0|0|", t}}}}));
  // 11 bytes written, the last a line feed: the notice starts over it and
  // no printed character is lost.
  EXPECT_EQ("abcdefghijPF\n", Copy(journal.path(), TOTAL, 0, 0));
  // Fewer than 9 bytes written: the position stays.
  ScopedTempFile short_journal(Journal(
      {{t, 0, 1, {{kSale, "ab|2|0|", t}, {CMD_RETORNO_FALTA_ENERGIA, "PF|0|0|", t}}}}));
  EXPECT_EQ("ab\nPF\n", Copy(short_journal.path(), TOTAL, 0, 0));
}

// The real power-failure notice; any other code a TagCommand.
void NoticeDispatch(CommandDataFisco* frame, Command* slot) {
  if (frame->m_Cmd == CMD_RETORNO_FALTA_ENERGIA) {
    velqara_test::DispatchTagged<CmdRetornoFaltaEnergia>(frame, slot);
    return;
  }
  velqara_test::DispatchTagged<TagCommand>(frame, slot);
}

TEST_F(TextReportsTest, TheCopyAroundANoticeKeepsEveryPrintedCharacter) {
  g_Velqara.m_CommandBuilder = NoticeDispatch;
  const uint32_t t = At(4, 8).Seconds();
  const std::string rule(48, '=');
  const std::string notice = "\n" + rule + "\nFALTA DE ENERGIA - RETORNO 04/03/2014 08:30:00\n" +
                             rule + std::string(7, '\n');
  struct Case {
    const char* where;
    const char* printed;  // the tag of what the paper showed before the cut
    std::string copy;
  };
  const Case cases[] = {
      // The line ends the notice's own first line feed replaces.
      {"inside an item", "LEITE 103,50|2|0|", "LEITE 103,50" + notice},
      {"after a payment", "TROCO R$ 17,62|2|0|", "TROCO R$ 17,62" + notice},
      // A document's end: of its eleven line feeds the notice takes nine.
      {"after a document's end", "FIM\n\n\n\n\n\n\n\n\n\n|2|0|", "FIM\n\n" + notice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ScopedTempFile journal(Journal(
        {{t, 0, 1, {{kSale, c.printed, t}, {CMD_RETORNO_FALTA_ENERGIA, "04032014|083000|", t}}}}));
    EXPECT_EQ(c.copy, Copy(journal.path(), TOTAL, 0, 0));
  }
}

TEST_F(TextReportsTest, ReplayedReadingPrintsItsNoticeOnly) {
  const uint32_t t = At(4, 8).Seconds();
  ScopedTempFile journal(
      Journal({{t, 0, 1, {{CMD_LEITURA_MF, "", At(4, 9, 30).Seconds()}}}}));
  std::string text = Copy(journal.path(), TOTAL, 0, 0);
  // Header of the replay model, heading, the notice, the application rule
  // and the replayed footer with its five line feeds.
  EXPECT_EQ(
      "Cliche1\n"
      "Cliche2\n"
      "Cliche3\n"
      "CNPJ:                    IE:              IM:\n"
      "------------------------------------------------\n"
      "04/03/2014 09:30:00                COO:000000002\n"
      "\n"
      "LEITURA MEM\xD3RIA FISCAL\n"
      "------------------------------------------------\n"
      "N\xC3O \xC9 POSSIVEL RECUPERAR O RESTANTE DO DOCUMENTO\n"
      "                A PARTIR DA MFD                 \n"
      "------------------------------------------------\n"
      "------------------------------------------------\n"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n"
      "MARCA:  MOD:    VERS\xC3O:   \n"
      "ECF: 001 LJ:      OPR: \n"
      "                             04/03/2014 09:30:00\n"
      "FAB:                                         \n"
      "\n\n\n\n\n",
      text);
}

TEST_F(TextReportsTest, FailuresAnswerTheirCodes) {
  ScopedTempFile journal(Journal(FourMovements()));
  // Unwritable report: 4, nothing replayed.
  EXPECT_EQ(4, g_Velqara.GeraText(journal.path(), "/nonexistent/dir/copy.txt",
                                  TOTAL, 0, 0, {}, {}));
  EXPECT_EQ(0, g_fiscal_calls);
  // A mode without a search: 1 and an empty report.
  EXPECT_EQ("", Copy(journal.path(), CCF, 0, 0, {}, {}, 1));
  EXPECT_EQ("", Copy("/nonexistent/journal.mfd", TOTAL, 0, 0, {}, {}, 1));
  // A report whose writing fails (a full device) is not done: 4.
  EXPECT_EQ(4, g_Velqara.GeraText(journal.path(), "/dev/full", TOTAL, 0, 0,
                                  {}, {}));
}

// Runs with $TMPDIR pointing at a directory of its own.
class ScratchTmp {
 public:
  ScratchTmp() {
    const char* old = getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~ScratchTmp() {
    if (had_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  std::vector<std::string> Entries() const { return dir_.Entries(); }

 private:
  TempDir dir_;
  bool had_ = false;
  std::string saved_;
};

TEST_F(TextReportsTest, TdmInputsAreSplitPrivatelyAndNothingIsLeft) {
  Bytes journal = Journal(FourMovements());
  std::string mfd(journal.begin(), journal.end());
  ScopedTempFile tdm(velqara_test::ToBytes("</MF><MFD>" + mfd + "</MFD>" +
                                           ModelFooter()));
  std::string cut = "<MF></MF><MFD>" + mfd;
  cut.resize(cut.size() - 10);
  ScopedTempFile cut_tdm(velqara_test::ToBytes(cut));
  ScratchTmp scratch;
  EXPECT_EQ("s1\nz1\n", Copy(tdm.path(), COO, 101, 101));
  EXPECT_EQ(3, g_fiscal_calls);  // s2 ends the copy
  EXPECT_EQ(std::vector<std::string>{}, scratch.Entries());

  std::string out = dir_.File("never.txt");
  EXPECT_EQ(6, g_Velqara.GeraText(cut_tdm.path(), out.c_str(), TOTAL, 0, 0,
                                  {}, {}));
  EXPECT_EQ(3, g_fiscal_calls);  // nothing more replayed
  EXPECT_FALSE(std::ifstream(out).good());
  EXPECT_EQ(std::vector<std::string>{}, scratch.Entries());

  char first[9] = "x", last[9] = "x";
  EXPECT_EQ(6, g_Velqara.findDateDownloadCOO_CRZ(cut_tdm.path(), 0, "101",
                                                 "102", first, last));
  EXPECT_STREQ("", first);
  EXPECT_STREQ("", last);
  EXPECT_EQ(std::vector<std::string>{}, scratch.Entries());
}

// A cut during a day's first command: the power-failure notice, whose
// record carries no execution time, is the first record of its movement,
// before the movement has a date. The range's dates come from the commands
// with a time, never 01011970.
TEST_F(TextReportsTest, ANoticeWithoutATimeGivesNoMovementDate) {
  std::vector<SubFile> days = FourMovements();
  days.erase(days.begin());  // the journal begins with movement 2
  days[0].steps.insert(days[0].steps.begin(), {CMD_RETORNO_FALTA_ENERGIA, "PF|0|0|", 0});
  ScopedTempFile journal(Journal(days));
  struct Case {
    const char* first_crz;
    const char* last_crz;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {"2", "2", "05032014", "05032014"},
      {"2", "3", "05032014", "06032014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first_crz) + " " + c.last_crz);
    char first[9] = "x", last[9] = "x";
    EXPECT_EQ(0, g_Velqara.findDateDownloadCOO_CRZ(journal.path(), 1, c.first_crz, c.last_crz,
                                                   first, last));
    EXPECT_STREQ(c.first, first);
    EXPECT_STREQ(c.last, last);
  }
}

TEST_F(TextReportsTest, MovementDatesOfCooAndCrzRanges) {
  ScopedTempFile journal(Journal(FourMovements()));
  struct Case {
    int type;
    const char* first_counter;
    const char* last_counter;
    int result;
    const char* first;
    const char* last;
    int fiscal_calls;  // from the snapshot before the first counter
  };
  const Case cases[] = {
      // One COO: both dates from the same command, the first of the
      // movement opened at COO 101.
      {0, "102", "102", 0, "05032014", "05032014", 1},
      {0, "104", "104", 0, "07032014", "07032014", 1},
      // CRZ 2..3: the start from the Z reduction 1 (counter 1), the end at
      // the Z reduction 3.
      {1, "2", "3", 0, "04032014", "06032014", 6},
      // An end that never occurs.
      {0, "103", "999", 0, "06032014", "", 4},
      // Non-numeric text counts as 0, which no command reaches.
      {0, "abc", "104", 0, "", "07032014", 7},
      // Neither COO nor CRZ.
      {2, "1", "2", 1, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first_counter) + " " + c.last_counter);
    g_fiscal_calls = 0;
    char first[9] = "x", last[9] = "x";
    EXPECT_EQ(c.result,
              g_Velqara.findDateDownloadCOO_CRZ(journal.path(), c.type,
                                                c.first_counter,
                                                c.last_counter, first, last));
    EXPECT_STREQ(c.first, first);
    EXPECT_STREQ(c.last, last);
    EXPECT_EQ(c.fiscal_calls, g_fiscal_calls);
  }
}

}  // namespace
