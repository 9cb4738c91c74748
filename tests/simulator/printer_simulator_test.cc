#include "simulator/printer_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "platform/devices/hardware.h"
#include "platform/host/nonvolatile_file.h"
#include "platform/os/kernel.h"
#include "platform/os/nonvolatile_section.h"
#include "printer/file_printer_device.h"
#include "printer/printer_device.h"
#include "printer/resumed_print_device.h"
#include "replay/temp_dir.h"
#include "simulator/day_script.h"
#include "simulator/loop_checks.h"
#include "simulator/loop_harness.h"
#include "simulator/pos_driver.h"
#include "simulator/simulator_devices.h"
#include "wait_bound.h"

namespace {

using velqara_loop::Exists;
using velqara_loop::ReadWholeFile;

// A small firmware for the supervisor: on its port, 'W' runs five steps
// with a checkpoint each and answers 'D', SYN answers with the steps ended;
// its shell tells the steps and what the devices report.
VELQARA_NONVOLATILE uint32_t steps_begun = 0;
VELQARA_NONVOLATILE uint32_t steps_ended = 0;
VELQARA_NONVOLATILE uint32_t queued_work = 0;  // stands for a command area
VELQARA_NONVOLATILE_COMMAND_AREA(queued_work);

int TallyCommand(int, char**) {
  char text[64];
  snprintf(text, sizeof(text), "%u %u %u", steps_begun, steps_ended, queued_work);
  CPUTS(text);
  return 0;
}

int DevicesCommand(int, char**) {
  PrinterStatus status = CurrentPrinterDevice()->GetStatus();
  char text[128];
  snprintf(text, sizeof(text), "key=%d held=%d paper=%d near=%d cover=%d clock=%lld", GetKey(),
           ReadKey(1), status.paperPresent, status.paperNearEnd, status.coverOpen,
           static_cast<long long>(velqara::ClockNow()));
  CPUTS(text);
  return 7;
}

void Serve() {
  const int port = dev_open("ttyUSB", 3);
  for (;;) {
    char byte = 0;
    if (dev_read(port, &byte, 1, 0) != 1) {
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
      continue;
    }
    if (byte == 'W') {
      queued_work = 1;
      for (int i = 0; i < 5; ++i) {
        ++steps_begun;
        CheckPowerFailAt(i % 2 == 0 ? "Even" : "Odd");
        ++steps_ended;
      }
      queued_work = 0;
      dev_write(port, "D", 1, 0);
    } else if (byte == 0x16) {
      const char answer[2] = {0x16, static_cast<char>(steps_ended)};
      dev_write(port, answer, 2, 0);
    }
  }
}

// Holds its shell line until a key of the panel is pressed (or the tests'
// bound passes), then tells the key: an answer as late as the test wants.
int HoldCommand(int, char**) {
  int key = 0;
  for (unsigned i = 0; i < velqara_test::kWaitBoundMs && (key = GetKey()) == 0; ++i) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  char text[32];
  snprintf(text, sizeof(text), "held until key %d", key);
  CPUTS(text);
  return 3;
}

int EchoFirmware() {
  RegisterCommand("tally", TallyCommand, "steps");
  RegisterCommand("hold", HoldCommand, "late");
  RegisterCommand("devices", DevicesCommand, "devices");
  std::thread(Serve).detach();
  return 1;
}

// A supervisor in a process of its own, as velqara-printer-sim runs it.
class Supervisor {
 public:
  // `answer_wait_ms`: the supervisor's wait for the firmware's answers
  // (0: its own); `live`: how the firmware lives up to a clock set forward
  // (null: it has no executor to wait for).
  explicit Supervisor(const std::string& dir, int answer_wait_ms = 0,
                      velqara_sim::PrinterSimulator::LiveUpToClock live = nullptr)
      : dir_(dir) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      int served = 1;
      {
        // Ended by its destructor, as velqara-printer-sim ends it.
        velqara_sim::PrinterSimulator simulator(dir, EchoFirmware, live);
        if (answer_wait_ms > 0) simulator.set_answer_wait_ms(answer_wait_ms);
        std::string error;
        const bool started = simulator.Start(&error);
        std::string state = (started ? simulator.nonvolatile_state() : "failed: " + error) + "\n";
        if (write(ready[1], state.data(), state.size()) < 0 || !started) _exit(1);
        close(ready[1]);
        served = simulator.Serve();
      }
      _exit(served);
    }
    close(ready[1]);
    struct pollfd p = {ready[0], POLLIN, 0};
    char text[512] = {};
    // Up to two minutes: under an emulator, on a loaded machine, it starts
    // slowly.
    if (poll(&p, 1, 120000) == 1 && read(ready[0], text, sizeof(text) - 1) > 0) {
      state_ = std::string(text, strcspn(text, "\n"));
    }
    close(ready[0]);
  }
  ~Supervisor() { Stop(); }

  void Stop() {
    if (pid_ <= 0) return;
    if (state_.compare(0, 7, "failed:") != 0) Ask("quit");  // not another one's socket
    int status = 0;
    for (unsigned i = 0; i < velqara_test::kWaitBoundMs && waitpid(pid_, &status, WNOHANG) != pid_;
         ++i) {
      Pause();
    }
    if (kill(pid_, 0) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  std::string Ask(const std::string& request) {
    std::string error;
    std::string answer = velqara_sim::ControlRequest(dir_ + "/control", request, &error);
    return error.empty() ? answer : "error " + error;
  }

  // Asks `request` until it answers `wanted`, within a bound.
  bool AnswersSoon(const std::string& request, const std::string& wanted) {
    for (unsigned i = 0; i < velqara_test::kWaitBoundMs; ++i) {
      if (Ask(request) == wanted) return true;
      Pause();
    }
    return false;
  }

  const std::string& state() const { return state_; }
  // The supervisor's process.
  pid_t pid() const { return pid_; }

 private:
  static void Pause() {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  std::string dir_;
  pid_t pid_ = -1;
  std::string state_;
};

// The point of sale's side of DIR/ttyECF.
class Host {
 public:
  explicit Host(const std::string& dir)
      : fd_(velqara_sim::OpenRawTerminal(dir + "/ttyECF")), port_(fd_) {}
  ~Host() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const std::string& bytes) { port_.Write(bytes); }
  std::string Answer(size_t count) {
    std::string got;
    while (got.size() < count) {
      std::string more = port_.Read(count - got.size(), 5000);
      if (more.empty()) break;
      got += more;
    }
    return got;
  }
  int SyncByte() {
    Send("\x16");
    std::string answer = Answer(2);
    return answer.size() == 2 && answer[0] == 0x16 ? static_cast<uint8_t>(answer[1]) : -1;
  }

 private:
  int fd_;
  velqara_sim::DescriptorPort port_;
};

TEST(PrinterSimulatorTest, PowerCyclesKeepNonVolatileMemoryAndACutStopsAtItsCheckpoint) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Supervisor supervisor(dir.path());
  ASSERT_EQ("created", supervisor.state());
  Host host(dir.path());
  ASSERT_TRUE(host.ok());

  EXPECT_EQ("ok off", supervisor.Ask("state"));
  EXPECT_EQ("ok on", supervisor.Ask("power on"));
  EXPECT_EQ("error on", supervisor.Ask("power on"));
  EXPECT_EQ(0, host.SyncByte());
  host.Send("W");
  EXPECT_EQ("D", host.Answer(1));
  EXPECT_EQ("ok 5", supervisor.Ask("checkpoints"));

  // The third checkpoint of the next piece of work.
  EXPECT_EQ("ok 0 none", supervisor.Ask("last cut"));
  EXPECT_EQ("ok at 8", supervisor.Ask("cut at 3"));
  host.Send("W");
  EXPECT_TRUE(supervisor.AnswersSoon("state", "ok off (power cut)"));
  EXPECT_EQ("ok 1 Even", supervisor.Ask("last cut"));
  host.Send("W");  // while off: lost
  EXPECT_TRUE(supervisor.AnswersSoon("discarded", "ok 1"));

  EXPECT_EQ("ok on", supervisor.Ask("power on"));
  EXPECT_EQ("ok on", supervisor.Ask("state"));
  EXPECT_EQ("ok 0 8 7 1", supervisor.Ask("shell tally"));
  EXPECT_EQ(7, host.SyncByte()) << "two steps of the cut work ended, the lost one never ran";
  EXPECT_EQ("ok 0 8 7 1", supervisor.Ask("shell tally"));
  EXPECT_EQ("ok 0", supervisor.Ask("checkpoints"));

  // A cut now, while nothing runs, ends the process at once; a cut armed
  // with restart powers on again by itself.
  EXPECT_EQ("ok off", supervisor.Ask("cut"));
  EXPECT_EQ("ok off (power cut)", supervisor.Ask("state"));
  EXPECT_EQ("error off", supervisor.Ask("cut"));
  EXPECT_EQ("ok on", supervisor.Ask("power on"));
  EXPECT_EQ("ok at 1", supervisor.Ask("cut at 1 restart"));
  host.Send("W");
  // The tally reads the same a moment before the cut as after the restart:
  // the cut is waited for first, so that the tally is the new power-on's.
  EXPECT_TRUE(supervisor.AnswersSoon("last cut", "ok 2 Even"));
  EXPECT_TRUE(supervisor.AnswersSoon("shell tally", "ok 0 9 7 1"));
  EXPECT_EQ("ok on", supervisor.Ask("state"));

  // The second pass of "Odd": the fourth step of the next piece of work.
  EXPECT_EQ("ok at Odd 2", supervisor.Ask("cut at Odd 2 restart"));
  host.Send("W");
  EXPECT_TRUE(supervisor.AnswersSoon("last cut", "ok 3 Odd"));
  EXPECT_TRUE(supervisor.AnswersSoon("shell tally", "ok 0 13 10 1"));
  for (const char* bad : {"cut at", "cut at 0", "cut at Odd 0", "cut at 3 4", "cut at a b c",
                          "cut at Odd restart restart"}) {
    EXPECT_EQ("error cut at N|NAME [N] [restart]", supervisor.Ask(bad)) << bad;
  }

  // A cut armed with the power-on, counted from it: the first checkpoint.
  EXPECT_EQ("ok off", supervisor.Ask("cut"));
  EXPECT_EQ("ok on, at 1", supervisor.Ask("power on cut at 1"));
  host.Send("W");
  EXPECT_TRUE(supervisor.AnswersSoon("state", "ok off (power cut)"));
  EXPECT_EQ("ok 4 Even", supervisor.Ask("last cut"));

  // A kill ends the process wherever it is: at once, or a moment later;
  // with restart the printer is on again. Kills are no cuts.
  EXPECT_EQ("error off", supervisor.Ask("kill"));
  EXPECT_EQ("ok on", supervisor.Ask("power on"));
  for (const char* bad : {"kill now", "kill after", "kill after -1", "kill after 5 6"}) {
    EXPECT_EQ("error kill [after MS] [restart]", supervisor.Ask(bad)) << bad;
  }
  EXPECT_EQ("ok killed, on", supervisor.Ask("kill restart"));
  EXPECT_EQ("ok on", supervisor.Ask("state"));
  EXPECT_EQ("ok at +20", supervisor.Ask("kill after 20"));
  EXPECT_TRUE(supervisor.AnswersSoon("state", "ok off (signal 9)"));
  EXPECT_EQ("ok 2", supervisor.Ask("kills"));
  EXPECT_EQ("ok 4 Even", supervisor.Ask("last cut"));
  supervisor.Stop();
}

