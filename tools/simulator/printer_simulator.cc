#include "simulator/printer_simulator.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>
#include <vector>

#include "modes/mode_requests.h"
#include "platform/devices/fatfs_backend.h"
#include "platform/host/bridge_device.h"
#include "platform/host/directory_volume.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/host_serial_port.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/nonvolatile_file.h"
#include "platform/host/shell_registry.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"
#include "simulator/day_script.h"

namespace velqara_sim {

namespace {

constexpr uint32_t kFlashPageSize = 1056;
// How far behind a running printer's clock a time set is taken for time
// already passed rather than the clock chip jumping.
constexpr int64_t kPassedTimeSeconds = 60;
constexpr int kLineWaitMs = 5000;     // a control line once connected
constexpr size_t kLongestAnswer = 1 << 20;  // of the firmware process, in bytes
// The longest the supervisor's waits go without looking at its timer (an
// armed kill) and its stop.
constexpr int kTickMs = 50;
// When the simulator ends, the time a firmware has to take the power cut
// before it is killed.
constexpr int kStopWaitMs = 500;
// A request's line to the firmware process, its newline included: at most
// what a pipe takes whole, so that it is written whole or not at all.
constexpr size_t kLongestRequest = PIPE_BUF;
constexpr size_t kLongestShellLine = kLongestRequest - 32;  // its number and verb aside
// The firmware's answer to a request whose body did not end within the
// firmware's wait.
const char kLate[] = "late";

// The firmware's own wait for a request's body: half the supervisor's, so
// that its verdict comes within the supervisor's wait.
int FirmwareWaitMs(int answer_wait_ms) { return answer_wait_ms / 2; }

int64_t MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PauseMs(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool MakeDirectory(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Removes `path` when it is what `kind` (S_IFLNK, S_IFSOCK) says, or absent.
bool ClearPath(const std::string& path, mode_t kind) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return (st.st_mode & S_IFMT) == kind && unlink(path.c_str()) == 0;
}

bool WriteLine(int fd, const std::string& line) {
  std::string bytes = line + "\n";
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One line from `fd` within timeout_ms; false on silence, EOF or an error.
bool ReadLine(int fd, int timeout_ms, std::string* line) {
  line->clear();
  char c = 0;
  while (line->size() < 65536) {
    struct pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;  // a signal, not the end
    if (ready != 1) return false;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return false;
    if (c == '\n') return true;
    line->push_back(c);
  }
  return false;
}

// Newlines and backslashes of a shell's output, so that it fits one line.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\\') {
      line += "\\\\";
    } else {
      line.push_back(c);
    }
  }
  return line;
}

// Where the firmware's console writes: DIR/console.log.
int g_console_fd = -1;
void WriteConsole(const char* text) {
  if (g_console_fd >= 0 && text != nullptr) {
    ssize_t written = write(g_console_fd, text, strlen(text));
    (void)written;
  }
}

// A firmware process that crashes leaves its stack in DIR/console.log.
void DumpTrace(int sig) {
  void* frames[64];
  int n = backtrace(frames, 64);
  backtrace_symbols_fd(frames, n, g_console_fd);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The firmware process of one power-on: the entry, then the supervisor's
// requests until the power goes.
KeptFiscalMemory* powered_fiscal_memory = nullptr;

// What the firmware process is given by its supervisor.
struct FirmwareSide {
  int requests;
  int answers;
  velqara::ShellRegistry* shell;
  SimulatorPanel* panel;
  PrinterSimulator::LiveUpToClock live;
  int wait_ms;  // the supervisor's wait for an answer
};

// The power cut of a printer whose executor is idle: the process ends once
// it holds the executor's lock (a command that runs ends it before, at its
// next checkpoint).
[[noreturn]] void TakeTheCut() {
  MainManagerLock();
  _exit(kPowerCutStatus);
}

// A shell line, or a notice of the board, runs on a firmware thread of its
// own, as the printer's shell task does: the services it calls answer only
// their kernel's threads. True, with the body's *answer and *output, when
// it ended within wait_ms; false when no thread starts or it did not end in
// time. A power cut raised meanwhile is taken at once (TakeTheCut).
bool RunOnFirmwareThread(const FirmwareSide& side, const char* name,
                         std::function<int(std::string*)> body, int wait_ms, int* answer,
                         std::string* output = nullptr) {
  struct Job {
    std::function<int(std::string*)> body;
    std::string output;
    int answer;
    std::atomic<bool> done{false};
  };
  // Left alive after a time-out: the thread may still write to it.
  Job* job = new Job{std::move(body), std::string(), -1};
  auto run = [](uintptr_t arg, uintptr_t) {
    Job* j = reinterpret_cast<Job*>(arg);
    j->answer = j->body(&j->output);
    j->done = true;
    VyrKillMe();
  };
  TID tid = 0;
  if (VyrCreateThread(name, 4, 0, 0, &tid, run, reinterpret_cast<uintptr_t>(job), 0) != 0) {
    delete job;
    return false;
  }
  for (int waited = 0; !job->done; ++waited) {
    if (side.panel->power_fail.load() != 0) TakeTheCut();
    if (waited >= wait_ms) return false;
    PauseMs(1);
  }
  *answer = job->answer;
  if (output != nullptr) *output = job->output;
  delete job;
  return true;
}

// Before its first request: the start-up ended (its thread left the
// kernel's table) and, with an executor to wait for, the firmware lived up
// to its clock; together bounded by the firmware's wait, so that the first
// answer still comes within the supervisor's. A power cut ends the wait.
void AwaitStartUp(const FirmwareSide& side) {
  const int64_t deadline = MonotonicMs() + FirmwareWaitMs(side.wait_ms);
  while (VyrGetThreadId("InitCmdInterpreter") != 0 && side.panel->power_fail.load() == 0 &&
         MonotonicMs() < deadline) {
    PauseMs(1);
  }
  const int left = static_cast<int>(deadline - MonotonicMs());
  if (side.live == nullptr || side.panel->power_fail.load() != 0 || left <= 0) return;
  int unused = 0;
  RunOnFirmwareThread(side, "Lived", [&side, left](std::string*) { return side.live(left); },
                      left + 1000, &unused);
}

// The answer of one request: the number its body answered, or kLate when
// the body did not end within its wait.
std::string FirmwareAnswer(const FirmwareSide& side, const std::string& request) {
  const int wait = FirmwareWaitMs(side.wait_ms);
  int answer = 0;
  if (request == "lived") {
    if (side.live == nullptr) return "2";
    const bool ended = RunOnFirmwareThread(
        side, "Lived", [&side, wait](std::string*) { return side.live(wait); }, wait + 1000,
        &answer);
    return ended ? std::to_string(answer) : kLate;
  }
  if (request == "clock chip set back") {
    // The board tells the watchdog, which compares the clocks now, once
    // the executor is idle: the watchdog only tries the executor's lock
    // to read the last document's time, and while a command still holds
    // it (the one just answered, printing) it would compare against the
    // time it read before that document.
    const bool ended = RunOnFirmwareThread(
        side, "ClockEvent",
        [](std::string*) {
          MainManagerLock();
          MainManagerUnLock();
          return CompareClocks();
        },
        wait, &answer);
    return ended ? std::to_string(answer) : kLate;
  }
  if (request.compare(0, 6, "shell ") == 0) {
    // The console's line has the supervisor's whole wait: its end, when
    // late, is the supervisor's "no answer".
    const std::string line = request.substr(6);
    velqara::ShellRegistry* shell = side.shell;
    std::string output;
    const bool ended = RunOnFirmwareThread(
        side, "Shell", [shell, line](std::string* out) { return shell->Run(line, out); },
        side.wait_ms, &answer, &output);
    return ended ? std::to_string(answer) + " " + OneLine(output) : kLate;
  }
  return "-1 unknown request";
}

[[noreturn]] void FirmwareProcess(PrinterSimulator::FirmwareEntry entry, const FirmwareSide& side,
                                  KeptFiscalMemory* fiscal_memory) {
  // What earlier power-ons wrote.
  if (!fiscal_memory->Load()) _exit(1);
  powered_fiscal_memory = fiscal_memory;
  entry();
  AwaitStartUp(side);
  std::string request;
  for (;;) {
    if (!ReadLine(side.requests, -1, &request)) _exit(0);  // the supervisor went away
    if (request == "cut") TakeTheCut();
    // "N REQUEST", answered "N ANSWER".
    const size_t space = request.find(' ');
    if (space == std::string::npos) continue;
    WriteLine(side.answers,
              request.substr(0, space) + " " + FirmwareAnswer(side, request.substr(space + 1)));
  }
}

}  // namespace

KeptFiscalMemory* PoweredFiscalMemory() { return powered_fiscal_memory; }

PrinterSimulator::PrinterSimulator(const std::string& dir, FirmwareEntry entry,
                                   LiveUpToClock live)
    : dir_(dir), entry_(entry), live_(live) {}

PrinterSimulator::~PrinterSimulator() {
  PowerOff();
  if (CurrentPrinterDevice() == paper_.get()) SetCurrentPrinterDevice(nullptr);
  if (volume_) velqara::ChangeBoard(&velqara::Board::fatfs, nullptr);
  if (listener_ >= 0) {
    close(listener_);
    ClearPath(dir_ + "/control", S_IFSOCK);
  }
  if (slave_ >= 0) {
    close(slave_);
    ClearPath(dir_ + "/ttyECF", S_IFLNK);
  }
  if (master_ >= 0) close(master_);
  if (lock_ >= 0) close(lock_);  // the folder is free again
}

bool PrinterSimulator::LockFolder(std::string* error) {
  const std::string path = dir_ + "/lock";
  lock_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_ < 0) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  if (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    char pid[32] = {};
    const ssize_t n = pread(lock_, pid, sizeof(pid) - 1, 0);
    pid[n > 0 ? n : 0] = '\0';
    pid[strcspn(pid, "\n")] = '\0';
    *error = busy ? dir_ + " is kept by another velqara-printer-sim" +
                        (pid[0] != '\0' ? std::string(" (pid ") + pid + ")" : std::string()) +
                        "; stop that one first (control request \"quit\", or SIGTERM)"
                  : path + ": " + strerror(errno);
    close(lock_);
    lock_ = -1;
    return false;
  }
  // Who holds it, for the message of the next one refused.
  const std::string pid = std::to_string(getpid()) + "\n";
  const bool noted = ftruncate(lock_, 0) == 0 &&
                     pwrite(lock_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  (void)noted;  // only a refused supervisor's message would lack the pid
  return true;
}

bool PrinterSimulator::KeptMemoriesWhole(std::string* error) const {
  struct stat st;
  const bool nvram = lstat((dir_ + "/nvram.bin").c_str(), &st) == 0;
  const bool fiscal_memory = lstat((dir_ + "/mf.img").c_str(), &st) == 0;
  const bool journal = stat((dir_ + "/mfd").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!journal && (nvram || fiscal_memory)) {
    *error = dir_ + "/mfd: the journal volume is missing while the printer's " +
             (nvram ? "non-volatile memory nvram.bin" : "fiscal memory mf.img") +
             " is kept; refused: a printer with a past never starts on an empty journal";
    return false;
  }
  if (!nvram && fiscal_memory) {
    *error = dir_ + "/nvram.bin: the non-volatile memory is missing while the fiscal memory "
                    "mf.img is kept; refused: it is never made afresh under a printer with a past";
    return false;
  }
  return true;
}

bool PrinterSimulator::Start(std::string* error) {
  signal(SIGPIPE, SIG_IGN);
  // The folder first: nothing of a printer that another supervisor keeps
  // is touched (its firmware runs over the mapped nvram.bin, whose command
  // areas a second mapping would put back under it).
  if (!MakeDirectory(dir_)) {
    *error = dir_ + ": cannot be made: " + strerror(errno);
    return false;
  }
  if (!LockFolder(error)) return false;
  if (!KeptMemoriesWhole(error)) return false;
  if (!MakeDirectory(dir_ + "/mfd") || !MakeDirectory(dir_ + "/usb")) {
    *error = dir_ + ": cannot make the simulator's directories";
    return false;
  }
  // The clock before the memory: a folder refused for its clock leaves
  // nvram.bin as it was.
  panel_ = CreateSharedPanel();
  if (panel_ == nullptr) {
    *error = "no shared page for the panel";
    return false;
  }
  if (!KeepPrinterClockIn(panel_, dir_ + "/clock", error)) return false;
  std::string why;
  switch (velqara::MapNonVolatileFile(dir_ + "/nvram.bin", &why)) {
    case velqara::NonVolatileImage::kFailed:
      *error = why;
      return false;
    case velqara::NonVolatileImage::kCreated:
      nonvolatile_state_ = "created";
      break;
    case velqara::NonVolatileImage::kKept:
      nonvolatile_state_ = "kept";
      break;
    case velqara::NonVolatileImage::kCommandAreasCleared:
      nonvolatile_state_ = "command areas cleared";
      break;
    case velqara::NonVolatileImage::kOtherSectionDropped:
      nonvolatile_state_ = "created (the kept memory of another build was dropped)";
      break;
  }
  InstallPanelDevices(panel_);

  std::string slave_path;
  if (!velqara::OpenHostPty(&master_, &slave_, &slave_path)) {
    *error = "no pty on this host";
    return false;
  }
  const std::string link = dir_ + "/ttyECF";
  if (!ClearPath(link, S_IFLNK) || symlink(slave_path.c_str(), link.c_str()) != 0) {
    *error = link + ": cannot be published";
    return false;
  }
  const int port_fd = fcntl(master_, F_DUPFD_CLOEXEC, 0);
  if (port_fd < 0) {
    *error = "cannot share the pty";
    return false;
  }
  port_.reset(new velqara::HostSerialPort(port_fd, true));
  binding_.reset(new velqara::ScopedSerialBinding("ttyUSB", port_.get()));
  if (!binding_->bound()) {
    *error = "cannot bind ttyUSB";
    return false;
  }

  // The chip signs with keys kept in DIR/keys; its file key is what a host
  // checks the downloads with.
  if (!velqara::SoftwareCryptoChip::KeepKeysIn(dir_ + "/keys", error)) return false;
  chip_.reset(new velqara::SoftwareCryptoChip());
  if (!WriteWholeFile(dir_ + "/sample_key.txt",
                      velqara::SoftwareCryptoChip::FilePublicKeyText() + "\n")) {
    *error = dir_ + "/sample_key.txt: cannot be written";
    return false;
  }
  board_.reset(new velqara::BridgeDevice());
  InstallClockChip();

  fiscal_memory_.reset(new KeptFiscalMemory(dir_ + "/mf.img"));
  if (!fiscal_memory_->Load()) {
    *error = dir_ + "/mf.img: damaged";
    return false;
  }
  fiscal_memory_installed_.reset(new velqara::ScopedMemoryFileSystem(fiscal_memory_.get()));
  struct stat flash_file;
  const bool new_flash = stat((dir_ + "/spiflash.bin").c_str(), &flash_file) != 0;
  flash_.reset(new velqara::FileFlash("AT45DB642D", kFlashPageSize, 8192));
  if (!flash_->KeepIn(dir_ + "/spiflash.bin") || (new_flash && !WriteBasicSoftware())) {
    *error = dir_ + "/spiflash.bin: cannot be opened";
    return false;
  }

  volume_.reset(new velqara::DirectoryVolume(dir_ + "/mfd"));
  volume_->MapVolume("tum:0:", dir_ + "/usb");
  velqara::ChangeBoard(&velqara::Board::fatfs, volume_.get());
  shell_.reset(new velqara::ShellRegistry());
  paper_.reset(new PaperRoll(dir_ + "/paper.txt", panel_));
  if (!paper_->ok()) {
    *error = dir_ + "/paper.txt: cannot be opened";
    return false;
  }
  SetCurrentPrinterDevice(paper_.get());

  const std::string control = dir_ + "/control";
  struct sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (control.size() >= sizeof(address.sun_path) || !ClearPath(control, S_IFSOCK)) {
    *error = control + ": unusable path";
    return false;
  }
  memcpy(address.sun_path, control.c_str(), control.size());
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0 ||
      chmod(control.c_str(), 0600) != 0 || listen(listener_, 4) != 0) {
    *error = control + ": " + strerror(errno);
    return false;
  }
  return true;
}

