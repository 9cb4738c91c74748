#include "simulator/pos_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/frame_builder.h"
#include "gtest/gtest.h"
#include "simulator/scripted_printer.h"

namespace {

using velqara_sim::CommandResult;
using velqara_sim::Limits;
using velqara_sim::PosDriver;
using velqara_test::kAck;
using velqara_test::kNak;
using velqara_test::kWak;
using velqara_test::Package;
using velqara_test::ScriptedPrinter;
using velqara_test::Syn;

std::string Poll(uint8_t spr) { return std::string("\x05", 1) + static_cast<char>(spr); }

// A printer that acknowledges a frame, then answers WAK to the polls for a
// spell of its clock's milliseconds before each of its packages.
class BusySpells : public velqara_sim::PrinterPort {
 public:
  BusySpells(int spell_ms, std::vector<std::string> packages)
      : spell_ms_(spell_ms), packages_(std::move(packages)) {}
  bool Write(const std::string& bytes) override {
    if (bytes[0] == 0x01) {
      waiting_ = kAck;
      spell_start_ms_ = NowMs();
    } else if (NowMs() - spell_start_ms_ < spell_ms_ || next_ >= packages_.size()) {
      waiting_ = kWak;
    } else {
      waiting_ = packages_[next_++];
      spell_start_ms_ = NowMs();
    }
    return true;
  }
  std::string Read(size_t count, int timeout_ms) override {
    if (waiting_.empty()) now_us_ += static_cast<int64_t>(timeout_ms) * 1000;
    std::string bytes = waiting_.substr(0, count);
    waiting_.erase(0, bytes.size());
    return bytes;
  }
  void Discard() override { waiting_.clear(); }
  void Pause(int ms) override { now_us_ += static_cast<int64_t>(ms) * 1000; }
  void PauseUs(int us) override { now_us_ += us; }
  int64_t NowMs() override { return now_us_ / 1000; }

