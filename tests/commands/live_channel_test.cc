// The live channel end to end: scanner threads on the interfaces, and a
// host program on the other side of a pty.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

using velqara_test::ScriptedChannel;
using velqara_test::StepClock;
using velqara_test::WireFrame;

using velqara_test::kACK;
using velqara_test::kNakChecksum;
using velqara_test::kWakReady;

using LiveChannelTest = velqara_test::LiveRoadTest;

// The two frames differ only in sequence number (1 and 2), and each interface gets one of them.
// The scanner that queues its command first answers ACK and the other answers WAK, whichever order
// the threads happen to run in. Forty rounds give the scheduler many chances to interleave the two
// scans differently.
TEST_F(LiveChannelTest, TwoInterfacesNeverBothGetAnAckWhileACommandIsQueued) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ScriptedChannel paf, fisco;
    // Points the global managers at this round's channels, which must be in place before the
    // scanners run on those managers.
    velqara_test::ResetInterfaceManagers(&paf, &fisco);
    paf.ScriptBytes(WireFrame(CMD_ACIONA_GUILHOTINA, "", 1));
    fisco.ScriptBytes(WireFrame(CMD_ACIONA_GUILHOTINA, "", 2));
    CommandDataFisco paf_frame, fisco_frame;
    FrameScanner paf_scanner(&cmdPafManager, &paf_frame);
    FrameScanner fisco_scanner(&cmdFiscoManager, &fisco_frame);
    // Both threads scan once both are there.
    std::atomic<int> arrived{0};
    // Each thread counts itself in and then spins until both have arrived. Without this meeting
    // point the first thread could finish its scan before the second one started, and the two
    // would never compete.
    auto scan = [&arrived](FrameScanner* scanner) {
      ++arrived;
      while (arrived.load() < 2) std::this_thread::yield();
      scanner->Scan();
    };
    ASSERT_TRUE(velqara_test::RunOnKernelThreads(
        {[&] { scan(&paf_scanner); }, [&] { scan(&fisco_scanner); }}));

    // Each comparison covers everything the channel sent, so an interface that sent an ACK
    // followed by other bytes counts as neither an ACK nor a WAK.
    const int acks = (paf.sent == kACK ? 1 : 0) + (fisco.sent == kACK ? 1 : 0);
    const int waks = (paf.sent == kWakReady ? 1 : 0) + (fisco.sent == kWakReady ? 1 : 0);
    EXPECT_EQ(1, acks) << "paf " << paf.sent.size() << ", fisco " << fisco.sent.size();
    EXPECT_EQ(1, waks);
    // The sum is taken because either interface may win; the refused command must not have entered
    // its own queue.
    EXPECT_EQ(1, cmdPafManager.GetExecCount() + cmdFiscoManager.GetExecCount());
    // Releases the queued command and detaches the managers from paf and fisco before these go out
    // of scope, since the managers outlive the round.
    velqara_test::ClearInterfaceManagers();
  }
}

// The host program's side of the pty.
class HostProgram {
 public:
  explicit HostProgram(int master) : master_(master) {}

  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(master_, bytes.data(), bytes.size()));
  }
  // The printer's next `count` answer bytes; what came within the bound.
  std::string Answer(size_t count) {
    std::string got;
    char chunk[64];
    const auto deadline = std::chrono::steady_clock::now() + velqara_test::kWaitBound;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      struct pollfd p = {master_, POLLIN, 0};
      // A poll of at most 100 ms lets the loop look at the deadline again while the pty stays
      // silent; a timeout or an error simply goes round again.
      if (poll(&p, 1, 100) != 1) continue;
      // Asks for no more than is still missing, so bytes of a later answer stay in the pty. With
      // count 6 and 2 bytes already in hand, it reads at most 4.
      ssize_t n = read(master_, chunk, count - got.size() < sizeof(chunk) ? count - got.size()
                                                                         : sizeof(chunk));
      if (n > 0) got.append(chunk, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int master_;
};

// True once `count` bytes wait on the printer's side, within a bound.
bool Arrived(int fd, int count) {
  const auto deadline = std::chrono::steady_clock::now() + velqara_test::kWaitBound;
  while (std::chrono::steady_clock::now() < deadline) {
    int waiting = 0;
    // FIONREAD tells how many bytes wait without consuming them, so the scanner still finds the
    // whole transmission.
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= count) return true;
    std::this_thread::yield();
  }
  return false;
}