// The firmware answers a shell line after the supervisor stopped waiting
// for it: the supervisor says so, and the late answer is dropped, never
// taken for a later request's. The lines after it, however many of them
// the busy firmware also answers late, each get their own answer or none.
TEST(PrinterSimulatorTest, AnAnswerThatComesAfterTheWaitNeverShiftsTheNextOnes) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Supervisor supervisor(dir.path(), 100);
  ASSERT_EQ("created", supervisor.state());
  ASSERT_EQ("ok on", supervisor.Ask("power on"));
  EXPECT_EQ("error no answer within 100 ms (a later one is dropped)",
            supervisor.Ask("shell hold"));
  // The supervisor's own requests go on meanwhile.
  EXPECT_EQ("ok on", supervisor.Ask("state"));
  EXPECT_EQ("ok", supervisor.Ask("key 7"));  // the held line ends now, its answer late
  std::string answer;
  unsigned late = 0;
  for (unsigned i = 0; i < velqara_test::kWaitBoundMs / 100; ++i) {
    answer = supervisor.Ask("shell tally");
    if (answer.compare(0, 3, "ok ") == 0) break;
    EXPECT_EQ("error no answer within 100 ms (a later one is dropped)", answer);
    ++late;
  }
  EXPECT_EQ("ok 0 0 0 0", answer) << "after " << late << " answers too late";
  EXPECT_EQ("ok 0 0 0 0", supervisor.Ask("shell tally"));
}