 private:
  int spell_ms_;
  std::vector<std::string> packages_;
  size_t next_ = 0;
  int64_t spell_start_ms_ = 0;
  int64_t now_us_ = 0;
  std::string waiting_;
};

TEST(PosDriverTest, ExchangesAsTheProtocolAsks) {
  const int kCut = 11;
  const std::string frame = velqara_test::WireFrame(kCut, "", 1);
  std::string bad_sum = Package(1, kCut, 0, 1, 0, "x");
  bad_sum.back() = static_cast<char>(bad_sum.back() + 1);
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    std::vector<std::string> requests;  // what the driver must send, in order
    bool replied;
    std::string data;
    int packages;
    int64_t paused_us;
  } cases[] = {
      {"ACK, WAK while it runs, then the last package",
       {kAck, kWak, kWak, Package(1, kCut, 0, 1, 0, "ok|")},
       {frame, Poll(0), Poll(0), Poll(0)}, true, "ok|", 1, 250 + 250},
      {"NAK, then the frame again",
       {kNak, kAck, Package(1, kCut, 0, 1, 0, "")},
       {frame, frame, Poll(0)}, true, "", 1, 0},
      {"WAK to the frame: pause and send it again",
       {kWak, kAck, Package(1, kCut, 0, 1, 0, "")},
       {frame, frame, Poll(0)}, true, "", 1, 250},
      {"three packages pulled by SPR",
       {kAck, Package(1, kCut, 0, 0, 0, "a"), Package(1, kCut, 0, 0, 1, "b"),
        Package(1, kCut, 0, 1, 2, "c")},
       {frame, Poll(0), Poll(1), Poll(2)}, true, "abc", 3, 0},
      {"SPR 255 is followed by 0", {}, {}, true, "", 0, 0},  // filled below
      {"a damaged package is asked for again",
       {kAck, bad_sum, Package(1, kCut, 0, 1, 0, "x")},
       {frame, Poll(0), Poll(0)}, true, "x", 1, 0},
      {"an error package ends the reply",
       {kAck, Package(1, kCut, 3, 7, 0, "")},
       {frame, Poll(0)}, true, "", 1, 0},
      {"silence while polling: SYN until the printer is back, then the poll again",
       {kAck, "", "", "", Syn(1), Package(1, kCut, 0, 9, 0, "")},
       {frame, Poll(0), "\x16", "\x16", "\x16", Poll(0)}, true, "", 1, 2 * 100 * 1000},
      {"silence to the frame, and the printer never had it: the frame again",
       {"", Syn(0), kAck, Package(1, kCut, 0, 1, 0, "")},
       {frame, "\x16", frame, Poll(0)}, true, "", 1, 0},
      {"silence to the frame, but the printer took it: its reply",
       {"", Syn(1), Package(1, kCut, 0, 1, 0, "")},
       {frame, "\x16", Poll(0)}, true, "", 1, 0},
      {"refused three times", {kNak, kNak, kNak}, {frame, frame, frame}, false, "", 0, 0},
      // Never sent again blind: any other answer makes the driver ask
      // which frame the printer holds.
      {"a garbled ACK, and the printer took the frame: its reply, the frame once",
       {"\x07", Syn(1), Package(1, kCut, 0, 1, 0, "")},
       {frame, "\x16", Poll(0)}, true, "", 1, 0},
      {"noise, and the printer never had the frame: the frame again",
       {"\x86", Syn(0), kAck, Package(1, kCut, 0, 1, 0, "")},
       {frame, "\x16", frame, Poll(0)}, true, "", 1, 0},
      {"a cut refusal is no clean NAK",
       {std::string(3, '\x15'), Syn(1), Package(1, kCut, 0, 1, 0, "")},
       {frame, "\x16", Poll(0)}, true, "", 1, 0},
      {"three unclean answers give up",
       {"\x42", Syn(0), "\x86", Syn(0), std::string(3, '\x15')},
       {frame, "\x16", frame, "\x16", frame}, false, "", 0, 0},
      {"acknowledged, then lost by a cut: the frame again, once",
       {kAck, "", Syn(0), kAck, Package(1, kCut, 0, 1, 0, "")},
       {frame, Poll(0), "\x16", frame, Poll(0)}, true, "", 1, 0},
      {"a stream's empty package 0 is asked for again",
       {kAck, Package(1, kCut, 0, 0, 0, ""), Package(1, kCut, 0, 0, 0, "a"),
        Package(1, kCut, 0, 1, 1, "")},
       {frame, Poll(0), Poll(0), Poll(1)}, true, "a", 2, 250},
  };
  // SPR 255 then 0: a reply of 257 packages.
  Case& wrap = cases[4];
  wrap.answers.push_back(kAck);
  wrap.requests.push_back(frame);
  for (int i = 0; i < 257; ++i) {
    wrap.answers.push_back(Package(1, kCut, 0, i == 256 ? 1 : 0, static_cast<uint8_t>(i), "."));
    wrap.requests.push_back(Poll(static_cast<uint8_t>(i)));
  }
  wrap.data = std::string(257, '.');
  wrap.packages = 257;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPrinter printer(c.answers);
    Limits limits;
    limits.sync_attempts = 5;
    PosDriver driver(&printer, nullptr, limits);
    CommandResult result = driver.Execute(kCut, "");
    EXPECT_EQ(c.replied, result.replied) << result.failure;
    EXPECT_EQ(c.requests, printer.requests);
    EXPECT_EQ(c.data, result.data);
    EXPECT_EQ(c.packages, result.packages);
    EXPECT_EQ(c.paused_us, printer.paused_us);
  }
}

