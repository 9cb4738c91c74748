// velqara_bench: how the library's exports scale with the journal, measured
// against floors that do only the unavoidable work.
//
// For journals of about 10^4, 10^5 and 10^6 commands (made by the sample
// generator and kept in a private cache directory between runs) it measures
// every export over the journal's whole range:
//   (a) VelqValidate             against hashing the file once with MD5;
//   (b) VelqGeraSqliteDBTotal    against writing exactly the rows it wrote
//                                into a new file: open, the same tables and
//                                indexes, the same settings, prepared
//                                statements, one transaction, close (the
//                                realistic floor);
//   (c) VelqGeraRegistrosTipoE   (one layout);
//   (d) VelqGeraSpedFiscalCompleto;
//   (e) VelqGeraSintegra         of the journal's first month;
//   (f) VelqGeraTxtTotal;
//   (g) VelqGeraXmlCfePorData;
// and, apart, (h) the exports of one day on journals of 1 to 365 days;
// each in a process of its own (processor time of the call alone, peak
// resident memory of the process), repeated; the median time is kept. It
// prints one table (with each export's time as a multiple of the database
// call's), the targets and the SQLite settings. The exit code is 0 when
// every call answered 0; missed targets are reported, not failed.
//
//   velqara_bench [--smoke] [--reps N] [--sizes 10000,100000,1000000]
//                 [--only abcdefgh] [--cache DIR]
//
// --smoke measures the smallest journal once (CI); --only the measurements
// of the given letters. The cache directory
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
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <sqlite3.h>

#include "foundation/rtc_time.h"
#include "journal/file_header.h"
#include "journal/journal_record.h"
#include "journal/mfd_file.h"
#include "replay/input_file.h"
#include "sample/sample_generator.h"
#include "velqara.h"

