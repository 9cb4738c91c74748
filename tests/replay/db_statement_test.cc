/*
 * Exercises the SQLite wrappers against a fresh in-memory database for each test. Values go in
 * through chained binds on a DbStatement, Execute runs the row, and the result is read back as
 * text with Quoted or CountRows. The statements are used again after Execute, so the tests also
 * rely on parameter numbering starting over for the next row. Transactions and the statement cache
 * are scoped objects, and inner blocks end them early so that the state left on the connection can
 * be checked.
 */
#include "replay/db_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

class DbStatementTest : public ::testing::Test {
 protected:
  // The declared column types decide what SQLite stores: DOUBLE turns numeric text into a real,
  // DECIMAL into an integer where no fraction is lost, and CHAR(5) keeps text without enforcing
  // the length.
  void SetUp() override {
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db_));
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db_,
                           "CREATE TABLE t(k INTEGER PRIMARY KEY, d DOUBLE, "
                           "m DECIMAL(18,2), s CHAR(5), w DATETIME)",
                           nullptr, nullptr, nullptr));
  }
  // sqlite3_close refuses to close while prepared statements remain, so the tests keep their
  // statements in local scopes that end before this runs.
  void TearDown() override { sqlite3_close(db_); }

  std::string Quoted(const char* sql) {
    DbStatement query(db_, sql);
    // The text is copied into a string at once, because SQLite's column text does not outlive the
    // next step. Callers wrap a column that may be NULL in quote(), which gives the word NULL
    // instead of a null pointer.
    std::string value = query.Step() ? query.ColumnText(0) : "<no row>";
    // Steps on to the end so that the query does not stay active on the connection.
    while (query.Step()) {
    }
    return value;
  }

  sqlite3* db_ = nullptr;
};

struct MoneyCase {
  int raw;  // units of 0,0001
  const char* text;
};

// Digits past the second decimal are dropped, not rounded: raw 150 is 0.0150 and gives 0.01, -150
// gives -0.01, and 99 is 0.0099 and gives 0.00.
TEST_F(DbStatementTest, MoneyFormTruncatesTowardZeroAndStoresLikeALiteral) {
  const MoneyCase cases[] = {
      {0, "0.00"},          {150, "0.01"},       {-150, "-0.01"},
      {-100, "-0.01"},      {99, "0.00"},        {10000, "1.00"},
      {12345678, "1234.56"}, {-12345678, "-1234.56"},
      {2147483647, "214748.36"},
  };
  for (const MoneyCase& c : cases) {
    EXPECT_STREQ(c.text, MoneyText(Financial(c.raw)).c_str()) << c.raw;
  }
  // Beyond 32 bits: 1.234.567,8900 -> no thousands separators.
  Financial big;
  // The input uses a decimal comma and the output a point. In units of 0,0001 this is 12345678900,
  // well above 2147483647.
  big = "1234567,89";
  EXPECT_STREQ("1234567.89", MoneyText(big).c_str());

  // The bound text lands in DOUBLE and DECIMAL columns exactly as the same
  // value written as an unquoted SQL number would.
  int key = 0;
  for (const MoneyCase& c : cases) {
    DbStatement insert(db_, "INSERT INTO t(k, d, m) VALUES(?, ?, ?)");
    Financial value(c.raw);
    // Each case takes two keys, the odd one for the bound row and the even one for the literal
    // row, so the comparison below reads key and key - 1.
    ASSERT_TRUE(insert.Int(++key).Money(value).Money(value).Execute());
    std::string literal = std::string("INSERT INTO t(k, d, m) VALUES(") +
                          std::to_string(++key) + "," + c.text + "," + c.text +
                          ")";
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db_, literal.c_str(), nullptr, nullptr, nullptr));
    // typeof is compared as well as the value, since an integer 0 and a real 0.0 would otherwise
    // be easy to confuse.
    std::string read = "SELECT quote(d) || ' ' || typeof(d) || ' ' || "
                       "quote(m) || ' ' || typeof(m) FROM t WHERE k = ";
    EXPECT_EQ(Quoted((read + std::to_string(key)).c_str()),
              Quoted((read + std::to_string(key - 1)).c_str()))
        << c.text;
  }
  // Key 13 is the bound row of the seventh case, raw 12345678.
  EXPECT_EQ("1234.56 real", Quoted("SELECT d || ' ' || typeof(d) FROM t "
                                   "WHERE k = 13"));
  // Key 1 holds the bound text 0.00, which the DECIMAL column reduces to the integer 0.
  EXPECT_EQ("0 integer", Quoted("SELECT m || ' ' || typeof(m) FROM t "
                                "WHERE k = 1"));
}