// Doubles of the firmware's wait for a clock set forward, each ending one
// way.
int LivesUpToIt(int) { return 0; }
int NotWithinItsWait(int) { return -1; }
int ModeCheckFails(int) { return -2; }
int CutWhileLiving(int) {
  CheckPowerFailAt("Living");
  return 0;
}

// A forward clock on a running printer answers how the firmware's living
// up to it ended: the firmware's own wait (half the supervisor's) when it
// did not get there, the mode manager's check when that failed, the power
// going when a cut came in the middle.
TEST(PrinterSimulatorTest, AForwardClockAnswersHowTheFirmwaresLivingUpToItEnded) {
  const int wait_ms = static_cast<int>(velqara_test::kWaitBoundMs);
  const std::string firmware_wait = std::to_string(wait_ms / 2) + " ms";
  const struct Case {
    velqara_sim::PrinterSimulator::LiveUpToClock live;
    const char* armed;  // a cut armed before the clock, or ""
    std::string answer;
  } cases[] = {
      {LivesUpToIt, "", "ok"},
      {NotWithinItsWait, "",
       "error the clocks moved; the firmware did not live up to them within " + firmware_wait},
      {ModeCheckFails, "",
       "error the clocks moved; the firmware lived up to them, but the mode manager's check of "
       "the mode failed"},
      {CutWhileLiving, "cut at Living", "ok (the printer went off)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    Supervisor supervisor(dir.path(), wait_ms, c.live);
    ASSERT_EQ("created", supervisor.state());
    ASSERT_EQ("ok on", supervisor.Ask("power on"));
    // Served once the start-up lived up to its clock: a cut armed now
    // comes with the clock's request.
    ASSERT_EQ("ok 0 0 0 0", supervisor.Ask("shell tally"));
    if (*c.armed != '\0') {
      ASSERT_EQ("ok at Living 1", supervisor.Ask(c.armed));
    }
    EXPECT_EQ(c.answer, supervisor.Ask("clock 2090-01-01 10:00:00"));
  }
}

// A firmware that answers nothing (stopped, as a deadlock leaves it): each
// request it is asked answers, once the supervisor's wait is over, that no
// answer came within that wait; the supervisor goes on.
TEST(PrinterSimulatorTest, ASilentFirmwaresRequestsAnswerThatNoneCameWithinTheWait) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Supervisor supervisor(dir.path(), 300, LivesUpToIt);
  ASSERT_EQ("created", supervisor.state());
  ASSERT_EQ("ok on", supervisor.Ask("power on"));
  ASSERT_TRUE(supervisor.AnswersSoon("shell tally", "ok 0 0 0 0"));
  const pid_t firmware = velqara_loop::ChildOf(supervisor.pid());
  ASSERT_GT(firmware, 0);
  ASSERT_EQ(0, kill(firmware, SIGSTOP));
  const struct {
    const char* request;
    const char* answer;
  } cases[] = {
      {"clock 2090-01-01 10:00:00",
       "error the clocks moved; no answer within 300 ms from the firmware living up to them"},
      {"shell tally", "error no answer within 300 ms (a later one is dropped)"},
      {"clock 2080-01-01 10:00:00",
       "error the clock chip set back; no answer within 300 ms from the watchdog's comparison"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, supervisor.Ask(c.request)) << c.request;
  EXPECT_EQ("ok on", supervisor.Ask("state"));
  kill(firmware, SIGCONT);
}

TEST(PrinterSimulatorTest, ControlRequestsReachTheDevicesOfTheFirmware) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Supervisor supervisor(dir.path());
  ASSERT_EQ("created", supervisor.state());
  struct Case {
    const char* request;
    const char* answer;
  } refusals[] = {
      {"shell tally", "error off"},     {"cut at 2", "error off"},
      {"paper purple", "error paper ok|low|out"}, {"cover ajar", "error cover open|closed"},
      {"key 0", "error key N"},         {"clock 2026-02-31", "error clock YYYY-MM-DD HH:MM:SS"},
      {"power off", "error power on"},  {"fly", "error unknown request (\"help\" lists them)"},
      {"power on cut", "error power on [cut at N|NAME [N] [restart]]"},
      {"power on cut at 0", "error power on [cut at N|NAME [N] [restart]]"},
      {"power on cut at Write 1 2", "error power on [cut at N|NAME [N] [restart]]"},
  };
  for (const Case& c : refusals) EXPECT_EQ(c.answer, supervisor.Ask(c.request)) << c.request;

  // "help" lists every request the supervisor knows: each one it names is
  // one it answers (but "quit", which would end it).
  const std::string help = supervisor.Ask("help");
  ASSERT_EQ(std::string("ok ") + velqara_sim::PrinterSimulator::kRequestList, help);
  EXPECT_NE(std::string::npos, help.find("cut (a power cut"));
  // Requests are parted by "; " and their forms by " | ".
  std::string forms = help.substr(3);
  for (size_t at; (at = forms.find(" | ")) != std::string::npos;) forms.replace(at, 3, "; ");
  int verbs = 0;
  std::istringstream entries(forms);
  for (std::string entry; std::getline(entries, entry, ';');) {
    const size_t first = entry.find_first_not_of(' ');
    const std::string verb = entry.substr(first, entry.find_first_of(" (", first) - first);
    if (verb == "quit") continue;
    ++verbs;
    EXPECT_NE(0u, supervisor.Ask(verb).find("error unknown request")) << verb;
  }
  EXPECT_GE(verbs, 18);

  for (const char* request : {"key 7", "hold 1", "paper low", "cover open",
                              "clock 2026-03-01 10:00:00"}) {
    EXPECT_EQ("ok", supervisor.Ask(request)) << request;
  }
  EXPECT_EQ("ok on", supervisor.Ask("power on"));
  struct tm local = {};
  local.tm_year = 126;
  local.tm_mon = 2;
  local.tm_mday = 1;
  local.tm_hour = 10;
  local.tm_isdst = -1;
  const long long set = static_cast<long long>(mktime(&local));
  const std::string answer = supervisor.Ask("shell devices");
  long long clock = 0;
  ASSERT_EQ(1, sscanf(answer.c_str(), "ok 7 key=7 held=1 paper=1 near=1 cover=1 clock=%lld",
                      &clock))
      << answer;
  EXPECT_GE(clock, set);
  EXPECT_LT(clock, set + 60);
  EXPECT_EQ("ok -1 ", supervisor.Ask("shell nothing"));
  EXPECT_EQ("ok 2026-03-01 10:00", supervisor.Ask("clock").substr(0, 19));
}