bool PrinterSimulator::WriteBasicSoftware() {
  // A basic-software image of ten pages whose header's size word (bytes 4-7
  // of the page at byte 8448, low first) counts what follows the 256-byte
  // header.
  constexpr uint32_t kPages = 10;
  constexpr uint32_t kSizeWordPage = 8448 / kFlashPageSize;
  const uint32_t size = kPages * kFlashPageSize - 256;
  for (uint32_t page = 0; page < kPages; ++page) {
    std::string bytes(kFlashPageSize, '\0');
    for (uint32_t i = 0; i < kFlashPageSize; ++i) {
      bytes[i] = static_cast<char>((page * kFlashPageSize + i) % 251);
    }
    if (page == kSizeWordPage) {
      for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    if (!flash_->Poke(page, 0, bytes)) return false;
  }
  return true;
}

void PrinterSimulator::DrainPort() {
  char sink[256];
  struct pollfd p = {master_, POLLIN, 0};
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0) {
    ssize_t n = read(master_, sink, sizeof(sink));
    if (n <= 0) break;
    discarded_ += static_cast<uint64_t>(n);
  }
}

bool PrinterSimulator::PowerOn(bool keep_armed_cut) {
  Reap();
  if (powered()) return false;
  DrainPort();  // what came while the printer was off is lost
  panel_->checkpoints = 0;
  if (!keep_armed_cut) {
    panel_->cut_at = 0;
    panel_->cut_name_left = 0;
  }
  panel_->power_fail = 0;
  StartSystemClock();  // the firmware's clock starts from the chip's
  int requests[2], answers[2];
  if (pipe2(requests, O_CLOEXEC) != 0) return false;
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(requests[0]);
    close(requests[1]);
    return false;
  }
  fflush(nullptr);
  const pid_t supervisor = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // A supervisor killed outright (SIGKILL) takes its firmware with it at
    // once, as the power goes, even while the start-up is still awaited
    // and nothing reads the requests' pipe: the folder's lock goes with it,
    // for the next simulator to take.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != supervisor) _exit(0);
    close(requests[1]);
    close(answers[0]);
    close(listener_);
    // The journal volume as this power-on finds it: the files left open
    // for writing by a cut are still listed open. (The supervisor's object
    // is left alone: it knows nothing of the earlier runs.)
    volume_.release();
    volume_.reset(new velqara::DirectoryVolume(dir_ + "/mfd"));
    volume_->MapVolume("tum:0:", dir_ + "/usb");
    velqara::ChangeBoard(&velqara::Board::fatfs, volume_.get());
    g_console_fd = open((dir_ + "/console.log").c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    velqara::ChangeEnv(&velqara::Env::console_write, WriteConsole);
    // Ctrl-C reaches the whole process group: the supervisor powers the
    // firmware off at a checkpoint instead.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGABRT, DumpTrace);
    signal(SIGSEGV, DumpTrace);
    const FirmwareSide side = {requests[0], answers[1], shell_.get(), panel_, live_,
                               answer_wait_ms_};
    FirmwareProcess(entry_, side, fiscal_memory_.get());
  }
  close(requests[0]);
  close(answers[1]);
  if (pid < 0) {
    close(requests[1]);
    close(answers[0]);
    return false;
  }
  firmware_ = pid;
  // Written without blocking: a firmware that reads no requests never
  // holds the supervisor.
  fcntl(requests[1], F_SETFL, O_NONBLOCK);
  requests_ = requests[1];
  answers_ = answers[0];
  return true;
}

