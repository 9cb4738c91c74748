/*
 * Checks how a report database is made, kept and discarded: in memory, at a named path, and as a
 * scratch file under $TMPDIR. The tests compare its schema with ExpectedObjects(), end it by
 * Keep(), Close(), the destructor or CloseReportDatabase(), and then look at what is left in a
 * TempDir. A named database is built in a side file, so the old file stays under its name until
 * the new one is kept. The scratch tests run in a fixture that redirects $TMPDIR, so its listing
 * shows just what the database put there.
 */
#include "replay/report_database.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "replay/cvelqara.h"
#include "replay/db_statement.h"
#include "replay/temp_dir.h"

namespace {

// The process's umask, read by setting it back at once.
mode_t CurrentUmask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// The report tables and indexes, in creation order.
const char* const kExpectedObjects[] = {
    "table dados_ecf",
    "table dados_usuario",
    "table codificacao_gt",
    "table moeda",
    "table versao_sb",
    "table tentativas_sb",
    "table fita_detalhe",
    "table intervencao",
    "table outros_documentos",
    "index index_outros_doc_gnf",
    "table cupom_fiscal",
    "table item_cupom_fiscal",
    "index index_item_cf_coo",
    "index index_item_cf_aliquota",
    "index index_item_cf_item",
    "table cupom_nf",
    "index index_cupom_nf_gnf",
    "table totalizador_nao_fiscal",
    "table item_cupom_nf",
    "index index_item_cupom_nf_coo",
    "table reducao_z",
    "table totalizador_reducao",
    "index index_tot_rz_totalizador",
    "table meio_pagamento_reducao",
    "table meio_pagamento",
    "table pagamento_cupom",
    "index index_pagto_cupom_coo",
    "index index_pagto_cupom_ind_pagto",
    "table posicao_totalizadores_contadores",
};

// Rows such as "table moeda" in rowid order let one comparison cover kind, name and order. The
// filter drops SQLite's own objects, such as automatic indexes. The text also goes to a shell
// inside double quotes, so it must not hold double quotes, dollar signs or backquotes.
const char kObjectsQuery[] =
    "SELECT type || ' ' || name FROM sqlite_master "
    "WHERE name NOT LIKE 'sqlite%' ORDER BY rowid";

std::vector<std::string> ExpectedObjects() {
  return std::vector<std::string>(std::begin(kExpectedObjects),
                                  std::end(kExpectedObjects));
}

std::vector<std::string> Objects(sqlite3* db) {
  std::vector<std::string> names;
  DbStatement query(db, kObjectsQuery);
  while (query.Step()) names.push_back(query.ColumnText(0));
  return names;
}

// A file that cannot be opened reads as empty, so the result alone does not tell a missing file
// from an empty one.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

// The ASSERT macros need a function returning void, and a failure here leaves just this helper:
// the test is marked failed but its next line still runs.
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Captures standard output and drops the exit status, so a command that fails shows up as text
// missing from the result.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(ReportDatabaseTest, InMemorySchemaHoldsTheTablesAndIndexesInOrder) {
  ReportDatabase database;
  ASSERT_TRUE(database.Create(":memory:"));
  EXPECT_TRUE(database.in_memory());
  EXPECT_EQ(ExpectedObjects(), Objects(database.db()));
  for (const char* table :
       {"dados_ecf", "reducao_z", "cupom_fiscal", "meio_pagamento"}) {
    std::string sql = std::string("SELECT count(*) FROM ") + table;
    EXPECT_EQ(0, CountRows(database.db(), sql.c_str())) << table;
  }
}

TEST(ReportDatabaseTest, InMemoryNameNeverTouchesAFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  // The name is relative, so a real file of that name in the working directory is what would be
  // opened if it were taken as a path.
  WriteFile(":memory:", "host data");
  {
    // The block destroys the database before the file is read, so a write made on closing would
    // show too.
    ReportDatabase database;
    EXPECT_TRUE(database.Create(":memory:"));
  }
  EXPECT_EQ("host data", ReadFile(":memory:"));
  unlink(":memory:");
  // Leaves the temporary directory before `dir` is destroyed with it.
  ASSERT_EQ(0, chdir(cwd));
}

// The database is an output like every other: a new file's mode, 0666
// less the umask, whether it is new or replaces a file of another mode.
TEST(ReportDatabaseTest, TheDatabaseFileHasTheModeTheUmaskGives) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/export.db";
  // Each pair is a umask and the mode expected: 0666 less 027 is 0640. All pairs use one path, so
  // the first makes a new file and the second must turn its 0644 into 0600 rather than inherit it.
  const mode_t cases[][2] = {{022, 0644}, {077, 0600}, {027, 0640}, {002, 0664}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const mode_t mask = umask(c[0]);
    // The result is held and asserted after the umask is restored, because a failing ASSERT
    // returns at once and would leave the changed umask to later tests.
    bool kept = false;
    {
      ReportDatabase database;
      kept = database.Create(path.c_str()) && database.Keep();
    }
    umask(mask);
    ASSERT_TRUE(kept);
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(c[1], st.st_mode & 0777);
  }
}