// A download that a power cut ended answers its stream's error after the
// power-on: the driver asks for it again and keeps only the whole one. A
// download error without a cut is its answer.
TEST(PosDriverTest, ADownloadThatACutEndedIsAskedAgain) {
  const int kMfd = 104;
  ScriptedPrinter printer({kAck, Package(1, kMfd, 0, 0, 0, "ab"), "", Syn(1),
                           Package(1, kMfd, 16, 20, 0, ""),  // the stream cannot go on
                           kAck, Package(2, kMfd, 0, 0, 0, "abcd"), Package(2, kMfd, 0, 1, 1, "")});
  PosDriver driver(&printer, nullptr);
  CommandResult result = driver.Execute(kMfd, "4|||");
  EXPECT_TRUE(result.replied && !result.error()) << result.failure;
  EXPECT_TRUE(result.cut);
  EXPECT_EQ("abcd", result.data);
  EXPECT_EQ(std::vector<std::string>({velqara_test::WireFrame(kMfd, "4|||", 1), Poll(0), Poll(1),
                                      "\x16", Poll(1), velqara_test::WireFrame(kMfd, "4|||", 2),
                                      Poll(0), Poll(1)}),
            printer.requests);

  // A printer back before the driver heard it silent: the stream's error
  // after its first package is the cut's mark. So for the physical dump
  // and the CF-e XML reading too.
  for (const int code : {kMfd, 286, 150}) {
    SCOPED_TRACE(code);
    ScriptedPrinter quick({kAck, Package(1, code, 0, 0, 0, "ab"), Package(1, code, 9, 15, 1, ""),
                           kAck, Package(2, code, 0, 0, 0, "abcd"),
                           Package(2, code, 0, 1, 1, "")});
    PosDriver again(&quick, nullptr);
    CommandResult whole = again.Execute(code, "4|||");
    EXPECT_TRUE(whole.replied && !whole.error()) << whole.failure;
    EXPECT_EQ("abcd", whole.data);
    EXPECT_EQ(6u, quick.requests.size());
  }

  ScriptedPrinter empty({kAck, Package(1, kMfd, 16, 34, 0, "")});  // no journal file chosen
  PosDriver plain(&empty, nullptr);
  CommandResult none = plain.Execute(kMfd, "4|||");
  EXPECT_TRUE(none.replied && none.error());
  EXPECT_EQ(2u, empty.requests.size());
}

// Acknowledged and lost by a cut while recovering: the footprint, read
// again, equals the one before, so the frame was not done and is sent again
// once.
TEST(PosDriverTest, AFrameAcknowledgedAndLostIsSentAgainOnceWhenTheFootprintStayed) {
  const int kItem = 2;
  auto capture = [](uint8_t seq, const std::string& text) {
    return std::vector<std::string>{kAck, Package(seq, 26, 0, 1, 0, text)};
  };
  std::vector<std::string> answers;
  for (uint8_t seq : {1, 2, 3}) {
    for (const std::string& a : capture(seq, "same" + std::to_string(seq % 3))) answers.push_back(a);
  }
  answers.insert(answers.end(), {kAck, "", Syn(3)});  // frame 4 acknowledged, then lost
  for (uint8_t seq : {5, 6, 7}) {
    for (const std::string& a : capture(seq, "same" + std::to_string((seq - 4) % 3))) {
      answers.push_back(a);
    }
  }
  answers.insert(answers.end(), {kAck, Package(8, kItem, 0, 1, 0, "item 1|")});
  ScriptedPrinter printer(answers);
  PosDriver driver(&printer, nullptr);
  CommandResult result = driver.ExecuteRecovering(kItem, "1|CAFE|");
  EXPECT_TRUE(result.replied && !result.error()) << result.failure;
  EXPECT_FALSE(result.recovered);
  EXPECT_EQ("item 1|", result.data);
  int item_frames = 0;
  for (const std::string& request : printer.requests) {
    if (request.size() > 2 && request[0] == 0x01 && request[2] == kItem) ++item_frames;
  }
  EXPECT_EQ(2, item_frames);
}

