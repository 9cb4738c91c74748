/*
 * Gives a test its own place to replay commands in: a SQLite database in memory, a fiscal model
 * with three programmed totalizers, a temporary log folder and a fixed local clock. Open and Sell
 * change the model first, then a command from Make writes its rows through DBLogger, and Rows, Row
 * and LogLines read the outcome back as text. SetUp changes process-wide settings, so TearDown has
 * to undo them before the next test runs.
 */
#include "db_logger_fixture.h"

#include <dirent.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "foundation/log.h"
#include "replay/cvelqara.h"

DbLoggerTest::DbLoggerTest() : model_(new FiscalDataModel) {
  model_->Init(1);
  fd_.Init(model_.get());
  fd_.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
  fd_.Totalizador_SetICMS(1, 700, BC_IND_FISCAL);
  fd_.Totalizador_SetISSQN(2, 500, BC_IND_FISCAL);
}

void DbLoggerTest::SetUp() {
  ASSERT_TRUE(database_.Create(":memory:"));
  cache_.reset(new DbStatementCache(db()));
  g_Velqara.m_bRatearSubtotal = 0;
  char pattern[] = "/tmp/velqara_dblog_test_XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
  ASSERT_NE(nullptr, mkdtemp(pattern));
  log_dir_ = pattern;
  velqara::ChangeEnv(&velqara::Env::log_directory, log_dir_.c_str());
  // This date decides the log's file name: LogLines opens Velqara_05032016.log for 5 March 2016.
  velqara::FixLocalClock(5, 3, 2016, 10, 20, 30);
  setenv("VELQARA_LOG", "1", 1);
}

void DbLoggerTest::TearDown() {
  // The cache was built on this connection, so it goes while the database is still open.
  cache_.reset();
  unsetenv("VELQARA_LOG");
  velqara::ReleaseClock();
  velqara::ChangeEnv(&velqara::Env::log_directory, nullptr);
  std::string command = "rm -rf '" + log_dir_ + "'";
  ASSERT_EQ(0, system(command.c_str()));
  g_Velqara.m_bRatearSubtotal = 0;
}

void DbLoggerTest::Prepare(Command* command) {
  command->SetFDController(&fd_);
  RtcAbsoluteTime start;
  start = kStart;
  command->SetExecStart(start);
  RtcAbsoluteTime end;
  end = kStart + 60;
  command->SetExecEnd(end);
}

std::vector<std::string> DbLoggerTest::Rows(const char* sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  // ASSERT needs a void function, hence EXPECT. After a failed prepare stmt is null: the loop is
  // skipped and finalizing null does nothing.
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db(), sql, -1, &stmt, nullptr))
      << sql;
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row += '|';
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row += text == nullptr ? "<null>" : reinterpret_cast<const char*>(text);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::string DbLoggerTest::Row(const char* sql) {
  std::vector<std::string> rows = Rows(sql);
  return rows.empty() ? std::string() : rows[0];
}

void DbLoggerTest::Exec(const char* sql) {
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db(), sql, nullptr, nullptr, nullptr))
      << sql;
}

// A log that was never created gives no lines. The stamp takes 10 + 1 + 8 + 3 = 22 characters.
std::vector<std::string> DbLoggerTest::LogLines() {
  std::ifstream in(log_dir_ + "/Velqara_05032016.log", std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Drop the "dd/mm/yyyy hh:mm:ss - " stamp.
    lines.push_back(line.size() > 22 ? line.substr(22) : line);
  }
  return lines;
}

void DbLoggerTest::Open(FD_TIPO_CUPOM type, int coo) {
  OwnModel own;  // the test's model: no other thread writes it
  fd_.Contador_Set(COUNTER_COO, static_cast<uint32_t>(coo));
  fd_.Cupom_InitCupom();
  fd_.Cupom_OpenCupom(type, "", 0, "", 0, "", 0);
}

void DbLoggerTest::Sell(uint32_t quantity, uint32_t price) {
  OwnModel own;  // the test's model: no other thread writes it
  ASSERT_EQ(1, fd_.Cupom_InsereVendaItemCF("789", "UN", 'T', quantity, 3,
                                           price, 2, 0, 0));
}

void DbLoggerTest::OpenTwoItemsWithSubtotalDiscount(int coo) {
  OwnModel own;  // the test's model: no other thread writes it
  Open(CUPOM_FISCAL, coo);
  Make<CmdAbreCupom>()->DBLogger(db());
  for (uint32_t price : {10000u, 2345u}) {
    Sell(1000, price);
    auto item = Make<CmdVendeItem>();
    Put(item->m_sSitTrib.m_cTipo, "T");
    item->m_sSitTrib.m_iIndice = 1;
    ASSERT_EQ(1, item->DBLogger(db()));
  }
  // Success is 0 here, while the sale returns 1. The discount only enters the model; logging it is
  // left to the test.
  ASSERT_EQ(0, fd_.Cupom_InsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(1000)));
}

void DbLoggerTest::TraceStatements(const char* prefix,
                                   std::vector<std::string>* statements) {
  trace_ = Trace{prefix, statements};
  // SQLite keeps the context pointer for later statements, so the trace is a member and the
  // caller's vector must outlast them. sqlite3_sql returns the text with its placeholders, without
  // bound values.
  sqlite3_trace_v2(
      db(), SQLITE_TRACE_STMT,
      [](unsigned, void* context, void* stmt, void*) -> int {
        const Trace* trace = static_cast<const Trace*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql != nullptr &&
            strncmp(sql, trace->prefix.c_str(), trace->prefix.size()) == 0)
          trace->statements->push_back(sql);
        return 0;
      },
      &trace_);
}