void PrinterSimulator::Reap() {
  if (firmware_ <= 0) return;
  int status = 0;
  if (waitpid(firmware_, &status, WNOHANG) != firmware_) return;
  EndedByItself(status);
}

void PrinterSimulator::EndedByItself(int status) {
  Ended(status);
  if (restart_after_cut_) {
    restart_after_cut_ = false;
    PowerOn();
  }
}

void PrinterSimulator::Ended(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == kPowerCutStatus) {
    last_end_ = "power cut";
  } else if (WIFSIGNALED(status)) {
    last_end_ = "signal " + std::to_string(WTERMSIG(status));
  } else {
    last_end_ = "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  firmware_ = -1;
  close(requests_);
  close(answers_);
  requests_ = answers_ = -1;
  answer_pending_.clear();
}

void PrinterSimulator::AwaitEnd() {
  if (!powered()) return;
  int status = 0;
  for (int waited = 0; waitpid(firmware_, &status, WNOHANG) != firmware_; ++waited) {
    if (waited >= kCutWaitMs) return;  // Reap or PowerOff sees it later
    PauseMs(1);
  }
  EndedByItself(status);
}

void PrinterSimulator::Kill() {
  kill_at_ms_ = 0;
  Reap();
  if (!powered()) return;
  kill(firmware_, SIGKILL);
  int status = 0;
  waitpid(firmware_, &status, 0);
  Ended(status);
  ++kills_;
  if (restart_after_kill_) PowerOn();
}

