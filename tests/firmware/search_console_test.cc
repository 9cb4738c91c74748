/*
 * Checks how the console's search command reads its words into a SearchCommand and how many
 * journal files the run then reports. Parsing is tested alone, from a table of word lists. Running
 * is tested on a scoped volume filled with files from Journal: the parsed command goes to
 * RunSearchCommand with ValidateJournalFile, and the returned count is compared. The remaining
 * tests check that a run leaves the search's static range and current directory as they were, and
 * that the command registered with the shell answers 0 and prints nothing.
 */
#include "firmware/search_console.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "journal/journal_format.h"
#include "journal_volume/journal_search_rules.h"
#include "journal_volume/mfd_search.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/shell_registry.h"
#include "storage/journal_builder.h"

namespace {

using velqara::ParseSearchCommand;
using velqara::RunSearchCommand;
using velqara::SearchCommand;
using velqara_test::JournalFileBuilder;
using velqara_test::ScopedVolume;

// The last four digits of each name match the CRZ that the tests give Journal for that file: 0001
// goes with COO 10, 0002 with COO 20 and 0003 with COO 30. Keep name and header in step when
// adding files.
const char kCoo10[] = "\\2014\\03\\15030001.REZ";
const char kCoo20[] = "\\2014\\03\\16030002.REZ";
const char kCoo30[] = "\\2014\\03\\17030003.REZ";

// A journal file with its header (CRZ and first COO as given) and snapshot.
velqara_test::Bytes Journal(uint32_t crz, uint32_t coo) {
  JournalFileBuilder file;
  // Each CRZ moves the header's time on by one day of 86400 seconds, so CRZ 2 gives 1394852400 +
  // 172800 = 1395025200.
  file.Header(1394852400u + crz * 86400u, crz, coo, coo).Snapshot("FD|snapshot|");
  return file.content();
}

SearchCommand Parse(std::vector<std::string> words) {
  // The words are static because argv points into them: they stay alive after the return, until
  // the next Parse replaces them. Use a result before parsing again.
  static std::vector<std::string> kept;
  kept = words;
  std::vector<char*> argv;
  // The reference matters: a pointer into a copy would dangle as soon as the loop moved on.
  for (std::string& w : kept) argv.push_back(&w[0]);
  return ParseSearchCommand(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

// Words are taken in order: a mode, up to two numbers, the recursion switch, then the directory. A
// word that does not fit one place is tried at the next, so "Coo" ends up as the directory and the
// "1" after it is ignored. What is not given keeps its default: hTOTAL, 0 to 10000, not recursive,
// the root.
TEST(SearchCommandTest, ArgumentForms) {
  typedef SearchCommand C;
  struct Case {
    std::vector<std::string> words;
    C::Kind kind;
    uint32_t mode, initial, end;
    int recursive;
    std::string directory;
  } cases[] = {
      {{"search"}, C::kEveryWay, hTOTAL, 0, 10000, 0, "\\"},
      {{"search", "COO", "1", "5"}, C::kWalk, hCOO, 1, 5, 0, "\\"},
      {{"search", "coo", "7"}, C::kWalk, hCOO, 7, 10000, 0, "\\"},
      {{"search", "CRZ", "2", "3", "/R", "\\2014"}, C::kWalk, hCRZ, 2, 3, 1, "\\2014"},
      {{"search", "date", "1394852400", "4294967295", "/RECURSIVE"}, C::kWalk,
       hDATE, 1394852400u, 4294967295u, 1, "\\"},
      {{"search", "TOTAL", "/R"}, C::kWalk, hTOTAL, 0, 10000, 1, "\\"},
      // A word that is no mode stays for what follows: here the numbers.
      {{"search", "12", "30", "\\2014\\03"}, C::kWalk, hTOTAL, 12, 30, 0, "\\2014\\03"},
      {{"search", "Coo", "1"}, C::kWalk, hTOTAL, 0, 10000, 0, "Coo"},
      // Not numbers: a sign, a letter, more than 32 bits; the directory.
      {{"search", "COO", "-1"}, C::kWalk, hCOO, 0, 10000, 0, "-1"},
      {{"search", "COO", "4294967296"}, C::kWalk, hCOO, 0, 10000, 0, "4294967296"},
      {{"search", "COO", "1", "2", "3"}, C::kWalk, hCOO, 1, 2, 0, "3"},
      {{"search", "/r"}, C::kWalk, hTOTAL, 0, 10000, 0, "/r"},
      {{"search", "LAST"}, C::kLastFile, hTOTAL, 0, 10000, 0, "\\"},
      {{"search", "last", "\\2014", "more"}, C::kLastFile, hTOTAL, 0, 10000, 0, "\\2014"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    const C got = Parse(c.words);
    EXPECT_EQ(c.kind, got.kind) << line;
    EXPECT_EQ(c.mode, got.mode) << line;
    EXPECT_EQ(c.initial, got.initial) << line;
    EXPECT_EQ(c.end, got.end) << line;
    EXPECT_EQ(c.recursive, got.recursive) << line;
    EXPECT_EQ(c.directory, got.directory) << line;
  }
}

TEST(SearchCommandTest, WalksTheVolumeAsAsked) {
  ScopedVolume v;
  ASSERT_TRUE(v.Write(kCoo10, Journal(1, 10)));
  ASSERT_TRUE(v.Write(kCoo20, Journal(2, 20)));
  ASSERT_TRUE(v.Write(kCoo30, Journal(3, 30)));
  // The twin has the same CRZ and COO as the .REZ file but counts as a file of its own, which
  // makes the full walk 4 and CRZ 3 to 3 answer 2.
  ASSERT_TRUE(v.Write("\\2014\\03\\17030003.REC", Journal(3, 30)));
  struct Case {
    std::vector<std::string> words;
    int files;
  } cases[] = {
      // Each pair stops where its first iterator's walk cancels: every
      // file, then the file of 10 for COO 1-10.
      {{"search"}, 4 + 1},
      {{"search", "COO", "15", "26", "/R"}, 2},  // 10 by rewind, then 20
      {{"search", "COO", "15", "26"}, 0},        // the root holds no file
      {{"search", "COO", "15", "26", "\\2014\\03"}, 2},
      {{"search", "CRZ", "3", "3", "/R"}, 2},    // the .REZ and its twin
      {{"search", "/R"}, 4},
      {{"search", "LAST"}, 1},
      {{"search", "LAST", "\\2015"}, 0},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    EXPECT_EQ(c.files, RunSearchCommand(Parse(c.words), ValidateJournalFile)) << line;
  }
}

TEST(SearchCommandTest, LeavesTheSearchsSharedValuesAlone) {
  ScopedVolume v;
  ASSERT_TRUE(v.Write(kCoo10, Journal(1, 10)));
  // findCrz's range and the current directory, as their users set them.
  MfdSearchServices::initialValue = 100;
  // 100 to 200 differs from both ranges run below. If 3 to 7 were left behind, findCrz would no
  // longer accept 0150; if the default 0 to 10000 were, the two range checks would fail.
  MfdSearchServices::endValue = 200;
  ASSERT_EQ(0, MfdSearchServices::chdir("2014"));
  RunSearchCommand(Parse({"search", "CRZ", "3", "7", "/R"}), ValidateJournalFile);
  RunSearchCommand(Parse({"search"}), ValidateJournalFile);
  EXPECT_EQ(0, MfdSearchServices::findCrz("\\2014\\03\\15030150.REZ"));
  EXPECT_EQ(100u, MfdSearchServices::initialValue);
  EXPECT_EQ(200u, MfdSearchServices::endValue);
  char cwd[MfdSearchServices::maxFileName];
  EXPECT_STREQ("\\2014", MfdSearchServices::getcwd(cwd, sizeof(cwd)));
  // These statics outlive the test, so the range and the root directory are put back for whatever
  // runs next.
  MfdSearchServices::initialValue = 0;
  MfdSearchServices::endValue = 10000;
  strcpy(MfdSearchServices::globalDir, "\\");
}

TEST(SearchCommandTest, TheConsoleKnowsSearchAndItPrintsNothing) {
  ScopedVolume v;
  ASSERT_TRUE(v.Write(kCoo10, Journal(1, 10)));
  velqara::ShellRegistry shell;
  std::string text = "unset";
  // Before registration the shell does not know the command and answers -1; this must run ahead of
  // registerShellCommand to mean anything.
  EXPECT_EQ(-1, shell.Run("search", &text));
  ASSERT_EQ(0, MfdSearchServices::registerShellCommand());
  EXPECT_EQ(std::vector<std::string>{"search"}, shell.Names());
  for (const char* line : {"search", "search COO 1 5", "search DATE 0 4000000000 /R \\",
                           "search LAST"}) {
    EXPECT_EQ(0, shell.Run(line, &text)) << line;
    EXPECT_EQ("", text) << line;
  }
  // The handler the console runs, called as the console calls it.
  char name[] = "search", last[] = "LAST";
  // The handler takes writable char pointers, so the words are arrays and not literals. The count
  // of 2 includes the command's own name.
  char* argv[] = {name, last};
  EXPECT_EQ(0, MfdSearchServices::testMfdSearchServices(2, argv));
}
