#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/own_command_areas.h"
#include "commands/scripted_channel.h"
#include "firmware/reply_bench.h"
#include "gtest/gtest.h"

namespace {

using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;
using velqara_test::TestCommandManager;

// A reading bench: the manager's reply-stream device holds `text` in a
// stream that has ended (or is still being printed).
class ReportStreamTest : public ::testing::Test {
 protected:
  ReportStreamTest() {
    bench_.manager.SetFillReplyPrinterDevice(&stream_);
    stream_.SetWaitMilliseconds(0);
  }
  void Stream(const std::string& text, bool ended) {
    storage_.assign(text.size() + 8192, '\0');
    ASSERT_EQ(1, stream_.StartStream(&storage_[0], static_cast<uint32_t>(storage_.size()),
                                     nullptr));
    ASSERT_EQ(static_cast<int>(text.size()),
              stream_.write(reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size())));
    if (ended) stream_.EndStream();
  }
  static bool Last(const Package& p) { return p.cat == 0 && (p.ret[0] & 1) != 0; }

  ReplyBench bench_;
  FillReplyPrinterDevice stream_;
  std::vector<char> storage_;
};

TEST_F(ReportStreamTest, TheStatusAloneOnPaperAfterAPowerFailureOrAnError) {
  Stream("text that must not be sent", true);
  Rig<CmdLeituraX> paper(CMD_LEITURA_X, IMPRESSAO);
  Rig<CmdLeituraMF> after_power_failure(CMD_LEITURA_MF);
  after_power_failure.m_eMidia = ARQUIVO;
  after_power_failure.SetStatusCmd(CMD_REPLY_ON_POWERFAIL);
  Rig<CmdLeituraX> failed(CMD_LEITURA_X, ARQUIVO);
  failed.Outcome(ERR_SEM_PAPEL);
  for (Command* reading : std::vector<Command*>{&paper, &after_power_failure, &failed}) {
    SCOPED_TRACE(reading->GetCmdType());
    Package p = bench_.Reply(*reading, 2);
    EXPECT_EQ(1, p.result);
    EXPECT_EQ("", p.text);
    if (reading == &failed) {
      EXPECT_EQ(12, p.cat);
    } else {
      EXPECT_TRUE(Last(p));
      EXPECT_EQ(2, p.ret[2]);
    }
  }
}

TEST_F(ReportStreamTest, PartsOfAtMost4096BytesThenAnEmptyLastPackage) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += static_cast<char>('A' + i % 26);
  Stream(text, true);
  Rig<CmdLeituraMF> reading(CMD_LEITURA_MF);
  reading.m_eMidia = ARQUIVO;
  Package second = bench_.Reply(reading, 2);
  Package third = bench_.Reply(reading, 3);
  Package end = bench_.Reply(reading, 4);
  EXPECT_EQ(text.substr(0, 4096), second.text);
  EXPECT_EQ(text.substr(4096), third.text);
  EXPECT_FALSE(Last(second));
  EXPECT_FALSE(Last(third));
  EXPECT_EQ(3, third.ret[2]);
  EXPECT_EQ("", end.text);
  EXPECT_TRUE(Last(end));
}

TEST_F(ReportStreamTest, NothingPendingWhilePrintingBuildsNoPackageButPackageZero) {
  Stream("", false);
  Rig<CmdLeituraX> reading(CMD_LEITURA_X, ARQUIVO);
  Package poll = bench_.Reply(reading, 5);
  EXPECT_EQ(0, poll.result);
  EXPECT_FALSE(poll.built);  // the host gets WAK and asks again
  // The executor's first call, before the report is printed: an empty
  // package that is not the last one.
  Package first = bench_.Reply(reading, 0);
  EXPECT_EQ(1, first.result);
  EXPECT_TRUE(first.built);
  EXPECT_EQ("", first.text);
  EXPECT_FALSE(Last(first));
  // Printed later, the text arrives with the next poll.
  stream_.write(reinterpret_cast<const uint8_t*>("LEITURA X"), 9);
  EXPECT_EQ("LEITURA X", bench_.Reply(reading, 1).text);
}

TEST_F(ReportStreamTest, AReadingThatLostBytesEndsWithAPrintFailure) {
  // A stream of 100 bytes that the host never empties: the writer gives up
  // and the bytes are discarded.
  storage_.assign(101, '\0');
  ASSERT_EQ(1, stream_.StartStream(&storage_[0], 101, nullptr));
  const std::string text(150, 'x');
  stream_.write(reinterpret_cast<const uint8_t*>(text.data()), 100);
  stream_.write(reinterpret_cast<const uint8_t*>(text.data()), 50);
  stream_.EndStream();
  ASSERT_EQ(FillReplyPrinterDevice::PRINT_FAILED, stream_.GetStreamStatus());
  Rig<CmdLeituraX> reading(CMD_LEITURA_X, ARQUIVO);
  Package taken = bench_.Reply(reading, 1);  // what was written after the reset
  EXPECT_EQ(std::string(50, 'x'), taken.text);
  Package end = bench_.Reply(reading, 2);
  EXPECT_EQ(1, end.result);
  EXPECT_EQ(16, end.cat);
  EXPECT_EQ(13, end.ret[0]);  // ERR_FALHA_IMPRESSAO
}