TEST(ReportDatabaseTest, FileDatabaseChecksOutWithTheCommandLineTool) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.path() + "/export.db";
  ReportDatabase database;
  ASSERT_TRUE(database.Create(path.c_str()));
  EXPECT_FALSE(database.in_memory());
  ASSERT_TRUE(database.Keep());
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0666u & ~CurrentUmask(), st.st_mode & 0777);
  // The whole listing is compared, so a side file or journal left behind by Keep() would fail
  // here.
  EXPECT_EQ(std::vector<std::string>{"export.db"}, dir.Entries());

  // The skip returns from the test, so it comes after the checks that need no tool.
  if (system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "sqlite3 command line tool not installed";
  }
  std::string expected;
  for (const std::string& object : ExpectedObjects()) {
    expected += object + "\n";
  }
  expected += "ok\n";
  EXPECT_EQ(expected, RunCommand("sqlite3 '" + path + "' \"" + kObjectsQuery +
                                 "; PRAGMA integrity_check;\""));
}

TEST(ReportDatabaseTest, ExistingFileIsReplacedOnlyWhenKept) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.path() + "/export.db";
  WriteFile(path, "previous export");
  {
    // Never kept: leaving the block destroys it, which must remove the side file and leave the old
    // export alone.
    ReportDatabase failed_run;
    ASSERT_TRUE(failed_run.Create(path.c_str()));
    EXPECT_EQ("previous export", ReadFile(path));
    EXPECT_EQ(2u, dir.Entries().size());  // the old file and the side file
  }
  EXPECT_EQ("previous export", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"export.db"}, dir.Entries());

  // The second run replaces the database kept by the first. Each inserts one row, so a final count
  // of 1 shows that nothing is carried over; 2 would mean the old file had been reused.
  for (int run = 0; run < 2; ++run) {
    ReportDatabase database;
    ASSERT_TRUE(database.Create(path.c_str()));
    {
      DbStatement insert(database.db(),
                         "INSERT INTO moeda (num_ecf, simbolo_moeda) VALUES(1, ?)");
      EXPECT_TRUE(insert.Text("R$").Execute());
      // A statement still open keeps the database from being handed over.
      EXPECT_FALSE(database.Keep());
    }
    // The refused Keep() left the database open, so the same call succeeds once `insert` has gone
    // out of scope.
    ASSERT_TRUE(database.Keep());
    EXPECT_EQ(std::vector<std::string>{"export.db"}, dir.Entries());
  }
  sqlite3* db = nullptr;
  // Opened read-only and without the create flag, so a missing file is an error instead of a new
  // empty database.
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY,
                                       nullptr));
  EXPECT_EQ(ExpectedObjects(), Objects(db));
  EXPECT_EQ(1, CountRows(db, "SELECT count(*) FROM moeda"));
  sqlite3_close(db);
}

TEST(ReportDatabaseTest, UnwritablePlaceGivesNoDatabaseAndNoFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ReportDatabase database;
  std::string missing = dir.path() + "/no/such/dir/export.db";
  // The same object goes through each failing Create() in turn, so a failure must leave it fit for
  // another call.
  EXPECT_FALSE(database.Create(missing.c_str()));
  EXPECT_EQ(nullptr, database.db());
  EXPECT_FALSE(database.Create(""));
  EXPECT_FALSE(database.Create(nullptr));

  if (geteuid() != 0) {  // root writes anywhere
    std::string locked = dir.path() + "/locked";
    // Mode 0500 lets the directory be listed and entered but not written, so no side file can be
    // made in it.
    ASSERT_EQ(0, mkdir(locked.c_str(), 0500));
    std::string path = locked + "/export.db";
    EXPECT_FALSE(database.Create(path.c_str()));
    DIR* d = opendir(locked.c_str());
    ASSERT_NE(nullptr, d);
    int entries = 0;
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(0, entries);
    chmod(locked.c_str(), 0700);
  }
}

TEST(ReportDatabaseTest, RawHandlesAreKeptOrDiscardedWhenClosed) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.path() + "/export.db";
  WriteFile(path, "previous export");

  sqlite3* db = g_Velqara.CreateDatabase(path.c_str());
  ASSERT_NE(nullptr, db);
  // The second argument chooses between keeping (true) and discarding (false). A handle from
  // CreateDatabase() is closed here just like one from OpenReportDatabase().
  EXPECT_TRUE(CloseReportDatabase(db, false));  // a failed report
  EXPECT_EQ("previous export", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"export.db"}, dir.Entries());

  // A handle left open is discarded when the next one is made.
  ASSERT_NE(nullptr, OpenReportDatabase(path.c_str()));
  db = OpenReportDatabase(path.c_str());
  ASSERT_NE(nullptr, db);
  // The old export and one side file; a third entry would be the side file of the abandoned
  // handle.
  EXPECT_EQ(2u, dir.Entries().size());
  EXPECT_TRUE(CloseReportDatabase(db, true));
  EXPECT_EQ(std::vector<std::string>{"export.db"}, dir.Entries());
  EXPECT_NE("previous export", ReadFile(path));

  db = OpenReportDatabase(":memory:");
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(ExpectedObjects(), Objects(db));
  // An in-memory database has no file to hand over, yet closing it with keep answers true, unlike
  // a scratch one.
  EXPECT_TRUE(CloseReportDatabase(db, true));
  EXPECT_EQ(nullptr, OpenReportDatabase((dir.path() + "/no/dir/x.db").c_str()));
  EXPECT_FALSE(CloseReportDatabase(nullptr, true));
}