// A new printer in `dir` whose first work the power cut at its second step.
void CutInTheFirstWork(const std::string& dir) {
  Supervisor first(dir);
  ASSERT_EQ("created", first.state());
  EXPECT_EQ("ok on", first.Ask("power on"));
  EXPECT_EQ("ok at 2", first.Ask("cut at 2"));
  Host host(dir);
  host.Send("W");
  EXPECT_TRUE(first.AnswersSoon("state", "ok off (power cut)"));
}

TEST(PrinterSimulatorTest, ANewBuildKeepsThePlainDataAndClearsTheCommandAreas) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  CutInTheFirstWork(dir.path());
  {
    Supervisor same(dir.path());
    ASSERT_EQ("kept", same.state());
    EXPECT_EQ("ok on", same.Ask("power on"));
    EXPECT_EQ("ok 0 2 1 1", same.Ask("shell tally"));
  }
  // As another build would find the file.
  int fd = open((dir.path() + "/nvram.bin").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const uint64_t elsewhere = 0x1000;
  ASSERT_EQ(8, pwrite(fd, &elsewhere, 8, offsetof(velqara::NonVolatileFileHeader, marker_address)));
  close(fd);
  Supervisor rebuilt(dir.path());
  ASSERT_EQ("command areas cleared", rebuilt.state());
  EXPECT_EQ("ok on", rebuilt.Ask("power on"));
  EXPECT_EQ("ok 0 2 1 0", rebuilt.Ask("shell tally"));
}

