// velqara-demo: runs every exported report of the library on a sample made
// by velqara-sample (or on a printer's downloads), and lists each call's
// code and the files it wrote.
//
//   velqara-demo SAMPLE_DIR OUT_DIR
//   velqara-demo --help | --version
//
// SAMPLE_DIR holds sample.mf, sample.mfd, sample.tdm and sample_key.txt;
// the reports go into OUT_DIR (made when missing, its parent must exist).
// The sample and OUT_DIR are checked before anything is made. Exit status:
//   0  every call answered 0
//   1  a call answered another code (each one named on stderr)
//   2  wrong arguments
//   3  the sample cannot be used: a file missing or empty, no key, or no
//      business day found in its TDM (a download cut short or empty)
//   4  an output cannot be written: OUT_DIR cannot be made or written, a
//      call answered 4 (its report cannot be created), or the list on
//      stdout cannot be written; the demo stops there, the reason on stderr
// Interrupted (SIGINT, SIGTERM, SIGHUP), it removes what the call under way
// had begun (the library's temporaries of this process in OUT_DIR, its CF-e
// folders and $TMPDIR) and ends as the signal ends it; the reports already
// made stay.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "velqara.h"

namespace {

enum ExitStatus {
  kAllPassed = 0,
  kCallFailed = 1,
  kBadArguments = 2,
  kBadSample = 3,
  kCannotWrite = 4,
};

const char kUsage[] =
    "usage: velqara-demo SAMPLE_DIR OUT_DIR\n"
    "       velqara-demo --help | --version\n"
    "\n"
    "Runs every exported report of the library on the sample in SAMPLE_DIR\n"
    "(sample.mf, sample.mfd, sample.tdm and sample_key.txt, as velqara-sample or\n"
    "a printer's downloads leave them) and writes the reports into OUT_DIR (made\n"
    "when missing). Lists each call's code and the files it wrote on stdout.\n"
    "\n"
    "Exit status: 0 every call answered 0; 1 a call answered another code (named\n"
    "on stderr); 2 wrong arguments; 3 the sample cannot be used (a file missing\n"
    "or empty, no key, no business day in its TDM); 4 an output cannot be written\n"
    "(the demo stops at the first one, the reason on stderr).\n";

std::string g_out;
bool g_made_out = false;  // OUT_DIR was made by this run
int g_failures = 0;
int g_calls = 0;

// The meaning of an exported function's code (velqara.h).
const char* Meaning(int code) {
  switch (code) {
    case VELQ_OK: return "success";
    case VELQ_ERR_JOURNAL: return "journal open or search failed";
    case VELQ_ERR_RANGE: return "invalid date, range or code";
    case VELQ_ERR_OUTPUT: return "output file cannot be created";
    case VELQ_ERR_DATABASE: return "database error";
    case VELQ_ERR_INPUT: return "input file processing error";
    case VELQ_ERR_EAD: return "EAD signing failed";
    case VELQ_ERR_PARAMETER: return "invalid parameter";
    case VELQ_ERR_SIGNATURE: return "signature not valid";
    case VELQ_ERR_DECODE: return "code cannot be decoded";
  }
  return "unknown code";
}

// Ends the run with the message on stderr; an output folder this run made
// goes too when nothing was written into it.
[[noreturn]] void Stop(ExitStatus status, const std::string& message) {
  fflush(stdout);
  if (g_made_out) rmdir(g_out.c_str());
  fprintf(stderr, "velqara-demo: %s\n", message.c_str());
  exit(status);
}

// The list on stdout: a write it does not take stops the demo.
void CheckListWritten() {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    const int cause = errno;
    fprintf(stderr, "velqara-demo: cannot write the list of calls: %s\n", strerror(cause));
    exit(kCannotWrite);
  }
}

