/*
 * Checks how a board relay command turns the answers of a scripted communication board into reply
 * packages of at most 4096 bytes. A test queues the board's answers, runs the relay's Fiscal() and
 * then asks for packages by rising SPR; the relay fetches parts until a package is full or the
 * answer ends, and carries what did not fit into the next package. Text, last-package flag and the
 * number of requests the board saw are compared, since a wrong fetch can still give a right text.
 * Most packages are built directly through the bench, while the last test takes the later ones
 * through the host's status poll.
 */
#include <string>
#include <vector>

#include "commands/scripted_channel.h"
#include "firmware/reply_bench.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "platform/host/host_board.h"
#include "platform/host/scripted_board.h"

namespace {

using velqara::ScriptedBoard;
using velqara_test::Last;
using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

// The accented letters are single bytes, so the size below counts one byte per character. The bar
// belongs to the text, and the relay adds no second one.
const std::string kReadFailure = "Falha ao ler da placa de comunica\xE7\xE3o|";
const int kFailureSize = static_cast<int>(kReadFailure.size());

// One board answer step: a part (with its header), raw bytes, or a fault.
struct Step {
  // kSilence and kZeroReads end differently: silence gives the failure text, while zero reads mean
  // that the board has nothing more and lead to an empty last package without error. Inside Step,
  // kReadFailure is this enumerator and hides the string constant of the same name.
  enum Kind { kPart, kLastPart, kRaw, kReadFailure, kSilence, kZeroReads } kind;
  std::string bytes;
};
// The size is that of the content alone; the header comes on top of it and must not show up in the
// package text.
Step Part(int size, char fill) { return {Step::kPart, std::string(size, fill)}; }
Step LastPart(int size, char fill) { return {Step::kLastPart, std::string(size, fill)}; }
Step Raw(const std::string& bytes) { return {Step::kRaw, bytes}; }
Step Failing() { return {Step::kReadFailure, ""}; }
Step Silent() { return {Step::kSilence, ""}; }
Step Zero() { return {Step::kZeroReads, ""}; }

// What one package must hold: its text (or just its length when the text
// is not given) and the last-package flag.
struct Want {
  // Counts the closing bar too: 300 bytes of content make 301.
  int length;
  bool last;
  std::string text;
};

class BoardRelayTest : public ::testing::Test {
 protected:
  BoardRelayTest() : clock_(4, 3, 2024, 10, 0, 0) {}

  // Steps are queued in order and each answers one request, so in the table below the expected
  // number of requests equals the number of steps.
  static void Script(ScriptedBoard& board, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::kPart: board.AddPart(s.bytes, false); break;
        case Step::kLastPart: board.AddPart(s.bytes, true); break;
        case Step::kRaw: board.AddRaw(s.bytes); break;
        case Step::kReadFailure: board.AddReadFailure(); break;
        case Step::kSilence: board.AddSilence(); break;
        case Step::kZeroReads: board.AddZeroReads(); break;
      }
    }
  }

  // Prepares the relay as its fiscal step does, then builds `count`
  // packages with SPR 0, 1, 2...
  std::vector<Package> Packages(CmdConfiguraPlacaCom& relay, size_t count) {
    // Fiscal() has to come first, because without it the relay has no reply buffer and builds
    // nothing. The loop does not stop at a package marked last, so a flag set too early shows up
    // as a mismatch instead of a shorter result. EXPECT is used because ASSERT cannot return from
    // a function with a result.
    OwnModel own;
    EXPECT_EQ(1, relay.Fiscal());
    std::vector<Package> got;
    for (size_t i = 0; i < count; ++i) got.push_back(bench_.Reply(relay, static_cast<BYTE>(i)));
    return got;
  }

  velqara::ScopedFixedClock clock_;
  // Adds up the waits between empty reads. Each test gets its own fixture, so the sum starts at
  // zero.
  velqara::ClockAdvancingSleep sleep_;
  ReplyBench bench_;
};