// Runs one command through its whole life over a real terminal pair: accepted, blocking a second
// command, answered by the executor's steps, then followed by a new command in the freed slot.
TEST_F(LiveChannelTest, AHostProgramOverAPty) {
  velqara_test::OwnCommandAreas areas;
  int master = -1, slave = -1;
  std::string path;
  if (!velqara::OpenHostPty(&master, &slave, &path)) GTEST_SKIP() << "no pty on this host";
  velqara::HostSerialPort device(slave, true);
  // The binding and SetPort below use the same name, which ties the port to the slave end of the
  // pty.
  velqara::ScopedSerialBinding binding("ttyUSB", &device);
  ASSERT_TRUE(binding.bound());
  CVyrSerialInterface port;
  StepClock clock;
  port.SetClock(&clock);
  port.SetPort("ttyUSB", 115200);
  ASSERT_EQ(1, port.Open());
  ScriptedChannel fisco;
  velqara_test::ResetInterfaceManagers(&port, &fisco);
  CommandDataFisco frame;
  FrameScanner scanner(&cmdPafManager, &frame);
  HostProgram host(master);

  // One transmission at a time, as a host waits for each answer.
  auto exchange = [&](const std::string& bytes, size_t answer_size) {
    // The wait for arrival comes before the scan so that the scanner meets a complete transmission
    // and not the first part of one.
    host.Send(bytes);
    EXPECT_TRUE(Arrived(slave, static_cast<int>(bytes.size())));
    EXPECT_TRUE(velqara_test::RunOnKernelThread([&] { scanner.Scan(); }));
    return host.Answer(answer_size);
  };
  std::string bad = WireFrame(CMD_ACIONA_GUILHOTINA, "", 3);
  // Changing the last byte alone leaves the rest of the frame as built, so the checksum no longer
  // fits.
  bad.back() = static_cast<char>(bad.back() + 1);

  // Three stray bytes go ahead of the frame and must not spoil it. The explicit length 3 is needed
  // because the string starts with a zero byte and would otherwise be empty.
  EXPECT_EQ(kACK, exchange(std::string("\x00\xFF\x41", 3) + WireFrame(CMD_ACIONA_GUILHOTINA, "", 1),
                           1));
  EXPECT_EQ(kNakChecksum, exchange(bad, 6));
  EXPECT_EQ(kWakReady, exchange(WireFrame(CMD_ACIONA_GUILHOTINA, "", 4), 6));

  // The executor's part: it takes the command, stores its reply package,
  // gives the slot back and makes the reply ready.
  ASSERT_TRUE(velqara_test::RunOnKernelThread([] {
    Command* head = cmdPafManager.HeadExec();
    // A failed assertion here leaves only the lambda; the checks after the thread still run.
    ASSERT_NE(nullptr, head);
    head->FillReply(0);
    head->Free();
    cmdPafManager.CopyToReply(head);
    cmdPafManager.ReleaseCommand(head);
    cmdPafManager.SetReplyReady();
  }));
  EXPECT_EQ(PRONTO, cmdPafManager.GetReplyProtocol()->GetState());
  // The reply carries sequence 1, that of the accepted command; the refused frames 3 and 4 left no
  // mark on it.
  EXPECT_EQ(1, cmdPafManager.GetReplyProtocol()->GetBuffer()[reply_format::kSeq]);

  // With the slot given back, the same command that got a WAK before gets an ACK now, and the
  // reply state moves from PRONTO to AGUARDANDO.
  EXPECT_EQ(kACK, exchange(WireFrame(CMD_ACIONA_GUILHOTINA, "", 5), 1));
  EXPECT_EQ(AGUARDANDO, cmdPafManager.GetReplyProtocol()->GetState());
  EXPECT_EQ("", host.Answer(0));
  // Command 5 is still queued at this point; the fixture's TearDown takes it out.
  port.Close();
  close(master);
}

}  // namespace
