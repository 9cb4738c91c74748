// A movement's journal is one file whatever instant a power cut comes: cuts
// at the checkpoints of a Z reduction and of the opening of the movement
// after it (a forward clock to the next morning), and kills spread over the
// Z's print and that clock, leave the journal volume with one file per
// movement and none without a whole header.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "simulator/loop_checks.h"
#include "simulator/loop_harness.h"

// A namespace of its own: other files of the suite have helpers of the
// same names.
namespace journal_files_after_cuts_test {
namespace {

using velqara_loop::LoopHarness;
using velqara_loop::Tail;

// "YYYY-MM-DD" of the day `days` after 2026-05-18.
std::string Day(int days) { return velqara_loop::DayAfter(2026, 5, 18, days); }

const char kStart[] =
    "! clock 2026-05-18 07:50:00\n! power on\nsync\n23 1|20000|TROCO INICIAL|\n";

// Day `d`'s sale before its Z.
std::string Sales(int d) {
  return "! clock " + Day(d) + " 09:00:00\n"
         "1 |||\n2 790|PAO|T02|UN|3|0|75|2|A|\n4 1|1000|1||01|\n5 0|0|OBRIGADO|\n"
         "! clock " + Day(d) + " 18:00:00\n";
}

// The Z, the clock to the next morning, and the morning's first frames,
// `armed` (control lines) just before the Z.
std::string ZAndMorning(int d, const std::string& armed = "") {
  return armed + "21 ||0|\n! clock " + Day(d + 1) +
         " 07:58:00\n11\n23 1|20000|TROCO INICIAL|\n";
}

// One journal file of the volume: its path below the volume, its size, and
// its header's CRZ (-1 when its header is not whole).
struct JournalFile {
  std::string path;
  long size;
  long crz;
};

// The header's CRZ (element type 1) of a journal file's bytes; -1 when the
// header is not whole.
long HeaderCrz(const std::string& bytes) {
  if (bytes.empty()) return -1;
  const size_t length = static_cast<uint8_t>(bytes[0]);
  if (length < 2 || (length - 2) % 5 != 0 || bytes.size() < length) return -1;
  for (size_t at = 1; at + 5 <= length - 1; at += 5) {
    if (bytes[at] != 1) continue;
    long value = 0;
    for (size_t i = 1; i <= 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
  }
  return -1;
}

bool IsJournalName(const std::string& name) {
  if (name.size() < 4) return false;
  const char* extension = name.c_str() + name.size() - 4;
  return strcasecmp(extension, ".REZ") == 0 || strcasecmp(extension, ".REC") == 0 ||
         strcasecmp(extension, ".REF") == 0;
}

void ListJournalFiles(const std::string& root, const std::string& below,
                      std::vector<JournalFile>* files) {
  DIR* dir = opendir((root + below).c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // the volume's own records too
    const std::string path = below + "/" + name;
    struct stat st;
    if (lstat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ListJournalFiles(root, path, files);
    } else if (S_ISREG(st.st_mode) && IsJournalName(name)) {
      const std::string bytes = velqara_loop::ReadWholeFile(root + path);
      files->push_back({path, static_cast<long>(st.st_size), HeaderCrz(bytes)});
    }
  }
  closedir(dir);
}

// What is wrong with the journal volume: a journal file without a whole
// header, or two ".REZ" files of one movement (CRZ); "" when nothing is.
std::string VolumeFaults(const LoopHarness& printer) {
  std::vector<JournalFile> files;
  ListJournalFiles(printer.JournalVolumeFile(""), "", &files);
  std::string faults;
  std::map<long, std::string> movements;
  for (const JournalFile& file : files) {
    if (file.crz < 0) {
      faults += file.path + " has no whole header (" + std::to_string(file.size) + " bytes); ";
      continue;
    }
    const size_t n = file.path.size();
    if (strcasecmp(file.path.c_str() + n - 4, ".REZ") != 0) continue;
    auto [at, first] = movements.emplace(file.crz, file.path);
    if (!first) {
      faults += "CRZ " + std::to_string(file.crz) + " in " + at->second + " and " + file.path +
                "; ";
    }
  }
  if (files.empty()) faults = "no journal file";
  return faults;
}

// A number a control request answered ("ok N ..."); 0 when none.
unsigned long Answered(const std::string& answer) {
  return answer.compare(0, 3, "ok ") == 0 ? strtoul(answer.c_str() + 3, nullptr, 10) : 0;
}

// Milliseconds of the monotonic clock.
int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How many kills: VELQARA_JOURNAL_KILLS=N, or by default `usual`.
unsigned KillCount(unsigned usual) {
  const char* asked = getenv("VELQARA_JOURNAL_KILLS");
  return asked != nullptr ? static_cast<unsigned>(strtoul(asked, nullptr, 10)) : usual;
}

// A printer's days, each with one cut or kill armed before its Z: after
// each day (its morning's frames journaled in the new movement's file)
// the volume holds one file per movement and none without a header.
class JournalFilesAfterCutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(printer_.Start(&error)) << error;
    ASSERT_TRUE(printer_.Run(kStart, &error)) << error << "\n" << Tail(printer_.Log());
  }