TEST(PosDriverTest, ErrorPackageAndStatusAndSyncReadTheirBytes) {
  ScriptedPrinter printer({kAck, Package(1, 2, 3, 7, 0, ""), Package(5, 0, 0, 0x0D, 0, ""),
                           Syn(42)});
  PosDriver driver(&printer, nullptr);
  CommandResult item = driver.Execute(2, "1|COCA|");
  EXPECT_TRUE(item.replied);
  EXPECT_TRUE(item.error());
  EXPECT_EQ(3, item.cat);
  EXPECT_EQ(7, item.ret[0]);
  CommandResult status = driver.Status();
  EXPECT_TRUE(status.replied && !status.error());
  EXPECT_EQ(0x0D, status.ret[0]);
  uint8_t seq = 0;
  EXPECT_TRUE(driver.Sync(&seq));
  EXPECT_EQ(42, seq);
  EXPECT_EQ(2, driver.next_sequence());
}

TEST(PosDriverTest, APrinterThatStaysSilentEndsTheWaitWithAFailure) {
  ScriptedPrinter printer({});
  Limits limits;
  limits.sync_attempts = 4;
  PosDriver driver(&printer, nullptr, limits);
  CommandResult result = driver.Execute(11, "");
  EXPECT_FALSE(result.replied);
  EXPECT_EQ("the printer does not answer", result.failure);
  EXPECT_EQ(1u + 4u, printer.requests.size());

  ScriptedPrinter busy(std::vector<std::string>(50, kWak));
  limits.wak_attempts = 10;
  PosDriver patient(&busy, nullptr, limits);
  EXPECT_EQ("the printer stayed busy", patient.Execute(11, "").failure);
  EXPECT_EQ(10u, busy.requests.size());
}