// Every file below a folder, relative to it.
void ListFiles(const std::string& root, const std::string& relative, std::set<std::string>* out) {
  DIR* dir = opendir((root + relative).c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = relative + "/" + name;
    struct stat st;
    if (stat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ListFiles(root, path, out);
    } else {
      out->insert(path.substr(1));
    }
  }
  closedir(dir);
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Whether a file can be made and written in the folder; the reason when
// not.
bool FolderTakesFiles(const std::string& folder, std::string* reason) {
  std::string probe = folder + "/.velqara-demo-probe.XXXXXX";
  const int fd = mkstemp(&probe[0]);
  if (fd < 0) {
    *reason = strerror(errno);
    return false;
  }
  bool ok = write(fd, "probe\n", 6) == 6;
  if (!ok) *reason = strerror(errno);
  if (close(fd) != 0 && ok) {
    ok = false;
    *reason = strerror(errno);
  }
  unlink(probe.c_str());
  return ok;
}

// Runs one call, prints its code and the files that appeared in the output
// folder. A call that fails is named on stderr; one that cannot write its
// output (code 4, or a folder that no longer takes files) stops the demo.
int Call(const std::string& what, const std::function<int()>& call) {
  std::set<std::string> before;
  ListFiles(g_out, "", &before);
  int code = call();
  ++g_calls;
  if (code != 0) ++g_failures;
  std::set<std::string> after;
  ListFiles(g_out, "", &after);
  std::vector<std::string> written;
  for (const std::string& f : after) {
    if (before.count(f) == 0) written.push_back(f);
  }
  printf("%-4d %s%s\n", code, what.c_str(), code == 0 ? "" : "   <-- FAILED");
  size_t shown = 0;
  for (const std::string& f : written) {
    if (++shown > 5) {
      printf("       ... and %zu more files\n", written.size() - 5);
      break;
    }
    printf("       %s (%ld bytes)\n", f.c_str(), FileSize(g_out + "/" + f));
  }
  CheckListWritten();
  if (code != 0) {
    std::string reason;
    if (!FolderTakesFiles(g_out, &reason)) {
      Stop(kCannotWrite, what + " answered " + std::to_string(code) + " (" + Meaning(code) +
                             "): " + g_out + " takes no file: " + reason +
                             "; stopped after " + std::to_string(g_calls) + " calls");
    }
    if (code == VELQ_ERR_OUTPUT) {
      Stop(kCannotWrite, what + " answered 4 (" + Meaning(code) + ") in " + g_out +
                             "; stopped after " + std::to_string(g_calls) + " calls");
    }
    fprintf(stderr, "velqara-demo: %s answered %d (%s)\n", what.c_str(), code, Meaning(code));
  }
  return code;
}

// ---- Clean-up on interruption ------------------------------------------------
// A library call killed part way leaves its temporaries (".velqara-<pid>-"
// and six characters, files and folders) where it wrote; the handler removes
// those of this process, with calls that are safe in a signal handler only
// (open, getdents64, unlinkat), from paths made before any call.

const int kCleanFolders = 4;
const size_t kCleanPath = 4096;
char g_clean_prefix[64];
char g_clean_folders[kCleanFolders][kCleanPath];
char g_made_folder[kCleanPath];  // OUT_DIR when this run made it

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

bool StartsWith(const char* name, const char* prefix) {
  while (*prefix != '\0') {
    if (*name++ != *prefix++) return false;
  }
  return true;
}

// Removes the entries of the folder `fd` whose names begin with `prefix`
// (all of them when it is null); a folder among them is emptied first, one
// level deep (the library's temporary folders hold files only).
void RemoveEntries(int fd, const char* prefix, int depth) {
  char buffer[4096];
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) return;
    for (long at = 0; at < got;) {
      const LinuxDirent64* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
        continue;
      }
      if (prefix != nullptr && !StartsWith(name, prefix)) continue;
      if (unlinkat(fd, name, 0) == 0 || depth == 0) continue;
      const int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      RemoveEntries(inner, nullptr, depth - 1);
      close(inner);
      unlinkat(fd, name, AT_REMOVEDIR);
    }
  }
}