TEST_F(DbStatementTest, DateTimesAndNulls) {
  RtcAbsoluteTime t;
  // The arguments run day, month, year, so this is 5 March 2014.
  ASSERT_EQ(1, t.Set(5, 3, 2014, 10, 11, 12));
  DbStatement insert(db_, "INSERT INTO t(k, w) VALUES(?, ?)");
  ASSERT_TRUE(insert.Int(1).DateTime(t).Execute());
  // A default-constructed time becomes NULL through DateTimeOrNull, while plain DateTime writes it
  // as the start of 1970.
  ASSERT_TRUE(insert.Int(2).DateTimeOrNull(RtcAbsoluteTime()).Execute());
  ASSERT_TRUE(insert.Int(3).DateTime(RtcAbsoluteTime()).Execute());
  EXPECT_EQ("'2014-03-05 10:11:12'", Quoted("SELECT quote(w) FROM t WHERE k = 1"));
  EXPECT_EQ("NULL", Quoted("SELECT quote(w) FROM t WHERE k = 2"));
  EXPECT_EQ("'1970-01-01 00:00:00'", Quoted("SELECT quote(w) FROM t WHERE k = 3"));
}

TEST_F(DbStatementTest, TextsAreStoredAsTheirBytesWhateverTheyHold) {
  const char hostile[] = "O'Brien'); DROP TABLE t; --";
  // In UTF-8 the byte C3 must be followed by a continuation byte, which the letter O is not, so
  // this text only survives if no step validates or converts it.
  const char latin1[] = "S\xC3O PAULO \xE7";
  DbStatement insert(db_, "INSERT INTO t(k, s) VALUES(?, ?)");
  ASSERT_TRUE(insert.Int(1).Text(hostile).Execute());
  ASSERT_TRUE(insert.Int(2).Text(latin1).Execute());
  ASSERT_TRUE(insert.Int(3).Text(nullptr).Execute());
  EXPECT_EQ(hostile, Quoted("SELECT s FROM t WHERE k = 1"));
  EXPECT_EQ(latin1, Quoted("SELECT s FROM t WHERE k = 2"));
  EXPECT_EQ("NULL", Quoted("SELECT quote(s) FROM t WHERE k = 3"));
  // Three rows also prove that the quote and the DROP TABLE in the first text were taken as data.
  EXPECT_EQ(3, CountRows(db_, "SELECT count(*) FROM t"));
}

TEST_F(DbStatementTest, TextsAreCopiedWhenBoundHoweverLongAndWhateverFollows) {
  // The caller's buffer changes before the row runs; texts from empty to
  // longer than the statement's own space, several in a row, each row
  // starting afresh after the last.
  sqlite3_exec(db_, "CREATE TABLE u(k INTEGER, a TEXT, b TEXT, c TEXT)",
               nullptr, nullptr, nullptr);
  const size_t lengths[] = {0, 1, 700, 1500, 2047, 2048, 2049, 5000};
  DbStatement insert(db_, "INSERT INTO u(k, a, b, c) VALUES(?, ?, ?, ?)");
  int key = 0;
  for (size_t a : lengths) {
    // The third text has length a + b, so moderate texts also add up: 1500 and 1000 bring a third
    // of 2500, 5000 bytes in one row.
    for (size_t b : {size_t{0}, size_t{1000}, size_t{3000}}) {
      std::string first(a, 'a'), second(b, 'b'), third(a + b, 'c');
      std::string buffer = first;
      insert.Int(++key).Text(buffer.data(), buffer.size());
      // Overwrites or reallocates the buffer between bind and Execute; a statement that kept only
      // the pointer would store x characters or read freed memory.
      buffer.assign(a + 10, 'x');
      insert.Text(second.c_str()).Text(third.data(), third.size());
      ASSERT_TRUE(insert.Execute()) << key;
      DbStatement query(db_, "SELECT a, b, c, typeof(a) FROM u WHERE k = ?");
      query.Int(key);
      ASSERT_TRUE(query.Step());
      EXPECT_EQ(first, query.ColumnText(0)) << a << " " << b;
      EXPECT_EQ(second, query.ColumnText(1)) << a << " " << b;
      EXPECT_EQ(third, query.ColumnText(2)) << a << " " << b;
      EXPECT_STREQ("text", query.ColumnText(3));  // empty, not NULL
      EXPECT_FALSE(query.Step());
    }
  }
}