void PrinterSimulator::PowerOff() {
  restart_after_cut_ = false;
  kill_at_ms_ = 0;
  Reap();
  if (!powered()) return;
  panel_->power_fail = 1;
  WriteLine(requests_, "cut");
  int status = 0;
  const int64_t start = MonotonicMs();
  while (waitpid(firmware_, &status, WNOHANG) != firmware_) {
    // The simulator's end does not wait on a firmware that hangs.
    if (MonotonicMs() - start >= (Stopping() ? kStopWaitMs : kCutWaitMs)) {
      kill(firmware_, SIGKILL);
      waitpid(firmware_, &status, 0);
      break;
    }
    PauseMs(5);
  }
  Ended(status);
}

std::string PrinterSimulator::SetClock(int64_t utc_seconds) {
  Reap();
  // Forward, or with the power off, time passing: both clocks move.
  const int64_t now = PrinterClockNow();
  if (!powered() || utc_seconds >= now) {
    if (!SetPrinterClock(utc_seconds)) return "error the clock cannot be kept";
    return powered() && live_ != nullptr ? Lived() : "ok";
  }
  // A moment the running printer passed less than a minute ago is time
  // that already passed on it (a script's times closer together than the
  // printer's work takes): both clocks go on as they are.
  if (now - utc_seconds < kPassedTimeSeconds) return "ok the clock is past it";
  // Back under a running firmware: the chip jumps, its system clock runs
  // on, and the watchdog compares the two before the answer.
  if (!SetBatteryClock(utc_seconds)) return "error the clock cannot be kept";
  const std::string set_back = "the clock chip set back";
  std::string answer;
  switch (Ask("clock chip set back", &answer)) {
    case Asked::kWentOff:
      return "ok " + set_back + " (the printer went off before comparing)";
    case Asked::kSilent:
      return "error " + set_back + "; no answer within " + WaitText(answer_wait_ms_) +
             " from the watchdog's comparison";
    case Asked::kAnswered:
      break;
  }
  if (answer == kLate) {
    return "error " + set_back + "; the watchdog's comparison did not end within " +
           WaitText(FirmwareWaitMs(answer_wait_ms_));
  }
  return answer == "0" ? "ok " + set_back
                       : "ok " + set_back + " (the watchdog did not answer: " + answer + ")";
}

