#include <string>
#include <vector>

#include "firmware/reply_bench.h"
#include "gtest/gtest.h"

namespace {

using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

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

}  // namespace
