// velqara-sample: writes a sample fiscal-memory image, journal and TDM
// container (and the key that checks their signatures) into a folder.
//
//   velqara-sample DIR [--days N] [--receipts N] [--items N] [--seed N]
//   velqara-sample --help | --version
//
// Exit status: 0 written; 1 the sample could not be made or written (the
// reason on stderr, nothing left behind); 2 wrong arguments (the option,
// its value and its rule on stderr, nothing made). Stopped by a signal, it
// leaves nothing either and ends by that signal.
#include <dirent.h>
#include <errno.h>
#include <libgen.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "sample/sample_generator.h"
#include "velqara.h"

namespace {

const char kUsage[] =
    "usage: velqara-sample DIR [--days N] [--receipts N] [--items N] [--seed N]\n"
    "       velqara-sample --help | --version\n"
    "\n"
    "Writes a sample of a printer's downloads into DIR (made when missing):\n"
    "DIR/sample.mf (fiscal memory), DIR/sample.mfd (journal), DIR/sample.tdm\n"
    "(both in one container) and DIR/sample_key.txt (the key that checks their\n"
    "signatures), and prints the three paths and the number of commands.\n"
    "\n"
    "  --days N      business days, from 1 (default 2)\n"
    "  --receipts N  receipts a day, from 1 (default 20)\n"
    "  --items N     items a receipt, from 1 to 200 (default 8)\n"
    "  --seed N      the choices and the keys, from 1 (default 1)\n"
    "  --help        this text;  --version  the library's version\n"
    "\n"
    "Numbers are whole, in digits, at most 999999999. The same options and seed\n"
    "give the same bytes in all four files. The files are made in a temporary\n"
    "folder and moved into place when whole: a failure leaves nothing.\n"
    "Exit status: 0 written, 1 not made (the reason on stderr), 2 wrong\n"
    "arguments.\n";

int BadArguments(const std::string& message) {
  fprintf(stderr, "velqara-sample: %s\n", message.c_str());
  fprintf(stderr, "Try 'velqara-sample --help'.\n");
  return 2;
}

int Failed(const std::string& message) {
  fprintf(stderr, "velqara-sample: %s\n", message.c_str());
  return 1;
}

// Removes a file, or a folder with everything below it (links are removed,
// never followed).
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());
    return;
  }
  if (DIR* folder = opendir(path.c_str())) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) names.push_back(entry->d_name);
    closedir(folder);
    for (const std::string& name : names) {
      if (name != "." && name != "..") RemoveTree(path + "/" + name);
    }
  }
  rmdir(path.c_str());
}

// The generator's temporary folders inside an existing DIR.
const char kGeneratorFolder[] = ".velqara-sample.";
std::set<std::string> GeneratorFolders(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* folder = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      if (strncmp(entry->d_name, kGeneratorFolder, strlen(kGeneratorFolder)) == 0) {
        names.insert(entry->d_name);
      }
    }
    closedir(folder);
  }
  return names;
}

// Writes the sample into DIR, or into `temporary` (a new folder beside a DIR
// that is not there yet) renamed DIR when whole, and prints the paths.
int Generate(const velqara_sample::SampleOptions& options, const std::string& dir,
             const std::string& temporary) {
  velqara_sample::SampleFiles files;
  std::string error;
  if (temporary.empty()) {
    if (!velqara_sample::WriteSample(options, dir, &files, &error)) return Failed(error);
  } else {
    if (!velqara_sample::WriteSample(options, temporary, &files, &error)) {
      RemoveTree(temporary);
      size_t at = error.find(temporary);
      if (at != std::string::npos) error.replace(at, temporary.size(), dir);
      return Failed(error);
    }
    const mode_t mask = umask(0);
    umask(mask);
    if (chmod(temporary.c_str(), 0777 & ~mask) != 0 || rename(temporary.c_str(), dir.c_str()) != 0) {
      const int cause = errno;
      RemoveTree(temporary);
      return Failed("cannot make " + dir + ": " + strerror(cause));
    }
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved) == nullptr) return Failed("cannot find " + dir);
    files.mf = std::string(resolved) + "/sample.mf";
    files.mfd = std::string(resolved) + "/sample.mfd";
    files.tdm = std::string(resolved) + "/sample.tdm";
  }
  printf("%s\n%s\n%s\n%lld commands\n", files.mf.c_str(), files.mfd.c_str(), files.tdm.c_str(),
         static_cast<long long>(files.commandCount));
  return fflush(stdout) == 0 ? 0 : 1;
}