// The pause after a busy answer is a quarter of the time already paused
// for the command, from wak_first_pause_us up to wak_pause_ms: a reply
// ready a moment later is fetched a moment later, one ready after a long
// time at most a quarter of that time late, and a printer that stays busy
// is not polled faster than every wak_pause_ms.
TEST(PosDriverTest, TheBusyPauseFollowsTheTimeThePrinterStaysBusy) {
  const int kCut = 11;
  const std::vector<int> kRamp = {250, 250, 250, 250, 250, 312, 390, 488, 610, 762};
  struct Case {
    const char* what;
    int waks;
    int first_pause_us;
    std::vector<int> pauses_us;  // the first ones, in order
    int last_pause_us;
  } cases[] = {
      {"busy a moment", 1, 250, {250}, 250},
      {"a millisecond of short pauses, then a quarter of the time", 10, 250, kRamp, 762},
      {"a printer that stays busy, every 20 ms", 60, 250, kRamp, 20000},
      {"the fixed pause", 3, 20000, {20000, 20000, 20000}, 20000},
      {"no pause", 3, 0, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Busy to the frame and then to the polls: each has its own wait.
    std::vector<std::string> answers(static_cast<size_t>(c.waks), kWak);
    answers.push_back(kAck);
    answers.insert(answers.end(), static_cast<size_t>(c.waks), kWak);
    answers.push_back(Package(1, kCut, 0, 1, 0, "ok|"));
    ScriptedPrinter printer(answers);
    Limits limits;
    limits.wak_first_pause_us = c.first_pause_us;
    PosDriver driver(&printer, nullptr, limits);
    EXPECT_EQ("ok|", driver.Execute(kCut, "").data);
    ASSERT_EQ(static_cast<size_t>(2 * c.waks), printer.pauses_us.size());
    for (int round = 0; round < 2; ++round) {
      std::vector<int> pauses(printer.pauses_us.begin() + round * c.waks,
                              printer.pauses_us.begin() + (round + 1) * c.waks);
      EXPECT_EQ(c.last_pause_us, pauses.back());
      pauses.resize(c.pauses_us.size());
      EXPECT_EQ(c.pauses_us, pauses);
    }
    EXPECT_EQ(0, printer.paused_ms);
  }
}

// A printer that never answers the data capture (silent, or started
// without its executor) fails a recovering command within the SYN wait,
// not after every SYN attempt of every capture.
TEST(PosDriverTest, ACommandRecoveringOnASilentPrinterGivesUpWithinTheSynWait) {
  ScriptedPrinter printer({});
  Limits limits;
  PosDriver driver(&printer, nullptr, limits);
  CommandResult result = driver.ExecuteRecovering(11, "");
  EXPECT_FALSE(result.replied);
  EXPECT_EQ("the data capture does not answer", result.failure);
  EXPECT_LE(printer.NowMs(), 2 * limits.sync_wait_ms);
}

// SYN attempts stop once they went on for sync_wait_ms, the last answer's
// wait cut to the time left, however many attempts remain.
TEST(PosDriverTest, SynchronisationGivesUpOnASilentPrinterWithinItsWait) {
  ScriptedPrinter printer({});
  Limits limits;  // 2 s for an answer, 100 ms between attempts, 600 attempts
  limits.sync_wait_ms = 5000;
  PosDriver driver(&printer, nullptr, limits);
  uint8_t seq = 0;
  EXPECT_FALSE(driver.Resynchronise(&seq));
  // SYN at 0 (silent to 2000), at 2100 (to 4100), at 4200 (800 ms left).
  EXPECT_EQ(3u, printer.requests.size());
  EXPECT_EQ(2000 + 2000 + 800, printer.silent_ms);
  EXPECT_EQ(300, printer.paused_ms);
}

TEST(PosDriverTest, LogsEveryAnswerOnALineOfItsOwn) {
  ScriptedPrinter printer({kNak, kAck, kWak, Package(1, 11, 0, 1, 0, std::string("a\x01\xE7", 3))});
  char* text = nullptr;
  size_t size = 0;
  FILE* log = open_memstream(&text, &size);
  ASSERT_NE(nullptr, log);
  PosDriver driver(&printer, log);
  driver.Execute(11, "");
  fclose(log);
  std::string logged(text, size);
  free(text);
  // Bytes only as printable ASCII and escapes.
  for (char c : logged) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << logged;
  for (const char* line : {"<- NAK cat=15 ret0=2\n", "<- ACK\n", "<- WAK cat=0 ret0=1\n",
                           "<- package seq=1 cmd=11 cat=0 ret=1,0,0,0 tbr=3 a\\x01\\xE7\n"}) {
    EXPECT_NE(std::string::npos, logged.find(line)) << line << "\nin\n" << logged;
  }
}

// The status poll outside a command asks for the package the printer
// holds ready: a poll of any other SPR after a reply of several packages
// gets WAK for ever.
TEST(PosDriverTest, StatusAsksForThePackageThePrinterHoldsReady) {
  const int kTdm = 105;
  struct Case {
    const char* what;
    std::vector<std::string> reply;  // the command's answers
    uint8_t status_spr;              // the SPR status asks for
    std::string ready;               // the package the printer holds
  } cases[] = {
      {"nothing read yet", {}, 0, Package(0, kTdm, 0, 1, 0, "")},
      {"a reply of one package", {kAck, Package(1, kTdm, 0, 1, 0, "")}, 0,
       Package(1, kTdm, 0, 1, 0, "")},
      {"a stream of three packages",
       {kAck, Package(1, kTdm, 0, 0, 0, "a"), Package(1, kTdm, 0, 0, 1, "b"),
        Package(1, kTdm, 0, 1, 2, "c")},
       2, Package(1, kTdm, 0, 1, 2, "c")},
      {"a stream ended by its error",
       {kAck, Package(1, kTdm, 0, 0, 0, "a"), Package(1, kTdm, 16, 34, 0, "")}, 0,
       Package(1, kTdm, 16, 34, 0, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> answers = c.reply;
    answers.insert(answers.end(), {c.ready, c.ready});
    ScriptedPrinter printer(answers);
    Limits limits;
    limits.recovery_attempts = 1;
    PosDriver driver(&printer, nullptr, limits);
    if (!c.reply.empty()) driver.Execute(kTdm, "3|||");
    for (int again = 0; again < 2; ++again) {
      const size_t asked = printer.requests.size();
      CommandResult status = driver.Status();
      EXPECT_TRUE(status.replied) << status.failure;
      ASSERT_EQ(asked + 1, printer.requests.size());
      EXPECT_EQ(Poll(c.status_spr), printer.requests.back());
      EXPECT_EQ(kTdm, status.code);
    }
  }
}

// WAKs in a row end after busy_wait_ms of the port's clock, to a frame as
// to the polls, with the last WAK's bytes; a package between them starts
// the wait again.
TEST(PosDriverTest, APrinterBusyForEverIsGivenUpAfterTheBusyWait) {
  const std::string kBusy("\x11\x07\x09\x00\x00\x00", 6);  // WAK, CAT 7, RET0 9
  Limits limits;
  limits.busy_wait_ms = 5000;
  limits.wak_attempts = 1000000;

  ScriptedPrinter frame_busy(std::vector<std::string>(2000, kBusy));
  PosDriver driver(&frame_busy, nullptr, limits);
  CommandResult result = driver.Execute(11, "");
  EXPECT_FALSE(result.replied);
  EXPECT_EQ(0u, result.failure.find(
                    "the printer stayed busy: it answered WAK (CAT 7 RET0 9) for 5."))
      << result.failure;
  EXPECT_GE(frame_busy.NowMs(), 5000);
  EXPECT_LE(frame_busy.NowMs(), 5000 + limits.wak_pause_ms);

  ScriptedPrinter poll_busy(std::vector<std::string>(2000, kWak));
  PosDriver poller(&poll_busy, nullptr, limits);
  CommandResult status = poller.Status();
  EXPECT_FALSE(status.replied);
  EXPECT_EQ(0u, status.failure.find(
                    "the printer stayed busy: it answered WAK (CAT 0 RET0 1) for 5."))
      << status.failure;
  EXPECT_LE(poll_busy.NowMs(), 5000 + limits.wak_pause_ms);

  // Busy 4 s before each of two packages: 8 s in all, never 5 in a row.
  BusySpells spells(4000, {Package(1, 11, 0, 0, 0, "a"), Package(1, 11, 0, 1, 1, "b")});
  PosDriver patient(&spells, nullptr, limits);
  CommandResult whole = patient.Execute(11, "");
  EXPECT_TRUE(whole.replied) << whole.failure;
  EXPECT_EQ("ab", whole.data);
  EXPECT_GE(spells.NowMs(), 8000);
}

// A printer that answers WAK for ever on a real pty: the driver gives up
// once the busy wait has passed, with its reason.
TEST(PosDriverTest, APrinterAnsweringWakForEverOnAPtyIsGivenUp) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  const int slave = velqara_sim::OpenRawTerminal(ptsname(master));
  ASSERT_GE(slave, 0);
  struct termios raw;
  ASSERT_EQ(0, tcgetattr(master, &raw));
  cfmakeraw(&raw);
  tcsetattr(master, TCSANOW, &raw);
  std::atomic<bool> stop{false};
  std::atomic<int> waks{0};
  std::thread printer([&] {
    char bytes[256];
    while (!stop) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 20) != 1 || read(master, bytes, sizeof(bytes)) <= 0) continue;
      if (write(master, kWak.data(), kWak.size()) == static_cast<ssize_t>(kWak.size())) ++waks;
    }
  });
  velqara_sim::DescriptorPort port(slave);
  Limits limits;
  limits.busy_wait_ms = 300;
  PosDriver driver(&port, nullptr, limits);
  const auto start = std::chrono::steady_clock::now();
  CommandResult status = driver.Status();
  const auto waited_us = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start).count();
  stop = true;
  printer.join();
  close(slave);
  close(master);
  EXPECT_FALSE(status.replied);
  EXPECT_EQ(0u, status.failure.find(
                    "the printer stayed busy: it answered WAK (CAT 0 RET0 1) for 0.3"))
      << status.failure;
  // The driver counts whole milliseconds of the monotonic clock: its 300
  // may be 299 and a fraction.
  EXPECT_GT(waited_us, 299000);
  // Given up at its limit, not at the default one (a minute).
  EXPECT_LT(waited_us / 1000, Limits().busy_wait_ms / 2);
  EXPECT_GT(waks.load(), 1);
}

}  // namespace
