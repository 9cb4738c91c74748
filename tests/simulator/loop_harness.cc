#include "simulator/loop_harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "reports/report_fixtures.h"
#include "simulator/day_script.h"

#ifndef VELQARA_PRINTER_SIM
#error "VELQARA_PRINTER_SIM names the simulator's program"
#endif

namespace velqara_loop {

namespace {

void PauseMs(int ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  const int failed = type == FTW_DP ? rmdir(path) : unlink(path);
  (void)failed;  // what stays is reported by the caller
  return 0;
}

// A user-program emulator can leave a child hanging between its fork and
// its exec when another thread of the parent held one of the emulator's own
// locks at the fork. A child that has not exec'ed in this time is killed and
// forked again, up to kForkTries times.
const int kExecWaitMs = 20000;
const int kForkTries = 3;

// The child's exit status when it cannot make the journal volume of its
// own.
constexpr int kNoVolumeStatus = 77;

// In the child, before the exec (system calls only): `directory` becomes a
// tmpfs mounted with `options` in a mount namespace of this process's own
// (kept private, so that nothing leaks to the host's). False when the host
// does not allow it.
bool MountOwnVolume(const char* directory, const char* options) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return false;
  }
  mkdir(directory, 0700);
  return mount("tmpfs", directory, "tmpfs", 0, options) == 0;
}

// Forks and execs `argv` in a process group of its own, its output and
// errors on `out`: the child's id once it has exec'ed (or ended), -1 when
// it cannot be started. The child is killed when the thread that started
// it ends, so that a test process killed from outside leaves no simulator
// running. With a `volume`, the child first mounts its own
// journal volume there with `options` (MountOwnVolume), or ends with
// kNoVolumeStatus.
pid_t StartProgram(char* const* argv, int out, const char* volume = nullptr,
                   const char* options = nullptr) {
  for (int attempt = 0; attempt < kForkTries; ++attempt) {
    int exec_seen[2];  // the child's exec closes the writing end
    if (pipe2(exec_seen, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // the parent went before the line above
      setpgid(0, 0);  // its power-on processes go with it if it must be killed
      dup2(out, 1);
      dup2(out, 2);
      if (volume != nullptr && !MountOwnVolume(volume, options)) _exit(kNoVolumeStatus);
      execvp(argv[0], argv);
      _exit(127);
    }
    close(exec_seen[1]);
    if (child < 0) {
      close(exec_seen[0]);
      return -1;
    }
    setpgid(child, child);  // as the child does, whichever runs first
    struct pollfd closed = {exec_seen[0], POLLIN, 0};
    int ready;
    do {
      ready = poll(&closed, 1, kExecWaitMs);
    } while (ready < 0 && errno == EINTR);
    close(exec_seen[0]);
    if (ready > 0) return child;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  }
  return -1;
}

}  // namespace

std::vector<std::string> ProgramWords(const std::string& program) {
  std::vector<std::string> words;
  const char* emulator = getenv("VELQARA_TEST_EMULATOR");
  std::string word;
  for (const char* c = emulator != nullptr ? emulator : ""; ; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word.push_back(*c);
    }
  }
  const char* guarded = getenv("VELQARA_TEST_PROGRAMS");
  if (guarded != nullptr && *guarded != '\0') {
    words.push_back(std::string(guarded) + "/" + program.substr(program.rfind('/') + 1));
  } else {
    words.push_back(program);
  }
  return words;
}

std::string ProgramLine(const std::string& program) {
  std::string line;
  for (const std::string& word : ProgramWords(program)) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += (line.empty() ? "" : " ") + quoted + "'";
  }
  return line;
}

pid_t ChildOf(pid_t parent) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t child = -1;
  for (struct dirent* entry; child < 0 && (entry = readdir(proc)) != nullptr;) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    // "PID (NAME) STATE PPID ...": the name may hold blanks and brackets.
    const std::string stat = ReadWholeFile(std::string("/proc/") + entry->d_name + "/stat");
    const size_t name_end = stat.rfind(')');
    long ppid = 0;
    if (name_end != std::string::npos &&
        sscanf(stat.c_str() + name_end + 1, " %*c %ld", &ppid) == 1 && ppid == parent) {
      child = static_cast<pid_t>(atol(entry->d_name));
    }
  }
  closedir(proc);
  return child;
}

std::string ReadWholeFile(const std::string& path) { return velqara_test::ReadFile(path); }

bool RemoveTree(const std::string& path) {
  if (path.empty()) return true;
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return !Exists(path);
}

LoopHarness::~LoopHarness() {
  Stop();
  RemoveTree(dir_);
}

bool LoopHarness::Start(std::string* error) {
  if (!dir_.empty()) {
    *error = "already started";
    return false;
  }
  const char* base = getenv("TMPDIR");
  std::string dir = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                    "/velqara-loop.XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) {
    *error = "cannot make a temporary directory";
    return false;
  }
  dir_ = dir;
  return Launch(error);
}