TEST_F(BoardRelayTest, PackagesFollowTheBoardParts) {
  const std::string p300(300, 'a');
  // 1053 bytes of content and 3 of header make 1056, one more than the longest answer whose header
  // is recognised. The whole block is then passed on as text, and its last mark is not obeyed: the
  // board is asked again, giving 1056 + 10 + 1 = 1067 bytes.
  const std::string header_kept = ScriptedBoard::Part(std::string(1053, 'h'), true);
  ASSERT_EQ(1056u, header_kept.size());
  // The bar closes the data, not the package marked last: 7 bytes of text go out as 8 without the
  // flag, and the empty package after them carries it. No bar is added at 4095 or 4096 bytes, nor
  // after a text that already ends with one. With 4000 bytes taken and 500 arriving, 96 fill the
  // package and 404 plus a bar make the next, 405. Four texts of 1056 are 4224 bytes: 4096, then
  // 128 and a bar, then nothing.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Want> packages;
    size_t requests;
  } const cases[] = {
      {"one last part", {LastPart(300, 'a')}, {{301, true, p300 + "|"}}, 1},
      {"five parts: 4096, then the 904 carried over",
       {Part(1000, 'A'), Part(1000, 'B'), Part(1000, 'C'), Part(1000, 'D'), Part(1000, 'E'),
        LastPart(100, 'F')},
       {{4096, false, std::string(1000, 'A') + std::string(1000, 'B') + std::string(1000, 'C') +
                          std::string(1000, 'D') + std::string(96, 'E')},
        {1005, true, std::string(904, 'E') + std::string(100, 'F') + "|"}},
       6},
      {"4095 bytes: no bar",
       {Part(1000, 'a'), Part(1000, 'a'), Part(1000, 'a'), Part(1000, 'a'), LastPart(95, 'a')},
       {{4095, true, std::string(4095, 'a')}},
       5},
      {"4096 bytes: no bar, nothing left",
       {Part(1000, 'a'), Part(1000, 'a'), Part(1000, 'a'), Part(1000, 'a'), LastPart(96, 'a')},
       {{4096, true, std::string(4096, 'a')}},
       5},
      {"a text already ending with a bar",
       {LastPart(10, '|')}, {{10, true, std::string(10, '|')}}, 1},
      {"a last part larger than the room: only the rest's package is last",
       {Part(1000, 'a'), Part(1000, 'a'), Part(1000, 'a'), Part(1000, 'a'), LastPart(500, 'z')},
       {{4096, false, ""}, {405, true, std::string(404, 'z') + "|"}},
       5},
      {"a header of 1056 is not taken",
       {Raw(header_kept), LastPart(10, 'x')},
       {{1067, true, header_kept + std::string(10, 'x') + "|"}},
       2},
      {"a header of 1055 is taken",
       {LastPart(1052, 'k')}, {{1053, true, std::string(1052, 'k') + "|"}}, 1},
      {"texts are never last",
       {Raw("{" + std::string(1055, 't')), Raw("{" + std::string(1055, 't')),
        Raw("{" + std::string(1055, 't')), Raw("{" + std::string(1055, 't')), Zero()},
       {{4096, false, ""}, {129, false, ""}, {0, true, ""}},
       5},
      {"a board with nothing more: what it holds, then an empty last package",
       {Raw("{\"a\":1}"), Zero()},
       {{8, false, "{\"a\":1}|"}, {0, true, ""}},
       2},
      {"failing reads: one failure package", {Failing()}, {{kFailureSize, true, kReadFailure}}, 1},
      {"a silent board reads as failing", {Silent()}, {{kFailureSize, true, kReadFailure}}, 1},
      {"failing after data ends the package",
       {Part(1000, 'a'), Failing()},
       {{1000 + kFailureSize, true, std::string(1000, 'a') + kReadFailure}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new board for each case keeps its request count apart. It has to exist before Packages()
    // runs Fiscal(), which opens the device.
    ScriptedBoard board;
    ASSERT_TRUE(board.ok());
    Script(board, c.steps);
    Rig<CmdConfiguraPlacaCom> relay(CMD_CONFIGURACAO_PLACA_COM);
    std::vector<Package> got = Packages(relay, c.packages.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const Want& want = c.packages[i];
      EXPECT_TRUE(got[i].built);
      EXPECT_EQ(1, got[i].result);
      EXPECT_EQ(0, got[i].cat);
      // The third return byte repeats the SPR of the request.
      EXPECT_EQ(static_cast<int>(i), got[i].ret[2]);
      EXPECT_EQ(want.length, static_cast<int>(got[i].text.size()));
      EXPECT_EQ(want.last, Last(got[i]));
      if (!want.text.empty()) {
        EXPECT_EQ(want.text, got[i].text);
      }
    }
    // Also shows that carried bytes and a closing empty package cost no further request.
    EXPECT_EQ(c.requests, board.requests().size()) << "the board is asked once per part";
    relay.Destroy();
  }
}

TEST_F(BoardRelayTest, EachFetchAsksWithThePackagesSprAndAPieceMealPartIsWhole) {
  ScriptedBoard board;
  ASSERT_TRUE(board.ok());
  // Far less than a part of 1000 bytes, so each of the large parts has to be put together from
  // many reads.
  board.LimitReads(64);
  board.AddPart(std::string(1000, 'a'), false);
  board.AddPart(std::string(1000, 'b'), false);
  board.AddPart(std::string(1000, 'c'), false);
  board.AddPart(std::string(1000, 'd'), false);
  board.AddPart(std::string(200, 'e'), false);
  board.AddPart(std::string(150, 'f'), true);
  Rig<CmdConfiguraPlacaCom> relay(CMD_CONFIGURACAO_PLACA_COM);
  std::vector<Package> got = Packages(relay, 2);
  // The first five parts hold 4200 bytes; 4096 went out in package 0 and 104 are left for this
  // one.
  EXPECT_EQ(std::string(104, 'e') + std::string(150, 'f') + "|", got[1].text);
  EXPECT_TRUE(Last(got[1]));
  ASSERT_EQ(6u, board.requests().size());
  const char* request = "{\"class\":\"corvella.model.GetStatusModel\",\"spr\":%d,\"version\":0}";
  for (int i = 0; i < 6; ++i) {
    char want[128];
    // Five fetches fill package 0 and carry its SPR; the sixth is made for package 1.
    snprintf(want, sizeof(want), request, i < 5 ? 0 : 1);
    EXPECT_EQ(want, board.requests()[i]) << i;
  }
  relay.Destroy();
  EXPECT_EQ(1, board.closes());
}

TEST_F(BoardRelayTest, ASilentBoardCostsOneSecondPerFetch) {
  ScriptedBoard board;
  ASSERT_TRUE(board.ok());
  Rig<CmdConfiguraPlacaCom> relay(CMD_CONFIGURACAO_PLACA_COM);
  // Nothing was scripted, so the board never answers.
  std::vector<Package> got = Packages(relay, 1);
  EXPECT_TRUE(Last(got[0]));
  EXPECT_EQ(1000u, sleep_.slept_ms()) << "20 empty reads, 50 ms apart";
  relay.Destroy();
}

TEST_F(BoardRelayTest, AnswersWithoutTheBoard) {
  ScriptedBoard board;
  ASSERT_TRUE(board.ok());
  // Stays queued through all the cases: a relay that wrongly asked the board would get an answer
  // and leave a request behind.
  board.AddPart("never read", true);
  struct Case {
    const char* name;
    void (*prepare)(Rig<CmdConfiguraPlacaCom>&, ScriptedBoard&);
    BOOL result;
    bool built;
    int cat;
    std::string text;
  } const cases[] = {
      {"an unopened device",
       [](Rig<CmdConfiguraPlacaCom>& r, ScriptedBoard& b) {
         OwnModel own;
         // The failure covers Fiscal() alone, where the device is opened. Fiscal() still returns
         // 1, and the host learns of the failure from the text of the reply, which has CAT 0.
         b.FailOpen(true);
         EXPECT_EQ(1, r.Fiscal());
         b.FailOpen(false);
       },
       1, true, 0, "Falha ao abrir o canal de comunica\xE7\xE3o|"},
      {"a reply after a power failure",
       [](Rig<CmdConfiguraPlacaCom>& r, ScriptedBoard&) {
         OwnModel own;
         EXPECT_EQ(1, r.Fiscal());
         r.SetStatusCmd(CMD_REPLY_ON_POWERFAIL);
       },
       1, true, 0, ""},
      {"an error",
       [](Rig<CmdConfiguraPlacaCom>& r, ScriptedBoard&) {
         OwnModel own;
         EXPECT_EQ(1, r.Fiscal());
         r.Outcome(ERR_PAR_INVALIDO);
       },
       1, true, 2, ""},
      {"no reply buffer", [](Rig<CmdConfiguraPlacaCom>&, ScriptedBoard&) {}, 0, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<CmdConfiguraPlacaCom> relay(CMD_CONFIGURACAO_PLACA_COM);
    c.prepare(relay, board);
    Package p = bench_.Reply(relay, 3);
    EXPECT_EQ(c.result, p.result);
    EXPECT_EQ(c.built, p.built);
    if (c.built) {
      EXPECT_EQ(c.cat, p.cat);
      EXPECT_EQ(c.text, p.text);
      // Only an answer without error has to be marked last.
      EXPECT_TRUE(c.cat != 0 || Last(p));
    } else {
      // Fiscal() was not run in this case, so there is no package to look at, just the error left
      // in the command.
      EXPECT_EQ(ERR_UNKNOWN, relay.GetError());
    }
    relay.Destroy();
  }
  EXPECT_TRUE(board.requests().empty());
}

// The packages after the first are built on the copy in the manager's
// reply slot, each on the host's status request with the next SPR; a
// repeated SPR gets the same package again without asking the board.
TEST_F(BoardRelayTest, LaterPackagesComeThroughTheStatusPoll) {
  OwnModel own;
  ScriptedBoard board;
  ASSERT_TRUE(board.ok());
  for (char fill : {'a', 'b', 'c', 'd', 'e'}) board.AddPart(std::string(1000, fill), false);
  board.AddPart(std::string(10, 'f'), true);
  velqara_test::ScriptedChannel channel;
  bench_.manager.SetCommInterface(&channel);
  Rig<CmdConfiguraPlacaCom> relay(CMD_CONFIGURACAO_PLACA_COM);
  ASSERT_EQ(1, relay.Fiscal());
  // The bench's Reply() is not used here, so the manager and the printer are set by hand before
  // the first package is built.
  relay.SetCmdManager(&bench_.manager);
  relay.SetPrinterDevice(&bench_.printer);
  ASSERT_EQ(1, relay.FillReply(0));  // as the executor builds package 0
  bench_.manager.SetReplyReady();
  // Copied only after package 0 is built, so that the copy holds the 904 bytes left over from it.
  bench_.manager.CopyToReply(&relay);

  // The package the poll sent: its text and last-package flag.
  auto poll = [&](BYTE spr, std::string* text, bool* last) {
    // Emptied first, so that the size checks below see this poll's package alone. The results
    // leave through pointers because ASSERT needs a function that returns nothing.
    channel.sent.clear();
    CmdSolicitaStatus request(spr);
    request.SetCmdManager(&bench_.manager);
    EXPECT_EQ(1, request.FillReply(0));
    const std::string& p = channel.sent;
    ASSERT_LE(12u, p.size());
    // The text length is stored low byte first, with 11 bytes before the text and one after it.
    // Package 1 has 904 + 10 + 1 = 915 bytes, stored as 0x93 0x03, and is 927 bytes long in all.
    const size_t tbr = static_cast<uint8_t>(p[9]) | (static_cast<uint8_t>(p[10]) << 8);
    ASSERT_EQ(tbr + 12, p.size());
    EXPECT_EQ(spr, static_cast<uint8_t>(p[7]));
    *text = p.substr(11, tbr);
    *last = (p[5] & 1) != 0;
  };
  std::string text;
  bool last = true;
  poll(1, &text, &last);
  EXPECT_EQ(std::string(904, 'e') + std::string(10, 'f') + "|", text);
  EXPECT_TRUE(last);
  EXPECT_EQ(6u, board.requests().size());
  std::string again;
  poll(1, &again, &last);
  EXPECT_EQ(text, again);
  EXPECT_EQ(6u, board.requests().size()) << "a resent package asks the board nothing";
  // The copy in the slot built the later packages, so it is the one destroyed here, not relay.
  bench_.manager.GetToReply()->Destroy();
}

}  // namespace