// A memory whose whole header names another build's section of another
// size is that build's, dropped: made afresh, and the start says so.
TEST(PrinterSimulatorTest, AnotherBuildsMemoryOfAnotherSizeIsDroppedAndTheStartSaysSo) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/nvram.bin";
  CutInTheFirstWork(dir.path());
  const uint64_t other = 8192;
  ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(velqara::kNonVolatileHeaderSize + other)));
  int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(8, pwrite(fd, &other, 8, offsetof(velqara::NonVolatileFileHeader, section_size)));
  close(fd);
  Supervisor rebuilt(dir.path());
  EXPECT_EQ("created (the kept memory of another build was dropped)", rebuilt.state());
  EXPECT_EQ("ok on", rebuilt.Ask("power on"));
  EXPECT_EQ("ok 0 0 0 0", rebuilt.Ask("shell tally"));
}

// A second supervisor on a folder in use is refused before it touches a
// file: the first one's firmware, whose command areas a second mapping of
// nvram.bin would put back under it, goes on answering.
TEST(PrinterSimulatorTest, ASecondSupervisorOnAFolderInUseIsRefused) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Supervisor first(dir.path());
  ASSERT_EQ("created", first.state());
  EXPECT_EQ("ok on", first.Ask("power on"));
  Host host(dir.path());
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(0, host.SyncByte());
  {
    Supervisor second(dir.path());
    EXPECT_EQ(0u, second.state().find("failed: " + dir.path() +
                                      " is kept by another velqara-printer-sim (pid "))
        << second.state();
  }
  EXPECT_TRUE(Exists(dir.path() + "/control"));
  EXPECT_TRUE(Exists(dir.path() + "/ttyECF"));
  host.Send("W");
  EXPECT_EQ("D", host.Answer(1));
  EXPECT_EQ(5, host.SyncByte());
  EXPECT_EQ("ok on", first.Ask("state"));
  first.Stop();
  // Gone with the first: the socket and the link; the folder is free.
  EXPECT_FALSE(Exists(dir.path() + "/control"));
  EXPECT_FALSE(Exists(dir.path() + "/ttyECF"));
  Supervisor next(dir.path());
  EXPECT_EQ("kept", next.state());
}

// The roll's file is text as a 48-column roll shows it: no zero byte, a
// 49th character on a new line, a cut on a line of its own. A line reaches
// it whole: a line begun is on the roll only once it ends, and is lost
// with the process that composed it (a power cut).
TEST(PrinterSimulatorTest, ThePaperRollIsTextOf48ColumnsInWholeLines) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/paper.txt";
  velqara_sim::SimulatorPanel* panel = velqara_sim::CreateSharedPanel();
  ASSERT_NE(nullptr, panel);
  const std::string sixty(60, 'x');
  const std::string cut = std::string(velqara_sim::kPaperCutLine) + "\n";
  {
    velqara_sim::PaperRoll roll(path, panel);
    ASSERT_TRUE(roll.ok());
    roll.PrintString("Cliche1\0\n", 9);
    roll.Puts((std::string(48, '-') + "\n").c_str());
    roll.Puts(sixty.c_str());
    EXPECT_EQ("Cliche1\n" + std::string(48, '-') + "\n" + std::string(48, 'x') + "\n",
              ReadWholeFile(path))
        << "the full line alone";
    roll.PaperCut(PrinterDevice::FULL_PAPER_CUT, 0);
    roll.PrintCharacter('\0');
    roll.Puts("TOTAL R$");
    roll.Print("%s", "   ");
    EXPECT_EQ(std::string::npos, ReadWholeFile(path).find("TOTAL")) << "a line begun";
  }
  velqara_sim::PaperRoll again(path, panel);
  again.Puts((std::string(47, 'y') + "\n").c_str());
  EXPECT_EQ("Cliche1\n" + std::string(48, '-') + "\n" + std::string(48, 'x') + "\n" +
                std::string(12, 'x') + "\n" + cut + std::string(47, 'y') + "\n",
            ReadWholeFile(path));
  EXPECT_EQ(48u, strlen(velqara_sim::kPaperCutLine));
}