void CleanUpAndEnd(int signal_number) {
  for (const char* folder : g_clean_folders) {
    if (folder[0] == '\0') continue;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    RemoveEntries(fd, g_clean_prefix, 1);
    close(fd);
  }
  if (g_made_folder[0] != '\0') rmdir(g_made_folder);  // only when empty
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Copies a path into a fixed buffer for the handler ("" when too long).
void KeepPath(char* slot, const std::string& path) {
  slot[0] = '\0';
  if (path.size() < kCleanPath) memcpy(slot, path.c_str(), path.size() + 1);
}

// Installs the handler for OUT_DIR (and its CF-e folders) and $TMPDIR.
void CleanUpOnInterrupt(const std::string& out, bool made) {
  snprintf(g_clean_prefix, sizeof g_clean_prefix, ".velqara-%ld-",
           static_cast<long>(getpid()));
  const char* tmp = getenv("TMPDIR");
  KeepPath(g_clean_folders[0], out);
  KeepPath(g_clean_folders[1], out + "/cfe_coo");
  KeepPath(g_clean_folders[2], out + "/cfe_day");
  KeepPath(g_clean_folders[3], tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
  KeepPath(g_made_folder, made ? out : std::string());
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = CleanUpAndEnd;
  sigfillset(&action.sa_mask);  // one clean-up, not interrupted
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

std::string ReadKey(const std::string& path) {
  std::ifstream in(path);
  std::string key;
  std::getline(in, key);
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return key;
}

// "ddmmyyyy" to "dd/mm/yyyy".
std::string Slashed(const char* ddmmyyyy) {
  std::string d(ddmmyyyy);
  if (d.size() != 8) return d;
  return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 4);
}

// A date the lookups give: eight digits.
bool IsDate(const char* text) {
  if (strlen(text) != 8) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

// A file of the sample: there, a regular file, not empty and readable.
void CheckSampleFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    Stop(kBadSample, path + ": " + strerror(errno) +
                         " (make a sample with: velqara-sample DIR)");
  }
  if (!S_ISREG(st.st_mode)) Stop(kBadSample, path + ": not a regular file");
  if (st.st_size == 0) Stop(kBadSample, path + ": empty (a download that did not finish?)");
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Stop(kBadSample, path + ": " + strerror(errno));
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return fflush(stdout) == 0 ? kAllPassed : kCannotWrite;
    }
    if (arg == "--version") {
      char loaded[16] = {};
      VelqGetVersao(loaded);
      printf("velqara-demo (velqara) %s\n", VELQARA_VERSION);
      if (strcmp(loaded, VELQARA_VERSION) != 0) printf("loaded library %s\n", loaded);
      return fflush(stdout) == 0 ? kAllPassed : kCannotWrite;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '-') {
      fprintf(stderr,
              "velqara-demo: unknown option %s (the options are --help and --version)\n"
              "Try 'velqara-demo --help'.\n",
              arg.c_str());
      return kBadArguments;
    }
    folders.push_back(arg);
  }
  if (folders.size() != 2 || folders[0].empty() || folders[1].empty()) {
    fprintf(stderr,
            "velqara-demo: %s (velqara-demo SAMPLE_DIR OUT_DIR)\n"
            "Try 'velqara-demo --help'.\n",
            folders.size() < 2 ? "two folders are needed, the sample's and the reports'"
            : folders.size() > 2 ? "two folders only, the sample's and the reports'"
                                 : "a folder's name is empty");
    return kBadArguments;
  }
  const std::string in = folders[0];
  g_out = folders[1];

  // The sample first, then the output folder: nothing is made before both
  // are known to be usable.
  struct stat st;
  if (stat(in.c_str(), &st) != 0) {
    Stop(kBadSample, in + ": " + (errno == ENOENT ? "no such folder" : strerror(errno)) +
                         " (make a sample with: velqara-sample " + in + ")");
  }
  if (!S_ISDIR(st.st_mode)) {
    Stop(kBadSample, in + ": not a folder (SAMPLE_DIR is the folder that holds sample.mf, " +
                         "sample.mfd, sample.tdm and sample_key.txt)");
  }
  const std::string mf = in + "/sample.mf", mfd = in + "/sample.mfd", tdm = in + "/sample.tdm";
  for (const std::string* file : {&mf, &mfd, &tdm}) CheckSampleFile(*file);
  CheckSampleFile(in + "/sample_key.txt");
  const std::string key = ReadKey(in + "/sample_key.txt");
  if (key.find('|') == std::string::npos) {
    Stop(kBadSample, in + "/sample_key.txt: no key (256 hexadecimal digits, '|', the exponent)");
  }
  if (stat(g_out.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      Stop(kCannotWrite, g_out + ": not a folder (a file of that name is there)");
    }
  } else if (errno != ENOENT || mkdir(g_out.c_str(), 0755) != 0) {
    Stop(kCannotWrite, "cannot make " + g_out + ": " + strerror(errno));
  } else {
    g_made_out = true;
  }
  std::string reason;
  if (!FolderTakesFiles(g_out, &reason)) {
    Stop(kCannotWrite, "cannot write into " + g_out + ": " + reason);
  }
  CleanUpOnInterrupt(g_out, g_made_out);
  auto out = [](const char* name) { return g_out + "/" + name; };
  const char* k = key.c_str();

  char version[16] = {};
  Call("VelqGetVersao", [&] { return VelqGetVersao(version); });
  printf("       version %s\n", version);
  for (const std::string* file : {&mf, &mfd, &tdm}) {
    Call("VelqValidate " + file->substr(file->rfind('/') + 1),
         [&] { return VelqValidate(file->c_str(), k); });
  }

  // The sample's period: the movement dates of its first and last Z
  // reductions (the last CRZ found by bisection: a CRZ beyond the journal
  // gives no date).
  char first[16] = {}, last[16] = {}, coo_first[16] = {}, coo_last[16] = {};
  auto crz_date = [&](int crz, char* date) {
    char unused[16] = {};
    const std::string n = std::to_string(crz);
    date[0] = '\0';
    VelqFindDateDownloadCRZ(tdm.c_str(), n.c_str(), n.c_str(), date, unused);
    return date[0] != '\0';
  };
  int low = 1, high = 2;
  char probe[16] = {};
  while (high < 4096 && crz_date(high, probe)) low = high, high *= 2;
  while (high - low > 1) {
    int mid = (low + high) / 2;
    (crz_date(mid, probe) ? low : high) = mid;
  }
  // CRZ n gives the date of the first command after Z n - 1: the last Z
  // reduction itself answers for the CRZ after it.
  const std::string last_crz = std::to_string(low > 1 ? low - 1 : 1);
  Call("VelqFindDateDownloadCRZ 1-" + last_crz, [&] {
    return VelqFindDateDownloadCRZ(tdm.c_str(), "1", last_crz.c_str(), first, last);
  });
  printf("       %s to %s\n", first, last);
  Call("VelqFindDateDownloadCOO 1-10", [&] {
    return VelqFindDateDownloadCOO(tdm.c_str(), "1", "10", coo_first, coo_last);
  });
  printf("       %s to %s\n", coo_first, coo_last);
  if (!IsDate(first) || !IsDate(last)) {
    Stop(kBadSample, tdm + ": no business day found (a download cut short or empty?); " +
                         "stopped after " + std::to_string(g_calls) + " calls");
  }
  const std::string from = Slashed(first), to = Slashed(last);
  const int year = atoi(from.substr(6, 4).c_str()), month = atoi(from.substr(3, 2).c_str());

  Call("VelqGeraSqliteDBTotal", [&] {
    return VelqGeraSqliteDBTotal(tdm.c_str(), mf.c_str(), out("total.sqlite").c_str());
  });
  Call("VelqGeraSqliteDBPorCOO 1-30", [&] {
    return VelqGeraSqliteDBPorCOO(tdm.c_str(), mf.c_str(), out("coo.sqlite").c_str(), 1, 30);
  });
  Call("VelqGeraSqliteDBPorData " + from + "-" + from, [&] {
    return VelqGeraSqliteDBPorData(tdm.c_str(), mf.c_str(), out("day.sqlite").c_str(),
                                   from.c_str(), from.c_str());
  });

  Call("VelqGeraTxtTotal", [&] {
    return VelqGeraTxtTotal(tdm.c_str(), out("copy_total.txt").c_str(), k);
  });
  Call("VelqGeraTxtPorCOO 1-20", [&] {
    return VelqGeraTxtPorCOO(tdm.c_str(), out("copy_coo.txt").c_str(), 1, 20, k);
  });
  Call("VelqGeraTxtPorCRZ 1-1", [&] {
    return VelqGeraTxtPorCRZ(mfd.c_str(), out("copy_crz.txt").c_str(), 1, 1, k);
  });
  Call("VelqGeraTxtPorData " + to + "-" + to, [&] {
    return VelqGeraTxtPorData(tdm.c_str(), out("copy_day.txt").c_str(), to.c_str(), to.c_str(),
                              k);
  });

  Call("VelqGeraTxtMFPorCRZ analytic", [&] {
    return VelqGeraTxtMFPorCRZ(mf.c_str(), out("mf_crz_analytic.txt").c_str(), 1, 999, 1);
  });
  Call("VelqGeraTxtMFPorCRZ simplified", [&] {
    return VelqGeraTxtMFPorCRZ(mf.c_str(), out("mf_crz_simplified.txt").c_str(), 1, 999, 0);
  });
  Call("VelqGeraTxtMFPorData analytic " + from + "-" + to, [&] {
    return VelqGeraTxtMFPorData(mf.c_str(), out("mf_day_analytic.txt").c_str(), from.c_str(),
                                to.c_str(), 1);
  });

  typedef int (*TipoE)(const char*, const char*, const char*, const char*, const char*,
                       const char*, const char*);
  const struct {
    const char* name;
    TipoE call;
    const char* file;
  } kTipoE[] = {
      {"VelqGeraRegistrosTipoE", VelqGeraRegistrosTipoE, "tipoe.txt"},
      {"VelqGeraRegistrosTipoE_V2", VelqGeraRegistrosTipoE_V2, "tipoe_v2.txt"},
      {"VelqGeraRegistrosTipoE_CAT52", VelqGeraRegistrosTipoE_CAT52, "tipoe_cat52.txt"},
      {"VelqGeraRegistrosTipoE_CAT52_V2", VelqGeraRegistrosTipoE_CAT52_V2,
       "tipoe_cat52_v2.txt"},
  };
  for (const auto& e : kTipoE) {
    Call(std::string(e.name) + " TDM " + from + "-" + to, [&] {
      return e.call(tdm.c_str(), mf.c_str(), out(e.file).c_str(), from.c_str(), to.c_str(),
                    "TDM", k);
    });
  }
  Call("VelqGeraRegistrosTipoE MF " + from + "-" + to, [&] {
    return VelqGeraRegistrosTipoE(mfd.c_str(), mf.c_str(), out("tipoe_mf.txt").c_str(),
                                  from.c_str(), to.c_str(), "MF", k);
  });

  Call("VelqGeraSpedFiscalECF " + from + "-" + to, [&] {
    return VelqGeraSpedFiscalECF(tdm.c_str(), out("sped_ecf.txt").c_str(), from.c_str(),
                                 to.c_str(), "A", "5102", "", "0,65", "3,00", k);
  });
  Call("VelqGeraSpedFiscalCompleto " + from + "-" + to, [&] {
    return VelqGeraSpedFiscalCompleto(tdm.c_str(), out("sped_completo.txt").c_str(),
                                      from.c_str(), to.c_str(), "A", "5102", "", "0,65",
                                      "3,00", "MERCADO EXEMPLO LTDA", "3550308", k);
  });
  std::string sintegra = out("sintegra.txt");
  Call("VelqGeraSintegra " + std::to_string(month) + "/" + std::to_string(year), [&] {
    std::vector<std::string> args = {tdm,         sintegra,    "MERCADO EXEMPLO LTDA",
                                     "RUA DO COMERCIO", "SALA 1", "CENTRO",
                                     "01001000",  "SAO PAULO", "1133334444",
                                     "1133334445", "JOAO GERENTE"};
    std::vector<std::vector<char>> text;
    for (const std::string& a : args) {
      text.emplace_back(a.begin(), a.end());
      text.back().push_back('\0');
    }
    return VelqGeraSintegra(text[0].data(), text[1].data(), year, month, text[2].data(),
                            text[3].data(), 100, text[4].data(), text[5].data(),
                            text[6].data(), text[7].data(), text[8].data(), text[9].data(),
                            text[10].data(), 0x3F);
  });

  const std::string by_coo = out("cfe_coo"), by_day = out("cfe_day");
  for (const std::string* folder : {&by_coo, &by_day}) {
    if (mkdir(folder->c_str(), 0755) != 0 && errno != EEXIST) {
      Stop(kCannotWrite, "cannot make " + *folder + ": " + strerror(errno));
    }
  }
  Call("VelqGeraXmlCfePorCOO 1-20",
       [&] { return VelqGeraXmlCfePorCOO(tdm.c_str(), by_coo.c_str(), 1, 20, k); });
  Call("VelqGeraXmlCfePorData " + from + "-" + to, [&] {
    return VelqGeraXmlCfePorData(tdm.c_str(), by_day.c_str(), from.c_str(), to.c_str(), k);
  });
  std::set<std::string> documents;
  ListFiles(by_day, "", &documents);
  if (!documents.empty()) {
    const std::string first_document = by_day + "/" + *documents.begin();
    Call("VelqValidaCFe " + *documents.begin(),
         [&] { return VelqValidaCFe(first_document.c_str(), k); });
  } else {
    // Not silently skipped: the check had no document.
    ++g_calls;
    ++g_failures;
    printf("--   VelqValidaCFe   <-- FAILED: no CF-e document to check\n");
    CheckListWritten();
    fprintf(stderr, "velqara-demo: VelqValidaCFe not called: %s holds no CF-e document\n",
            by_day.c_str());
  }

  Call("VelqGeraInfoArquivoMfdTdm", [&] {
    return VelqGeraInfoArquivoMfdTdm(tdm.c_str(), out("info.txt").c_str());
  });
  Call("VelqGeraDiagnosticoFitaDetalhe copy_total.txt", [&] {
    return VelqGeraDiagnosticoFitaDetalhe(out("copy_total.txt").c_str(),
                                          out("diagnosis.txt").c_str());
  });
  Call("VelqLeituraPDF417", [&] { return VelqLeituraPDF417("", mfd.c_str()); });

  printf("%d calls, %d failed; reports in %s\n", g_calls, g_failures, g_out.c_str());
  CheckListWritten();
  if (g_failures != 0) {
    fprintf(stderr, "velqara-demo: %d of %d calls failed\n", g_failures, g_calls);
    return kCallFailed;
  }
  return kAllPassed;
}
