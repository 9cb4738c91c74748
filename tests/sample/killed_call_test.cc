// A report call killed (SIGKILL) at any moment of its work leaves under the
// report's name either nothing, or the report that was there, or the whole
// new one, never a cut one; the temporaries the killed calls left are swept
// by the next call that writes beside them, or makes its private folder.
//
// The moments: a child process runs the call while the test reads how far
// it got (the bytes it read and wrote so far, /proc/PID/io) and kills it
// when that passes a share of what a whole call reads and writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_env.h"
#include "reports/report_fixtures.h"
#include "sample/suite_sample.h"
#include "velqara.h"

namespace {

using velqara_test::FolderEntries;
using velqara_test::ReadFile;
using velqara_test::TempDir;

// The bytes a process has read and written so far; -1 once it is gone.
long long Progress(pid_t pid) {
  FILE* io = fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (io == nullptr) return -1;
  long long total = 0, value = 0;
  char name[32];
  while (fscanf(io, "%31[^:]: %lld\n", name, &value) == 2) {
    if (std::string(name) == "rchar" || std::string(name) == "wchar") {
      total += value;
    }
  }
  fclose(io);
  return total;
}

void Pause() {
  const struct timespec tick = {0, 200 * 1000};
  nanosleep(&tick, nullptr);
}

// Runs `call` in a child process; a `share` below 1 kills it (SIGKILL) once
// it has read and written that share of `whole` bytes (at once for 0).
// Answers the child's exit code, or -SIGKILL when it was killed; the child's
// own total of bytes read and written goes to *used when it ran to its end.
int RunChild(const std::function<int()>& call, double share, long long whole,
             long long* used = nullptr) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    const int code = call();
    const long long total = Progress(getpid());
    if (write(pipe_ends[1], &total, sizeof total) != sizeof total) _exit(99);
    _exit(code);
  }
  close(pipe_ends[1]);
  int status = 0;
  bool ended = false;
  if (share < 1.0) {
    const long long goal = static_cast<long long>(share * whole);
    // Bounded: a child that stalls is killed after about a minute.
    for (int ticks = 0; ticks < 300000; ++ticks) {
      if (waitpid(child, &status, WNOHANG) == child) {
        ended = true;
        break;
      }
      const long long done = Progress(child);
      if (done < 0 || done >= goal) break;
      Pause();
    }
    if (!ended) kill(child, SIGKILL);
  }
  if (!ended) waitpid(child, &status, 0);
  long long total = 0;
  if (read(pipe_ends[0], &total, sizeof total) == sizeof total && used) {
    *used = total;
  }
  close(pipe_ends[0]);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entries of a folder that are the library's temporaries.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : FolderEntries(folder)) {
    if (name.compare(0, 9, ".velqara-") == 0) found.push_back(name);
  }
  return found;
}

class KilledCallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    velqara_sample::SampleOptions options;
    options.days = 2;
    options.seed = 5;
    velqara_sample::SampleFiles files;
    std::string error;
    ASSERT_TRUE(velqara_test::MakeSuiteSample(dir_->File("in"), options,
                                              &files, &key_, &error))
        << error;
    tdm_ = files.tdm;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    // The children's private folders go here, and the reports carry a
    // fixed moment.
    const char* old = getenv("TMPDIR");
    saved_tmpdir_ = old != nullptr ? old : "";
    had_tmpdir_ = old != nullptr;
    tmp_ = dir_->File(std::string("tmp_") + Name());
    out_ = dir_->File(std::string("out_") + Name());
    ASSERT_EQ(0, mkdir(tmp_.c_str(), 0700));
    ASSERT_EQ(0, mkdir(out_.c_str(), 0700));
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  static const char* Name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // Kills `call` (which writes `report`, a name in out_) at moments spread
  // over its work; after each, the report is missing or whole. Then one
  // more call sweeps what the killed ones left.
  void KillAtManyMoments(const std::string& report,
                         const std::function<int(const char*)>& call) {
    const std::string final_path = out_ + "/" + report;
    const std::string reference_path = dir_->File(std::string("ref_") + Name());
    long long whole = 0;
    ASSERT_EQ(0, RunChild([&] { return call(reference_path.c_str()); }, 1.0,
                          0, &whole));
    const std::string reference = ReadFile(reference_path);
    ASSERT_FALSE(reference.empty());
    ASSERT_GT(whole, 0);
    const int kMoments = 9;
    int killed = 0;
    for (int i = 0; i <= kMoments; ++i) {
      const double share = static_cast<double>(i) / kMoments;
      SCOPED_TRACE(testing::Message() << "killed at " << share);
      const int code = RunChild([&] { return call(final_path.c_str()); },
                                share, whole);
      if (code == -SIGKILL) ++killed;
      if (share >= 1.0) {
        EXPECT_EQ(0, code);
      }
      struct stat st;
      if (stat(final_path.c_str(), &st) == 0) {
        EXPECT_TRUE(ReadFile(final_path) == reference)
            << "a cut or different report under the final name ("
            << st.st_size << " of " << reference.size() << " bytes)";
      }
    }
    EXPECT_GE(killed, kMoments / 2) << "most children die part way";
    EXPECT_TRUE(ReadFile(final_path) == reference);

    // The killed calls' temporaries: beside the report, and the private
    // folders under $TMPDIR. The next call sweeps them (its own go with it).
    EXPECT_EQ(0, call(final_path.c_str()));
    EXPECT_TRUE(ReadFile(final_path) == reference);
    EXPECT_EQ(std::vector<std::string>{}, Temporaries(out_));
    EXPECT_EQ(std::vector<std::string>{}, Temporaries(tmp_));
  }

  static TempDir* dir_;
  static std::string tdm_, key_;
  std::string tmp_, out_, saved_tmpdir_;
  bool had_tmpdir_ = false;
  velqara::ScopedFixedClock clock_{14, 12, 2026, 12, 0, 0};
};

TempDir* KilledCallTest::dir_ = nullptr;
std::string KilledCallTest::tdm_, KilledCallTest::key_;

TEST_F(KilledCallTest, TextCopy) {
  KillAtManyMoments("copy.txt", [](const char* out) {
    return VelqGeraTxtTotal(tdm_.c_str(), out, key_.c_str());
  });
}

TEST_F(KilledCallTest, TypeE) {
  KillAtManyMoments("tipoe.txt", [](const char* out) {
    return VelqGeraRegistrosTipoE(tdm_.c_str(), nullptr, out, "01/01/2026",
                                  "31/12/2026", "TDM", key_.c_str());
  });
}

TEST_F(KilledCallTest, Database) {
  KillAtManyMoments("total.sqlite", [](const char* out) {
    return VelqGeraSqliteDBTotal(tdm_.c_str(), nullptr, out);
  });
}

}  // namespace
