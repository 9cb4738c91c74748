// velqara_sim_bench: how long the printer simulator takes to answer the
// commands of a day script.
//
//   velqara_sim_bench [--slow] [--off] [--each] SIMULATOR SCRIPT
//
// Starts SIMULATOR (velqara-printer-sim) with --fast (without it when
// --slow; powered off when --off, for the day scripts of velqara-day that
// power it on) in a private temporary directory, runs SCRIPT on it with the
// point of sale's driver, and prints the elapsed time of every command line
// (from its frame to its last reply package) as its count, median, 90th and
// 99th percentiles and maximum, and the script's whole elapsed time (with
// --each, also every command's time and line, slowest first). The
// directory is removed on every path. Exit status 0 when every line ran, 1
// otherwise, 2 on a usage error.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "simulator/day_script.h"
#include "simulator/pos_driver.h"

namespace {

const char kUsage[] =
    "usage: velqara_sim_bench [--slow] [--off] [--each] SIMULATOR SCRIPT\n";

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PauseMs(int ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  const int failed = type == FTW_DP ? rmdir(path) : unlink(path);
  (void)failed;
  return 0;
}

// The simulator in its own process group, its output in DIR/simulator.log;
// -1 when it cannot start or its control socket never answers.
pid_t StartSimulator(const std::string& program, const std::string& dir, bool fast, bool off) {
  std::vector<std::string> words = {program, dir};
  if (fast) words.push_back("--fast");
  if (off) words.push_back("--off");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  const std::string log = dir + "/simulator.log";
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    dup2(out, 1);
    dup2(out, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out);
  if (child < 0) return -1;
  std::string error;
  for (int i = 0; i < 6000; ++i) {
    if (velqara_sim::ControlRequest(dir + "/control", "state", &error).compare(0, 2, "ok") == 0) {
      return child;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return -1;
    PauseMs(10);
  }
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

void StopSimulator(pid_t child, const std::string& dir) {
  std::string error;
  velqara_sim::ControlRequest(dir + "/control", "quit", &error);
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return;
    PauseMs(10);
  }
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Runs every line, timing the command lines; the number of the line that
// failed, 0 when all ran.
int RunTimed(const std::string& dir, const std::vector<std::string>& lines,
             std::vector<std::pair<double, std::string>>* command_ms, std::string* error) {
  const int fd = velqara_sim::OpenRawTerminal(dir + "/ttyECF");
  if (fd < 0) {
    *error = "the port cannot be opened";
    return -1;
  }
  FILE* log = fopen((dir + "/pos.log").c_str(), "w");
  velqara_sim::DescriptorPort port(fd);
  velqara_sim::PosDriver driver(&port, log);
  const std::string control = dir + "/control";
  velqara_sim::DayScript day(
      &driver,
      [&control](const std::string& request) {
        std::string ignored;
        return velqara_sim::ControlRequest(control, request, &ignored);
      },
      dir, log);
  int failed = 0;
  for (size_t i = 0; i < lines.size() && failed == 0; ++i) {
    const std::string& line = lines[i];
    const bool command = !line.empty() && (isdigit(static_cast<unsigned char>(line[0])) ||
                                           line[0] == '-' || line.compare(0, 9, "download ") == 0);
    const double start = NowMs();
    if (!day.RunLine(line, error)) failed = static_cast<int>(i) + 1;
    if (command) command_ms->push_back({NowMs() - start, line});
  }
  if (log != nullptr) fclose(log);
  close(fd);
  return failed;
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t at = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  bool fast = true, off = false, each = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--slow") {
      fast = false;
    } else if (arg == "--off") {
      off = true;
    } else if (arg == "--each") {
      each = true;
    } else if (!arg.empty() && arg[0] == '-') {
      fprintf(stderr, "velqara_sim_bench: unknown option '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 2) {
    fprintf(stderr, "velqara_sim_bench: SIMULATOR and SCRIPT are needed\n%s", kUsage);
    return 2;
  }
  FILE* script = fopen(args[1].c_str(), "r");
  std::vector<std::string> lines;
  std::string error;
  if (script == nullptr || !velqara_sim::ReadScript(script, &lines, &error)) {
    fprintf(stderr, "velqara_sim_bench: %s: cannot be read\n", args[1].c_str());
    if (script != nullptr) fclose(script);
    return 2;
  }
  fclose(script);

  const char* base = getenv("TMPDIR");
  std::string dir = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                    "/velqara-simbench.XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) {
    fprintf(stderr, "velqara_sim_bench: cannot make a temporary directory\n");
    return 1;
  }
  const pid_t simulator = StartSimulator(args[0], dir, fast, off);
  int failed = -1;
  std::vector<std::pair<double, std::string>> timed;
  double whole = 0;
  if (simulator > 0) {
    const double start = NowMs();
    failed = RunTimed(dir, lines, &timed, &error);
    whole = NowMs() - start;
    StopSimulator(simulator, dir);
  } else {
    error = "the simulator did not start";
  }
  nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (failed != 0) {
    fprintf(stderr, "velqara_sim_bench: line %d: %s\n", failed, error.c_str());
    return 1;
  }
  std::sort(timed.rbegin(), timed.rend());
  std::vector<double> ms;
  for (auto it = timed.rbegin(); it != timed.rend(); ++it) ms.push_back(it->first);
  for (size_t i = 0; each && i < timed.size(); ++i) {
    printf("%9.2f ms  %.60s\n", timed[i].first, timed[i].second.c_str());
  }
  printf("%s (%s): %zu commands in %.1f s; per command median %.2f ms, p90 %.2f ms, "
         "p99 %.2f ms, max %.2f ms\n",
         args[1].c_str(), fast ? "fast" : "real time", ms.size(), whole / 1000.0,
         Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99), ms.empty() ? 0 : ms.back());
  return 0;
}
