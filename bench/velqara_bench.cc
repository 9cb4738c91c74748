// velqara_bench: how the replay pipelines scale with the journal, measured
// against floors that do only the unavoidable work.
//
// For journals of about 10^4, 10^5 and 10^6 commands (made by the sample
// generator and kept in a private cache directory between runs) it measures
//   (a) VelqValidate            against hashing the file once with MD5;
//   (b) VelqGeraSqliteDBTotal   against inflating every journal record plus
//                               one prepared insert per row of the report
//                               database, in one transaction;
//   (c) a one-day type-E range at the start and at the end of the largest
//       journal;
//   (d) VelqGeraTxtTotal;
// each in a process of its own (time of the call alone, peak resident
// memory of the process), repeated, keeping the shortest time. It prints
// one table, the targets and the SQLite settings. The exit code is 0 when
// every call answered 0; missed targets are reported, not failed.
//
//   velqara_bench [--smoke] [--reps N] [--sizes 10000,100000,1000000]
//                 [--cache DIR]
//
// --smoke measures the smallest journal once (CI). The cache directory
// defaults to $TMPDIR/velqara-bench-<uid> and must be private (mode 0700,
// owned by the user).
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <sqlite3.h>

#include "foundation/rtc_time.h"
#include "replay/input_file.h"
#include "sample/sample_generator.h"
#include "storage/file_header.h"
#include "storage/journal_record.h"
#include "storage/mfd_file.h"
#include "velqara.h"

namespace {

// ---------------------------------------------------------------------------
// Small helpers.

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Processor time (user and system) this process has used.
double CpuNow() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Peak resident set of this process image, in KiB (VmHWM); 0 when unknown.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmHWM:") == 0) return atol(line.c_str() + 6);
  }
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) == 0) return usage.ru_maxrss;
  return 0;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

int64_t FileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// A directory that only this user can use: created 0700 when missing; an
// existing one must be a directory (not a link) owned by the user with no
// access for others.
bool PrivateDirectory(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create " + path + ": " + strerror(errno);
    return false;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    *error = path + " is not a private directory of this user";
    return false;
  }
  return true;
}

void RemoveTree(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    execlp("rm", "rm", "-rf", "--", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) waitpid(pid, nullptr, 0);
}

// ---------------------------------------------------------------------------
// The measured operations. Each runs in a child process started with
// --child; it prints "rc seconds peak_kib extra".

// (a) floor: one MD5 pass over the whole file with OpenSSL's EVP interface.
int HashFileOnce(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return 1;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  int rc = context != nullptr && EVP_DigestInit_ex(context, EVP_md5(), nullptr)
               ? 0
               : 1;
  std::vector<unsigned char> buffer(1 << 20);
  size_t got;
  while (rc == 0 && (got = fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    if (!EVP_DigestUpdate(context, buffer.data(), got)) rc = 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (rc == 0 && (ferror(file) || !EVP_DigestFinal_ex(context, digest, &length)))
    rc = 1;
  EVP_MD_CTX_free(context);
  fclose(file);
  return rc;
}

// (b) floor: every record of every journal file read and inflated with the
// library's record reader, and `rows` prepared inserts (spread evenly over
// the records, each binding its record's body) into a database of default
// settings, in one transaction.
int InflateAndInsert(const char* journal, const char* database, int64_t rows,
                     int64_t* records_out) {
  MfdFile file;
  file.SetFileName(journal, DetectModelFromFile(journal));
  if (!file.Open()) return 1;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 5;
  }
  sqlite3_stmt* insert = nullptr;
  int rc = sqlite3_exec(db,
                        "CREATE TABLE row_floor(record INTEGER, type INTEGER, "
                        "body BLOB)",
                        nullptr, nullptr, nullptr) == SQLITE_OK &&
                   sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) ==
                       SQLITE_OK &&
                   sqlite3_prepare_v2(db,
                                      "INSERT INTO row_floor VALUES(?, ?, ?)",
                                      -1, &insert, nullptr) == SQLITE_OK
               ? 0
               : 5;
  velqara::JournalRecordReader reader;
  velqara::JournalRecord record;
  int64_t records = 0, inserted = 0;
  const int64_t expected = *records_out > 0 ? *records_out : 1;
  bool valid = true;
  while (rc == 0 && valid) {
    FileHeader header;
    if (file.GetCurSubFileHeader(&header)) {
      reader.BeginSubFile();
      while (reader.ReadNext(&file, &record) == velqara::kRecordRead) {
        ++records;
        int64_t due = records * rows / expected;
        if (records >= expected) due = rows;
        for (; inserted < due && rc == 0; ++inserted) {
          sqlite3_bind_int64(insert, 1, records);
          sqlite3_bind_int(insert, 2, record.type);
          sqlite3_bind_blob(insert, 3, record.body,
                            static_cast<int>(record.body_length),
                            SQLITE_STATIC);
          if (sqlite3_step(insert) != SQLITE_DONE) rc = 5;
          sqlite3_reset(insert);
        }
      }
    }
    valid = file.GoToNextSubFile() == 1;
  }
  for (; inserted < rows && rc == 0; ++inserted) {
    sqlite3_bind_int64(insert, 1, records);
    sqlite3_bind_int(insert, 2, 0);
    sqlite3_bind_null(insert, 3);
    if (sqlite3_step(insert) != SQLITE_DONE) rc = 5;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (rc == 0 && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) !=
                     SQLITE_OK)
    rc = 5;
  if (sqlite3_close(db) != SQLITE_OK) rc = 5;
  *records_out = records;
  return rc;
}

