// The wait for the RTD after a Z reduction, on a fixed clock with a device
// double that records what reaches "etp1": the exact JSON line, one line
// per newly elapsed second, a second start ignored, the time-out, sending
// switched off, and the default time-out read from a fiscal memory without
// a tax-authority register.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/fiscal_commands.h"
#include "live_services/waiting_rtd_command.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/clock.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "storage/mf_manager.h"

namespace {

std::vector<std::string>* g_lines = nullptr;
int g_open_answer = 0;

int OpenDevice(const char* path, unsigned) {
  return std::string(path) == "etp1" ? g_open_answer : -2;
}
int WriteDevice(int, const void* buf, unsigned len, unsigned) {
  g_lines->emplace_back(static_cast<const char*>(buf), len);
  return static_cast<int>(len);
}
int CloseDevice(int) { return 0; }

class WaitingRtdTest : public ::testing::Test {
 protected:
  WaitingRtdTest() : clock_(4, 3, 2024, 22, 0, 0) {
    g_lines = &lines_;
    g_open_answer = 0;
    static const RtdDeviceOps ops = {OpenDevice, WriteDevice, CloseDevice};
    velqara::ChangeBoard(&velqara::Board::rtd_device, &ops);
    saved_timeout_ = WaitingRtdCommand::getTimeoutRtdSeconds();
    WaitingRtdCommand::setTimeoutRtdSeconds(60);
    wait_ = WaitingRtdCommand::getInstance();
    wait_->stopCount();
  }
  ~WaitingRtdTest() override {
    wait_->stopCount();
    WaitingRtdCommand::setTimeoutRtdSeconds(saved_timeout_);
    velqara::ChangeBoard(&velqara::Board::rtd_device, nullptr);
    g_lines = nullptr;
  }

  // The clock at 22:00 plus `seconds`, then one tick.
  void TickAt(int seconds) {
    velqara::FixLocalClock(4, 3, 2024, 22, seconds / 60, seconds % 60);
    wait_->tickSecond();
  }

  velqara::ScopedFixedClock clock_;
  std::vector<std::string> lines_;
  uint32_t saved_timeout_ = 0;
  WaitingRtdCommand* wait_ = nullptr;
};

TEST_F(WaitingRtdTest, WritesOneExactJsonLinePerNewlyElapsedSecond) {
  EXPECT_EQ(0, wait_->startCount(123, 1));
  TickAt(45);
  TickAt(45);
  TickAt(46);
  ASSERT_EQ(2u, lines_.size());
  EXPECT_EQ("{\"class\":\"corvella.model.CrzModel\",\"crz\":123,\"timeout\":45,\"version\":1}",
            lines_[0]);
  EXPECT_EQ("{\"class\":\"corvella.model.CrzModel\",\"crz\":123,\"timeout\":46,\"version\":1}",
            lines_[1]);
  EXPECT_EQ(1, wait_->IsActive());
}

TEST_F(WaitingRtdTest, AStartForAnotherCRZWhileWaitingIsIgnored) {
  ASSERT_EQ(0, wait_->startCount(6, 1));
  TickAt(10);
  EXPECT_EQ(0, wait_->startCount(7, 1));
  EXPECT_EQ(6, wait_->GetCrz());
  TickAt(11);
  ASSERT_EQ(2u, lines_.size());
  // The running wait kept its start: 11 seconds elapsed, not 1.
  EXPECT_NE(std::string::npos, lines_[1].find("\"crz\":6,\"timeout\":11,"));
}

TEST_F(WaitingRtdTest, EndsAtTheFirstTickPastTheTimeOutAfterWritingThatSecond) {
  ASSERT_EQ(0, wait_->startCount(9, 1));
  TickAt(30);
  TickAt(59);
  EXPECT_EQ(1, wait_->IsActive());
  TickAt(61);
  EXPECT_EQ(0, wait_->IsActive());
  ASSERT_EQ(3u, lines_.size());
  EXPECT_NE(std::string::npos, lines_[2].find("\"timeout\":61,"));
  TickAt(62);
  EXPECT_EQ(3u, lines_.size());
}

TEST_F(WaitingRtdTest, WithoutSendingOrADeviceTheWaitRunsButNothingIsWritten) {
  ASSERT_EQ(0, wait_->startCount(9, 0));
  TickAt(5);
  EXPECT_EQ(1, wait_->IsActive());
  wait_->stopCount();
  g_open_answer = -5;
  ASSERT_EQ(0, wait_->startCount(9, 1));
  TickAt(6);
  EXPECT_TRUE(lines_.empty());
  // Started at second 5: the time-out is reached at 65.
  TickAt(65);
  EXPECT_EQ(0, wait_->IsActive());
}

TEST_F(WaitingRtdTest, ATimeOutOfZeroEndsTheWaitAtTheFirstTick) {
  WaitingRtdCommand::setTimeoutRtdSeconds(0);
  ASSERT_EQ(0, wait_->startCount(9, 1));
  TickAt(0);
  EXPECT_EQ(0, wait_->IsActive());
}

TEST(WaitingRtdLoadTest, WithoutATaxAuthorityRegisterTheTimeOutIsSixtySeconds) {
  OwnModel own;
  velqara::MemoryFileSystem fs;
  velqara::ScopedMemoryFileSystem install(&fs);
  ASSERT_TRUE(install.installed());
  ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel);
  model->Init(1);
  FiscalDataController fdc;
  fdc.Init(model.get());
  const uint32_t saved = WaitingRtdCommand::getTimeoutRtdSeconds();
  WaitingRtdCommand::setTimeoutRtdSeconds(5);
  WaitingRtdCommand::loadRtdFromMf(&fdc);
  EXPECT_EQ(60u, WaitingRtdCommand::getTimeoutRtdSeconds());
  // A programmed time-out is read back from the register stored live.
  CmdProgramaTimeoutRtd program;
  program.m_TimeoutRtdSecs = 90;
  program.SetFDController(&fdc);
  program.SetInstanceType(IT_EXEC_NORMAL);
  ASSERT_EQ(1, program.Fiscal());
  WaitingRtdCommand::setTimeoutRtdSeconds(5);
  WaitingRtdCommand::loadRtdFromMf(&fdc);
  EXPECT_EQ(90u, WaitingRtdCommand::getTimeoutRtdSeconds());
  WaitingRtdCommand::setTimeoutRtdSeconds(saved);
  m_MFManager.MFFree();
}

}  // namespace