namespace {

// ---------------------------------------------------------------------------
// Small helpers.

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Processor time (user and system) this process has used, to the
// nanosecond (getrusage counts in scheduler ticks, too coarse for calls of
// a few milliseconds).
double CpuNow() {
  timespec t;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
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

// The clock of a child's measured call: the floor below starts it again
// once its rows are in memory.
struct Clock {
  double start = 0;
  double cpu_start = 0;
  void Restart() {
    start = Now();
    cpu_start = CpuNow();
  }
};

// (b) floor: the rows of the database the call wrote (`source`), read into
// memory first; then, timed: a new database file (`target`) opened with
// default settings, as the call's own, the same schema (tables and indexes,
// in their order) created and every row inserted again with one prepared
// INSERT per table, all in one transaction, committed and closed. *rows_out
// is the number of rows.
int ReinsertRows(const char* source, const char* target, Clock* clock,
                 int64_t* rows_out) {
  sqlite3* from = nullptr;
  if (sqlite3_open_v2(source, &from, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(from);
    return 5;
  }
  struct Table {
    std::string name;
    std::string insert;
    int columns = 0;
    std::vector<sqlite3_value*> values;  // row after row
  };
  std::vector<std::string> schema;
  std::vector<Table> tables;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(from,
                              "SELECT type, name, sql FROM sqlite_master "
                              "WHERE sql IS NOT NULL ORDER BY rowid",
                              -1, &stmt, nullptr) == SQLITE_OK
               ? 0
               : 5;
  while (rc == 0 && sqlite3_step(stmt) == SQLITE_ROW) {
    const char* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    Table t;
    t.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    // SQLite's own tables (the AUTOINCREMENT counters) fill themselves.
    if (t.name.compare(0, 7, "sqlite_") == 0) continue;
    schema.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
    if (strcmp(type, "table") == 0) tables.push_back(t);
  }
  sqlite3_finalize(stmt);
  int64_t rows = 0;
  for (Table& t : tables) {
    // Names come from the schema itself.
    std::string sql = "SELECT * FROM \"" + t.name + "\" ORDER BY rowid";
    if (sqlite3_prepare_v2(from, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      rc = 5;
      break;
    }
    t.columns = sqlite3_column_count(stmt);
    t.insert = "INSERT INTO \"" + t.name + "\" VALUES(";
    for (int i = 0; i < t.columns; ++i) t.insert += i ? ",?" : "?";
    t.insert += ")";
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < t.columns; ++i)
        t.values.push_back(sqlite3_value_dup(sqlite3_column_value(stmt, i)));
      ++rows;
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(from);

  clock->Restart();
  sqlite3* db = nullptr;
  if (rc == 0 && sqlite3_open_v2(target, &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr) != SQLITE_OK)
    rc = 5;
  if (rc == 0 && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    rc = 5;
  for (size_t i = 0; rc == 0 && i < schema.size(); ++i) {
    if (sqlite3_exec(db, schema[i].c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      rc = 5;
  }
  for (Table& t : tables) {
    if (rc != 0) break;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, t.insert.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
      rc = 5;
      break;
    }
    for (size_t at = 0; rc == 0 && at < t.values.size(); at += t.columns) {
      for (int i = 0; i < t.columns; ++i)
        sqlite3_bind_value(insert, i + 1, t.values[at + i]);
      if (sqlite3_step(insert) != SQLITE_DONE) rc = 5;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  if (rc == 0 && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    rc = 5;
  if (db != nullptr && sqlite3_close(db) != SQLITE_OK) rc = 5;
  for (Table& t : tables)
    for (sqlite3_value* v : t.values) sqlite3_value_free(v);
  *rows_out = rows;
  return rc;
}

// The day, month and year of "dd/mm/yyyy".
int DatePart(const char* date, int at, int size) {
  return atoi(std::string(date).substr(at, size).c_str());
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
  Clock clock;
  clock.Restart();
  // Arguments: journal, fiscal memory, output, first day, last day, key.
  const char* mfd = arg(3);
  const char* mf = arg(4);
  const char* out = arg(5);
  const char* first = arg(6);
  const char* last = arg(7);
  const char* key = arg(8);
  if (op == "validate") {
    rc = VelqValidate(mfd, key);
  } else if (op == "md5") {
    rc = HashFileOnce(mfd);
  } else if (op == "db") {
    rc = VelqGeraSqliteDBTotal(mfd, mf, out);
  } else if (op == "dbfloor") {
    rc = ReinsertRows(mf, out, &clock, &extra);  // mf: the call's database
  } else if (op == "typee") {
    rc = VelqGeraRegistrosTipoE(mfd, mf, out, first, last, "MFD", key);
  } else if (op == "sped") {
    rc = VelqGeraSpedFiscalCompleto(mfd, out, first, last, "A", "5102", "",
                                    "0,65", "3,00", "MERCADO EXEMPLO LTDA",
                                    "3550308", key);
  } else if (op == "sintegra") {
    std::vector<std::string> args = {mfd, out, "MERCADO EXEMPLO LTDA",
                                     "RUA DO COMERCIO", "SALA 1", "CENTRO",
                                     "01001000", "SAO PAULO", "1133334444",
                                     "1133334445", "JOAO GERENTE"};
    std::vector<std::vector<char>> text;
    for (const std::string& a : args) {
      text.emplace_back(a.begin(), a.end());
      text.back().push_back('\0');
    }
    rc = VelqGeraSintegra(text[0].data(), text[1].data(),
                          DatePart(first, 6, 4), DatePart(first, 3, 2),
                          text[2].data(), text[3].data(), 100,
                          text[4].data(), text[5].data(), text[6].data(),
                          text[7].data(), text[8].data(), text[9].data(),
                          text[10].data(), 0x3F);
  } else if (op == "txt") {
    rc = VelqGeraTxtTotal(mfd, out, key);
  } else if (op == "typee_day") {
    rc = VelqGeraRegistrosTipoE(mfd, mf, out, first, first, "MFD", key);
  } else if (op == "db_day") {
    rc = VelqGeraSqliteDBPorData(mfd, mf, out, first, first);
  } else if (op == "txt_day") {
    rc = VelqGeraTxtPorData(mfd, out, first, first, key);
  } else if (op == "txt_coo") {  // first and last: the COO range
    rc = VelqGeraTxtPorCOO(mfd, out, atoi(first), atoi(last), key);
  } else if (op == "txt_crz") {
    rc = VelqGeraTxtPorCRZ(mfd, out, atoi(first), atoi(first), key);
  } else if (op == "cfe") {
    rc = mkdir(out, 0700) == 0 ? VelqGeraXmlCfePorData(mfd, out, first, last, key)
                               : 2;
  }
  const double cpu = CpuNow() - clock.cpu_start;
  const double seconds = Now() - clock.start;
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
  double seconds = 0;  // processor time: the median of the repetitions
  double wall = 0;     // elapsed time: the median of the repetitions
  long peak_kib = 0;   // largest of the repetitions
  int64_t extra = 0;
};

// The median (the mean of the middle two for an even count).
double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle]
                           : (values[middle - 1] + values[middle]) / 2;
}

std::string g_self;  // this program's path

// Runs `velqara_bench --child args...` in work_dir `reps` times.
Measure RunMeasured(const std::vector<std::string>& args,
                    const std::string& work_dir, int reps,
                    const std::function<void()>& between) {
  Measure m;
  std::vector<double> cpu_times, wall_times;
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
    cpu_times.push_back(seconds);
    wall_times.push_back(wall);
    m.peak_kib = std::max(m.peak_kib, peak);
    m.extra = extra;
  }
  m.seconds = Median(cpu_times);
  m.wall = Median(wall_times);
  return m;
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

// A journal of `days` days of a shop's size, kept in the cache like the
// others, with what the one-day measurements of its last day need: the day,
// its COO range and its Z reduction's CRZ (from the last journal file's
// header: the counters when the day opened).
struct DaySample {
  int days = 0;
  std::string label;
  std::string mf, mfd, key;
  std::string first_day, day;  // "dd/mm/yyyy": the first and the last
  int first_coo = 0, last_coo = 0, crz = 0;
};

bool MakeDaySample(const std::string& cache, int days, int receipts,
                   int items, DaySample* sample, std::string* error) {
  velqara_sample::SampleOptions options;
  options.days = days;
  options.receiptsPerDay = receipts;
  options.itemsPerReceipt = items;
  options.seed = kSeed;
  const std::string dir = cache + "/days" + std::to_string(days) + "-r" +
                          std::to_string(receipts) + "-i" +
                          std::to_string(items);
  sample->days = days;
  sample->label = std::to_string(days) + " d of " + std::to_string(receipts) +
                  "x" + std::to_string(items);
  std::istringstream cached(ReadText(dir + "/sample"));
  if (!(cached >> sample->mf >> sample->mfd) || FileBytes(sample->mfd) <= 0) {
    if (!PrivateDirectory(dir, error)) return false;
    velqara_sample::SampleFiles files;
    if (!velqara_sample::WriteSample(options, dir, &files, error)) return false;
    sample->mf = files.mf;
    sample->mfd = files.mfd;
    WriteText(dir + "/sample", files.mf + " " + files.mfd + "\n");
  }
  sample->key = ReadText(dir + "/sample_key.txt");
  while (!sample->key.empty() &&
         (sample->key.back() == '\n' || sample->key.back() == '\r'))
    sample->key.pop_back();
  JournalDays(sample->mfd, &sample->first_day, &sample->day);
  MfdFile file;
  file.SetFileName(sample->mfd.c_str(),
                   DetectModelFromFile(sample->mfd.c_str()));
  if (!file.Open()) return false;
  int valid = 1;
  while (valid) {
    FileHeader header;
    if (file.GetCurSubFileHeader(&header)) {
      FileHeaderElement* coo = header.GetFromType(hCOO);
      FileHeaderElement* crz = header.GetFromType(hCRZ);
      if (coo != nullptr) sample->first_coo = coo->m_oHeaderInfoValue + 1;
      if (crz != nullptr) sample->crz = crz->m_oHeaderInfoValue + 1;
    }
    valid = file.GoToNextSubFile();
  }
  // The day's receipts and the documents around them.
  sample->last_coo = sample->first_coo + receipts + 2;
  if (sample->day.empty()) *error = "no dated journal file in " + sample->mfd;
  return !sample->day.empty();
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
  std::string only;  // the letters of the measurements to run; all if empty
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      options->smoke = true;
    } else if (a == "--reps" && i + 1 < argc) {
      options->reps = std::max(1, atoi(argv[++i]));
    } else if (a == "--only" && i + 1 < argc) {
      options->only = argv[++i];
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

// (h) The exports of one day (the journal's last; for two of them also its
// first) on journals holding more
// and more days before it: a shop of 20 receipts of 10 items a day over 1,
// 10 and 30 days, and a small shop of 5 receipts of 4 items over 1 and 365
// days. Each day's cost is compared with the same export on the shop's
// 1-day journal.
struct DayRow {
  std::string shop;  // the 1-day journal of the same shop is the reference
  int days;
  std::string what;
  bool checks_input;
  Measure run;
};

// The row of `what` on the same shop's journal of `days`, or null.
const DayRow* FindDayRow(const std::vector<DayRow>& rows, const DayRow& r,
                         int days, const std::string& what) {
  for (const DayRow& o : rows)
    if (o.shop == r.shop && o.days == days && o.what == what) return &o;
  return nullptr;
}

struct DayExport {
  const char* what;
  const char* op;
  bool first_day;  // the journal's first day instead of its last
  // The export checks its input's signature first, which hashes the whole
  // file (VelqValidate, the row of the same journal that measures it).
  bool checks_input;
};
const char kInputCheck[] = "VelqValidate (signed exports' check)";
const DayExport kDayExports[] = {
    {"VelqGeraRegistrosTipoE, one day", "typee_day", false, true},
    {"VelqGeraSqliteDBPorData, one day", "db_day", false, false},
    {"VelqGeraTxtPorData, one day", "txt_day", false, true},
    {"VelqGeraTxtPorCOO, the day's COOs", "txt_coo", false, true},
    {"VelqGeraTxtPorCRZ, the day's CRZ", "txt_crz", false, true},
    {"VelqGeraRegistrosTipoE, first day", "typee_day", true, true},
    {"VelqGeraSqliteDBPorData, first day", "db_day", true, false},
    {kInputCheck, "validate", false, false},
};

// Runs every job once per round, `reps` rounds, so that a change of the
// machine's pace during the run weighs on every job alike (the 1-day
// journals' rows are the others' reference); each job's medians.
std::vector<Measure> MeasureInRounds(
    const std::vector<std::vector<std::string>>& jobs, const std::string& work,
    int reps, const std::function<void()>& clean) {
  std::vector<std::vector<double>> cpu(jobs.size()), wall(jobs.size());
  std::vector<Measure> result(jobs.size());
  for (int rep = 0; rep < reps; ++rep) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      const Measure once = RunMeasured(jobs[i], work, 1, clean);
      if (once.rc != 0) result[i].rc = once.rc;
      result[i].peak_kib = std::max(result[i].peak_kib, once.peak_kib);
      cpu[i].push_back(once.seconds);
      wall[i].push_back(once.wall);
    }
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    result[i].seconds = Median(cpu[i]);
    result[i].wall = Median(wall[i]);
  }
  return result;
}

bool MeasureOneDay(const Options& options, const std::string& work, int reps,
                   const std::function<void()>& clean,
                   std::vector<DayRow>* rows, std::string* error) {
  struct Shop {
    const char* name;
    int receipts, items;
    std::vector<int> days;
  };
  std::vector<Shop> shops = {{"20x10", 20, 10, {1, 10, 30}},
                             {"5x4", 5, 4, {1, 365}}};
  if (options.smoke) shops = {{"20x10", 20, 10, {1, 3}}};
  std::vector<std::vector<std::string>> jobs;
  for (const Shop& shop : shops) {
    for (int days : shop.days) {
      DaySample s;
      if (!MakeDaySample(options.cache, days, shop.receipts, shop.items, &s,
                         error))
        return false;
      fprintf(stderr, "one day of %s: %s, COO %d-%d, CRZ %d\n",
              s.label.c_str(), s.day.c_str(), s.first_coo, s.last_coo, s.crz);
      for (const DayExport& e : kDayExports) {
        std::string first = e.first_day ? s.first_day : s.day, last = first;
        if (strcmp(e.op, "txt_coo") == 0) {
          first = std::to_string(s.first_coo);
          last = std::to_string(s.last_coo);
        } else if (strcmp(e.op, "txt_crz") == 0) {
          first = last = std::to_string(s.crz);
        }
        rows->push_back(DayRow{shop.name, days, e.what, e.checks_input, {}});
        jobs.push_back({e.op, s.mfd, s.mf, work + "/day.out", first, last,
                        s.key});
      }
    }
  }
  fprintf(stderr, "measuring (h): %d round(s) of %zu calls\n", reps,
          jobs.size());
  const std::vector<Measure> runs = MeasureInRounds(jobs, work, reps, clean);
  const size_t first_row = rows->size() - runs.size();
  for (size_t i = 0; i < runs.size(); ++i) (*rows)[first_row + i].run = runs[i];
  return true;
}

// The ratio of r's processor (or elapsed) time to the same export's on the
// shop's 1-day journal; 0 when that row is missing.
double DayRatio(const std::vector<DayRow>& rows, const DayRow& r, bool wall) {
  const DayRow* one = FindDayRow(rows, r, 1, r.what);
  if (one == nullptr) return 0;
  const double base = wall ? one->run.wall : one->run.seconds;
  return (wall ? r.run.wall : r.run.seconds) / std::max(base, 1e-9);
}

// The elapsed-time ratio no signed export can go under on r's journal: the
// signature check of its input alone (VelqValidate, the hash of the whole
// file) against the whole export on the 1-day journal. 0 for an unsigned
// export or when a row is missing.
double HashFloor(const std::vector<DayRow>& rows, const DayRow& r) {
  const DayRow* one = FindDayRow(rows, r, 1, r.what);
  const DayRow* check = FindDayRow(rows, r, r.days, kInputCheck);
  if (!r.checks_input || one == nullptr || check == nullptr) return 0;
  return check->run.wall / std::max(one->run.wall, 1e-9);
}

// The summary of (h): for each export of the last day, its ratios on every
// longer journal, processor time / elapsed time. The signed exports hash
// their input on a thread of their own beside the replay, so the two
// differ: processor time counts both threads, elapsed time is what the
// caller waits for; "hash floor" is HashFloor, in elapsed time. Returns
// the largest ratio of each kind over 30 days and more.
void PrintDaySummary(const std::vector<DayRow>& rows, double* worst_cpu,
                     double* worst_wall) {
  std::vector<std::pair<std::string, int>> journals;  // shop, days
  for (const DayRow& r : rows) {
    if (r.days == 1) continue;
    std::pair<std::string, int> j(r.shop, r.days);
    if (std::find(journals.begin(), journals.end(), j) == journals.end())
      journals.push_back(j);
  }
  printf("\n(h) summary: the last day's export as a multiple of the same on "
         "the shop's 1-day journal, processor / elapsed time:\n");
  printf("  %-36s", "export");
  for (const auto& j : journals)
    printf(" %5s %4d d", j.first.c_str(), j.second);
  printf("\n");
  for (const DayExport& e : kDayExports) {
    if (e.first_day || e.what == std::string(kInputCheck)) continue;
    printf("  %-36s", e.what);
    for (const auto& j : journals) {
      DayRow key{j.first, j.second, e.what, false, {}};
      const DayRow* r = FindDayRow(rows, key, j.second, e.what);
      if (r == nullptr) {
        printf(" %12s", "-");
        continue;
      }
      const double cpu = DayRatio(rows, *r, false);
      const double wall = DayRatio(rows, *r, true);
      if (j.second >= 30) {
        *worst_cpu = std::max(*worst_cpu, cpu);
        *worst_wall = std::max(*worst_wall, wall);
      }
      printf("  %4.2f / %4.2f", cpu, wall);
    }
    printf("\n");
  }
  printf("  %-36s", "hash floor (elapsed)");
  for (const auto& j : journals) {
    double floor = 0;  // the largest over the signed exports
    for (const DayExport& e : kDayExports) {
      if (e.first_day || !e.checks_input) continue;
      DayRow key{j.first, j.second, e.what, false, {}};
      const DayRow* r = FindDayRow(rows, key, j.second, e.what);
      if (r != nullptr) floor = std::max(floor, HashFloor(rows, *r));
    }
    printf("  %11.2f", floor);
  }
  printf("\n");
}

// The table of (h) and its target: every export of one day within 1.3
// times its cost on the 1-day journal. For the exports that check their
// input's signature, "x 1 d net" leaves out that check (the hash of the
// whole file, measured by its own row), so it shows what the replay adds.
// False when a call failed.
bool PrintOneDay(const std::vector<DayRow>& rows) {
  if (rows.empty()) return true;
  bool all_zero = true;
  printf("\n(h) one day of a longer journal (the last unless named); \"x 1 d\" is the "
         "time as a multiple of the same export on the shop's 1-day "
         "journal:\n");
  printf("  %-6s %5s  %-36s %8s %8s %6s %6s %9s %4s\n", "shop", "days",
         "export", "cpu ms", "wall ms", "x 1 d", "wall", "x 1 d net", "rc");
  for (const DayRow& r : rows) {
    if (r.run.rc != 0) all_zero = false;
    char net[16] = "-";
    const DayRow* one = FindDayRow(rows, r, 1, r.what);
    const DayRow* check = FindDayRow(rows, r, r.days, kInputCheck);
    const DayRow* check_one = FindDayRow(rows, r, 1, kInputCheck);
    if (r.checks_input && one != nullptr && check != nullptr &&
        check_one != nullptr) {
      const double base = one->run.seconds - check_one->run.seconds;
      snprintf(net, sizeof net, "%.2f",
               (r.run.seconds - check->run.seconds) / std::max(base, 1e-9));
    }
    printf("  %-6s %5d  %-36s %8.2f %8.2f %6.2f %6.2f %9s %4d\n",
           r.shop.c_str(), r.days, r.what.c_str(), r.run.seconds * 1e3,
           r.run.wall * 1e3, DayRatio(rows, r, false), DayRatio(rows, r, true),
           net, r.run.rc);
  }
  double worst_cpu = 0, worst_wall = 0;
  PrintDaySummary(rows, &worst_cpu, &worst_wall);
  printf("  largest over 30 days and more: processor %.2f, elapsed %.2f  "
         "<= 1.30  %s / %s\n",
         worst_cpu, worst_wall, worst_cpu <= 1.3 ? "met" : "MISSED",
         worst_wall <= 1.3 ? "met" : "MISSED");
  return all_zero;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: velqara_bench [--smoke] [--reps N] [--sizes A,B,C] "
            "[--only abcdefgh] [--cache DIR]\n");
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
  // Every export over the whole range of the journal.
  struct Export {
    const char* label;
    const char* op;
    const char* output;  // in the work directory
  };
  static const Export kExports[] = {
      {"(c) VelqGeraRegistrosTipoE", "typee", "tipo_e.txt"},
      {"(d) VelqGeraSpedFiscalCompleto", "sped", "sped.txt"},
      {"(e) VelqGeraSintegra, first month", "sintegra", "sintegra.txt"},
      {"(f) VelqGeraTxtTotal", "txt", "copy.txt"},
      {"(g) VelqGeraXmlCfePorData", "cfe", "cfe"},
  };
  for (const Sample& s : samples) {
    fprintf(stderr, "measuring the journal of %lld commands\n",
            static_cast<long long>(s.commands));
    auto args = [&](const char* op, const std::string& mf,
                    const std::string& output) {
      return std::vector<std::string>{op, s.mfd, mf, work + "/" + output,
                                      s.first_day, s.last_day, s.key};
    };
    auto wanted = [&](const char* label) {
      return options.only.empty() ||
             options.only.find(label[1]) != std::string::npos;
    };
    if (wanted("(a)")) {
      Row validate{s.commands, "(a) VelqValidate", {}, {}};
      validate.run = RunMeasured(args("validate", s.mf, "-"), work, reps, clean);
      validate.floor = RunMeasured(args("md5", s.mf, "-"), work, reps, clean);
      rows.push_back(validate);
    }
    if (wanted("(b)")) {
      Row database{s.commands, "(b) VelqGeraSqliteDBTotal", {}, {}};
      database.run = RunMeasured(args("db", s.mf, "report.db"), work, reps, clean);
      // The floor re-inserts the rows of a database the call wrote, kept
      // outside the work directory.
      const std::string written = options.cache + "/floor-source.db";
      Measure once = RunMeasured(args("db", s.mf, "report.db"), work, 1, clean);
      if (once.rc != 0 || rename((work + "/report.db").c_str(), written.c_str()) != 0)
        database.run.rc = database.run.rc ? database.run.rc : 5;
      database.floor = RunMeasured(args("dbfloor", written, "floor.db"), work,
                                   reps, clean);
      unlink(written.c_str());
      database.what += " (" + std::to_string(database.floor.extra) + " rows)";
      rows.push_back(database);
    }

    for (const Export& e : kExports) {
      if (!wanted(e.label)) continue;
      Row row{s.commands, e.label, {}, {}};
      row.run = RunMeasured(args(e.op, s.mf, e.output), work, reps, clean);
      row.floor.seconds = -1;
      rows.push_back(row);
    }
  }
  std::vector<DayRow> day_rows;
  if (options.only.empty() || options.only.find('h') != std::string::npos) {
    if (!MeasureOneDay(options, work, reps, clean, &day_rows, &error)) {
      fprintf(stderr, "velqara_bench: %s\n", error.c_str());
      RemoveTree(work);
      return 2;
    }
  }
  RemoveTree(work);
  mkdir(work.c_str(), 0700);
  const std::string sqlite_text = SqliteSettings(work);
  RemoveTree(work);

  // The table.
  printf("velqara_bench: %d repetition(s) each in a process of its own; "
         "median processor time (user + system, what the ratios use) and\n"
         "elapsed time of the call, largest peak resident memory of the "
         "process; \"x db\" is the time as a multiple of the database "
         "call's\n",
         reps);
  printf("machine: %s\n", MachineText().c_str());
  printf("%s\n", sqlite_text.c_str());
  for (const Sample& s : samples) {
    printf("journal: %lld commands, %d day(s) %s to %s, %.1f MiB\n",
           static_cast<long long>(s.commands), s.days, s.first_day.c_str(),
           s.last_day.c_str(), FileBytes(s.mfd) / 1048576.0);
  }
  auto find = [&](int64_t commands, const std::string& prefix) -> const Row* {
    for (const Row& r : rows)
      if (r.commands == commands && r.what.compare(0, prefix.size(), prefix) == 0)
        return &r;
    return nullptr;
  };
  printf("\n");
  printf("%10s  %-40s %8s %8s %6s %6s %8s %9s %4s\n", "commands",
         "measurement", "cpu s", "floor s", "ratio", "x db", "wall s",
         "peak MiB", "rc");
  for (const Row& r : rows) {
    char floor_text[32] = "-", ratio_text[32] = "-", db_text[32] = "-";
    if (r.floor.seconds >= 0) {
      snprintf(floor_text, sizeof(floor_text), "%.3f", r.floor.seconds);
      snprintf(ratio_text, sizeof(ratio_text), "%.2f",
               r.floor.seconds > 0 ? r.run.seconds / r.floor.seconds : 0.0);
    }
    const Row* db = find(r.commands, "(b)");
    if (db != nullptr && db->run.seconds > 0)
      snprintf(db_text, sizeof(db_text), "%.2f", r.run.seconds / db->run.seconds);
    int rc = r.run.rc != 0 ? r.run.rc : r.floor.rc;
    if (rc != 0) all_zero = false;
    printf("%10lld  %-40s %8.3f %8s %6s %6s %8.3f %9.1f %4d\n",
           static_cast<long long>(r.commands), r.what.c_str(), r.run.seconds,
           floor_text, ratio_text, db_text, r.run.wall, Mib(r.run.peak_kib),
           rc);
  }

  // The targets, over the largest journal and the growth between sizes.
  printf("\ntargets:\n");
  auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
  const int64_t big = samples.back().commands;
  if (const Row* a = find(big, "(a)")) {
    double ratio = a->run.seconds / std::max(a->floor.seconds, 1e-9);
    printf("  (a) time / MD5 floor:                %6.2f  <= 1.30  %s\n",
           ratio, verdict(ratio <= 1.3));
  }
  if (const Row* b = find(big, "(b)")) {
    double ratio = b->run.seconds / std::max(b->floor.seconds, 1e-9);
    printf("  (b) time / re-insert floor:          %6.2f  <= 2.00  %s\n",
           ratio, verdict(ratio <= 2.0));
  }
  static const char* const kLabels[] = {"(a)", "(b)", "(c)", "(d)",
                                        "(e)", "(f)", "(g)"};
  if (samples.size() >= 2) {
    const Sample& before = samples[samples.size() - 2];
    double scale = static_cast<double>(big) / std::max<int64_t>(before.commands, 1);
    printf("  time, %lld / %lld commands (x%.1f), at most %.2f:\n",
           static_cast<long long>(big), static_cast<long long>(before.commands),
           scale, 12.0 * scale / 10.0);
    for (const char* what : kLabels) {
      const Row* x = find(big, what);
      const Row* y = find(before.commands, what);
      if (x == nullptr || y == nullptr) continue;
      double growth = x->run.seconds / std::max(y->run.seconds, 1e-9);
      printf("    %s %6.2f  %s\n", what, growth,
             verdict(growth <= 12.0 * scale / 10.0));
    }
    const Sample& smallest = samples.front();
    printf("  peak memory, %lld - %lld commands, at most +50 MiB:\n",
           static_cast<long long>(big),
           static_cast<long long>(smallest.commands));
    for (const char* what : kLabels) {
      const Row* x = find(big, what);
      const Row* y = find(smallest.commands, what);
      if (x == nullptr || y == nullptr) continue;
      double growth = Mib(x->run.peak_kib) - Mib(y->run.peak_kib);
      printf("    %s %+7.1f MiB  %s\n", what, growth, verdict(growth <= 50.0));
    }
  }
  if (!PrintOneDay(day_rows)) all_zero = false;
  if (!all_zero) printf("\nsome call did not answer 0 (rc column)\n");
  return all_zero ? 0 : 1;
}
