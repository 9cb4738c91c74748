#include "replay/db_statement.h"

#include <sqlite3.h>
#include <string.h>

#include "foundation/text_utils.h"

MoneyText::MoneyText(const Financial& value) {
  value.ToString(text_, sizeof(text_), FIN_STR_DEFAULT);
  CharRemove(text_, '.');
  CharReplace(text_, ',', '.');
}

DateTimeText::DateTimeText(RtcAbsoluteTime time) {
  time.ToStrDateTime("yyyy-mm-dd", "hh:mm:ss", text_);
}

namespace {

thread_local DbStatementCache* t_ActiveCache = nullptr;

}  // namespace

DbStatementCache::DbStatementCache(sqlite3* db)
    : db_(db), active_(false), count_(0) {
  if (db_ != nullptr && t_ActiveCache == nullptr) {
    t_ActiveCache = this;
    active_ = true;
  }
}

DbStatementCache::~DbStatementCache() {
  for (int i = 0; i < count_; ++i) sqlite3_finalize(entries_[i].stmt);
  if (active_) t_ActiveCache = nullptr;
}

DbStatementCache* DbStatementCache::For(sqlite3* db) {
  DbStatementCache* cache = t_ActiveCache;
  return cache != nullptr && cache->db_ == db ? cache : nullptr;
}

sqlite3_stmt* DbStatementCache::Take(const char* sql) {
  // The writers pass the same literal every time: its address finds the
  // statement; the text is compared only when the address is new.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < count_; ++i) {
      Entry& e = entries_[i];
      if (!e.in_use && (pass == 0 ? e.key == sql
                                  : strcmp(sqlite3_sql(e.stmt), sql) == 0)) {
        e.in_use = true;
        return e.stmt;
      }
    }
  }
  if (count_ == kEntries) return nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  entries_[count_++] = Entry{sql, stmt, true};
  return stmt;
}

bool DbStatementCache::Give(sqlite3_stmt* stmt) {
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].stmt == stmt) {
      entries_[i].in_use = false;
      return true;
    }
  }
  return false;
}

DbStatement::DbStatement(sqlite3* db, const char* sql)
    : db_(db), stmt_(nullptr), cache_(nullptr), next_(1), text_used_(0) {
  if (db_ == nullptr || sql == nullptr) return;
  cache_ = DbStatementCache::For(db_);
  if (cache_ != nullptr) {
    stmt_ = cache_->Take(sql);
    if (stmt_ != nullptr) return;
    cache_ = nullptr;
  }
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

DbStatement::~DbStatement() {
  if (stmt_ == nullptr) return;
  if (cache_ != nullptr) {
    // Leave it clean for its next user.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    cache_->Give(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

DbStatement& DbStatement::Int(int64_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, next_, value);
  ++next_;
  return *this;
}

DbStatement& DbStatement::Text(const char* text) {
  if (text == nullptr) return Null();
  return Text(text, strlen(text));
}

DbStatement& DbStatement::Text(const char* bytes, size_t length) {
  if (stmt_ != nullptr) {
    if (length <= kTextSpace - text_used_) {
      // SQLite reads the copy until the bindings are cleared (Reset() or
      // the destructor), both before the space goes.
      char* copy = text_space_ + text_used_;
      if (length > 0) memcpy(copy, bytes, length);
      text_used_ += length;
      sqlite3_bind_text64(stmt_, next_, copy, length, SQLITE_STATIC,
                          SQLITE_UTF8);
    } else {
      sqlite3_bind_text64(stmt_, next_, bytes, length, SQLITE_TRANSIENT,
                          SQLITE_UTF8);
    }
  }
  ++next_;
  return *this;
}

DbStatement& DbStatement::Money(const Financial& value) {
  MoneyText text(value);
  return Text(text.c_str());
}

DbStatement& DbStatement::DateTime(RtcAbsoluteTime time) {
  DateTimeText text(time);
  return Text(text.c_str());
}

DbStatement& DbStatement::DateTimeOrNull(RtcAbsoluteTime time) {
  if (time.Seconds() == 0) return Null();
  return DateTime(time);
}

DbStatement& DbStatement::Null() {
  if (stmt_ != nullptr) sqlite3_bind_null(stmt_, next_);
  ++next_;
  return *this;
}

void DbStatement::Reset() {
  if (stmt_ != nullptr) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  next_ = 1;
  text_used_ = 0;
}

bool DbStatement::Execute() {
  if (stmt_ == nullptr) {
    next_ = 1;
    return false;
  }
  error_.clear();
  // SQLite backs out the changes of a statement that fails and keeps the
  // transaction open, so a failed row costs only itself. (A savepoint per
  // row did the same at the price of journalling every page it touched:
  // half the time of a large database.)
  int rc = sqlite3_step(stmt_);
  // Drain a statement that yields rows so that it completes.
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt_);
  bool done = rc == SQLITE_DONE;
  if (!done) error_.assign(sqlite3_errmsg(db_));
  Reset();
  return done;
}

bool DbStatement::Step() {
  if (stmt_ == nullptr) return false;
  error_.clear();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) error_.assign(sqlite3_errmsg(db_));
  Reset();
  return false;
}

int64_t DbStatement::ColumnInt(int column) const {
  return stmt_ == nullptr ? 0 : sqlite3_column_int64(stmt_, column);
}

const char* DbStatement::ColumnText(int column) const {
  if (stmt_ == nullptr) return nullptr;
  return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
}

const char* DbStatement::ErrorText() const {
  if (!error_.empty()) return error_.c_str();
  return db_ == nullptr ? "no database" : sqlite3_errmsg(db_);
}

const char* DbStatement::Sql() const {
  return stmt_ == nullptr ? "" : sqlite3_sql(stmt_);
}

int64_t CountRows(sqlite3* db, const char* sql) {
  DbStatement query(db, sql);
  if (!query.Step()) return 0;
  int64_t count = query.ColumnInt(0);
  return count;
}

DbTransaction::DbTransaction(sqlite3* db) : db_(db), owner_(false) {
  if (db_ != nullptr && sqlite3_get_autocommit(db_)) {
    owner_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
}

DbTransaction::~DbTransaction() { Commit(); }

bool DbTransaction::Commit() {
  if (!owner_) return true;
  owner_ = false;
  // SQLite may have rolled the transaction back on a severe error already.
  if (sqlite3_get_autocommit(db_)) return false;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    return true;
  }
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}
