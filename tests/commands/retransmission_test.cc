// A frame sent again by a host that lost its ACK or gave up waiting for it:
// over a pty, through the real frame scanner and dispatcher, with the test
// playing the executor.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/frame_builder.h"
#include "commands/frame_scanner.h"
#include "commands/live_road.h"
#include "commands/own_command_areas.h"
#include "commands/scripted_channel.h"
#include "gtest/gtest.h"
#include "platform/devices/serial_interface.h"
#include "platform/host/host_serial_port.h"
#include "platform/os/step_clock.h"
#include "wait_bound.h"

namespace {

using velqara_test::kACK;
using velqara_test::kWakReady;
using velqara_test::WireFrame;

using RetransmissionTest = velqara_test::LiveRoadTest;

// What the host does, one transmission at a time.
enum Step {
  kFrameA,        // the frame: guillotine, sequence 1
  kOtherSeq,      // the same command with sequence 2
  kOtherBytes,    // another command (the drawer) with sequence 1
  kRun,           // the executor runs the queued command
  kPoll,          // ENQ 0: the host collects the reply
};

struct RetransmissionCase {
  const char* name;
  std::vector<Step> steps;
  std::string last_answer;  // to the last frame of the steps
  int runs;                 // commands the executor ran in all
  int reply_seq;            // the sequence byte of the package the next poll gets
};

TEST_F(RetransmissionTest, AFrameSentAgainBeforeItsReplyWasCollectedRunsOnce) {
  int master = -1, slave = -1;
  std::string path;
  if (!velqara::OpenHostPty(&master, &slave, &path)) GTEST_SKIP() << "no pty on this host";
  velqara::HostSerialPort device(slave, true);
  velqara::ScopedSerialBinding binding("ttyUSB", &device);
  ASSERT_TRUE(binding.bound());
  CVyrSerialInterface port;
  velqara_test::StepClock clock;
  port.SetClock(&clock);
  port.SetPort("ttyUSB", 115200);
  ASSERT_EQ(1, port.Open());

  const std::string frame_a = WireFrame(CMD_ACIONA_GUILHOTINA, "", 1);
  const std::string other_seq = WireFrame(CMD_ACIONA_GUILHOTINA, "", 2);
  const std::string other_bytes = WireFrame(CMD_ABRE_GAVETA, "0|", 1);
  const RetransmissionCase cases[] = {
      {"sent again while queued", {kFrameA, kFrameA}, kACK, 1, 1},
      {"sent again once run, its reply not collected", {kFrameA, kRun, kFrameA}, kACK, 1, 1},
      {"sent again twice, its reply not collected", {kFrameA, kRun, kFrameA, kFrameA}, kACK, 1, 1},
      {"sent again once its reply was collected", {kFrameA, kRun, kPoll, kFrameA}, kACK, 2, 1},
      {"another sequence byte", {kFrameA, kRun, kOtherSeq}, kACK, 2, 2},
      {"the same sequence byte on another frame", {kFrameA, kRun, kOtherBytes}, kACK, 2, 1},
      {"another sequence byte while the first is queued", {kFrameA, kOtherSeq}, kWakReady, 1, 1},
  };
  for (const RetransmissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    velqara_test::ScriptedChannel fisco;
    velqara_test::ResetInterfaceManagers(&port, &fisco);
    CommandDataFisco frame;
    FrameScanner scanner(&cmdPafManager, &frame);
    {
      // A printer that holds no frame yet.
      CommandLock lock;
      cmdPafManager.GetReplyProtocol()->ReleaseFrame();
    }
    auto read_answer = [&](size_t count) {
      const auto deadline = std::chrono::steady_clock::now() + velqara_test::kWaitBound;
      std::string got;
      while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        struct pollfd p = {master, POLLIN, 0};
        char chunk[64];
        if (poll(&p, 1, 100) != 1) continue;
        ssize_t n = read(master, chunk, count - got.size() < sizeof chunk ? count - got.size()
                                                                          : sizeof chunk);
        if (n > 0) got.append(chunk, static_cast<size_t>(n));
      }
      return got;
    };
    auto send = [&](const std::string& bytes) {
      EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(master, bytes.data(), bytes.size()));
      const auto deadline = std::chrono::steady_clock::now() + velqara_test::kWaitBound;
      int waiting = 0;
      while ((ioctl(slave, FIONREAD, &waiting) != 0 || waiting < static_cast<int>(bytes.size())) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      EXPECT_TRUE(velqara_test::RunOnKernelThread([&] { scanner.Scan(); }));
    };
    // A frame's answer: ACK, or a six-byte NAK or WAK.
    auto frame_answer = [&](const std::string& bytes) {
      send(bytes);
      std::string got = read_answer(1);
      if (got == "\x11" || got == "\x15") got += read_answer(5);
      return got;
    };
    auto exchange = [&](const std::string& bytes, size_t answer_size) {
      send(bytes);
      return read_answer(answer_size);
    };
    int runs = 0;
    auto run = [&] {
      EXPECT_TRUE(velqara_test::RunOnKernelThread([&] {
        Command* head = cmdPafManager.HeadExec();
        if (head == nullptr) return;
        ++runs;
        head->FillReply(0);
        head->Free();
        cmdPafManager.CopyToReply(head);
        cmdPafManager.ReleaseCommand(head);
        cmdPafManager.SetReplyReady();
      }));
    };
    std::string answer;
    for (Step step : c.steps) {
      switch (step) {
        case kFrameA:
          answer = frame_answer(frame_a);
          break;
        case kOtherSeq:
          answer = frame_answer(other_seq);
          break;
        case kOtherBytes:
          answer = frame_answer(other_bytes);
          break;
        case kRun:
          run();
          break;
        case kPoll:
          EXPECT_EQ(1, static_cast<uint8_t>(exchange(std::string("\x05\x00", 2), 12)[1]));
          break;
      }
    }
    EXPECT_EQ(c.last_answer, answer);
    // SYN answers as it would without the frame sent again: the frame the
    // printer holds (queued, or its reply ready).
    const std::string syn = exchange("\x16", 2);
    ASSERT_EQ(2u, syn.size());
    EXPECT_EQ(0x16, syn[0]);
    const bool queued = cmdPafManager.HeadExec() != nullptr;
    const int held = queued ? cmdPafManager.HeadExec()->GetSequenceCmd()
                            : velqara_test::ReplyBuffer(cmdPafManager)[reply_format::kSeq];
    EXPECT_EQ(held, static_cast<uint8_t>(syn[1]));
    run();
    EXPECT_EQ(c.runs, runs);
    const std::string package = exchange(std::string("\x05\x00", 2), 12);
    ASSERT_EQ(12u, package.size());
    EXPECT_EQ(c.reply_seq, static_cast<uint8_t>(package[reply_format::kSeq]));
    velqara_test::ClearInterfaceManagers();
  }
  port.Close();
  close(master);
}

}  // namespace