int RunChild(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string op = argv[2];
  auto arg = [&](int i) -> const char* { return i < argc ? argv[i] : ""; };
  int64_t extra = 0;
  int rc = -1;
  // OpenSSL sets itself up on first use (tens of milliseconds with a
  // provider library); that is paid once per process, not per file, so it
  // happens before the clock starts, for every operation alike.
  unsigned char warm[EVP_MAX_MD_SIZE];
  unsigned int warm_length = 0;
  EVP_Digest("", 0, warm, &warm_length, EVP_md5(), nullptr);
  const double start = Now();
  const double cpu_start = CpuNow();
  if (op == "validate") {
    rc = VelqValidate(arg(3), arg(4));
  } else if (op == "md5") {
    rc = HashFileOnce(arg(3));
  } else if (op == "db") {
    rc = VelqGeraSqliteDBTotal(arg(3), arg(4), arg(5));
  } else if (op == "dbfloor") {
    extra = atoll(arg(6));  // the records counted by an earlier pass, if any
    rc = InflateAndInsert(arg(3), arg(4), atoll(arg(5)), &extra);
  } else if (op == "typee") {
    rc = VelqGeraRegistrosTipoE(arg(3), arg(4), arg(5), arg(6), arg(6), "MFD",
                                arg(7));
  } else if (op == "txt") {
    rc = VelqGeraTxtTotal(arg(3), arg(4), arg(5));
  }
  const double cpu = CpuNow() - cpu_start;
  const double seconds = Now() - start;
  printf("%d %.6f %.6f %ld %lld\n", rc, cpu, seconds, PeakResidentKib(),
         static_cast<long long>(extra));
  fflush(stdout);
  return 0;
}

// ---------------------------------------------------------------------------
// The parent: journals, children, table.

struct Sample {
  int64_t target;
  int64_t commands;
  int days;
  std::string mf, mfd, key;
  std::string first_day, last_day;  // "dd/mm/yyyy"
};

struct Measure {
  int rc = 0;
  double seconds = 0;  // processor time: the shortest of the repetitions
  double wall = 0;     // elapsed time: the shortest of the repetitions
  long peak_kib = 0;   // largest of the repetitions
  int64_t extra = 0;
};

std::string g_self;  // this program's path

