// DBLogger of the internal commands that enter and leave the intervention
// modes: one intervencao row per CRO, and the X reading that goes with the
// technical intervention (MIL) and with leaving either mode.
#include "commands/fiscal_commands.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "replay/db_logger_common.h"

namespace {

// Adds the intervention row of the current CRO unless one exists (the
// fiscal-memory loader may have written it already).
void InsertIntervention(Command* command, sqlite3* db, const char* type) {
  const int cro = Model(command)->Contador_Get(COUNTER_CRO);
  DbStatement count(db, "SELECT count(*) FROM intervencao WHERE cont_cro = ?");
  count.Int(cro);
  int64_t rows = 0;
  CountMatching(count, &rows);
  if (rows != 0) return;
  DbStatement insert(
      db,
      "INSERT INTO intervencao (cont_cro, num_ecf, data_hora_intervencao, "
      "id_tipo_intervencao, id_perda_dados_mt) VALUES (?, 1, ?, ?, 'N')");
  insert.Int(cro).DateTime(command->GetExecStart()).Text(type);
  ExecuteLogged(command, insert);
}

}  // namespace

BOOL CmdEntradaMILInterno::DBLogger(sqlite3* db) {
  InsertIntervention(this, db, "L");
  return OutrosDocumentosDBLogger(this, db, "LX");
}

BOOL CmdEntradaMITInterno::DBLogger(sqlite3* db) {
  InsertIntervention(this, db, "T");
  return 1;
}

BOOL CmdSaidaMILInterno::DBLogger(sqlite3* db) {
  return OutrosDocumentosDBLogger(this, db, "LX");
}

BOOL CmdSaidaMITInterno::DBLogger(sqlite3* db) {
  return OutrosDocumentosDBLogger(this, db, "LX");
}
