/*
 * Checks the journal file walk, the rules that filter it and the path helpers beneath it, against
 * a small volume that a test builds itself. Journal makes the file contents, ScopedVolume holds
 * them, and Walk runs one search to its end and returns the paths for comparison with an expected
 * list. The open-file path, the search window and the current directory are static state shared
 * between tests, so a test that changes one puts it back before it ends.
 */
#include "journal_volume/mfd_search.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "journal_volume/journal_search_rules.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/volume_fixture.h"
#include "storage/journal_builder.h"

namespace {

using velqara_test::JournalFileBuilder;
using velqara_test::ScopedVolume;
typedef std::vector<std::string> Paths;

// A journal file with its header (CRZ and first COO as given) and snapshot.
velqara_test::Bytes Journal(uint32_t crz, uint32_t coo) {
  // Each CRZ moves the header date on by 86400 seconds, one day, so files with rising CRZ also
  // have rising dates.
  JournalFileBuilder file;
  file.Header(1394852400u + crz * 86400u, crz, coo, coo).Snapshot("FD|snapshot|");
  return file.content();
}

// What the writer's open-file query answers in a test.
std::string g_open_path;
// An empty path stands for no open file and gives the error -6 with the buffer untouched. The copy
// has no length check, so a path set by a test must fit the buffer the walk passes in.
int OpenPath(char* path) {
  if (g_open_path.empty()) return -6;
  strcpy(path, g_open_path.c_str());
  return 0;
}

// The root defaults to the whole volume. The search parameters are a local whose address goes to
// findFiles, so the walk is deleted here, before they go out of scope.
Paths Walk(AcceptFileFunction rule, uint32_t mode, uint32_t initial,
           uint32_t end, const char* root = "\\") {
  SearchParameters params = {mode, initial, end, 0, 0};
  FilesIterator* walk = MfdSearchServices::findFiles(root, rule, 1, &params);
  // Set before the first call of next, so that the whole walk sees the same answer about the open
  // file.
  walk->setOpenFileQuery(OpenPath);
  Paths files;
  for (int i = 0; i < 100; ++i) {  // a walk that never ends fails the test
    const char* file = walk->next();
    if (file == nullptr) break;
    // The string copies the characters, so the result stays usable after the walk is deleted.
    files.push_back(file);
  }
  // This also catches the endless walk: the loop gives up after 100 files, and a 101st one fails
  // here.
  EXPECT_EQ(nullptr, walk->next());  // and stays ended
  delete walk;
  return files;
}

const char kCoo10[] = "\\2014\\03\\15030001.REZ";
const char kCoo20[] = "\\2014\\03\\16030002.REZ";
const char kCoo30[] = "\\2014\\03\\17030003.REZ";

// The files start at COO 10, 20 and 30 with CRZ 1, 2 and 3. A COO range that begins inside a file
// has to go back to that file's start: 15 to 26 yields the file of 10, then 20. A CRZ range has no
// such step back, so 5 to 8 yields nothing, while COO 35 to 40 still yields the last file.
TEST(MfdSearchTest, RangesOfTheRealRulesWithTheOpenFileListedOrNot) {
  enum OpenFile { kNone, kListed, kUnlisted };
  struct Case {
    const char* what;
    uint32_t mode, initial, end;
    OpenFile open;
    Paths expected;
  } cases[] = {
      {"COO 15-26: the file of 10 by rewind, then 20", hCOO, 15, 26, kNone,
       {kCoo10, kCoo20}},
      {"COO 20-25 starts in a file", hCOO, 20, 25, kNone, {kCoo20}},
      {"COO 5-8 before the journal", hCOO, 5, 8, kNone, {}},
      {"COO 35-40 after the last start", hCOO, 35, 40, kNone, {kCoo30}},
      {"COO 35-40, open file offered", hCOO, 35, 40, kUnlisted, {kCoo30}},
      {"COO 35-40, open file listed", hCOO, 35, 40, kListed, {kCoo30}},
      {"COO 15-40, open file offered", hCOO, 15, 40, kUnlisted,
       {kCoo10, kCoo20, kCoo30}},
      {"COO 15-40, open file listed", hCOO, 15, 40, kListed,
       {kCoo10, kCoo20, kCoo30}},
      {"CRZ 5-8 after the journal cancels at the end", hCRZ, 5, 8, kNone, {}},
      {"CRZ 5-8, open file listed", hCRZ, 5, 8, kListed, {}},
      {"CRZ 2-2", hCRZ, 2, 2, kListed, {kCoo20}},
  };
  for (const Case& c : cases) {
    ScopedVolume v;
    ASSERT_TRUE(v.Write(kCoo10, Journal(1, 10)));
    ASSERT_TRUE(v.Write(kCoo20, Journal(2, 20)));
    ASSERT_TRUE(v.Write(kCoo30, Journal(3, 30)));
    FS_FILE* writer = nullptr;
    // Without this, the path of an earlier case would still be offered in a case that has no open
    // file.
    g_open_path.clear();
    if (c.open != kNone) {
      // Another spelling of kCoo30, with no leading separator and a mixed one. The expected lists
      // hold kCoo30 once, in its canonical form, whether the directory lists it or only the query
      // names it.
      g_open_path = "2014\\03/17030003.REZ";  // as the writer names it
      // Append mode keeps the content already written, so the header can still be read while the
      // file is open.
      writer = fatfs_FOpen(g_open_path.c_str(), "a");
      ASSERT_NE(nullptr, writer);
      v.volume().ListFilesOpenForWriting(c.open == kListed);
    }
    // An EXPECT lets the case go on after a mismatch, so the writer is still closed before the
    // volume goes away.
    EXPECT_EQ(c.expected, Walk(ValidateJournalFile, c.mode, c.initial, c.end))
        << c.what;
    if (writer != nullptr) fatfs_FClose(writer);
  }
  g_open_path.clear();
}

TEST(MfdSearchTest, EveryFileInCreationOrderAndTwinsOnlyForTheAnyFileRule) {
  ScopedVolume v;
  // Created in this order; name order would differ at every step.
  const Paths created = {
      "\\2013\\12\\31129999.REZ",  "\\2014\\01\\020110000.REZ",
      "\\2014\\01\\020110000.REF", "\\2014\\01\\030110001.REZ",
      "\\2014\\01\\030110001.REC", "\\2014\\02\\01021002.REZ",
  };
  for (size_t i = 0; i < created.size(); ++i) {
    // For i = 1 this gives CRZ 10000 and first COO 100. The numbering crosses from four digits to
    // five, which makes the file names one character longer.
    ASSERT_TRUE(v.Write(created[i], Journal(static_cast<uint32_t>(9999 + i),
                                            static_cast<uint32_t>(100 * i))));
  }
  // Neither this file nor the text file below is a journal, so neither may turn up in the walks
  // that follow.
  ASSERT_TRUE(v.Write("\\MODE.DAT", {1, 2, 3}));
  ASSERT_TRUE(v.Write("\\2014\\02\\NOTES.TXT", {1}));

  EXPECT_EQ(created, Walk(ValidateJournalFile, hTOTAL, 0, 0));
  Paths rez;
  for (const std::string& p : created) {
    if (p.compare(p.size() - 4, 4, ".REZ") == 0) rez.push_back(p);
  }
  EXPECT_EQ(rez, Walk(ValidateRZJournalFile, hTOTAL, 0, 0));
  // A COO range over the twins: the .REF of 100 is a candidate like its .REZ.
  EXPECT_EQ((Paths{created[1], created[2], created[3]}),
            Walk(ValidateJournalFile, hCOO, 150, 300));
  // Walking a month alone.
  EXPECT_EQ((Paths{created[5]}),
            Walk(ValidateJournalFile, hTOTAL, 0, 0, "\\2014\\02"));
}

// A file is judged by the field being searched. The one without a COO is passed over in a COO
// range but found by its CRZ 4. The bad files sit between 10 and 30, so they must not stop the
// walk from including the file of 10 for a range starting at 15.
TEST(MfdSearchTest, UnreadableAndDamagedFilesAreIgnored) {
  ScopedVolume v;
  JournalFileBuilder no_coo;
  FileHeader header;
  header.Add(hDATE, 1394852400u);
  header.Add(hCRZ, 4);
  no_coo.Header(header).Snapshot("x");
  ASSERT_TRUE(v.Write(kCoo10, Journal(1, 10)));
  ASSERT_TRUE(v.Write("\\2014\\03\\16030002.REZ", {0x16, 0x00, 0x00}));  // cut
  ASSERT_TRUE(v.Write("\\2014\\03\\16030003.REZ", {}));
  ASSERT_TRUE(v.Write("\\2014\\03\\16030004.REZ", no_coo.content()));
  ASSERT_TRUE(v.Write(kCoo30, Journal(5, 30)));
  EXPECT_EQ((Paths{kCoo10, kCoo30}), Walk(ValidateJournalFile, hCOO, 15, 40));
  EXPECT_EQ((Paths{"\\2014\\03\\16030004.REZ"}),
            Walk(ValidateJournalFile, hCRZ, 4, 4));

  // The rule is called directly here. Missing parameters cancel the whole search, while a refused
  // name only lets it continue and leaves the file counter at zero.
  SearchParameters params = {hCOO, 1, 2, 0, 0};
  EXPECT_EQ(MFD_CANCEL_SEARCH, ValidateJournalFile(kCoo10, nullptr));
  EXPECT_EQ(MFD_INVALID_FILE_CONTINUE, ValidateJournalFile("\\A.rez", &params));
  EXPECT_EQ(0u, params.m_iRezFileCounter);
}

TEST(MfdSearchTest, WithoutAVolumeTheWalkFindsNothing) {
  g_open_path.clear();
  EXPECT_TRUE(Walk(ValidateJournalFile, hTOTAL, 0, 0).empty());
  char buffer[64] = "kept";
  // On failure the caller's buffer keeps its old content, so the return value must be checked
  // before the buffer is used.
  EXPECT_EQ(-2, MfdSearchServices::findLastFile("\\", buffer, sizeof(buffer), 0));
  EXPECT_STREQ("kept", buffer);
}

TEST(MfdSearchTest, FindLastFileFallsBackPastEmptyMonthsButNeverToAFirstEntry) {
  {
    ScopedVolume v;
    ASSERT_TRUE(v.Write("\\2013\\12\\31120001.REZ", Journal(1, 1)));
    ASSERT_TRUE(v.Write("\\2014\\01\\02010002.REZ", Journal(2, 2)));
    ASSERT_TRUE(v.Write("\\2014\\01\\02010002.REF", Journal(2, 2)));
    ASSERT_TRUE(v.Write("\\2014\\01\\03010003.REZ", Journal(3, 3)));
    ASSERT_EQ(0, fatfs_MkDir("\\2014\\02"));  // an empty month
    char found[64] = "";
    EXPECT_EQ(0, MfdSearchServices::findLastFile("\\", found, sizeof(found), 0));
    EXPECT_STREQ("\\2014\\01\\03010003.REZ", found);
    // An empty year after them: the walk falls back to the year before.
    ASSERT_EQ(0, fatfs_MkDir("\\2015"));
    ASSERT_EQ(0, fatfs_MkDir("\\2015\\01"));
    EXPECT_EQ(0, MfdSearchServices::findLastFile("\\", found, sizeof(found), 0));
    EXPECT_STREQ("\\2014\\01\\03010003.REZ", found);
    // The buffer's length bounds the copy.
    char small[8];
    EXPECT_EQ(0, MfdSearchServices::findLastFile("\\", small, sizeof(small), 0));
    // Seven characters and the terminator fill the 8 bytes. The cut path still returns 0, so
    // success does not mean the path is complete.
    EXPECT_STREQ("\\2014\\0", small);
    EXPECT_EQ(-12, MfdSearchServices::findLastFile("\\", nullptr, 8, 0));
  }
  {
    // Two years, the newest empty: the first year is never a fallback.
    ScopedVolume v;
    ASSERT_TRUE(v.Write("\\2014\\01\\02010002.REZ", Journal(2, 2)));
    ASSERT_EQ(0, fatfs_MkDir("\\2015"));
    char found[64] = "kept";
    EXPECT_EQ(-2, MfdSearchServices::findLastFile("\\", found, sizeof(found), 0));
    EXPECT_STREQ("kept", found);
    // Started from the year itself, the search takes its only month. A first entry is refused as a
    // fallback, not when it is also the newest.
    EXPECT_EQ(0, MfdSearchServices::findLastFile("\\2014", found, sizeof(found), 0));
    EXPECT_STREQ("\\2014\\01\\02010002.REZ", found);
  }
}

TEST(MfdSearchTest, PathAndNameHelpers) {
  // In the first row the slash becomes a backslash, the doubled separator collapses, the two dots
  // remove 03, the single dot vanishes and the rest is put in upper case. Two dots at the top
  // remove nothing, and a drive prefix stays.
  struct Canonical {
    const char* name;
    const char* expected;
  } canonical[] = {
      {"\\2014/03\\\\..\\04\\.\\x.rez", "\\2014\\04\\X.REZ"},
      {"2014\\03/15030123.rez", "2014\\03\\15030123.REZ"},
      {"\\..\\x", "\\X"},
      {"a\\b\\..\\..\\c", "C"},
      {"c:\\..\\x", "C:\\X"},
      {"\\\\\\", "\\"},
  };
  for (const Canonical& c : canonical) {
    char out[257] = "?";
    EXPECT_EQ(0, FilesIterator::canonicalize_filename(out, c.name, sizeof(out)));
    EXPECT_STREQ(c.expected, out) << c.name;
  }
  std::string long_name(300, 'a');
  char out[257] = "?";
  // A name that does not fit gives -1 and an empty output, not a shortened path.
  EXPECT_EQ(-1, FilesIterator::canonicalize_filename(out, long_name.c_str(), 257));
  EXPECT_STREQ("", out);
  EXPECT_EQ(-1, FilesIterator::canonicalize_filename(out, "\\2014\\03", 5));

  struct Dirname {
    const char* path;
    const char* expected;
  } dirnames[] = {
      {"\\x", "\\"}, {"x", ".\\"}, {"\\2014\\03\\x.rez", "\\2014\\03\\"},
      {"a\\b", "a\\"},
  };
  for (const Dirname& d : dirnames) {
    // dirname takes a writable path, so the literal is copied first. The result can be longer than
    // the input, as x shows.
    char path[64];
    strcpy(path, d.path);
    EXPECT_STREQ(d.expected, FilesIterator::dirname(path)) << d.path;
  }

  // The window includes both ends: 0123, 0100 and 0200 give 0, 0099 gives 1 and 0201 gives -1.
  // Names without exactly four digits after the first four also give 1, even 10000, so 1 does not
  // prove that a number is below the window.
  MfdSearchServices::initialValue = 100;
  MfdSearchServices::endValue = 200;
  struct Crz {
    const char* name;
    int expected;
  } crzs[] = {
      {"\\2014\\03\\15030123.REZ", 0}, {"\\2014\\03\\15030100.REZ", 0},
      {"\\2014\\03\\15030200.REZ", 0}, {"\\2014\\03\\15030099.REZ", 1},
      {"15030201.REZ", -1},            {"\\2014\\03\\150310000.REZ", 1},
      {"\\2014\\03\\X.REZ", 1},        {"1503", 1},
  };
  for (const Crz& c : crzs) {
    EXPECT_EQ(c.expected, MfdSearchServices::findCrz(c.name)) << c.name;
  }
  // Both values are static, so the window of 100 to 200 would otherwise outlast this test.
  MfdSearchServices::initialValue = 0;
  MfdSearchServices::endValue = 10000;

  struct Match {
    const char* pattern;
    const char* name;
    int expected;
  } matches[] = {
      {"*", "anything", 1},   {"*", "", 1},          {"?", "a", 1},
      {"?", "ab", 0},         {"*x", "ax", 1},       {"*xy", "axy", 1},
      {"a*c", "abbc", 1},     {"a*c", "abbd", 0},    {"a?c", "abc", 1},
      {"\\2014\\*.REZ", "\\2014\\15030123.REZ", 1},
      {"\\2014\\*.REZ", "\\2014\\15030123.REF", 0},
  };
  for (const Match& m : matches) {
    EXPECT_EQ(m.expected,
              MfdSearchServices::matchPattern(
                  m.pattern, static_cast<int>(strlen(m.pattern)), m.name,
                  static_cast<int>(strlen(m.name))))
        << m.pattern << " " << m.name;
  }

  char joined[16];
  EXPECT_EQ(0, FilesIterator::append_filename(joined, "\\", "2014", sizeof(joined)));
  EXPECT_STREQ("\\2014", joined);
  EXPECT_EQ(0, FilesIterator::append_filename(joined, "\\2014", "03", sizeof(joined)));
  EXPECT_STREQ("\\2014\\03", joined);
  EXPECT_EQ(0, FilesIterator::append_filename(joined, "\\2014", ".", sizeof(joined)));
  EXPECT_STREQ("\\2014\\.\\", joined);
  // The directory takes 8 characters, the separator 1 and the name 8, which makes 17 before the
  // terminator and is too long for 16 bytes.
  EXPECT_EQ(-1, FilesIterator::append_filename(joined, "\\2014\\03", "1503.REZ",
                                               sizeof(joined)));
  EXPECT_STREQ("", joined);
}

TEST(MfdSearchTest, CurrentDirectoryAndGlobStayInsideTheirBuffers) {
  ScopedVolume v;
  ASSERT_TRUE(v.Write("\\2014\\03\\15030123.REZ", Journal(123, 1)));
  ASSERT_TRUE(v.Write("\\2014\\03\\15030123.REF", Journal(123, 1)));
  ASSERT_TRUE(v.Write("\\2014\\03\\16030124.REZ", Journal(124, 2)));
  char cwd[MfdSearchServices::maxFileName];
  EXPECT_STREQ("\\", MfdSearchServices::getcwd(cwd, sizeof(cwd)));
  // A failed change leaves the current directory alone, which is why the relative 2014 below still
  // resolves from the root.
  EXPECT_EQ(-2, MfdSearchServices::chdir("1999"));
  EXPECT_EQ(-2, MfdSearchServices::chdir(std::string(300, 'a').c_str()));
  EXPECT_EQ(0, MfdSearchServices::chdir("2014"));
  EXPECT_STREQ("\\2014", MfdSearchServices::getcwd(cwd, sizeof(cwd)));
  EXPECT_EQ(0, MfdSearchServices::chdir("03"));
  EXPECT_STREQ("\\2014\\03", MfdSearchServices::getcwd(cwd, sizeof(cwd)));
  // The current directory is static, so it is set back to the root for whatever runs next.
  strcpy(MfdSearchServices::globalDir, "\\");

  MfdGlobData found = {0, nullptr, 0};
  EXPECT_EQ(1, MfdSearchServices::glob("\\2014\\03\\*.REZ", 0, nullptr, &found));
  ASSERT_EQ(2, found.gl_pathc);
  EXPECT_STREQ("\\2014\\03\\15030123.REZ", found.gl_pathv[0]);
  EXPECT_STREQ("\\2014\\03\\16030124.REZ", found.gl_pathv[1]);
  // With the append flag the two earlier matches stay and the one REF file joins them, making
  // three.
  EXPECT_EQ(0, MfdSearchServices::glob("\\2014\\03\\*.REF", MfdSearchServices::kGlobAppend,
                                       nullptr, &found));
  EXPECT_EQ(3, found.gl_pathc);
  MfdSearchServices::globfree(&found);
  EXPECT_EQ(nullptr, found.gl_pathv);
  int errors = 0;
  // A lambda without captures is needed to pass as a plain function pointer. It can still reach a
  // static local, so the counter goes through this pointer.
  static int* counter;
  counter = &errors;
  EXPECT_EQ(-1, MfdSearchServices::glob("\\1999\\*", 0,
                                        [](const char*, int err) {
                                          *counter += err == -2 ? 1 : 0;
                                          return 0;
                                        },
                                        &found));
  EXPECT_EQ(1, errors);
  MfdSearchServices::globfree(&found);

  EXPECT_EQ(1, MfdSearchServices::exists("\\2014\\03\\15030123.rez"));
  EXPECT_EQ(0, MfdSearchServices::exists("\\2014\\03"));
  EXPECT_EQ(1, MfdSearchServices::isValidFile("..", 2));
  EXPECT_EQ(1, MfdSearchServices::isValidFile("jornal1", 7));
  EXPECT_EQ(0, MfdSearchServices::isValidFile("2014", 4));
}

}  // namespace