// Runs `velqara_bench --child args...` in work_dir `reps` times.
Measure RunMeasured(const std::vector<std::string>& args,
                    const std::string& work_dir, int reps,
                    const std::function<void()>& between) {
  Measure m;
  m.seconds = -1;
  m.wall = -1;
  for (int rep = 0; rep < reps; ++rep) {
    if (between) between();
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
      m.rc = -1;
      return m;
    }
    pid_t pid = fork();
    if (pid == 0) {
      close(pipe_fds[0]);
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[1]);
      if (chdir(work_dir.c_str()) != 0) _exit(126);
      unsetenv("VELQARA_LOG");
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(g_self.c_str()));
      argv.push_back(const_cast<char*>("--child"));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(g_self.c_str(), argv.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0)
      out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    int rc = -1;
    double seconds = 0, wall = 0;
    long peak = 0;
    long long extra = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        sscanf(out.c_str(), "%d %lf %lf %ld %lld", &rc, &seconds, &wall, &peak,
               &extra) != 5) {
      rc = -1;
    }
    if (rc != 0) m.rc = rc;
    if (m.seconds < 0 || seconds < m.seconds) m.seconds = seconds;
    if (m.wall < 0 || wall < m.wall) m.wall = wall;
    m.peak_kib = std::max(m.peak_kib, peak);
    m.extra = extra;
  }
  return m;
}

// Total number of rows in the tables of a database file; -1 on failure.
int64_t CountRows(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  std::vector<std::string> tables;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name FROM sqlite_master WHERE type = 'table'",
                         -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW)
      tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  int64_t rows = 0;
  for (const std::string& table : tables) {
    // Table names come from the schema itself; quoted as identifiers.
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    std::string sql = "SELECT count(*) FROM " + quoted;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      rows += sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

// "dd/mm/yyyy" of the opening time in the header of the journal's first or
// last journal file; empty when the journal cannot be read.
void JournalDays(const std::string& journal, std::string* first,
                 std::string* last) {
  MfdFile file;
  file.SetFileName(journal.c_str(), DetectModelFromFile(journal.c_str()));
  if (!file.Open()) return;
  bool valid = true;
  while (valid) {
    FileHeader header;
    if (file.GetCurSubFileHeader(&header)) {
      FileHeaderElement* date = header.GetFromType(hDATE);
      if (date != nullptr) {
        RtcAbsoluteTime at;
        at = static_cast<unsigned long>(date->m_oHeaderInfoValue);
        RtcCalendar day;
        day = at;
        char text[16];
        snprintf(text, sizeof(text), "%02d/%02d/%04d", day.day, day.month,
                 day.year);
        if (first->empty()) *first = text;
        *last = text;
      }
    }
    valid = file.GoToNextSubFile() == 1;
  }
}

// The generator's settings: one day's size is fixed, the number of days
// grows with the journal.
const int kReceiptsPerDay = 400;
const int kItemsPerReceipt = 8;
const uint32_t kSeed = 1;

bool MakeSample(const std::string& cache, int64_t target, Sample* sample,
                std::string* error) {
  velqara_sample::SampleOptions options;
  options.receiptsPerDay = kReceiptsPerDay;
  options.itemsPerReceipt = kItemsPerReceipt;
  options.seed = kSeed;
  const std::string tag = "r" + std::to_string(kReceiptsPerDay) + "-i" +
                          std::to_string(kItemsPerReceipt) + "-s" +
                          std::to_string(kSeed);
  // Commands in one day, measured once.
  const std::string day_dir = cache + "/day-" + tag;
  const std::string day_meta = day_dir + "/commands";
  int64_t per_day = atoll(ReadText(day_meta).c_str());
  if (per_day <= 0) {
    if (!PrivateDirectory(day_dir, error)) return false;
    velqara_sample::SampleFiles files;
    options.days = 1;
    if (!velqara_sample::WriteSample(options, day_dir, &files, error))
      return false;
    per_day = files.commandCount;
    if (per_day <= 0) {
      *error = "the generator made an empty day";
      return false;
    }
    WriteText(day_meta, std::to_string(per_day) + "\n");
  }
  options.days = static_cast<int>(std::max<int64_t>(
      1, (target + per_day / 2) / per_day));
  const std::string dir =
      cache + "/n" + std::to_string(target) + "-d" +
      std::to_string(options.days) + "-" + tag;
  const std::string meta = dir + "/sample";
  std::istringstream cached(ReadText(meta));
  sample->target = target;
  sample->days = options.days;
  if (cached >> sample->commands >> sample->mf >> sample->mfd &&
      FileBytes(sample->mfd) > 0 && FileBytes(sample->mf) > 0) {
    // Reused.
  } else {
    if (!PrivateDirectory(dir, error)) return false;
    fprintf(stderr, "making a journal of %d days of about %lld commands in %s\n",
            options.days, static_cast<long long>(per_day * options.days),
            dir.c_str());
    velqara_sample::SampleFiles files;
    if (!velqara_sample::WriteSample(options, dir, &files, error)) return false;
    sample->commands = files.commandCount;
    sample->mf = files.mf;
    sample->mfd = files.mfd;
    WriteText(meta, std::to_string(files.commandCount) + " " + files.mf + " " +
                        files.mfd + "\n");
  }
  sample->key = ReadText(dir + "/sample_key.txt");
  while (!sample->key.empty() &&
         (sample->key.back() == '\n' || sample->key.back() == '\r'))
    sample->key.pop_back();
  JournalDays(sample->mfd, &sample->first_day, &sample->last_day);
  if (sample->first_day.empty()) {
    *error = "no dated journal file in " + sample->mfd;
    return false;
  }
  return true;
}

// SQLite's version and the settings a fresh connection (as the library's)
// uses.
std::string SqliteSettings(const std::string& work_dir) {
  std::string text = std::string("SQLite ") + sqlite3_libversion();
  sqlite3* db = nullptr;
  const std::string path = work_dir + "/settings.db";
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) == SQLITE_OK) {
    for (const char* pragma : {"journal_mode", "synchronous", "page_size",
                               "cache_size", "temp_store", "locking_mode"}) {
      sqlite3_stmt* stmt = nullptr;
      std::string sql = std::string("PRAGMA ") + pragma;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) ==
              SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(stmt, 0);
        text += std::string(", ") + pragma + "=" +
                (value ? reinterpret_cast<const char*>(value) : "?");
      }
      sqlite3_finalize(stmt);
    }
  }
  sqlite3_close(db);
  unlink(path.c_str());
  text += "; one connection, default settings, one transaction for the "
          "whole replay";
  return text;
}