// The roll prints the lines mark where the text file of the second copy
// prints it: after every n-th line end, a wrapped line counting without
// it, the count begun again by each setting, none once switched off. Text
// passed over (what a resumed print finds on paper) counts and prints
// nothing: the roll then shows the text file's lines after it.
TEST(PrinterSimulatorTest, ThePaperRollPrintsTheLinesMarkWhereTheTextFileDoes) {
  static const char kMark[] = "N\xE3o \xE9 documento Fiscal";
  auto every = [](PrinterDevice* d, int lines) { d->SetLinesTrigger(lines, kMark, 22); };
  auto numbered = [](const char* name, int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += name + std::to_string(i) + "\n";
    return text;
  };
  const std::string wrapped = std::string(60, 'w') + "\n";
  struct Case {
    const char* name;
    std::string passed;  // passed over on the roll, printed in the file
    std::function<void(PrinterDevice*)> print;
    size_t marks;  // on the roll
  } cases[] = {
      {"every tenth line end of one text", "",
       [&](PrinterDevice* d) {
         const std::string text = numbered("LINHA ", 1, 25);
         d->PrintString(text.data(), static_cast<int>(text.size()));
       },
       2},
      {"lines of a label, its padding and its amount", "",
       [&](PrinterDevice* d) {
         for (int i = 0; i < 12; ++i) {
           d->Print("TOTAL");
           d->PrintRepeat(" ", 30);
           d->Print("%d,00", i);
           d->NewLine(1);
         }
       },
       1},
      {"a wrapped line counts without the mark", "",
       [&](PrinterDevice* d) {
         d->Print("%s%s%s", numbered("a", 1, 8).c_str(), wrapped.c_str(),
                  numbered("b", 1, 11).c_str());
       },
       2},
      {"a rule and line ends count", "",
       [&](PrinterDevice* d) {
         d->HorizontalRule();
         d->NewLine(8);
         d->Print("%s", numbered("c", 1, 3).c_str());
       },
       1},
      {"a new setting begins the count again, none once off", "",
       [&](PrinterDevice* d) {
         d->Print("%s", numbered("d", 1, 7).c_str());
         every(d, 10);
         d->Print("%s", numbered("e", 1, 7).c_str());
         every(d, 0);
         d->Print("%s", numbered("f", 1, 12).c_str());
       },
       0},
      {"text passed over counts, a wrapped line too",
       numbered("p", 1, 7) + wrapped + numbered("q", 1, 4),
       [&](PrinterDevice* d) { d->Print("%s", numbered("r", 1, 12).c_str()); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    velqara_sim::SimulatorPanel* panel = velqara_sim::CreateSharedPanel();
    ASSERT_NE(nullptr, panel);
    const std::string copy_path = dir.path() + "/copy.txt";
    const std::string paper_path = dir.path() + "/paper.txt";
    FilePrinterDevice copy(copy_path.c_str());
    ASSERT_EQ(1, copy.OpenOutFile());
    every(&copy, 10);
    copy.PrintString(c.passed.data(), static_cast<int>(c.passed.size()));
    copy.Print("%s", "");
    ASSERT_EQ(1, copy.CloseOutFile());
    const size_t passed = ReadWholeFile(copy_path).size();
    ASSERT_EQ(1, copy.OpenOutFile());
    every(&copy, 10);
    copy.PrintString(c.passed.data(), static_cast<int>(c.passed.size()));
    c.print(&copy);
    ASSERT_EQ(1, copy.CloseOutFile());
    velqara_sim::PaperRoll roll(paper_path, panel);
    every(&roll, 10);
    roll.PassOverText(c.passed.data(), static_cast<int>(c.passed.size()));
    c.print(&roll);
    const std::string paper = ReadWholeFile(paper_path);
    EXPECT_EQ(ReadWholeFile(copy_path).substr(passed), paper);
    size_t marks = 0;
    for (size_t at = paper.find(kMark); at != std::string::npos; at = paper.find(kMark, at + 1)) {
      ++marks;
    }
    EXPECT_EQ(c.marks, marks) << paper;
  }
}

// A text written as a literal, its zero bytes kept.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// A stored text's formatting codes (bold, italic, underline, condensed,
// expanded, print modes, alignment, single control bytes) are carried out
// on the roll as on the second copy's text file: what reaches the roll is
// the text they leave, line for line with the file, whether the roll
// prints the text itself or a document's print passes it on. A code takes
// no column: a line of 48 characters with codes around them is one line.
TEST(PrinterSimulatorTest, ThePaperRollShowsAFormattedTextAsTheTextFileDoes) {
  const std::string full(48, 'A');
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // printed one after another
    std::string shown;               // what both show
  } cases[] = {
      {"bold", {"COM \x1B" "E NEGRITO\x1B" "F FIM\n"}, "COM  NEGRITO FIM\n"},
      {"italic and underline",
       {Bytes("\x1B" "4ITALICO\x1B" "5 \x1B-\x01SUBLINHADO\x1B-\x00.\n")},
       "ITALICO SUBLINHADO.\n"},
      {"condensed", {"\x0F" "CONDENSADO\x12 \x1B\x0F" "DE NOVO\x1BH \x1BPFIM\n"},
       "CONDENSADO DE NOVO FIM\n"},
      {"expanded for a line, and on and off",
       {"\x0E" "EXPANDIDO\n\x1B" "W1LARGO\x1B" "W0\x14 \x1B\x0E" "X\n"},
       "EXPANDIDO\nLARGO X\n"},
      {"print mode, superscript, alignment",
       {Bytes("\x1B!\x28MODO\x1B!\x00 \x1BS0SUP\x1BT \x1B" "a\x01" "CENTRO\n")},
       "MODO SUP CENTRO\n"},
      {"single control bytes print nothing",
       {"A\x01" "B\x09" "C\x0D" "D\x7F" "E\x18" "F\n"}, "ABCDEF\n"},
      {"accented letters beside codes",
       {"RELAT\xD3RIO \x1B" "EGER\xC3L\x1B" "F\n"}, "RELAT\xD3RIO GER\xC3L\n"},
      {"a full line between codes is one line",
       {"\x1B" "E" + full + "\x1B" "F\n" + "\x1B" "E" + full + "B\x1B" "F\n"},
       full + "\n" + full + "\nB\n"},
      {"a code cut short by the end of the text", {"FIM\x1B", "\n\x1D"}, "FIM\n"},
      {"a barcode and its margin", {Bytes("\x1Dk\x04" "123\x00\x1Dk\x84\x05\x00OK\n")},
       "|-Barcode Margin-|\nOK\n"},
      {"plain texts around a formatted one",
       {"ANTES\n", "\x1B" "EMEIO\x1B" "F\n", "DEPOIS\n"}, "ANTES\nMEIO\nDEPOIS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    velqara_sim::SimulatorPanel* panel = velqara_sim::CreateSharedPanel();
    ASSERT_NE(nullptr, panel);
    auto print = [&](PrinterDevice* d) {
      for (const std::string& text : c.texts) d->PrintString(text.data(), static_cast<int>(text.size()));
    };
    const std::string copy_path = dir.path() + "/copy.txt";
    FilePrinterDevice copy(copy_path.c_str());
    ASSERT_EQ(1, copy.OpenOutFile());
    print(&copy);
    ASSERT_EQ(1, copy.CloseOutFile());
    EXPECT_EQ(c.shown, ReadWholeFile(copy_path));
    const std::string paper_path = dir.path() + "/paper.txt";
    {
      velqara_sim::PaperRoll roll(paper_path, panel);
      print(&roll);
    }
    EXPECT_EQ(c.shown, ReadWholeFile(paper_path)) << "printed by the roll";
    const std::string passed_path = dir.path() + "/passed.txt";
    {
      velqara_sim::PaperRoll roll(passed_path, panel);
      PrintCount count = {0, 0, 0};
      ResumedPrintDevice document(&roll, &count, &roll);
      print(&document);
    }
    EXPECT_EQ(c.shown, ReadWholeFile(passed_path)) << "passed on by a document's print";
  }
}

// velqara-printer-sim whose firmware hangs (SIGSTOP of its process, as a
// deadlock leaves it) while the supervisor waits for its answer to a
// forward clock: the supervisor still serves its own timer and its stop.
class HungFirmwareTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(printer_.Start(&error)) << error;
    ASSERT_EQ("ok", printer_.Control("clock 2026-03-02 07:50:00"));
  }
  void TearDown() override {
    if (firmware_ > 0) kill(firmware_, SIGCONT);  // should it still be there
  }

  // Powers the printer on and, once its firmware lived up to the clock of
  // `step` (it then waits for requests), stops it.
  void PowerOnAndHang(int step) {
    ASSERT_EQ("ok on", printer_.Control("power on"));
    ASSERT_EQ("ok", printer_.Control(ClockAt(step)));
    firmware_ = velqara_loop::ChildOf(printer_.pid());
    ASSERT_GT(firmware_, 0);
    ASSERT_EQ(0, kill(firmware_, SIGSTOP));
  }
  // Setting the clock to `step` ten minutes after eight, each step well
  // ahead of the clock set at the one before.
  static std::string ClockAt(int step) {
    char request[64];
    snprintf(request, sizeof(request), "clock 2026-03-02 %02d:%02d:00", 8 + step / 6,
             step % 6 * 10);
    return request;
  }
  static int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }
  // The milliseconds from `start` until the firmware process is gone
  // (killed and reaped by the supervisor); -1 when it is still there
  // after twice the tests' bound.
  int64_t FirmwareGoneAfter(Clock::time_point start) const {
    while (kill(firmware_, 0) == 0) {
      if (MsSince(start) > 2 * static_cast<int64_t>(velqara_test::kWaitBoundMs)) return -1;
      const struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
    return MsSince(start);
  }
  // The clock chip's time in DIR/clock, in seconds.
  int64_t ChipSeconds() const {
    long long ns = 0;
    sscanf(ReadWholeFile(printer_.File("clock")).c_str(), "printer clock %*d\nprinter_ns %lld",
           &ns);
    return ns / 1000000000;
  }

  velqara_loop::LoopHarness printer_;
  pid_t firmware_ = -1;
};