  // Runs day `d` with `armed` before its Z; false when the script failed
  // or the volume is not as it should be.
  bool RunDay(int d, const std::string& armed) {
    std::string error;
    const bool ran = printer_.Run(Sales(d) + ZAndMorning(d, armed), &error);
    EXPECT_TRUE(ran) << armed << ": " << error << "\n" << Tail(printer_.Log());
    const std::string faults = VolumeFaults(printer_);
    EXPECT_EQ("", faults) << armed << " on " << Day(d);
    return ran && faults.empty();
  }

  LoopHarness printer_;
};

// Every how many checkpoints the sweep cuts: every third by default,
// every one with VELQARA_SWEEP=full.
unsigned long CheckpointStep() {
  const char* sweep = getenv("VELQARA_SWEEP");
  return sweep != nullptr && strcmp(sweep, "full") == 0 ? 1 : 3;
}

// The checkpoints from the Z's frame to the morning's first frames, as the
// printer passes them uncut (some fifty), then a cut at every third of
// them (every one with VELQARA_SWEEP=full), and always at the first
// passes of those that open the next movement and its journal.
TEST_F(JournalFilesAfterCutsTest, ACutAtAnyCheckpointOfTheZAndTheNextOpening) {
  std::string error;
  ASSERT_TRUE(printer_.Run(Sales(0), &error)) << error;
  const unsigned long before = Answered(printer_.Control("checkpoints"));
  ASSERT_TRUE(printer_.Run(ZAndMorning(0), &error)) << error;
  const unsigned long total = Answered(printer_.Control("checkpoints")) - before;
  ASSERT_GT(total, 10u);
  int d = 1;
  std::vector<std::string> aims;
  for (const char* name :
       {"CreateLogFile 1", "CmdOpenLogger 1", "CheckJornada 1", "CheckJornada 2", "CheckJornada 3"}) {
    aims.push_back(std::string("cut at ") + name + " restart");
  }
  for (unsigned long n = 1; n <= total; n += CheckpointStep()) {
    aims.push_back("cut at " + std::to_string(n) + " restart");
  }
  unsigned cut = 0;
  for (const std::string& aim : aims) {
    SCOPED_TRACE(aim);
    const unsigned long cuts = Answered(printer_.Control("last cut"));
    if (!RunDay(d++, "! " + aim + "\n")) return;
    if (Answered(printer_.Control("last cut")) > cuts) {
      ++cut;
    } else {
      // Not reached within the day: a power cycle drops it.
      ASSERT_TRUE(printer_.Run("! cut\n! power on\n", &error)) << error;
    }
  }
  printf("%u of %zu cuts came within their day (%lu checkpoints)\n", cut, aims.size(), total);
  EXPECT_GT(cut, aims.size() / 2);
}

// Kills at instants spread evenly over the span from the Z's frame to the
// answer of the clock after it, as this printer takes it uncut (some tens
// of milliseconds): 16 by default, VELQARA_JOURNAL_KILLS=N asks for more.
// Among them, the file of the next movement created and not yet written.
TEST_F(JournalFilesAfterCutsTest, AKillAtAnyInstantOfTheZAndTheNextOpening) {
  std::string error;
  ASSERT_TRUE(printer_.Run(Sales(0), &error)) << error;
  const int64_t start = NowMs();
  ASSERT_TRUE(printer_.Run("21 ||0|\n! clock " + Day(1) + " 07:58:00\n", &error)) << error;
  const int64_t span = NowMs() - start;
  ASSERT_TRUE(printer_.Run("11\n23 1|20000|TROCO INICIAL|\n", &error)) << error;
  const unsigned count = KillCount(16);
  unsigned killed = 0;
  for (unsigned i = 0; i < count; ++i) {
    const int64_t ms = span * i / std::max(1u, count - 1);
    const std::string kill = "! kill after " + std::to_string(ms) + " restart\n";
    SCOPED_TRACE(kill);
    const unsigned long kills = Answered(printer_.Control("kills"));
    if (!RunDay(static_cast<int>(i) + 1, kill)) return;
    killed += Answered(printer_.Control("kills")) > kills ? 1 : 0;
  }
  printf("%u kills over %lld ms, %u landed within their day\n", count,
         static_cast<long long>(span), killed);
  EXPECT_GT(killed, 0u);
}

}  // namespace
}  // namespace journal_files_after_cuts_test