// The generation runs in a child process. A signal to this one (kill) is
// passed on to it; when the child ends by a signal (Ctrl-C reaches both),
// this process removes what it left, a new DIR's temporary folder or the
// generator's folder inside an existing DIR, and ends by the same signal.
volatile sig_atomic_t g_child = 0;
void PassOn(int signal_number) {
  if (g_child > 0) kill(g_child, signal_number);
}

// The signals passed on, blocked from before the temporary folder is made
// until the child runs and this process passes them on.
const int kPassedOn[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t g_unblocked;
void BlockPassedOn() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal_number : kPassedOn) sigaddset(&blocked, signal_number);
  sigprocmask(SIG_BLOCK, &blocked, &g_unblocked);
}

int GenerateAndCleanUp(const velqara_sample::SampleOptions& options, const std::string& dir,
                       const std::string& temporary) {
  const std::set<std::string> before = GeneratorFolders(dir);
  fflush(nullptr);
  const pid_t child = fork();
  if (child <= 0) {
    sigprocmask(SIG_SETMASK, &g_unblocked, nullptr);
    const int written = Generate(options, dir, temporary);
    if (child == 0) exit(written);
    return written;
  }
  g_child = child;
  struct sigaction pass = {};
  pass.sa_handler = PassOn;
  sigemptyset(&pass.sa_mask);
  for (int signal_number : kPassedOn) {
    struct sigaction old = {};
    // A signal the caller ignores (a background job's SIGINT) stays ignored.
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaction(signal_number, &pass, nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &g_unblocked, nullptr);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFSIGNALED(status)) return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  if (!temporary.empty()) RemoveTree(temporary);
  for (const std::string& name : GeneratorFolders(dir)) {
    if (before.count(name) == 0) RemoveTree(dir + "/" + name);
  }
  const int signal_number = WTERMSIG(status);
  fprintf(stderr, "velqara-sample: stopped by signal %d; nothing was left\n", signal_number);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  return 128 + signal_number;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version first, wherever they stand.
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kUsage, stdout);
      return fflush(stdout) == 0 ? 0 : 1;
    }
    if (strcmp(argv[i], "--version") == 0) {
      printf("velqara-sample (velqara) %s\n", VELQARA_VERSION);
      return fflush(stdout) == 0 ? 0 : 1;
    }
  }
  velqara_sample::SampleOptions options;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, 1, "-") == 0 && arg != "-") {
      // --name VALUE or --name=VALUE.
      std::string name = arg, value;
      const bool joined = arg.find('=') != std::string::npos;
      if (joined) {
        name = arg.substr(0, arg.find('='));
        value = arg.substr(arg.find('=') + 1);
      }
      const char* given = joined ? value.c_str() : i + 1 < argc ? argv[i + 1] : nullptr;
      std::string error;
      if (!velqara_sample::ParseSampleOption(name.c_str(), given, &options, &error)) {
        return BadArguments(error);
      }
      if (!joined) ++i;
      continue;
    }
    if (!dir.empty()) {
      return BadArguments("one folder only: " + dir + " and " + arg + " given");
    }
    if (arg.empty()) return BadArguments("the folder's name is empty");
    dir = arg;
  }
  if (dir.empty()) return BadArguments("no folder given (velqara-sample DIR [options])");

  BlockPassedOn();
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return Failed(dir + " is not a folder");
    return GenerateAndCleanUp(options, dir, "");
  }
  if (errno != ENOENT) return Failed("cannot use " + dir + ": " + strerror(errno));
  // A new folder: made whole beside its place under a temporary name, then
  // renamed.
  std::string copy = dir;
  while (copy.size() > 1 && copy.back() == '/') copy.pop_back();
  std::string for_dirname = copy, for_basename = copy;
  const std::string parent = dirname(&for_dirname[0]);
  const std::string base = basename(&for_basename[0]);
  std::string temporary = parent + "/." + base + ".XXXXXX";
  if (mkdtemp(&temporary[0]) == nullptr) {
    return Failed("cannot make " + dir + ": " + strerror(errno));
  }
  return GenerateAndCleanUp(options, dir, temporary);
}