// "kill after 300", then a forward clock that waits for the hung
// firmware's answer: the kill lands at its time, during that wait (the
// wait is two minutes), and the clock answers that the printer went off.
// Should the supervisor take the clock only after the kill's time (a
// loaded machine), the printer is off when it does: the clock answers
// "ok", and the scenario is lived again with the kill further ahead.
TEST_F(HungFirmwareTest, AKillArmedBeforeAForwardClockLandsAtItsTimeDuringTheClocksWait) {
  int after_ms = 300;
  for (int step = 0;; step += 2) {
    ASSERT_NO_FATAL_FAILURE(PowerOnAndHang(step));
    const Clock::time_point armed = Clock::now();
    ASSERT_EQ("ok at +" + std::to_string(after_ms),
              printer_.Control("kill after " + std::to_string(after_ms)));
    int64_t gone_ms = -1;
    std::thread watch([&] { gone_ms = FirmwareGoneAfter(armed); });
    const std::string answer = printer_.Control(ClockAt(step + 1));
    const int64_t answered_ms = MsSince(armed);
    watch.join();
    if (answer == "ok" && after_ms < 60000) {
      after_ms *= 4;
      continue;
    }
    // The power went while the clock waited: the kill, neither before
    // the clock's request (that answers "ok") nor after its wait (that
    // answers an error).
    EXPECT_EQ("ok (the printer went off)", answer);
    EXPECT_EQ("ok off (signal 9)", printer_.Control("state"));
    EXPECT_EQ("ok 1", printer_.Control("kills"));
    ASSERT_GE(gone_ms, 0) << "the kill never landed";
    // The supervisor counts whole milliseconds of the monotonic clock, and
    // so does this test: its kill may land a fraction short of after_ms.
    EXPECT_GE(gone_ms, after_ms - 1);
    EXPECT_LT(gone_ms - after_ms, static_cast<int64_t>(velqara_test::kWaitBoundMs))
        << "the clock's wait is two minutes";
    // The supervisor answers once it reaped the killed process: either
    // moment is at or after the kill.
    RecordProperty("kill_after_ms", after_ms);
    RecordProperty("kill_landed_late_ms",
                   static_cast<int>(std::min(gone_ms, answered_ms) - after_ms));
    break;
  }
}

