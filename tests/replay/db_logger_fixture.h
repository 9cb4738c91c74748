// A report database in memory, a fiscal data model of the test's own and
// the commands whose DBLogger writes into it, for the database logging
// tests. The log goes to a private folder that Log() reads back.
#ifndef VELQARA_TESTS_REPLAY_DB_LOGGER_FIXTURE_H_
#define VELQARA_TESTS_REPLAY_DB_LOGGER_FIXTURE_H_

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/fiscal_commands.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "replay/db_statement.h"
#include "replay/report_database.h"

// Copies a text into a command's fixed field, cut to fit, terminated.
template <class T, size_t N>
void Put(T (&field)[N], const char* text) {
  size_t n = strlen(text);
  if (n > N - 1) n = N - 1;
  memcpy(field, text, n);
  memset(field + n, 0, N - n);
}

class DbLoggerTest : public ::testing::Test {
 protected:
  static const unsigned long kStart = 1700000000;  // 2023-11-14 19:13:20 BRT

  DbLoggerTest();
  void SetUp() override;
  void TearDown() override;

  sqlite3* db() { return database_.db(); }

  // A command of class C on the test's model, started at kStart and ended
  // 60 s later, built with the given constructor arguments.
  template <class C, class... Args>
  std::unique_ptr<C> Make(Args... args) {
    std::unique_ptr<C> command(new C(args...));
    Prepare(command.get());
    return command;
  }
  void Prepare(Command* command);

  // Every row of a query, its columns joined by '|' (NULL as "<null>").
  std::vector<std::string> Rows(const char* sql);
  std::string Row(const char* sql);  // the first row, "" when none
  void Exec(const char* sql);

  // The log lines written since SetUp.
  std::vector<std::string> LogLines();

  // Opens a receipt of the type on the model under the given COO.
  void Open(FD_TIPO_CUPOM type, int coo);
  // Sells one item of `quantity` (3 decimals) at `price` (2 decimals) on
  // ICMS totalizer 0 (18 %).
  void Sell(uint32_t quantity, uint32_t price);
  // Opens and logs a fiscal receipt of two items on totalizer T1 (R$ 100,00
  // and R$ 23,45) and puts a 10 % subtotal discount on the model.
  void OpenTwoItemsWithSubtotalDiscount(int coo);
  // From now on, appends to *updates the text of every statement whose
  // text begins with `prefix`.
  void TraceStatements(const char* prefix, std::vector<std::string>* updates);

  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fd_;
  ReportDatabase database_;
  std::unique_ptr<DbStatementCache> cache_;
  std::string log_dir_;

 private:
  struct Trace {
    std::string prefix;
    std::vector<std::string>* statements = nullptr;
  };
  Trace trace_;
};

#endif  // VELQARA_TESTS_REPLAY_DB_LOGGER_FIXTURE_H_
