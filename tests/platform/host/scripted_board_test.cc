/*
 * Drives a scripted board behind the etp1 device name through dev_open, dev_write, dev_read and
 * dev_close. Steps are queued first; each request written takes the next one, and reads then drain
 * its answer until they report no data or a failure. Other writes are recorded apart and use up no
 * step. Fault switches change what the device calls answer while the board lives.
 */
#include "platform/host/scripted_board.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/hardware.h"

namespace velqara {
namespace {

const char kRequest[] = "{\"class\":\"x\",\"spr\":1}";

int Send(int handle, const std::string& text) {
  return dev_write(handle, text.data(), static_cast<unsigned>(text.size()), 0);
}

// Every read's answer until one reports no data (at most `reads` reads).
std::string ReadAll(int handle, int* last, int reads = 10) {
  std::string got;
  char buffer[2048];
  for (int i = 0; i < reads; ++i) {
    *last = dev_read(handle, buffer, sizeof(buffer), 0);
    // The ending answer is left in last, which tells no data (-11) from a failure (-5) or a zero
    // read.
    if (*last <= 0) break;
    got.append(buffer, static_cast<size_t>(*last));
  }
  return got;
}

TEST(ScriptedBoardTest, AnswersEachRequestWithTheNextStep) {
  ScriptedBoard board;
  ASSERT_TRUE(board.ok());
  // The expected head carries its length high byte first, and that length includes the head
  // itself: 300 + 3 = 303.
  const std::string data(300, 'a');
  board.AddPart(data, true);
  board.AddRaw("{\"state\":1}");
  board.AddSilence();
  board.AddReadFailure();
  board.AddZeroReads();

  const int handle = dev_open("etp1", 3);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(5, Send(handle, "CONF:"));  // not a request: recorded, unanswered
  int last = 0;
  EXPECT_EQ("", ReadAll(handle, &last));
  EXPECT_EQ(-11, last);

  struct {
    std::string answer;
    int last;
  } const want[] = {
      {std::string("\x01\x2F\x01", 3) + data, -11},  // 303 = 0x012F
      {"{\"state\":1}", -11},
      {"", -11},
      {"", -5},
      {"", 0},
      {"", -11},  // the script is spent
  };
  for (const auto& step : want) {
    // The array's size counts the terminating zero, which is not sent.
    ASSERT_EQ(static_cast<int>(sizeof(kRequest) - 1), Send(handle, kRequest));
    EXPECT_EQ(step.answer, ReadAll(handle, &last));
    EXPECT_EQ(step.last, last);
  }
  // The request made after the script was spent is recorded too.
  EXPECT_EQ(6u, board.requests().size());
  EXPECT_EQ(kRequest, board.requests()[0]);
  EXPECT_EQ(std::vector<std::string>{"CONF:"}, board.other_writes());
}

TEST(ScriptedBoardTest, FaultsReachTheDeviceCalls) {
  ScriptedBoard board;
  ASSERT_TRUE(board.ok());
  board.FailOpen(true);
  EXPECT_GT(0, dev_open("etp1", 3));
  board.FailOpen(false);
  const int handle = dev_open("etp1", 3);
  ASSERT_GE(handle, 0);
  // The refused open is not counted.
  EXPECT_EQ(1, board.opens());

  board.AddRaw("0123456789");
  board.FailWrites(true);
  // A failed write neither records the request nor uses up the queued step, so the same step
  // answers the later retry.
  EXPECT_EQ(0, Send(handle, kRequest));
  EXPECT_TRUE(board.requests().empty());
  EXPECT_EQ(1u, board.pending_steps());
  board.FailWrites(false);

  // Ten bytes at no more than 4 a read arrive as 4, 4 and 2, whatever the buffer could hold.
  board.LimitReads(4);
  ASSERT_GT(Send(handle, kRequest), 0);
  char buffer[16];
  EXPECT_EQ(4, dev_read(handle, buffer, sizeof(buffer), 0));
  EXPECT_EQ(4, dev_read(handle, buffer, sizeof(buffer), 0));
  EXPECT_EQ(2, dev_read(handle, buffer, sizeof(buffer), 0));
  EXPECT_EQ(-11, dev_read(handle, buffer, sizeof(buffer), 0));

  EXPECT_EQ(0, dev_close(handle));
  board.FailClose(true);
  EXPECT_EQ(-5, dev_close(handle));
  // The close that answered -5 is counted as well.
  EXPECT_EQ(2, board.closes());
}

TEST(ScriptedBoardTest, NameIsInertAgainOnceTheBoardIsGone) {
  {
    ScriptedBoard board;
    ASSERT_TRUE(board.ok());
    EXPECT_GE(dev_open("etp1", 3), kFirstSerialHandle);
  }
  EXPECT_EQ(0, dev_open("etp1", 3));
}

}  // namespace
}  // namespace velqara