// SIGTERM while a forward clock waits for the hung firmware's answer: the
// simulator powers the printer off, answers the clock so, and ends by
// itself (exit status 0) well within the tests' bound, where it used to
// wait out the clock's two minutes first.
TEST_F(HungFirmwareTest, SigtermDuringAForwardClocksWaitEndsTheSimulator) {
  ASSERT_NO_FATAL_FAILURE(PowerOnAndHang(0));
  const int64_t chip_before = ChipSeconds();
  std::string answer;
  std::thread asking([&] { answer = printer_.Control(ClockAt(1)); });
  // The supervisor moves the clocks (DIR/clock) before it asks the
  // firmware: from then on it waits for the answer.
  for (unsigned i = 0; i < velqara_test::kWaitBoundMs && ChipSeconds() < chip_before + 300; ++i) {
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  EXPECT_GE(ChipSeconds(), chip_before + 300) << "the clock was never set";
  const Clock::time_point sent = Clock::now();
  const bool ended = printer_.StopBy(SIGTERM);
  const int64_t ended_ms = MsSince(sent);
  asking.join();
  EXPECT_TRUE(ended) << "not ended by itself with status 0 within a minute";
  EXPECT_EQ("ok (the printer went off)", answer);
  RecordProperty("sigterm_to_end_ms", static_cast<int>(ended_ms));
}

}  // namespace