TEST(ReportDatabaseTest, SchemaOnANonEmptyDatabaseFailsWhole) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
  // A clash on the last table undoes every earlier one.
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db, "CREATE TABLE posicao_totalizadores_contadores(x)",
                         nullptr, nullptr, nullptr));
  EXPECT_FALSE(CreateReportSchema(db));
  // The clashing table is the last that the schema creates, so the others come before the failure.
  // A count of 1 is the planted table alone, which shows that they were rolled back.
  EXPECT_EQ(1, CountRows(db, "SELECT count(*) FROM sqlite_master"));
  sqlite3_close(db);
}

}  // namespace

// Points $TMPDIR at a directory of the test for its lifetime.
class ScratchDatabaseTest : public ::testing::Test {
 protected:
  // `dir_` is built before this body runs, so it lies under the former $TMPDIR. The old value is
  // copied before setenv(), which may invalidate the pointer getenv() returned.
  ScratchDatabaseTest() {
    const char* old = getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    if (had_tmpdir_) old_tmpdir_ = old;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  // Runs before the members are destroyed, so $TMPDIR stops naming `dir_` before that directory is
  // removed.
  ~ScratchDatabaseTest() override {
    if (had_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  TempDir dir_;
  // Tells an unset $TMPDIR from an empty one, so that each is restored as it was.
  bool had_tmpdir_ = false;
  std::string old_tmpdir_;
};

TEST_F(ScratchDatabaseTest, LivesInAPrivateFileRemovedOnEveryPath) {
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path);
    {
      ReportDatabase database;
      ASSERT_TRUE(database.CreateScratch());
      EXPECT_FALSE(database.in_memory());
      EXPECT_EQ(ExpectedObjects(), Objects(database.db()));
      std::vector<std::string> entries = dir_.Entries();
      // The one entry is a private directory with report.db inside. lstat() is used so that a
      // symbolic link in place of either would not pass.
      ASSERT_EQ(1u, entries.size());
      const std::string scratch = dir_.File(entries[0].c_str());
      struct stat st;
      ASSERT_EQ(0, lstat(scratch.c_str(), &st));
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(0700u, st.st_mode & 0777);
      ASSERT_EQ(0, lstat((scratch + "/report.db").c_str(), &st));
      EXPECT_EQ(0600u, st.st_mode & 0777);
      // Closed and discarded, never moved anywhere; or left to the
      // destructor.
      if (path == 0) {
        EXPECT_FALSE(database.Keep());
      } else if (path == 1) {
        database.Close();
      }
    }
    EXPECT_TRUE(dir_.Entries().empty());
  }
  sqlite3* db = OpenScratchReportDatabase();
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(1u, dir_.Entries().size());
  // Asking to keep a scratch database answers false, since it has no final name, but still closes
  // it and removes its directory.
  EXPECT_FALSE(CloseReportDatabase(db, true));
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(ScratchDatabaseTest, FailsWithoutATemporaryDirectory) {
  // The fixture has already saved the caller's value, so its destructor undoes this change as
  // well.
  setenv("TMPDIR", dir_.File("missing").c_str(), 1);
  ReportDatabase database;
  EXPECT_FALSE(database.CreateScratch());
  EXPECT_EQ(nullptr, database.db());
  EXPECT_TRUE(dir_.Entries().empty());
}

// A statement that fails inside the replay's transaction loses only its
// own rows, as in a database of any other kind.
TEST_F(ScratchDatabaseTest, FailedStatementIsBackedOutAlone) {
  ReportDatabase database;
  ASSERT_TRUE(database.CreateScratch());
  sqlite3* db = database.db();
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db, "INSERT INTO reducao_z (cont_crz) VALUES (3)",
                         nullptr, nullptr, nullptr));
  // Rows 1 and 2 go in before 3 clashes with the row already there. SQLite's default conflict
  // handling undoes this statement and leaves the transaction open, so COMMIT succeeds and one row
  // remains; a count of 3 would mean that 1 and 2 had stayed.
  EXPECT_EQ(SQLITE_CONSTRAINT,
            sqlite3_exec(db,
                         "INSERT INTO reducao_z (cont_crz) VALUES (1), (2), "
                         "(3), (4)",
                         nullptr, nullptr, nullptr));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
  EXPECT_EQ(1, CountRows(db, "SELECT count(*) FROM reducao_z"));
}