TEST_F(DbStatementTest, AFailedStatementLosesOnlyItsOwnRow) {
  {
    DbTransaction transaction(db_);
    EXPECT_EQ(0, sqlite3_get_autocommit(db_));
    DbStatement insert(db_, "INSERT INTO t(k, s) VALUES(?, ?)");
    DbStatement update(db_, "UPDATE t SET s = ? WHERE k = ?");
    ASSERT_TRUE(insert.Int(1).Text("a").Execute());
    ASSERT_TRUE(update.Text("b").Int(1).Execute());
    // The failed insert must leave both the transaction and the statement usable, which the insert
    // of key 2 below relies on.
    EXPECT_FALSE(insert.Int(1).Text("dup").Execute());  // key taken
    EXPECT_NE(std::string::npos, std::string(insert.ErrorText()).find("UNIQUE"));
    EXPECT_STREQ("INSERT INTO t(k, s) VALUES(?, ?)", insert.Sql());
    ASSERT_TRUE(insert.Int(2).Text("c").Execute());
    // A statement that fails after changing a row: the change is backed out.
    DbStatement both(db_,
                     "UPDATE t SET s = 'x', k = CASE k WHEN 2 THEN 1 ELSE k "
                     "END");
    // Row 1 first gets s = 'x', then row 2 tries to take key 1 and fails. SQLite undoes the whole
    // statement but keeps the transaction, so row 1 still reads b.
    EXPECT_FALSE(both.Execute());
    EXPECT_EQ("1 b,2 c", Quoted("SELECT group_concat(k || ' ' || s) FROM "
                                "(SELECT * FROM t ORDER BY k)"));
    {
      DbTransaction nested(db_);  // joins the open transaction
    }
    // The nested object has ended without a Commit, yet autocommit is still off: it neither
    // committed nor rolled back the outer transaction.
    EXPECT_EQ(0, sqlite3_get_autocommit(db_));
    EXPECT_TRUE(transaction.Commit());
  }
  EXPECT_NE(0, sqlite3_get_autocommit(db_));
  EXPECT_EQ("1 b,2 c", Quoted("SELECT group_concat(k || ' ' || s) FROM "
                              "(SELECT * FROM t ORDER BY k)"));
}

// Walks the connection's own list of prepared statements, so statements held idle by a cache are
// counted too.
int OpenStatements(sqlite3* db) {
  int n = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr;
       s = sqlite3_next_stmt(db, s)) {
    ++n;
  }
  return n;
}

TEST_F(DbStatementTest, CacheReusesPreparedStatementsCleanly) {
  const char kInsert[] = "INSERT INTO t(k, s) VALUES(?, ?)";
  {
    DbStatementCache cache(db_);
    DbStatementCache nested(db_);  // does nothing while the first lives
    EXPECT_EQ(&cache, DbStatementCache::For(db_));
    EXPECT_EQ(nullptr, DbStatementCache::For(nullptr));
    DbTransaction transaction(db_);
    for (int k = 1; k <= 200; ++k) {
      DbStatement insert(db_, kInsert);
      if (k == 7) {
        // The same text while one is in use: a statement of its own.
        DbStatement again(db_, std::string(kInsert).c_str());
        // Key 1000 lies outside the loop's range, and the count query below skips it by looking
        // only under 1000.
        EXPECT_TRUE(again.Int(1000).Text("inner").Execute());
      }
      insert.Int(k);
      if (k % 2 == 0) insert.Text("even");
      // An odd row binds no text: a reused statement must not keep the
      // previous row's.
      ASSERT_TRUE(insert.Execute());
      // The highest key below 1000 is the row just inserted, so the count is 1 for an even k and 0
      // for an odd one whose text stayed NULL.
      EXPECT_EQ(k % 2 == 0 ? 1 : 0,
                CountRows(db_, "SELECT count(*) FROM t WHERE k = (SELECT "
                               "max(k) FROM t WHERE k < 1000) AND s IS NOT NULL"));
    }
    EXPECT_FALSE(DbStatement(db_, kInsert).Int(5).Execute());  // key taken
    EXPECT_TRUE(transaction.Commit());
    // The insert, its twin and the count query.
    EXPECT_LE(OpenStatements(db_), 8);
  }
  EXPECT_EQ(0, OpenStatements(db_));
  // 200 rows from the loop plus the inner row 1000; the rejected key 5 adds none.
  EXPECT_EQ(201, CountRows(db_, "SELECT count(*) FROM t"));
  EXPECT_EQ(100, CountRows(db_, "SELECT count(*) FROM t WHERE s = 'even'"));
}

TEST_F(DbStatementTest, BadStatementsAndNullDatabasesFailQuietly) {
  DbStatement bad(db_, "INSERT INTO missing VALUES(?)");
  EXPECT_FALSE(bad.ok());
  // Binding to a statement that failed to prepare must be harmless, so call chains need no check
  // before Execute.
  EXPECT_FALSE(bad.Int(1).Execute());
  EXPECT_FALSE(bad.Step());
  DbStatement none(nullptr, "SELECT 1");
  EXPECT_FALSE(none.Execute());
  // CountRows answers 0 on failure too, so a 0 alone does not show that a table exists and is
  // empty.
  EXPECT_EQ(0, CountRows(nullptr, "SELECT 1"));
  EXPECT_EQ(0, CountRows(db_, "SELECT count(*) FROM missing"));
  DbTransaction transaction(nullptr);
  // With no database there is nothing to commit, and that counts as success.
  EXPECT_TRUE(transaction.Commit());
}

}  // namespace
