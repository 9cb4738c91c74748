// Writing rows into the report database.
//
// Every value reaches SQLite as a bound parameter; no text taken from a
// journal, an image or the fiscal data ever becomes part of an SQL text. The
// values are bound in the database's own forms so that the column affinity
// stores what the report writers expect to read back:
//   - integers as integers (num_ecf is the literal 1 in the SQL text);
//   - money as the text "1234.56" (MoneyText below), which a DOUBLE or
//     DECIMAL column turns into a number;
//   - date-times as the text "yyyy-mm-dd hh:mm:ss" (DateTimeText below);
//   - texts as their bytes, exactly as held (Windows-1252, no conversion).
//
// DbStatement prepares one statement and binds its parameters in order.
// Bound texts are copied (the caller's buffer may go at once): into the
// statement object's own space while it lasts, so that a row allocates
// nothing for them, and otherwise by SQLite.
// Execute() runs a writing statement; one that fails loses only its own
// changes (SQLite backs them out) and leaves the surrounding transaction
// (DbTransaction) usable. A statement is reusable: after
// Execute() (or once Step() has ended) the next Bind starts again at the
// first parameter.
//
// DbStatementCache keeps prepared statements for reuse while it lives: a
// replay holds one so that the rows of every command do not prepare their
// statements again.
//
// DbTransaction begins a transaction unless one is already open, and
// commits it in Commit() or its destructor; nested guards do nothing, so a
// whole call runs as one transaction and a file database is not synced once
// per row.
//
// None of these report errors by exception; failures come back as false.
// The handle belongs to the caller and must outlive the objects.
#ifndef VELQARA_REPLAY_DB_STATEMENT_H_
#define VELQARA_REPLAY_DB_STATEMENT_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "foundation/financial.h"
#include "foundation/rtc_time.h"

struct sqlite3;
struct sqlite3_stmt;
class DbStatementCache;

// The money form: the default money text with every '.' removed and ','
// turned into '.': "1234.56", "0.00", "-0.01"; the third and fourth
// decimals are dropped (truncation toward zero).
class MoneyText {
 public:
  explicit MoneyText(const Financial& value);
  const char* c_str() const { return text_; }

 private:
  char text_[48];
};

// The date-time form: "yyyy-mm-dd hh:mm:ss" in local time; a zero time
// gives "1970-01-01 00:00:00".
class DateTimeText {
 public:
  explicit DateTimeText(RtcAbsoluteTime time);
  const char* c_str() const { return text_; }

 private:
  char text_[24];
};

class DbStatement {
 public:
  // Prepares sql on db (a null db or a bad statement leaves ok() false and
  // every later call a no-op that fails).
  DbStatement(sqlite3* db, const char* sql);
  ~DbStatement();

  DbStatement(const DbStatement&) = delete;
  DbStatement& operator=(const DbStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }

  // Bind the next parameter.
  DbStatement& Int(int64_t value);
  DbStatement& Text(const char* text);  // null binds NULL
  DbStatement& Text(const char* bytes, size_t length);
  DbStatement& Money(const Financial& value);
  DbStatement& DateTime(RtcAbsoluteTime time);
  DbStatement& DateTimeOrNull(RtcAbsoluteTime time);  // NULL for 0
  DbStatement& Null();

  // Runs a writing statement; true when it completed (a failed one changed
  // nothing).
  // The bindings are cleared for the next row either way.
  bool Execute();

  // Steps a query: true while it yields a row. At the end (or on an error)
  // the statement is reset for the next use.
  bool Step();
  // True when the statement could not be prepared or its last Execute() or
  // Step() ended in an error rather than at the end of its rows.
  bool Failed() const { return stmt_ == nullptr || !error_.empty(); }
  int64_t ColumnInt(int column) const;
  // The column's bytes (null for NULL), valid until the next step.
  const char* ColumnText(int column) const;

  // SQLite's message for the last failure, and the statement's text, for
  // callers that log a failed statement.
  const char* ErrorText() const;
  const char* Sql() const;

 private:
  void Reset();

  // Room for the texts of a row, kept until the bindings are cleared.
  static const size_t kTextSpace = 2048;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  DbStatementCache* cache_;  // where stmt_ came from, or null
  int next_;  // index of the next parameter to bind
  std::string error_;  // the last failure's message
  size_t text_used_;  // bytes of text_space_ holding bound texts
  char text_space_[kTextSpace];
};

// The number in the first column of the first row of a count query, or 0
// when the query yields no row or fails.
int64_t CountRows(sqlite3* db, const char* sql);

// While a cache lives on this thread, DbStatement objects on its database
// take their prepared statements from it (keyed by the SQL text) and give
// them back when destroyed; a statement already in use is prepared afresh.
// A second cache made while one is active does nothing. Finalizes every
// statement it holds when destroyed, so it must go before the database is
// closed, and no DbStatement made while it was active may outlive it (keep
// DbStatement objects local to the function that runs them).
class DbStatementCache {
 public:
  explicit DbStatementCache(sqlite3* db);
  ~DbStatementCache();

  DbStatementCache(const DbStatementCache&) = delete;
  DbStatementCache& operator=(const DbStatementCache&) = delete;

  // The active cache for db on this thread, or null.
  static DbStatementCache* For(sqlite3* db);

  // A statement of this SQL text, marked in use; null when none is free and
  // none can be kept (the caller then prepares its own).
  sqlite3_stmt* Take(const char* sql);
  // Gives back a statement; false when it is not one of the cache's.
  bool Give(sqlite3_stmt* stmt);

 private:
  struct Entry {
    const char* key;
    sqlite3_stmt* stmt;
    bool in_use;
  };
  static const int kEntries = 96;

  sqlite3* db_;
  bool active_;
  int count_;
  Entry entries_[kEntries];
};

class DbTransaction {
 public:
  explicit DbTransaction(sqlite3* db);
  ~DbTransaction();  // commits when still open

  DbTransaction(const DbTransaction&) = delete;
  DbTransaction& operator=(const DbTransaction&) = delete;

  // Commits now; true when committed (or when this guard owns nothing).
  bool Commit();

 private:
  sqlite3* db_;
  bool owner_;
};

#endif  // VELQARA_REPLAY_DB_STATEMENT_H_
