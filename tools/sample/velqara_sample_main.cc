// velqara-sample: writes a sample fiscal-memory image, journal and TDM
// container (and the key that checks their signatures) into a folder.
//
//   velqara-sample DIR [--days N] [--receipts N] [--items N] [--seed N]
//   velqara-sample --help | --version
//
// Exit status: 0 written; 1 the sample could not be made or written (the
// reason on stderr, nothing left behind); 2 wrong arguments (the option,
// its value and its rule on stderr, nothing made).
#include <errno.h>
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

// Removes a temporary folder of regular files.
void RemoveTemporary(const std::string& path) {
  for (const char* name : {"sample.mf", "sample.mfd", "sample.tdm", "sample_key.txt"}) {
    unlink((path + "/" + name).c_str());
  }
  rmdir(path.c_str());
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

  velqara_sample::SampleFiles files;
  std::string error;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return Failed(dir + " is not a folder");
    if (!velqara_sample::WriteSample(options, dir, &files, &error)) return Failed(error);
  } else if (errno != ENOENT) {
    return Failed("cannot use " + dir + ": " + strerror(errno));
  } else {
    // A new folder: made whole beside its place under a temporary name,
    // then renamed.
    std::string copy = dir;
    while (copy.size() > 1 && copy.back() == '/') copy.pop_back();
    std::string for_dirname = copy, for_basename = copy;
    const std::string parent = dirname(&for_dirname[0]);
    const std::string base = basename(&for_basename[0]);
    std::string temporary = parent + "/." + base + ".XXXXXX";
    if (mkdtemp(&temporary[0]) == nullptr) {
      return Failed("cannot make " + dir + ": " + strerror(errno));
    }
    if (!velqara_sample::WriteSample(options, temporary, &files, &error)) {
      RemoveTemporary(temporary);
      size_t at = error.find(temporary);
      if (at != std::string::npos) error.replace(at, temporary.size(), dir);
      return Failed(error);
    }
    const mode_t mask = umask(0);
    umask(mask);
    if (chmod(temporary.c_str(), 0777 & ~mask) != 0 || rename(temporary.c_str(), dir.c_str()) != 0) {
      const int cause = errno;
      RemoveTemporary(temporary);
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
