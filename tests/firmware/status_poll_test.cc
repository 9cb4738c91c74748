#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "commands/own_command_areas.h"
#include "commands/scripted_channel.h"
#include "commands/test_command_manager.h"
#include "firmware/reply_bench.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "platform/os/kernel.h"

namespace {

using velqara_test::Rig;
using velqara_test::ScriptedChannel;
using velqara_test::TestCommandManager;

constexpr int kSlotSeq = Rig<CmdAbreGaveta>::kSeq;  // the slot command's frame sequence
constexpr BYTE kPackageSeq = 0x33;  // the buffered package's sequence byte

// What the reply slot holds.
enum Slot {
  kEmpty,     // nothing the host may fetch
  kReady,     // a command whose next part is always ready (status-only)
  kNotReady,  // a reading to a file whose report is still being printed
  kCut,       // as kReady, marked at start-up as cut by a power failure
};

// The reply protocol in a given state with a package whose SPR is given
// (an error package when `error`), and the reply slot.
class PollBench {
 public:
  PollBench(EEstadoResposta state, BYTE current, Slot slot, bool error = false) {
    manager.SetCommInterface(&channel);
    manager.SetFillReplyPrinterDevice(&stream);
    ModeManagerRecord().m_Mode = MODE_MO;
    if (state != NAO_INICIALIZADO) {
      const BYTE ret[4] = {0, 0, current, 0};
      reply()->SetPackageBuffer(kPackageSeq, CMD_ABRE_GAVETA, error ? 16 : 0, ret, 0, nullptr);
      reply()->SetReady();
      if (state == AGUARDANDO) reply()->SetWaiting();
    }
    if (slot == kReady || slot == kCut) {
      Rig<CmdAbreGaveta> drawer(CMD_ABRE_GAVETA);
      drawer.SetCmdManager(&manager);
      manager.CopyToReply(&drawer);
      if (slot == kCut) manager.UpdateStatusOfCommandToReply(CMD_REPLY_ON_POWERFAIL);
    } else if (slot == kNotReady) {
      static char text[8192];
      stream.StartStream(text, sizeof text, nullptr);  // printing, nothing pending
      Rig<CmdLeituraX> reading(CMD_LEITURA_X, ARQUIVO);
      reading.SetCmdManager(&manager);
      manager.CopyToReply(&reading);
    }
  }
  ~PollBench() { ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(0); }

  ProtocoloRespostaFisco* reply() { return manager.GetReplyProtocol(); }
  std::string Buffered() {
    velqara_test::OwnCommandAreas areas;
    return std::string(reinterpret_cast<const char*>(reply()->GetBuffer()),
                       static_cast<size_t>(reply()->GetTbr() + reply_format::kFraming));
  }

  BOOL Poll(BYTE spr) {
    CmdSolicitaStatus poll(spr);
    poll.SetCmdManager(&manager);
    return poll.FillReply(0);
  }
  BOOL Sync() {
    CmdSolicitaSincronismo sync;
    sync.SetCmdManager(&manager);
    return sync.FillReply(0);
  }