std::string PrinterSimulator::Shell(const std::string& line) {
  if (!powered()) return "error off";
  std::string answer;
  switch (Ask("shell " + line, &answer)) {
    case Asked::kWentOff:
      return "error no answer (the printer went off)";
    case Asked::kSilent:
      return "error no answer within " + WaitText(answer_wait_ms_) + " (a later one is dropped)";
    case Asked::kAnswered:
      break;
  }
  if (answer == kLate) {
    return "error the line did not end within " + WaitText(answer_wait_ms_) +
           " (the firmware's console goes on with it)";
  }
  return "ok " + answer;
}

std::string PrinterSimulator::WaitText(int ms) { return std::to_string(ms) + " ms"; }

std::string PrinterSimulator::Lived() {
  const std::string moved = "error the clocks moved; ";
  std::string answer;
  switch (Ask("lived", &answer)) {
    case Asked::kWentOff:
      return "ok (the printer went off)";
    case Asked::kSilent:
      return moved + "no answer within " + WaitText(answer_wait_ms_) +
             " from the firmware living up to them";
    case Asked::kAnswered:
      break;
  }
  if (answer == "0" || answer == "2") return "ok";
  if (answer == "1") return "ok the executor is held (it lives the time once it runs)";
  if (answer == "-1" || answer == kLate) {
    return moved + "the firmware did not live up to them within " +
           WaitText(FirmwareWaitMs(answer_wait_ms_));
  }
  if (answer == "-2") {
    return moved + "the firmware lived up to them, but the mode manager's check of the mode failed";
  }
  if (answer == "-3") return moved + "the firmware's wait was stopped before it lived up to them";
  return moved + "the firmware answered \"" + answer + "\" to living up to them";
}

