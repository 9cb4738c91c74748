// What every DBLogger aspect shares: running one row's statement with the
// failure logged, counting matching rows, the row of a non-fiscal document
// in outros_documentos, and the value forms that are not money or time.
//
// Statements are prepared from fixed SQL texts (taken from the replay's
// DbStatementCache when one is active) and every value is bound, so no text
// of a journal ever becomes SQL. A failed statement costs only its own row:
// it is logged with the command code, SQLite's message and the statement's
// text, which holds placeholders and never the values (those carry the
// consumers' names and documents), and the aspect goes on.
#ifndef VELQARA_REPLAY_DB_LOGGER_COMMON_H_
#define VELQARA_REPLAY_DB_LOGGER_COMMON_H_

#include <stddef.h>
#include <stdint.h>

#include "foundation/financial.h"
#include "replay/db_statement.h"

class Command;
class FiscalDataController;
struct sqlite3;

// Runs a bound writing statement; on failure writes two log lines:
// "DBLoggerExecuteSQL: Erro executando SQL Code. Comando:'<code>',
// Erro:'<message>'" and the statement's text. Returns whether it ran.
bool ExecuteLogged(const Command* command, DbStatement& statement);

// Steps a bound count query once: true with *count set when it yields a row
// (its first column, 0 for NULL), false when it yields none.
bool CountMatching(DbStatement& query, int64_t* count);

// Adds the outros_documentos row of the current document with the type code
// (a zero end time of the command is first set to its start time); 1.
int OutrosDocumentosDBLogger(Command* command, sqlite3* db,
                             const char* tipo_doc);
// Sets the end time of the current document's outros_documentos row (a zero
// end time is first set to the start time); 1.
int OutrosDocumentosDataFinalUpdate(Command* command, sqlite3* db);

// One pagamento_cupom row (not reversed).
void InsertPayment(const Command* command, sqlite3* db, int coo, int gnf,
                   const Financial& value, int installments,
                   const char* text, size_t text_length, int method_index);

// A percentage held in hundredths (its low 32 bits, unsigned) as "12.50".
class PercentText {
 public:
  explicit PercentText(uint32_t hundredths);
  const char* c_str() const { return text_; }

 private:
  char text_[16];
};

// A number text of the model ("1,500") with every ',' turned into '.'.
class DecimalPointText {
 public:
  explicit DecimalPointText(const char* text);
  const char* c_str() const { return text_; }

 private:
  char text_[48];
};

// Length of a text held in a fixed array, stopping at its terminator.
template <size_t N>
size_t FieldLength(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return n;
}
template <size_t N>
size_t FieldLength(const unsigned char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return n;
}

// Replaces every single quote in text[0, length) by `with`.
void ReplaceQuotes(char* text, size_t length, char with);

// The fiscal data the command's Fiscal() left.
FiscalDataController* Model(const Command* command);

#endif  // VELQARA_REPLAY_DB_LOGGER_COMMON_H_
