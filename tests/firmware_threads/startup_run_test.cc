// The whole start-up on the host doubles: the service threads, the print
// engine, the executor and the scanner all start from UserInit, and
// StopFirmware ends them all. A run that fails half-way may leave threads
// behind, so the runs have a test binary of their own.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "commands/dispatch.h"
#include "firmware/command_executor.h"
#include "firmware/dump_mode.h"
#include "firmware/printer_services.h"
#include "firmware/startup.h"
#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "mode_manager/mode_service.h"
#include "platform/host/host_board.h"
#include "platform/host/host_serial_port.h"
#include "platform/host/mailbox_queue.h"
#include "platform/host/mechanism_recorder.h"
#include "platform/host/shell_registry.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"
#include "wait_bound.h"

namespace velqara_test {
namespace {

std::string g_console;

// Each sleep lets the other threads run a millisecond of real time, then
// moves the fixed clock on as the fixture's sleep does.
decltype(velqara::Env::sleep) g_clock_sleep = nullptr;
void YieldingSleep(unsigned ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_clock_sleep(ms);
}

// Waits, in real time, up to the wait bound for `done`.
template <class Condition>
bool WaitFor(Condition done) {
  for (unsigned i = 0; i < velqara_test::kWaitBoundMs / 5; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The cuts the mechanism has made, partial or full.
int CutCount(const velqara::MechanismRecorder& mechanism) {
  int cuts = 0;
  for (const velqara::MechanismRecorder::Event& event : mechanism.Events()) {
    cuts += event.kind == velqara::MechanismRecorder::EventKind::kPartialCut ||
            event.kind == velqara::MechanismRecorder::EventKind::kFullCut;
  }
  return cuts;
}

// The host port bound as "ttyUSB"; `host` is the application's end.
struct HostLink {
  HostLink() : opened(velqara::OpenHostSocketPair(&printer_side, &host)), port(printer_side, false) {}
  ~HostLink() {
    if (host >= 0) close(host);
  }
  int host = -1;
  int printer_side = -1;
  bool opened;
  velqara::HostSerialPort port;
  velqara::ScopedSerialBinding binding{"ttyUSB", &port};
};

class StartupRunTest : public ModeManagerFixture {
 protected:
  StartupRunTest() {
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, true);
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
    ProgramManufacture();
    ProgramUser("11222333000181", "123456789012", "");
    SetRecord(MODE_MO, 0);
    // Paper in the mechanism, and a last document of yesterday: the clock
    // check finds nothing wrong.
    MECHANISM_STATUS status = {};
    status.m_PaperPresent = 1;
    mechanism_.SetStatus(status);
    RtcAbsoluteTime yesterday;
    yesterday.GetCurrentDateTime();
    yesterday.s -= 86400;
    g_FDController.Jornada_SetDataUltimoComando(yesterday);
    // The model sealed: the start-up finds nothing to rebuild. (Unsealed,
    // the executor would rebuild it from a journal this printer does not
    // have and block the printer, at a moment that races the menu below.)
    {
      OwnModel own;
      g_FDController.UpdateFDModelHash_AndBackupFiscalData();
    }
    // The thermal printer the start-up installs prints here.
    printer_installed_.reset();
    velqara::ChangeEnv(&velqara::Env::console_write, [](const char* text) { g_console += text; });
    g_clock_sleep = velqara::ChangeEnv(&velqara::Env::sleep, YieldingSleep);
  }
  ~StartupRunTest() override {
    StopFirmware();
    mailbox_.Close();
    SetStartupServices(nullptr);
    velqara::ChangeEnv(&velqara::Env::manual_timer_clock, false);
    velqara::ChangeEnv(&velqara::Env::console_write, nullptr);
    velqara::ChangeEnv(&velqara::Env::sleep, g_clock_sleep);
  }

  velqara::MailboxQueue mailbox_{256};
  velqara::MechanismRecorder mechanism_;
};

TEST_F(StartupRunTest, UserInitStartsEveryThreadInOrder) {
  HostLink link;
  ASSERT_TRUE(link.opened);
  velqara::ShellRegistry shell;
  // Switched on with SELEÇÃO held: the keyboard menu, left at once with
  // CONFIRMA.
  velqara::ScopedHardwareCapabilities keyboard(HARDWARE_OK_KEYBOARD);
  keys_.Hold(1);
  keys_.PressAt(velqara::ClockNow(), 2);
  ASSERT_EQ(1, UserInit());
  ASSERT_TRUE(WaitFor([] { return VyrGetThreadId("InitCmdInterpreter") == 0; }))
      << "the start-up thread ends when done";
  EXPECT_EQ("", g_console) << "no step stopped the start-up";
  for (const char* name : {"LoggerMonitor", "LoggerErrorMonitor", "BufferManager", "HashMonitor",
                           "ModeManager", "WatchdogTime", "Executer", "PafExecuter",
                           "PafInterpreter"}) {
    EXPECT_NE(0u, VyrGetThreadId(name)) << name;
  }
  EXPECT_TRUE(WaitFor([] { return LiveFDController() != nullptr; }))
      << "the executor published its controller";
  EXPECT_EQ(&nf, CurrentPrinterDevice()) << "the thermal printer is installed";
  EXPECT_EQ("mode", shell.NameOf(mode_cmd));
  EXPECT_EQ("", shell.NameOf(cmbd_test)) << "the test switches' handler has no command name";
  EXPECT_NE(-1, executer_tid);
  EXPECT_EQ(-17, InitExecuter()) << "the print engine runs once";
  EXPECT_TRUE(WaitFor([] { return commPafInterface.IsOpen() == 1; }))
      << "the scanner opened the host port";
  // A CONFIRMA left pending would be taken by the dump mode below, which
  // then runs until the printer is switched off.
  ASSERT_EQ(0, keys_.pending()) << "the menu read CONFIRMA";
  EXPECT_FALSE(keys_.owned()) << "and gave the keyboard back";
  EXPECT_TRUE(WaitFor([this] { return mechanism_.RowCount() > 0; }))
      << "the menu was printed through the engine";
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount()) << "leaving the menu queues nothing";
  // The menu ends with its feed and cut, which the engine may still be
  // printing after the start-up thread has ended: its rows are counted once
  // the cut is made, so that the rows after them are the dump's own.
  EXPECT_TRUE(WaitFor([this] { return CutCount(mechanism_) > 0; })) << "the menu was cut";
  const size_t menu_rows = mechanism_.RowCount();

  // The dump mode asked for now finds the print services running and,
  // with no key pressed, prints its choice on the thermal printer.
  corvella::DumpModeEvent dump("dump");
  EXPECT_EQ(0, dump.execute());
  EXPECT_EQ(ERR_NO_ERROR, dump.getExecutionError());
  EXPECT_TRUE(WaitFor([this, menu_rows] { return mechanism_.RowCount() > menu_rows; }))
      << "the engine printed its choice on the mechanism";
  StopFirmware();  // before the port goes
}

// The threads of this process, as the host counts them.
int TaskCount() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

const char* const kFirmwareThreads[] = {
    "LoggerMonitor", "LoggerErrorMonitor", "BufferManager", "HashMonitor", "ModeManager",
    "WatchdogTime",  "Executer",           "PNES_Check",    "PafExecuter", "PafInterpreter"};

// StopFirmware ends every thread and resets what the start-up checks, so
// that the firmware starts again, ten times, in one process; each time the
// process is back to its threads and the host port is free.
TEST_F(StartupRunTest, StopFirmwareLetsUserInitStartAgainTenTimes) {
  HostLink link;
  ASSERT_TRUE(link.opened);
  const int threads_before = TaskCount();
  ASSERT_GT(threads_before, 0);
  for (int run = 1; run <= 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(1, UserInit());
    ASSERT_TRUE(WaitFor([] { return VyrGetThreadId("InitCmdInterpreter") == 0; }));
    ASSERT_EQ("", g_console) << "no step stopped the start-up";
    ASSERT_TRUE(WaitFor([] { return commPafInterface.IsOpen() == 1; }));
    ASSERT_TRUE(WaitFor([] { return LiveFDController() != nullptr; }));
    ASSERT_TRUE(WaitFor([] { return VyrGetThreadId("PNES_Check") != 0; }));
    for (const char* name : kFirmwareThreads) EXPECT_NE(0u, VyrGetThreadId(name)) << name;
    // The start-up's own thread has left the kernel's registry but may not
    // have left the process yet: the count settles on the ten.
    EXPECT_TRUE(WaitFor([threads_before] { return TaskCount() == threads_before + 10; }))
        << "the ten firmware threads run: " << TaskCount() - threads_before;
    EXPECT_EQ(&PrinterServices(), &InstalledFirmwareServices());

    StopFirmware();
    EXPECT_TRUE(WaitFor([threads_before] { return TaskCount() == threads_before; }))
        << "no thread is left: " << TaskCount() - threads_before;
    for (const char* name : kFirmwareThreads) EXPECT_EQ(0u, VyrGetThreadId(name)) << name;
    EXPECT_EQ(-1, executer_tid);
    EXPECT_EQ(nullptr, CurrentPrinterDevice());
    EXPECT_EQ(nullptr, LiveFDController());
    EXPECT_EQ(0, commPafInterface.IsOpen()) << "the host port is closed";
    EXPECT_EQ(nullptr, InstalledFirmwareServices().executor_locks) << "the library's answers";
  }
}

// The dump mode asked for at power-on runs until the printer is switched
// off: StopFirmware ends the dump, the print engine and the buffer manager
// it started, and the confirmed DumpModeEvent::execute returns then.
TEST_F(StartupRunTest, StopFirmwareEndsARunningDump) {
  HostLink link;
  ASSERT_TRUE(link.opened);
  const int threads_before = TaskCount();
  keys_.PressAt(velqara::ClockNow() + 2, 2);  // CONFIRMA: the dump
  std::atomic<int> executed{-1};
  std::thread event([&executed] {
    corvella::DumpModeEvent dump("dump");
    executed = dump.execute();
  });
  ASSERT_TRUE(WaitFor([] { return VyrGetThreadId("DumpMode") != 0; }));
  ASSERT_TRUE(WaitFor([] { return commPafInterface.IsOpen() == 1; })) << "the dump reads the port";
  EXPECT_EQ(-1, executed.load()) << "the event waits while the dump runs";

  StopFirmware();
  event.join();
  EXPECT_EQ(1, executed.load());
  EXPECT_EQ(0u, VyrGetThreadId("DumpMode"));
  EXPECT_EQ(0u, VyrGetThreadId("Executer"));
  EXPECT_EQ(0u, VyrGetThreadId("BufferManager"));
  // A joined thread may still be counted a moment after its join (under
  // the emulator the join is woken before the thread has left the
  // process): the count settles.
  EXPECT_TRUE(WaitFor([threads_before] { return TaskCount() == threads_before; }))
      << "no thread is left: " << TaskCount() - threads_before;
}

}  // namespace
}  // namespace velqara_test
