/*
 * Gives the DBLogger methods their shared writing path: a helper reads counters from the command's
 * fiscal data, binds them to a statement in placeholder order and runs it through ExecuteLogged.
 * The document helpers answer 1 even when the statement failed, so a lost row shows only in the
 * log. Opening and closing a document meet through its COO, which must be the same at both calls.
 */
#include "replay/db_logger_common.h"

#include <stdio.h>
#include <string.h>

#include "commands/command.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/log.h"

bool ExecuteLogged(const Command* command, DbStatement& statement) {
  if (statement.Execute()) return true;
  const char* error = statement.ErrorText();
  char line[600];
  // A long message is cut to fit the buffer; the SQL goes in a line of its own, so it is not cut
  // with it.
  snprintf(line, sizeof(line),
           "DBLoggerExecuteSQL: Erro executando SQL Code. Comando:'%d', "
           "Erro:'%s'",
           static_cast<int>(command->GetCmdType()),
           error == nullptr ? "" : error);
  Velqara_GravaLog(line);
  const char* sql = statement.Sql();
  Velqara_GravaLog(sql == nullptr ? "" : sql);
  return false;
}

bool CountMatching(DbStatement& query, int64_t* count) {
  if (!query.Step()) return false;
  *count = query.ColumnInt(0);
  // Stepping on to the end lets the query finish. When no row comes, *count is left untouched, so
  // callers set it beforehand.
  while (query.Step()) {
  }
  return true;
}

FiscalDataController* Model(const Command* command) {
  return command->GetFDController();
}

namespace {

RtcAbsoluteTime EndTimeOrStart(Command* command) {
  // The start time is stored in the command itself, so later readers of its end time see it too.
  if (command->GetExecEnd() == RtcAbsoluteTime())
    command->SetExecEnd(command->GetExecStart());
  return command->GetExecEnd();
}

}  // namespace

int OutrosDocumentosDBLogger(Command* command, sqlite3* db,
                             const char* tipo_doc) {
  FiscalDataController* fd = Model(command);
  int crz = fd->Contador_Get(COUNTER_CRZ);
  RtcAbsoluteTime end = EndTimeOrStart(command);
  DbStatement insert(
      db,
      "INSERT INTO outros_documentos (cont_coo, num_ecf, cont_gnf, "
      "cont_grg, cont_cdc, cont_crz, data_hora_inicio_emissao, "
      "data_hora_fim_emissao, id_tipo_documento) "
      "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?)");
  // Eight values are bound for nine columns, as num_ecf is the literal 1. A CRZ of 0 is written as
  // 1; 5 stays 5.
  insert.Int(fd->Contador_Get(COUNTER_COO))
      .Int(fd->Contador_Get(COUNTER_GNF))
      .Int(fd->Contador_Get(COUNTER_GRG))
      .Int(fd->Contador_Get(COUNTER_CDC))
      .Int(crz == 0 ? 1 : crz)
      .DateTime(command->GetExecStart())
      .DateTime(end)
      .Text(tipo_doc);
  ExecuteLogged(command, insert);
  return 1;
}

int OutrosDocumentosDataFinalUpdate(Command* command, sqlite3* db) {
  RtcAbsoluteTime end = EndTimeOrStart(command);
  DbStatement update(db,
                     "UPDATE outros_documentos SET data_hora_fim_emissao = ? "
                     "WHERE cont_coo = ?");
  update.DateTime(end).Int(Model(command)->Contador_Get(COUNTER_COO));
  ExecuteLogged(command, update);
  return 1;
}

void InsertPayment(const Command* command, sqlite3* db, int coo, int gnf,
                   const Financial& value, int installments,
                   const char* text, size_t text_length, int method_index) {
  DbStatement insert(
      db,
      "INSERT INTO pagamento_cupom (cont_coo, cont_gnf, valor_pagamento, "
      "num_parcelas, info_adicional, indice_meio_pagamento, id_estornado, "
      "valor_estornado) VALUES (?, ?, ?, ?, ?, ?, 'N', 0)");
  insert.Int(coo)
      .Int(gnf)
      .Money(value)
      .Int(installments)
      .Text(text, text_length)
      .Int(method_index);
  ExecuteLogged(command, insert);
}

PercentText::PercentText(uint32_t hundredths) {
  // 1250 gives "12.50" and 5 gives "0.05"; the largest value, "42949672.95", still fits the 16
  // bytes.
  snprintf(text_, sizeof(text_), "%u.%02u",
           static_cast<unsigned>(hundredths / 100),
           static_cast<unsigned>(hundredths % 100));
}

DecimalPointText::DecimalPointText(const char* text) {
  size_t n = 0;
  if (text != nullptr) {
    // Stops at 47 characters to leave room for the terminator; a null text gives an empty one.
    for (; text[n] != '\0' && n + 1 < sizeof(text_); ++n)
      text_[n] = text[n] == ',' ? '.' : text[n];
  }
  text_[n] = '\0';
}

void ReplaceQuotes(char* text, size_t length, char with) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] == '\'') text[i] = with;
}