std::string MachineText() {
  std::string cpu = "unknown CPU";
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (line.compare(0, 10, "model name") == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) cpu = line.substr(colon + 2);
      break;
    }
  }
  struct utsname name;
  std::string kernel = uname(&name) == 0
                           ? std::string(name.sysname) + " " + name.release +
                                 " " + name.machine
                           : "unknown system";
  return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) +
         " CPUs online, " + kernel + ", compiler " + __VERSION__;
}

struct Options {
  bool smoke = false;
  int reps = 3;
  std::vector<int64_t> sizes{10000, 100000, 1000000};
  std::string cache;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      options->smoke = true;
    } else if (a == "--reps" && i + 1 < argc) {
      options->reps = std::max(1, atoi(argv[++i]));
    } else if (a == "--cache" && i + 1 < argc) {
      options->cache = argv[++i];
    } else if (a == "--sizes" && i + 1 < argc) {
      options->sizes.clear();
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ','))
        if (atoll(item.c_str()) > 0) options->sizes.push_back(atoll(item.c_str()));
      if (options->sizes.empty()) return false;
    } else {
      return false;
    }
  }
  if (options->smoke) {
    options->sizes.resize(1);
    options->reps = 1;
  }
  std::sort(options->sizes.begin(), options->sizes.end());
  if (options->cache.empty()) {
    const char* tmp = getenv("TMPDIR");
    options->cache = std::string(tmp && *tmp ? tmp : "/tmp") +
                     "/velqara-bench-" + std::to_string(getuid());
  }
  return true;
}

// One row of the table.
struct Row {
  int64_t commands;
  std::string what;
  Measure run;
  Measure floor;  // seconds < 0 when there is none
};