bool LoopHarness::StartAgain(std::string* error) {
  if (dir_.empty() || running()) {
    *error = dir_.empty() ? "never started" : "already running";
    return false;
  }
  return Launch(error);
}

std::string LoopHarness::JournalVolumeFile(const std::string& name) const {
  // The simulator's own mount namespace, when it has one, is seen through
  // its root in /proc.
  const std::string root =
      journal_volume_bytes_ != 0 && simulator_ > 0
          ? "/proc/" + std::to_string(simulator_) + "/root"
          : std::string();
  return root + File("mfd/" + name);
}

const char kNoPrivateVolume[] = "no journal volume of its own";

bool LoopHarness::Launch(std::string* error) {
  const std::string log = File("simulator.log");
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    *error = log + ": cannot be made";
    return false;
  }
  // Made before the fork: the child only execs.
  std::vector<std::string> words = ProgramWords(VELQARA_PRINTER_SIM);
  words.insert(words.end(), {dir_, "--off", "--fast"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  const std::string volume = File("mfd");
  const std::string options = "size=" + std::to_string(journal_volume_bytes_) + ",mode=0700";
  const pid_t child = StartProgram(argv.data(), out,
                                   journal_volume_bytes_ != 0 ? volume.c_str() : nullptr,
                                   options.c_str());
  close(out);
  if (child < 0) {
    *error = "cannot start " + words.front();
    return false;
  }
  simulator_ = child;
  // Up when its control socket answers, within two minutes: under an
  // emulator, on a loaded machine, it starts slowly. One that ends is not
  // waited for.
  for (int i = 0; i < 12000; ++i) {
    if (Exists(File("control")) && Control("state").compare(0, 2, "ok") == 0) return true;
    int status = 0;
    if (waitpid(simulator_, &status, WNOHANG) == simulator_) {
      simulator_ = -1;
      if (WIFEXITED(status) && WEXITSTATUS(status) == kNoVolumeStatus) {
        *error = std::string(kNoPrivateVolume) + " (a mount namespace and a tmpfs)";
        return false;
      }
      break;
    }
    PauseMs(10);
  }
  *error = "the simulator did not start: " + SimulatorLog();
  Stop();
  return false;
}

std::string LoopHarness::Control(const std::string& request) {
  std::string error;
  std::string answer = velqara_sim::ControlRequest(File("control"), request, &error);
  return error.empty() ? answer : "error " + error;
}

bool LoopHarness::Run(const std::string& script, std::string* error) {
  if (script.empty()) return true;
  if (!running()) {
    *error = "the simulator is not running";
    return false;
  }
  const int fd = velqara_sim::OpenRawTerminal(File("ttyECF"));
  if (fd < 0) {
    *error = File("ttyECF") + ": cannot be opened";
    return false;
  }
  FILE* log = fopen(File("pos.log").c_str(), "a");
  FILE* lines = fmemopen(const_cast<char*>(script.data()), script.size(), "r");
  int failed = -1;
  if (log != nullptr && lines != nullptr) {
    velqara_sim::DescriptorPort port(fd);
    velqara_sim::PosDriver driver(&port, log, limits_);
    velqara_sim::DayScript day(
        &driver, [this](const std::string& request) { return Control(request); }, dir_, log);
    failed = day.Run(lines, error);
  } else {
    *error = "cannot open the log or read the script";
  }
  if (lines != nullptr) fclose(lines);
  if (log != nullptr) fclose(log);
  close(fd);
  if (failed > 0) *error = "script line " + std::to_string(failed) + ": " + *error;
  return failed == 0;
}

void LoopHarness::Stop() {
  if (simulator_ <= 0) return;
  Control("quit");
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(simulator_, &status, WNOHANG) == simulator_) {
      simulator_ = -1;
      return;
    }
    PauseMs(10);
  }
  if (kill(-simulator_, SIGKILL) != 0) kill(simulator_, SIGKILL);
  waitpid(simulator_, &status, 0);
  simulator_ = -1;
}

bool LoopHarness::StopBy(int sig) {
  if (simulator_ <= 0) return false;
  if (sig == SIGINT) {
    kill(-simulator_, sig);
  } else if (sig != 0) {
    kill(simulator_, sig);
  }
  int status = 0;
  for (int i = 0; i < 6000; ++i) {
    if (waitpid(simulator_, &status, WNOHANG) == simulator_) {
      simulator_ = -1;
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    PauseMs(10);
  }
  if (kill(-simulator_, SIGKILL) != 0) kill(simulator_, SIGKILL);
  waitpid(simulator_, &status, 0);
  simulator_ = -1;
  return false;
}

std::string LoopHarness::Log() const { return ReadWholeFile(File("pos.log")); }

std::string LoopHarness::SimulatorLog() const { return ReadWholeFile(File("simulator.log")); }

}  // namespace velqara_loop
