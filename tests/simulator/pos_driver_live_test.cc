// The driver against the printer's own frame scanner and dispatcher, over a
// pty in one process; the test plays the executor whenever the driver
// pauses, so nothing really waits, and answers the status poll from the
// reply framing (a ready package, else WAK).
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/frame_builder.h"
#include "commands/frame_scanner.h"
#include "commands/live_road.h"
#include "commands/scripted_channel.h"
#include "gtest/gtest.h"
#include "platform/devices/serial_interface.h"
#include "platform/host/host_serial_port.h"
#include "simulator/pos_driver.h"

namespace {

// Silence on the port ends a scan at once.
class NoWaitClock : public ChannelClock {
 public:
  uint32_t NowMs() override { return now_.load(); }
  void SleepMs(unsigned ms) override { now_ += ms; }

 private:
  std::atomic<uint32_t> now_{1000};
};

// Runs one queued command as the executor does: its reply package, the
// reply slot, the slot given back, the reply ready.
void ExecuteHead() {
  ASSERT_TRUE(velqara_test::RunOnKernelThread([] {
    Command* head = cmdPafManager.HeadExec();
    if (head == nullptr) return;
    head->FillReply(0);
    head->Free();
    cmdPafManager.CopyToReply(head);
    cmdPafManager.ReleaseCommand(head);
    cmdPafManager.SetReplyReady();
  }));
}

// The driver's side of the pty; a pause lets the executor run instead.
class SlavePort : public velqara_sim::DescriptorPort {
 public:
  explicit SlavePort(int fd) : DescriptorPort(fd) {}
  void Pause(int) override {
    ++pauses;
    ExecuteHead();
  }
  void PauseUs(int) override { Pause(0); }
  int pauses = 0;
};

// The dispatcher, with the status poll answered from the reply framing.
void DispatchWithPoll(CommandDataFisco* cmd_data, Command* destination) {
  if (cmd_data->m_Cmd == CMD_STATUS && destination == nullptr) {
    CommandLock lock;
    ProtocoloRespostaFisco* reply = cmdPafManager.GetReplyProtocol();
    if (reply->GetState() == PRONTO) {
      reply->SendReplyPackage();
    } else {
      reply->SendWAK(0, nullptr);
    }
    return;
  }
  Dispatch(cmd_data, destination);
}

using PosDriverLiveTest = velqara_test::LiveRoadTest;

TEST_F(PosDriverLiveTest, CommandsGetTheirRepliesAndABusyPrinterIsWaitedFor) {
  int master = -1, slave = -1;
  std::string path;
  if (!velqara::OpenHostPty(&master, &slave, &path)) GTEST_SKIP() << "no pty on this host";
  // The firmware holds the master, as in the simulator.
  velqara::HostSerialPort device(master, true);
  velqara::ScopedSerialBinding binding("ttyUSB", &device);
  ASSERT_TRUE(binding.bound());
  CVyrSerialInterface port;
  NoWaitClock clock;
  port.SetClock(&clock);
  port.SetPort("ttyUSB", 115200);
  ASSERT_EQ(1, port.Open());
  velqara_test::ScriptedChannel fisco;
  velqara_test::ResetInterfaceManagers(&port, &fisco);
  CommandDataFisco frame;
  FrameScanner scanner(&cmdPafManager, &frame, DispatchWithPoll);

  SlavePort host(slave);
  char* text = nullptr;
  size_t size = 0;
  FILE* log = open_memstream(&text, &size);
  velqara_sim::PosDriver driver(&host, log);
  std::atomic<bool> stop{false};
  velqara_sim::CommandResult first, second;
  auto interpreter = [&] {  // a scan whenever bytes wait
    while (!stop.load()) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 20) == 1) scanner.Scan();
    }
  };
  auto point_of_sale = [&] {
    // A command already queued and not yet run: the next frame gets WAK.
    const std::string queued = velqara_test::WireFrame(CMD_ACIONA_GUILHOTINA, "", 200);
    if (write(slave, queued.data(), queued.size()) == static_cast<ssize_t>(queued.size()) &&
        host.Read(1, 5000) == "\x06") {
      first = driver.Execute(CMD_ACIONA_GUILHOTINA, "");
      second = driver.Execute(CMD_ACIONA_GUILHOTINA, "");
    }
    stop = true;
  };
  ASSERT_TRUE(velqara_test::RunOnKernelThreads({interpreter, point_of_sale}));
  fclose(log);
  EXPECT_TRUE(first.replied) << first.failure;
  EXPECT_FALSE(first.error());
  EXPECT_TRUE(second.replied) << second.failure;
  EXPECT_GE(host.pauses, 2);
  const std::string logged(text, size);
  free(text);
  EXPECT_NE(std::string::npos, logged.find("<- WAK")) << logged;
  EXPECT_NE(std::string::npos, logged.find("<- ACK")) << logged;
  EXPECT_NE(std::string::npos, logged.find("<- package seq=")) << logged;
  velqara_test::ClearInterfaceManagers();
  port.Close();
  close(slave);
}

}  // namespace