double Mib(long kib) { return kib / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: velqara_bench [--smoke] [--reps N] [--sizes A,B,C] "
            "[--cache DIR]\n");
    return 2;
  }
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) {
    fprintf(stderr, "velqara_bench: cannot find its own program file\n");
    return 2;
  }
  self[length] = '\0';
  g_self = self;

  std::string error;
  if (!PrivateDirectory(options.cache, &error)) {
    fprintf(stderr, "velqara_bench: %s\n", error.c_str());
    return 2;
  }
  std::vector<char> work_template(options.cache.begin(), options.cache.end());
  const char kRun[] = "/run-XXXXXX";
  work_template.insert(work_template.end(), kRun, kRun + sizeof(kRun));
  if (mkdtemp(work_template.data()) == nullptr) {
    fprintf(stderr, "velqara_bench: cannot make a work directory\n");
    return 2;
  }
  const std::string work(work_template.data());

  std::vector<Sample> samples;
  for (int64_t size : options.sizes) {
    Sample sample;
    if (!MakeSample(options.cache, size, &sample, &error)) {
      fprintf(stderr, "velqara_bench: %s\n", error.c_str());
      RemoveTree(work);
      return 2;
    }
    samples.push_back(sample);
  }

  const int reps = options.reps;
  std::vector<Row> rows;
  bool all_zero = true;
  auto clean = [&]() {
    // Outputs of the previous repetition go before the next one starts.
    RemoveTree(work);
    mkdir(work.c_str(), 0700);
  };
  for (const Sample& s : samples) {
    fprintf(stderr, "measuring the journal of %lld commands\n",
            static_cast<long long>(s.commands));
    Row validate{s.commands, "(a) VelqValidate", {}, {}};
    validate.run = RunMeasured({"validate", s.mfd, s.key}, work, reps, clean);
    validate.floor = RunMeasured({"md5", s.mfd}, work, reps, clean);
    rows.push_back(validate);

    Row database{s.commands, "(b) VelqGeraSqliteDBTotal", {}, {}};
    const std::string db = work + "/report.db";
    database.run = RunMeasured({"db", s.mfd, s.mf, db}, work, reps, clean);
    int64_t db_rows = CountRows(db);
    if (db_rows < 0) database.run.rc = database.run.rc ? database.run.rc : 5;
    // A first pass counts the records; the measured ones then spread the
    // rows evenly over them.
    Measure count = RunMeasured(
        {"dbfloor", s.mfd, work + "/floor.db", "0", "0"}, work, 1, clean);
    database.floor = RunMeasured({"dbfloor", s.mfd, work + "/floor.db",
                                  std::to_string(std::max<int64_t>(db_rows, 0)),
                                  std::to_string(count.extra)},
                                 work, reps, clean);
    database.what += " (" + std::to_string(db_rows) + " rows)";
    rows.push_back(database);

    Row text{s.commands, "(d) VelqGeraTxtTotal", {}, {}};
    text.run = RunMeasured({"txt", s.mfd, work + "/copy.txt", s.key}, work,
                           reps, clean);
    text.floor.seconds = -1;
    rows.push_back(text);
  }
  const Sample& largest = samples.back();
  for (int last = 0; last < 2; ++last) {
    const std::string& day = last ? largest.last_day : largest.first_day;
    Row tipo_e{largest.commands,
               std::string("(c) type-E, ") + (last ? "last" : "first") +
                   " day " + day,
               {},
               {}};
    tipo_e.run = RunMeasured(
        {"typee", largest.mfd, largest.mf, work + "/tipo_e.txt", day,
         largest.key},
        work, reps, clean);
    tipo_e.floor.seconds = -1;
    rows.push_back(tipo_e);
  }
  RemoveTree(work);
  mkdir(work.c_str(), 0700);
  const std::string sqlite_text = SqliteSettings(work);
  RemoveTree(work);

  // The table.
  printf("velqara_bench: %d repetition(s) each in a process of its own; "
         "shortest processor time (user + system, what the ratios use) and\n"
         "elapsed time of the call, largest peak resident memory of the "
         "process\n",
         reps);
  printf("machine: %s\n", MachineText().c_str());
  printf("%s\n", sqlite_text.c_str());
  for (const Sample& s : samples) {
    printf("journal: %lld commands, %d day(s) %s to %s, %.1f MiB\n",
           static_cast<long long>(s.commands), s.days, s.first_day.c_str(),
           s.last_day.c_str(), FileBytes(s.mfd) / 1048576.0);
  }
  printf("\n");
  printf("%10s  %-40s %8s %8s %6s %8s %9s %4s\n", "commands", "measurement",
         "cpu s", "floor s", "ratio", "wall s", "peak MiB", "rc");
  for (const Row& r : rows) {
    char floor_text[32] = "-", ratio_text[32] = "-";
    if (r.floor.seconds >= 0) {
      snprintf(floor_text, sizeof(floor_text), "%.3f", r.floor.seconds);
      snprintf(ratio_text, sizeof(ratio_text), "%.2f",
               r.floor.seconds > 0 ? r.run.seconds / r.floor.seconds : 0.0);
    }
    int rc = r.run.rc != 0 ? r.run.rc : r.floor.rc;
    if (rc != 0) all_zero = false;
    printf("%10lld  %-40s %8.3f %8s %6s %8.3f %9.1f %4d\n",
           static_cast<long long>(r.commands), r.what.c_str(), r.run.seconds,
           floor_text, ratio_text, r.run.wall, Mib(r.run.peak_kib), rc);
  }

  // The targets, over the largest journal and the growth between sizes.
  printf("\ntargets:\n");
  auto find = [&](int64_t commands, const std::string& prefix) -> const Row* {
    for (const Row& r : rows)
      if (r.commands == commands && r.what.compare(0, prefix.size(), prefix) == 0)
        return &r;
    return nullptr;
  };
  auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
  const int64_t big = largest.commands;
  if (const Row* a = find(big, "(a)")) {
    double ratio = a->run.seconds / std::max(a->floor.seconds, 1e-9);
    printf("  (a) VelqValidate / MD5 floor:           %6.2f  <= 1.30  %s\n",
           ratio, verdict(ratio <= 1.3));
  }
  if (const Row* b = find(big, "(b)")) {
    double ratio = b->run.seconds / std::max(b->floor.seconds, 1e-9);
    printf("  (b) VelqGeraSqliteDBTotal / floor:      %6.2f  <= 2.00  %s\n",
           ratio, verdict(ratio <= 2.0));
  }
  if (samples.size() >= 2) {
    const Sample& before = samples[samples.size() - 2];
    double scale = static_cast<double>(big) / std::max<int64_t>(before.commands, 1);
    for (const char* what : {"(a)", "(b)", "(d)"}) {
      const Row* x = find(big, what);
      const Row* y = find(before.commands, what);
      if (x == nullptr || y == nullptr) continue;
      double growth = x->run.seconds / std::max(y->run.seconds, 1e-9);
      printf("  %s time, %lld / %lld commands (x%.1f): %6.2f  <= %.2f  %s\n",
             what, static_cast<long long>(big),
             static_cast<long long>(before.commands), scale, growth,
             12.0 * scale / 10.0, verdict(growth <= 12.0 * scale / 10.0));
    }
    const Sample& smallest = samples.front();
    for (const char* what : {"(a)", "(b)", "(d)"}) {
      const Row* x = find(big, what);
      const Row* y = find(smallest.commands, what);
      if (x == nullptr || y == nullptr) continue;
      double growth = Mib(x->run.peak_kib) - Mib(y->run.peak_kib);
      printf("  %s peak memory, %lld - %lld commands: %+7.1f MiB <= 50  %s\n",
             what, static_cast<long long>(big),
             static_cast<long long>(smallest.commands), growth,
             verdict(growth <= 50.0));
    }
  }
  const Row* first = find(big, "(c) type-E, first");
  const Row* last = find(big, "(c) type-E, last");
  if (first != nullptr && last != nullptr) {
    printf("  (c) type-E last day / first day:        %6.2f\n",
           last->run.seconds / std::max(first->run.seconds, 1e-9));
  }
  if (!all_zero) printf("\nsome call did not answer 0 (rc column)\n");
  return all_zero ? 0 : 1;
}