bool PrinterSimulator::Await(int fd, short events, int64_t deadline) {
  const int64_t now = MonotonicMs();
  if (kill_at_ms_ != 0 && now >= kill_at_ms_) {
    Kill();
    return false;
  }
  int64_t until = std::min(deadline, now + kTickMs);
  if (kill_at_ms_ != 0) until = std::min(until, kill_at_ms_);
  if (Stopping() || until <= now) return false;
  struct pollfd p = {fd, events, 0};
  return poll(&p, 1, static_cast<int>(until - now)) == 1;
}

PrinterSimulator::Asked PrinterSimulator::AwaitFirmware(pid_t asked, int fd, short events,
                                                        int64_t deadline) {
  for (;;) {
    if (firmware_ != asked) return Asked::kWentOff;
    if (Stopping()) {
      PowerOff();  // the simulator's end takes the power
      return Asked::kWentOff;
    }
    if (MonotonicMs() >= deadline) return Asked::kSilent;
    if (Await(fd, events, deadline)) return Asked::kAnswered;
  }
}

PrinterSimulator::Asked PrinterSimulator::SendRequest(pid_t asked, const std::string& line,
                                                      int64_t deadline) {
  const std::string bytes = line + "\n";  // at most kLongestRequest: whole or nothing
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(requests_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (errno != EAGAIN && errno != EINTR) {
      AwaitEnd();  // its end closed the pipe: the process is going
      return Asked::kWentOff;
    }
    // The pipe is full: the firmware reads no requests.
    const Asked room = AwaitFirmware(asked, requests_, POLLOUT, deadline);
    if (room != Asked::kAnswered) return room;
  }
  return Asked::kAnswered;
}