// The test's reply-stream device: the report's first line waits at the
// gate until the test opens it, so that the host's poll falls between the
// start of the stream and its first part.
class PausingStream : public FillReplyPrinterDevice {
 public:
  int PrintString(const char* text, int size) override {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      started_ = true;
      changed_.notify_all();
      changed_.wait(hold, [this] { return open_; });
    }
    return FillReplyPrinterDevice::PrintString(text, size);
  }
  void AwaitFirstLine() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return started_; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool open_ = false;
};

// A reading to a file as the executor runs it: its first reply before the
// print step, then the stream, printed by its own thread. The host polls
// between the stream's start and its first part, then, as the polling
// rules say, for each package in turn: the whole text arrives.
template <class Reading>
void TheHostsPollBeforeTheFirstPartLosesNothing(Reading* reading) {
  TestCommandManager manager;
  velqara_test::ScriptedChannel channel;
  PausingStream stream;
  manager.SetCommInterface(&channel);
  manager.SetFillReplyPrinterDevice(&stream);
  stream.SetWaitMilliseconds(0);
  ModeManagerRecord().m_Mode = MODE_MO;
  ProtocoloRespostaFisco* reply = manager.GetReplyProtocol();
  auto poll = [&](BYTE spr) {
    CmdSolicitaStatus request(spr);
    request.SetCmdManager(&manager);
    return request.FillReply(0);
  };

  reading->SetCmdManager(&manager);
  ASSERT_EQ(1, manager.AppendCmdToExecQueue(reading, sizeof(Reading)));
  Command* running = manager.HeadExec();
  {
    CommandLock lock;
    reply->SetWaiting();  // admitted
  }
  ASSERT_EQ(1, running->FillReply(0));  // the executor's first reply, before printing
  manager.CopyToReply(running);
  {
    CommandLock lock;
    reply->SetReady();
  }
  std::vector<char> storage(8192);
  ASSERT_EQ(1, stream.StartStream(&storage[0], static_cast<uint32_t>(storage.size()), running));
  running->SetFillReply(0);
  manager.CopyToReply(running);

  std::string text;
  for (int line = 0; line < 150; ++line) text += "LINE " + std::to_string(1000 + line) + " OF THE READING AS A FILE\n";
  ASSERT_LT(text.size(), storage.size() - 1);
  std::thread print([&] {
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at) + 1;
      stream.PrintString(text.c_str() + at, static_cast<int>(end - at));
      at = end;
    }
    stream.EndStream();
  });
  // The host: each package taken moves it on to the next SPR.
  std::string received;
  BYTE spr = 0;
  bool last = false;
  auto take = [&] {
    channel.sent.clear();
    if (poll(spr) != 1) return false;
    const std::string& package = channel.sent;
    EXPECT_GE(package.size(), 12u);
    if (package.size() < 12) return false;
    EXPECT_EQ(0, package[reply_format::kCat]);
    EXPECT_EQ(spr, static_cast<BYTE>(package[reply_format::kRet + 2]));
    const size_t tbr = static_cast<BYTE>(package[reply_format::kTbr]) |
                       (static_cast<BYTE>(package[reply_format::kTbr + 1]) << 8);
    received += package.substr(reply_format::kData, tbr);
    last = (package[reply_format::kRet] & reply_format::kStatusLastPackage) != 0;
    ++spr;
    return true;
  };
  stream.AwaitFirstLine();
  // The stream has started; its first part is not there yet: WAK.
  EXPECT_FALSE(take());
  EXPECT_FALSE(take());
  stream.Open();
  print.join();
  for (int polls = 0; polls < 10 && !last; ++polls) EXPECT_TRUE(take());
  EXPECT_TRUE(last);
  EXPECT_EQ(text, received);
  manager.ReleaseCommand(running);
  ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(0);
}

TEST(ReportStreamWindowTest, TheXReadingsFirstPartIsNeverPassedOver) {
  Rig<CmdLeituraX> reading(CMD_LEITURA_X, ARQUIVO);
  TheHostsPollBeforeTheFirstPartLosesNothing(&reading);
}

TEST(ReportStreamWindowTest, TheFiscalMemoryReadingsFirstPartIsNeverPassedOver) {
  Rig<CmdLeituraMF> reading(CMD_LEITURA_MF);
  reading.m_eMidia = ARQUIVO;
  TheHostsPollBeforeTheFirstPartLosesNothing(&reading);
}

}  // namespace
