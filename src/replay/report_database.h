// The report database: an SQLite database of one printer's documents,
// filled by the replay and its loaders and read back by the report writers.
//
// ReportDatabase owns one connection for the length of one report call.
// Create() opens it and creates the empty schema (20 tables and 9 indexes,
// in a fixed order) in one transaction:
//   - ":memory:" gives an in-memory database; that name is never taken as a
//     file name;
//   - any other name is a file path. The database is built in a private file
//     (mode 0600) beside it under a temporary name of the library's
//     (replay/temp_dir.h: StagedOutput), and Keep() renames it over the
//     named file, so a call that fails, or a process killed at any moment,
//     leaves any earlier file of that name as it was. A database that is
//     not kept is removed when it is closed. A name that stands for
//     something other than a regular file (a device) is refused.
// CreateScratch() gives the database of a report call whose database is not
// the caller's file: a file of a private directory of its own (mode 0700,
// under $TMPDIR or /tmp; the file 0600), written without sync and read
// through a bounded page cache, so that the call's memory does not grow
// with the journal. Close() (and the destructor) remove file and directory;
// it is never kept.
// Create() and CreateScratch() return false on any failure and leave
// nothing behind; db() is then null.
//
// Writers use the handle from db() with DbStatement (replay/db_statement.h).
#ifndef VELQARA_REPLAY_REPORT_DATABASE_H_
#define VELQARA_REPLAY_REPORT_DATABASE_H_

#include <memory>
#include <string>

struct sqlite3;
class TempDir;
namespace velqara {
class StagedOutput;
}

// Creates the report schema on an open, empty database in one transaction;
// false (and nothing created) when a statement fails.
bool CreateReportSchema(sqlite3* db);

// Adds to a filled report database the indexes that the report writers'
// per-day and per-reduction queries need (reductions by day, receipts and
// totalizers by reduction), so that none of them reads a whole table. Only
// for the scratch database of a report: the database files keep exactly
// the schema above. false (the database as it was) when one fails.
bool CreateReportQueryIndexes(sqlite3* db);

class ReportDatabase {
 public:
  ReportDatabase();
  ~ReportDatabase();

  ReportDatabase(const ReportDatabase&) = delete;
  ReportDatabase& operator=(const ReportDatabase&) = delete;

  // Opens the database and creates the schema; see above. Any database this
  // object held is discarded first.
  bool Create(const char* name);
  bool CreateScratch();

  sqlite3* db() const { return db_; }
  bool in_memory() const { return db_ != nullptr && side_path_.empty(); }

  // Closes the connection; a file database then replaces the named file
  // with a new file's mode (0666 less the umask, as every output), flushed
  // to its disk with its folder (StagedOutput::Commit). false when the connection does not close or the file cannot
  // be moved into place (the side file is removed then), and for a scratch
  // database (discarded).
  bool Keep();

  // Closes the connection and discards a file database that was not kept.
  void Close();

 private:
  // Opens path, applies the scratch settings when asked and creates the
  // schema; on failure closes (and removes) everything.
  bool OpenWithSchema(const char* path, int flags, bool scratch);

  sqlite3* db_;
  std::string path_;       // the named file ("./"-prefixed when relative)
  std::string side_path_;  // the private file being built; empty in memory
  std::unique_ptr<TempDir> scratch_dir_;  // holds a scratch database
  std::unique_ptr<velqara::StagedOutput> staged_;  // a file database's
};

// The raw-handle form used by the orchestrator (CVelqara::CreateDatabase):
// OpenReportDatabase creates the database as ReportDatabase::Create does
// and keeps the owning object aside; CloseReportDatabase closes a handle
// that it returned, moving a file database over the named file when `keep`
// is true and discarding it otherwise. Call CloseReportDatabase, not
// sqlite3_close, for these handles; a handle still open when the next one
// is created is discarded then. false for a handle not made here (which is
// closed with sqlite3_close_v2) or when keeping fails.
sqlite3* OpenReportDatabase(const char* name);
// The same for a scratch database (ReportDatabase::CreateScratch).
sqlite3* OpenScratchReportDatabase();
bool CloseReportDatabase(sqlite3* db, bool keep);

#endif  // VELQARA_REPLAY_REPORT_DATABASE_H_