PrinterSimulator::Asked PrinterSimulator::ReadAnswer(pid_t asked, int64_t deadline,
                                                     std::string* line) {
  for (;;) {
    const size_t end = answer_pending_.find('\n');
    if (end != std::string::npos) {
      *line = answer_pending_.substr(0, end);
      answer_pending_.erase(0, end + 1);
      return Asked::kAnswered;
    }
    if (answer_pending_.size() > kLongestAnswer) answer_pending_.clear();  // no line of ours
    const Asked ready = AwaitFirmware(asked, answers_, POLLIN, deadline);
    if (ready != Asked::kAnswered) return ready;
    char bytes[512];
    const ssize_t n = read(answers_, bytes, sizeof(bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      AwaitEnd();  // the process is going: its end is seen before the answer
      return Asked::kWentOff;
    }
    answer_pending_.append(bytes, static_cast<size_t>(n));
  }
}

PrinterSimulator::Asked PrinterSimulator::Ask(const std::string& request, std::string* answer) {
  const pid_t asked = firmware_;
  const int64_t deadline = MonotonicMs() + answer_wait_ms_;
  const std::string number = std::to_string(++requests_sent_);
  Asked outcome = SendRequest(asked, number + " " + request, deadline);
  std::string line;
  while (outcome == Asked::kAnswered) {
    outcome = ReadAnswer(asked, deadline, &line);
    // The answer of an earlier request, come after its wait: dropped.
    if (outcome == Asked::kAnswered && line.size() > number.size() &&
        line.compare(0, number.size(), number) == 0 && line[number.size()] == ' ') {
      *answer = line.substr(number.size() + 1);
      return Asked::kAnswered;
    }
  }
  return outcome;
}

bool PrinterSimulator::ArmCut(const std::string& at, std::istream* in, uint32_t base,
                              std::string* armed) {
  // "at N [restart]" or "at NAME [N] [restart]".
  std::vector<std::string> words;
  for (std::string word; *in >> word;) words.push_back(word);
  const bool restart = !words.empty() && words.back() == "restart";
  if (restart) words.pop_back();
  auto count_of = [](const std::string& word) {
    char* end = nullptr;
    const long count = strtol(word.c_str(), &end, 10);
    return *end == '\0' && count >= 1 && count <= 1000000 ? count : 0;
  };
  if (at != "at" || words.empty() || words.size() > 2) return false;
  const bool numeric = words[0].find_first_not_of("0123456789") == std::string::npos;
  const long first = count_of(words[0]);
  if (numeric && (first == 0 || words.size() != 1)) return false;
  if (numeric) {
    restart_after_cut_ = restart;
    const uint32_t n = base + static_cast<uint32_t>(first);
    panel_->cut_at = n;
    *armed = std::to_string(n);
    return true;
  }
  const long times = words.size() == 2 ? count_of(words[1]) : 1;
  if (times == 0 || words[0].size() >= sizeof(panel_->cut_name)) return false;
  restart_after_cut_ = restart;
  ArmNamedCut(panel_, words[0], static_cast<uint32_t>(times));
  *armed = words[0] + " " + std::to_string(times);
  return true;
}

// The answer of "help": every request, with what the ones that are not
// plain say.
const char PrinterSimulator::kRequestList[] =
    "power on [cut at N|NAME [N] [restart]] (power the printer on); "
    "cut (a power cut: the power goes now); "
    "cut at N [restart] | cut at NAME [N] [restart] (a power cut armed at a checkpoint); "
    "kill [after MS] [restart] (the firmware killed, a power cut at any instant); "
    "kills; checkpoints; last cut; state; discarded; "
    "clock [YYYY-MM-DD HH:MM:SS] (read or set the printer's clock); "
    "paper ok|low|out (the roll's sensors); cover open|closed; "
    "key N | hold N | release (the panel's keys); "
    "executor hold|run (the executor takes no command, or takes them again); "
    "shell LINE (the firmware's console); help; quit (power off, the simulator ends)";

std::string PrinterSimulator::KillRequest(std::istream* in) {
  // "kill [after MS] [restart]": SIGKILL, now or MS milliseconds from now.
  std::vector<std::string> words;
  for (std::string word; *in >> word;) words.push_back(word);
  const bool restart = !words.empty() && words.back() == "restart";
  if (restart) words.pop_back();
  long after = 0;
  if (words.size() == 2 && words[0] == "after") {
    char* end = nullptr;
    after = strtol(words[1].c_str(), &end, 10);
    if (*end != '\0' || after < 0 || after > 3600000) after = -1;
  } else if (!words.empty()) {
    after = -1;
  }
  if (after < 0) return "error kill [after MS] [restart]";
  if (!powered()) return "error off";
  restart_after_kill_ = restart;
  if (after == 0) {
    Kill();
    return powered() ? "ok killed, on" : "ok killed";
  }
  kill_at_ms_ = MonotonicMs() + after;
  return "ok at +" + std::to_string(after);
}

std::string PrinterSimulator::Handle(const std::string& request) {
  Reap();
  std::istringstream in(request);
  std::string verb, what;
  in >> verb;
  if (verb == "power") {
    in >> what;
    if (what != "on") return "error power on";
    if (powered()) return "error on";
    // "power on cut at ...": the cut armed from the power-on's first
    // checkpoint (a new printer's first programming included).
    std::string cut;
    if (in >> cut) {
      std::string armed;
      if (cut != "cut" || !(in >> what) || !ArmCut(what, &in, 0, &armed)) {
        return "error power on [cut at N|NAME [N] [restart]]";
      }
      return PowerOn(true) ? "ok on, at " + armed : "error cannot power on";
    }
    return PowerOn() ? "ok on" : "error cannot power on";
  }
  if (verb == "cut") {
    if (!powered()) return "error off";
    if (!(in >> what)) {
      PowerOff();
      return "ok off";
    }
    std::string armed;
    if (!ArmCut(what, &in, panel_->checkpoints.load(), &armed)) {
      return "error cut at N|NAME [N] [restart]";
    }
    return "ok at " + armed;
  }
  if (verb == "kill") return KillRequest(&in);
  if (verb == "kills") return "ok " + std::to_string(kills_);
  if (verb == "checkpoints") return "ok " + std::to_string(panel_->checkpoints.load());
  if (verb == "last") {
    if (!(in >> what) || what != "cut") return "error last cut";
    const uint32_t cuts = panel_->cuts.load();
    return "ok " + std::to_string(cuts) + " " + (cuts != 0 ? panel_->last_cut : "none");
  }
  if (verb == "state") {
    if (powered()) return "ok on";
    return last_end_.empty() ? "ok off" : "ok off (" + last_end_ + ")";
  }
  if (verb == "discarded") return "ok " + std::to_string(discarded_);
  if (verb == "clock") {
    std::string rest;
    std::getline(in, rest);
    int year, month, day, hour, minute, second;
    if (rest.find_first_not_of(' ') == std::string::npos) {
      time_t now = static_cast<time_t>(powered() ? PrinterClockNow() : BatteryClockNow());
      struct tm local;
      char text[32];
      localtime_r(&now, &local);
      strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
      return std::string("ok ") + text;
    }
    if (sscanf(rest.c_str(), " %d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute,
               &second) != 6) {
      return "error clock YYYY-MM-DD HH:MM:SS";
    }
    int64_t t = 0;
    if (!PrinterLocalTime(year, month, day, hour, minute, second, &t)) {
      return "error no such time (the printer's clock holds 1970-01-01 to 2099-12-31 23:59:59)";
    }
    return SetClock(t);
  }
  if (verb == "paper") {
    in >> what;
    if (what != "ok" && what != "low" && what != "out") return "error paper ok|low|out";
    panel_->paper_present = what != "out" ? 1 : 0;
    panel_->paper_near_end = what == "ok" ? 0 : 1;
    return "ok";
  }
  if (verb == "cover") {
    in >> what;
    if (what != "open" && what != "closed") return "error cover open|closed";
    panel_->cover_open = what == "open" ? 1 : 0;
    return "ok";
  }
  if (verb == "key" || verb == "hold") {
    int key = 0;
    if (!(in >> key) || key <= 0 || key > 255) return "error " + verb + " N";
    if (verb == "key") {
      PressKey(panel_, key);
    } else {
      panel_->held_key = key;
    }
    return "ok";
  }
  if (verb == "release") {
    panel_->held_key = 0;
    return "ok";
  }
  if (verb == "executor") {
    in >> what;
    if (what != "hold" && what != "run") return "error executor hold|run";
    panel_->executor_held = what == "hold" ? 1 : 0;
    return "ok";
  }
  if (verb == "shell") {
    std::string rest;
    std::getline(in, rest);
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) return "error shell LINE";
    if (rest.size() - start > kLongestShellLine) {
      return "error shell LINE (at most " + std::to_string(kLongestShellLine) + " bytes)";
    }
    return Shell(rest.substr(start));
  }
  if (verb == "quit") {
    quit_ = true;
    return "ok";
  }
  if (verb == "help") return std::string("ok ") + kRequestList;
  return "error unknown request (\"help\" lists them)";
}