  TestCommandManager manager;
  ScriptedChannel channel;
  FillReplyPrinterDevice stream;
};

TEST(StatusPollTest, TheRequestsSprAgainstTheReplyState) {
  velqara_test::OwnCommandAreas areas;
  enum Sent { kNothing, kSame, kNext, kStatusOnly };
  struct Case {
    const char* name;
    EEstadoResposta state;
    BYTE current;
    Slot slot;
    bool error;
    BYTE spr;
    BOOL result;
    Sent sent;
  } cases[] = {
      {"repeated SPR resends", PRONTO, 7, kReady, false, 7, 1, kSame},
      {"next SPR builds the next part", PRONTO, 7, kReady, false, 8, 1, kNext},
      {"an SPR two ahead", PRONTO, 7, kReady, false, 9, 0, kNothing},
      {"an older SPR", PRONTO, 7, kReady, false, 3, 0, kNothing},
      {"running: repeated SPR", AGUARDANDO, 7, kReady, false, 7, 0, kNothing},
      {"running: next SPR", AGUARDANDO, 7, kReady, false, 8, 0, kNothing},
      {"nothing built, SPR 1", NAO_INICIALIZADO, 0, kReady, false, 1, 1, kNext},
      {"nothing built, another SPR", NAO_INICIALIZADO, 0, kReady, false, 5, 1, kStatusOnly},
      {"255 wraps to 0", PRONTO, 255, kReady, false, 0, 1, kNext},
      {"empty reply slot", PRONTO, 7, kEmpty, false, 8, 0, kNothing},
      {"next part not ready", PRONTO, 7, kNotReady, false, 8, 0, kNothing},
      // Nothing was built: the reply stays unprepared, so that a poll with
      // another SPR still gets the status rather than an empty buffer.
      {"nothing built, next part not ready", NAO_INICIALIZADO, 0, kNotReady, false, 1, 0, kNothing},
      {"after an error package the SPR is 0", PRONTO, 7, kReady, true, 1, 1, kNext},
      // The packages a poll builds are not sealed: after a power failure
      // the host may be ahead of the package the start found. The cut
      // command ends its reply rather than leave the host at WAK.
      {"cut: an SPR two ahead", PRONTO, 7, kCut, false, 9, 1, kNext},
      {"cut: an older SPR", PRONTO, 7, kCut, false, 3, 1, kNext},
      {"cut: running", AGUARDANDO, 7, kCut, false, 9, 0, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollBench bench(c.state, c.current, c.slot, c.error);
    const std::string before = bench.Buffered();
    EXPECT_EQ(c.result, bench.Poll(c.spr));
    const std::string& sent = bench.channel.sent;
    switch (c.sent) {
      case kNothing:
        EXPECT_EQ("", sent);
        EXPECT_EQ(before, bench.Buffered());
        EXPECT_EQ(c.state, bench.reply()->GetState());
        break;
      case kSame:
        EXPECT_EQ(before, sent);
        break;
      case kNext:
        // The slot command's package for this SPR, ready, sent whole.
        ASSERT_EQ(12u, sent.size());
        EXPECT_EQ(kSlotSeq, static_cast<BYTE>(sent[1]));
        EXPECT_EQ(CMD_ABRE_GAVETA, static_cast<BYTE>(sent[2]));
        EXPECT_EQ(0, sent[4]);
        EXPECT_EQ(c.spr, static_cast<BYTE>(sent[7]));
        EXPECT_EQ(PRONTO, bench.reply()->GetState());
        EXPECT_EQ(c.spr, bench.reply()->GetCurrentSpr());
        break;
      case kStatusOnly:
        ASSERT_EQ(12u, sent.size());
        EXPECT_EQ(0, sent[1]);
        EXPECT_EQ(reply_format::kStatusLastPackage, sent[5] & reply_format::kStatusLastPackage);
        EXPECT_EQ(NAO_INICIALIZADO, bench.reply()->GetState());
        break;
    }
  }
}

TEST(StatusPollTest, SynchronisationAnswersTheSequenceInUse) {
  struct Case {
    const char* name;
    EEstadoResposta state;
    Slot slot;
    std::string sent;
  } cases[] = {
      {"a ready package", PRONTO, kReady, std::string("\x16\x33", 2)},
      {"the reply-slot command", AGUARDANDO, kReady, std::string("\x16\x21", 2)},
      {"nothing at all", NAO_INICIALIZADO, kEmpty, std::string("\x16\x00", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollBench bench(c.state, 0, c.slot);
    EXPECT_EQ(1, bench.Sync());
    EXPECT_EQ(c.sent, bench.channel.sent);
  }
  PollBench unwired(PRONTO, 0, kReady);
  unwired.manager.SetCommInterface(nullptr);
  EXPECT_EQ(0, unwired.Sync());
}

// A frame acknowledged and then dropped by a restart of the queues (a
// power cut before its run was sealed): the host polls its reply from
// package 0 on and must get an answer, never WAK for ever. The package the
// protocol still holds may be a later one of a longer reply (a journal
// download's last): it cannot stand as the answer to that poll.
TEST(StatusPollTest, TheFirstPollAfterADroppedFrameIsAnswered) {
  velqara_test::OwnCommandAreas areas;
  struct Case {
    const char* name;
    BYTE current;  // the SPR of the package buffered before the frame
    bool error;
    BYTE seq;  // the sequence byte of the package the poll gets
  } cases[] = {
      {"an earlier one-package reply stands", 0, false, kPackageSeq},
      {"an earlier error package stands", 4, true, kPackageSeq},
      {"the last package of an earlier download", 1, false, 0},
      {"a middle package of an earlier download", 7, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollBench bench(AGUARDANDO, c.current, kEmpty, c.error);
    bench.reply()->Settle();
    EXPECT_EQ(1, bench.Poll(0));
    const std::string& sent = bench.channel.sent;
    ASSERT_EQ(12u, sent.size());
    EXPECT_EQ(c.seq, static_cast<BYTE>(sent[1]));
    if (c.seq == 0) {  // the status-only package, marked last
      EXPECT_EQ(reply_format::kStatusLastPackage, sent[5] & reply_format::kStatusLastPackage);
    }
  }
}

// A command with the frame sequence of the test's choosing (-1: one of the
// firmware's own, without a frame).
class SequencedCommand : public CmdUnknown {
 public:
  explicit SequencedCommand(int seq) { m_iCmdSeq = seq; }
  COMMAND_IN_PLACE_COPY(SequencedCommand)
};

// A frame admitted is the one the printer holds, before its reply shows it
// and across a power failure: answering the reply before it would have the
// host send the frame again. A command without a frame answers 0, never a
// sequence a frame may carry.
TEST(StatusPollTest, SynchronisationAnswersTheFrameHeldBeforeItsReply) {
  struct Case {
    const char* name;
    EEstadoResposta state;
    bool queued;           // a host frame of sequence 0x44 in the execution queue
    bool frameless_slot;   // the reply slot holds a command without a frame
    std::string sent;
  } cases[] = {
      {"queued after a ready reply", PRONTO, true, false, std::string("\x16\x44", 2)},
      {"queued, its reply not begun", AGUARDANDO, true, false, std::string("\x16\x44", 2)},
      {"a command without a frame in the slot", AGUARDANDO, false, true, std::string("\x16\x00", 2)},
      {"the ready reply, nothing queued", PRONTO, false, true, std::string("\x16\x33", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollBench bench(c.state, 0, kReady);
    if (c.frameless_slot) {
      SequencedCommand internal(-1);
      bench.manager.CopyToReply(&internal);
    }
    if (c.queued) {
      SequencedCommand frame(0x44);
      ASSERT_EQ(1, bench.manager.AppendCmdToExecQueue(&frame, sizeof(frame)));
    }
    EXPECT_EQ(1, bench.Sync());
    EXPECT_EQ(c.sent, bench.channel.sent);
  }
}

// A channel that notes, at each send, whether its thread held the command
// lock (CommandLock counts itself as a no-wait lock on its thread).
class LockNotingChannel : public ScriptedChannel {
 public:
  int Send(const uint8_t* bytes, int count) override {
    under_lock.push_back(VyrNoWaitLocksHeld() > 0);
    return ScriptedChannel::Send(bytes, count);
  }
  std::vector<bool> under_lock;
};

// A reply-slot command whose next package notes whether it was built
// under the command lock.
class NextPartCommand : public CmdUnknown {
 public:
  BOOL FillReply(BYTE spr) override {
    built_under_lock = VyrNoWaitLocksHeld() > 0;
    FillReplyProtocolBuffer(CMD_ABRE_GAVETA, spr, 0, nullptr, 1);
    return 1;
  }
  COMMAND_IN_PLACE_COPY(NextPartCommand)
  static bool built_under_lock;
};
bool NextPartCommand::built_under_lock = true;

// The reply protocol's buffer goes out to the host under the command lock,
// so the executor cannot rewrite it half sent; the slot's next package is
// built without it (a package may ask the journal's thread for its part).
TEST(StatusPollTest, PackagesGoOutUnderTheCommandLockAndAreBuiltOutsideIt) {
  struct Case {
    const char* name;
    EEstadoResposta state;
    BYTE spr;
  } cases[] = {
      {"the ready package again", PRONTO, 0},
      {"the slot's next package", PRONTO, 1},
      {"the status-only package", NAO_INICIALIZADO, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCommandManager manager;
    LockNotingChannel channel;
    manager.SetCommInterface(&channel);
    NextPartCommand slot;
    manager.CopyToReply(&slot);
    if (c.state == PRONTO) {
      const BYTE ret[4] = {0, 0, 0, 0};
      CommandLock lock;
      manager.GetReplyProtocol()->SetPackageBuffer(kPackageSeq, CMD_ABRE_GAVETA, 0, ret, 0,
                                                   nullptr);
      manager.GetReplyProtocol()->SetReady();
    }
    NextPartCommand::built_under_lock = true;
    CmdSolicitaStatus poll(c.spr);
    poll.SetCmdManager(&manager);
    EXPECT_EQ(1, poll.FillReply(0));
    EXPECT_EQ(std::vector<bool>{true}, channel.under_lock);
    EXPECT_EQ(0, VyrNoWaitLocksHeld());
    if (c.spr == 1) {
      EXPECT_FALSE(NextPartCommand::built_under_lock);
    }
  }
}

}  // namespace