bool PrinterSimulator::ReadControlLine(int fd, std::string* line) {
  line->clear();
  const int64_t deadline = MonotonicMs() + kLineWaitMs;
  while (line->size() < 65536) {
    if (!Await(fd, POLLIN, deadline)) {
      if (Stopping() || MonotonicMs() >= deadline) return false;
      continue;  // a tick, or an armed kill made
    }
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return false;
    if (c == '\n') return true;
    line->push_back(c);
  }
  return false;
}

void PrinterSimulator::ServeConnection(int fd) {
  std::string line;
  while (!Stopping() && ReadControlLine(fd, &line)) {
    if (!WriteLine(fd, Handle(line))) break;
  }
}

int PrinterSimulator::Serve(const volatile sig_atomic_t* stop) {
  stop_ = stop;
  while (!Stopping()) {
    struct pollfd fds[2] = {{listener_, POLLIN, 0}, {master_, POLLIN, 0}};
    const int count = powered() ? 1 : 2;
    int wait_ms = kTickMs;
    if (kill_at_ms_ != 0) {
      const int64_t left = kill_at_ms_ - MonotonicMs();
      wait_ms = left <= 0 ? 0 : (left < kTickMs ? static_cast<int>(left) : kTickMs);
    }
    poll(fds, count, wait_ms);
    if (kill_at_ms_ != 0 && MonotonicMs() >= kill_at_ms_) Kill();
    Reap();
    if ((fds[0].revents & POLLIN) != 0) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        ServeConnection(fd);
        close(fd);
      }
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) DrainPort();
  }
  PowerOff();
  return 0;
}

}  // namespace velqara_sim
