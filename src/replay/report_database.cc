/*
 * Builds a report's SQLite database under a side name and gives it its real name only when the
 * caller keeps it. Creation picks the place (memory, a private directory or a temporary beside the
 * target), then OpenWithSchema opens the connection, tunes a scratch one and lays down the tables.
 * From then on db_ and side_path_ carry the state: a non-empty side_path_ means a file that Keep()
 * has to move or Close() has to delete. The handle functions at the end share one global
 * ReportDatabase, so a handle lasts only until it is closed or the next one is opened.
 */
#include "replay/report_database.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "foundation/log.h"
#include "replay/temp_dir.h"

namespace {

// The schema, in creation order; each index follows the table it indexes.
const char* const kSchema[] = {
    "CREATE TABLE dados_ecf(num_ecf INTEGER PRIMARY KEY AUTOINCREMENT,"
    "num_serie CHAR(25),marca CHAR(50),modelo CHAR(50),num_caixa INTEGER,"
    "tipo CHAR(25))",
    "CREATE TABLE dados_usuario(seq_usuario INTEGER PRIMARY KEY AUTOINCREMENT,"
    "cnpj CHAR(20),ie CHAR(20),im CHAR(20),uf CHAR(2),endereco CHAR(120),"
    "nome_fantasia CHAR(50),razao_social CHAR(50),"
    "data_hora_gravacao DATETIME,cont_cro INTEGER,valor_gt DOUBLE)",
    "CREATE TABLE codificacao_gt(num_sequencia INTEGER PRIMARY KEY "
    "AUTOINCREMENT,num_ecf INTEGER,data_hora_gravacao DATETIME,"
    "codificacao CHAR(10))",
    "CREATE TABLE moeda(num_sequencia INTEGER PRIMARY KEY AUTOINCREMENT,"
    "num_ecf INTEGER,data_hora_gravacao DATETIME,simbolo_moeda CHAR(5))",
    "CREATE TABLE versao_sb(num_sequencia INTEGER PRIMARY KEY AUTOINCREMENT,"
    "num_ecf INTEGER,data_hora_gravacao DATETIME,versao CHAR(10))",
    "CREATE TABLE tentativas_sb(num_sequencia INTEGER PRIMARY KEY "
    "AUTOINCREMENT,num_ecf INTEGER,data_hora_gravacao DATETIME,"
    "cont_cro INTEGER)",
    "CREATE TABLE fita_detalhe(cont_cfd INTEGER PRIMARY KEY,num_ecf INTEGER,"
    "data_hora_emissao DATETIME,coo_inicial INTEGER,coo_final INTEGER)",
    "CREATE TABLE intervencao(num_sequencia INTEGER PRIMARY KEY AUTOINCREMENT,"
    "cont_cro INTEGER,cont_crz INTEGER,cont_coo INTEGER,num_ecf INTEGER,"
    "data_hora_intervencao DATETIME,id_tipo_intervencao CHAR(1),"
    "id_perda_dados_mt CHAR(1))",
    "CREATE TABLE outros_documentos(cont_coo INTEGER PRIMARY KEY,"
    "num_ecf INTEGER,cont_gnf INTEGER,cont_grg INTEGER,cont_cdc INTEGER,"
    "cont_crz INTEGER,data_hora_inicio_emissao DATETIME,"
    "data_hora_fim_emissao DATETIME,id_tipo_documento CHAR(10))",
    "CREATE INDEX index_outros_doc_gnf ON outros_documentos (cont_gnf)",
    "CREATE TABLE cupom_fiscal(cont_coo INTEGER PRIMARY KEY,cont_ccf INTEGER,"
    "cont_crz INTEGER,data_hora_emissao DATETIME,"
    "cpf_cnpj_consumidor CHAR(20),nome_consumidor CHAR(30),"
    "endereco_consumidor CHAR(80),assinatura_documento CHAR(100),"
    "valor_subtotal DOUBLE,valor_total DOUBLE,tipo_desconto CHAR(1),"
    "valor_desconto DOUBLE,perc_desconto DOUBLE,tipo_acrescimo CHAR(1),"
    "valor_acrescimo DOUBLE,perc_acrescimo DOUBLE,"
    "valor_canc_acrescimo DOUBLE,valor_troco DOUBLE,"
    "texto_suplementar CHAR(1024),id_cancelado CHAR(1),"
    "id_cupom_adicional CHAR(1),texto_complementar CHAR(45),"
    "chave_cupom CHAR(45))",
    "CREATE TABLE item_cupom_fiscal(num_sequencia INTEGER PRIMARY KEY "
    "AUTOINCREMENT,seq_item INTEGER,cont_coo INTEGER,cod_item CHAR(20),"
    "descricao CHAR(256),quantidade DOUBLE,aliquota CHAR(7),"
    "un_medida CHAR(5),valor_unitario DOUBLE,tipo_acrescimo CHAR(1),"
    "valor_acrescimo DOUBLE,perc_acrescimo DOUBLE,tipo_desconto CHAR(1),"
    "valor_desconto DOUBLE,perc_desconto DOUBLE,valor_canc_acrescimo DOUBLE,"
    "valor_total DOUBLE,casas_decimais_quantidade INTEGER,"
    "casas_decimais_valor INTEGER,id_arred_trunc_valor CHAR(1),"
    "id_cancelado CHAR(1))",
    "CREATE INDEX index_item_cf_coo ON item_cupom_fiscal (cont_coo)",
    "CREATE INDEX index_item_cf_aliquota ON item_cupom_fiscal (aliquota)",
    "CREATE INDEX index_item_cf_item ON item_cupom_fiscal (seq_item)",
    "CREATE TABLE cupom_nf(cont_coo INTEGER PRIMARY KEY,cont_crz INTEGER,"
    "cont_gnf INTEGER,num_ecf INTEGER,data_hora_emissao DATETIME,"
    "valor_subtotal DOUBLE,valor_total_cupom DOUBLE,tipo_acrescimo CHAR(1),"
    "valor_acrescimo DOUBLE,perc_acrescimo DOUBLE,tipo_desconto CHAR(1),"
    "valor_desconto DOUBLE,perc_desconto DOUBLE,valor_canc_acrescimo DOUBLE,"
    "id_cancelado CHAR(1),nome_consumidor CHAR(30),"
    "cpf_cnpj_consumidor CHAR(20))",
    "CREATE INDEX index_cupom_nf_gnf ON cupom_nf (cont_gnf)",
    "CREATE TABLE totalizador_nao_fiscal(num_indice INTEGER PRIMARY KEY,"
    "descricao CHAR(50))",
    "CREATE TABLE item_cupom_nf(num_sequencia INTEGER PRIMARY KEY "
    "AUTOINCREMENT,seq_item INTEGER,cont_coo INTEGER,"
    "indice_totalizador_nf INTEGER,valor_total_liquido DOUBLE,"
    "valor_total DOUBLE,tipo_acrescimo CHAR(1),valor_acrescimo DOUBLE,"
    "perc_acrescimo DOUBLE,tipo_desconto CHAR(1),valor_desconto DOUBLE,"
    "perc_desconto DOUBLE,valor_canc_acrescimo DOUBLE,id_cancelado CHAR(1))",
    "CREATE INDEX index_item_cupom_nf_coo ON item_cupom_nf (cont_coo)",
    "CREATE TABLE reducao_z(cont_crz INTEGER PRIMARY KEY,num_ecf INTEGER,"
    "data_hora_emissao DATETIME,data_movimento DATETIME,cont_coo INTEGER,"
    "cont_gnf INTEGER,cont_cro INTEGER,valor_gt DECIMAL(18,2),"
    "valor_vb DECIMAL(18,2),valor_base_icms DOUBLE,valor_icms DOUBLE,"
    "valor_desc_icms DOUBLE,valor_acres_icms DOUBLE,valor_canc_icms DOUBLE,"
    "valor_base_iss DOUBLE,valor_iss DOUBLE,valor_desc_iss DOUBLE,"
    "valor_acres_iss DOUBLE,valor_canc_iss DOUBLE,"
    "tempo_operacional INTEGER,tempo_emitindo_doc INTEGER)",
    "CREATE TABLE totalizador_reducao(num_sequencia INTEGER PRIMARY KEY "
    "AUTOINCREMENT,cont_crz INTEGER,totalizador CHAR(50),"
    "valor_base_calculo DOUBLE,valor_imposto DOUBLE,id_fiscal CHAR(1))",
    "CREATE INDEX index_tot_rz_totalizador ON totalizador_reducao "
    "(totalizador)",
    "CREATE TABLE meio_pagamento_reducao(indice_meio_pagamento INTEGER,"
    "cont_crz INTEGER,descricao_meio_pagamento CHAR(30),"
    "valor_acumulado DOUBLE,PRIMARY KEY(indice_meio_pagamento, cont_crz))",
    "CREATE TABLE meio_pagamento(num_sequencia INTEGER PRIMARY KEY "
    "AUTOINCREMENT,num_indice INTEGER,num_ecf INTEGER,descricao CHAR(50),"
    "id_vinculacao_ccd CHAR(1))",
    "CREATE TABLE pagamento_cupom(num_sequencia INTEGER PRIMARY KEY "
    "AUTOINCREMENT,indice_meio_pagamento INTEGER,cont_coo INTEGER,"
    "cont_gnf INTEGER,valor_pagamento DOUBLE,num_parcelas INTEGER,"
    "info_adicional CHAR(100),id_estornado CHAR(1),valor_estornado DOUBLE)",
    "CREATE INDEX index_pagto_cupom_coo ON pagamento_cupom (cont_coo)",
    "CREATE INDEX index_pagto_cupom_ind_pagto ON pagamento_cupom "
    "(indice_meio_pagamento)",
    "CREATE TABLE posicao_totalizadores_contadores(num_sequencia INTEGER "
    "PRIMARY KEY AUTOINCREMENT,cont_coo INTEGER,cont_crz INTEGER,"
    "cont_cro INTEGER,cont_gnf INTEGER,cont_ccf INTEGER,cont_grg INTEGER,"
    "cont_cfd INTEGER,cont_cdc INTEGER,valor_gt DOUBLE)",
};

// The report writers' indexes (CreateReportQueryIndexes). Each keeps the
// rows of one key in the table's own order, as the scans they replace
// read them.
const char* const kQueryIndexes[] = {
    "CREATE INDEX IF NOT EXISTS query_reducao_z_dia ON reducao_z "
    "(data_movimento)",
    "CREATE INDEX IF NOT EXISTS query_cupom_fiscal_crz ON cupom_fiscal "
    "(cont_crz)",
    "CREATE INDEX IF NOT EXISTS query_tot_rz_crz ON totalizador_reducao "
    "(cont_crz)",
};

bool RunStatement(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return false;
  }
  int rc = sqlite3_step(stmt);
  // Finalized on success and failure alike: a statement left open would make sqlite3_close() in
  // Keep() answer busy.
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE;
}

// Create() compares the whole name with this, so only this exact spelling selects memory;
// "./:memory:" is a file.
const char kInMemory[] = ":memory:";

// A report database's connection is used by one call on one thread at a
// time (the exported calls hold one lock): SQLite's own mutex on it would
// only cost.
const int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// The scratch database's settings. Its rollback journal stays (in memory):
// a statement that fails inside the replay's one transaction is backed out
// from it alone, as the replay expects; the pages the replay adds are not
// journalled, so it stays small. 16 MiB of page cache.
const char* const kScratchSettings[] = {
    "PRAGMA journal_mode=MEMORY",
    "PRAGMA synchronous=OFF",
    "PRAGMA locking_mode=EXCLUSIVE",
    "PRAGMA cache_size=-16384",
};

// Runs a PRAGMA that may answer a row.
bool RunPragma(sqlite3* db, const char* sql) {
  // With no callback the answered rows are dropped. journal_mode, for one, answers the mode now in
  // force.
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// Relies on SQLite's DDL being transactional. BEGIN fails when the connection is already inside a
// transaction, and the plain CREATE statements fail on a table that exists, so a second call on
// the same database returns false and leaves the first schema standing.
bool CreateReportSchema(sqlite3* db) {
  if (db == nullptr || !RunStatement(db, "BEGIN")) return false;
  for (const char* sql : kSchema) {
    if (!RunStatement(db, sql)) {
      // The result is ignored: after some errors, such as a full disk, SQLite may have rolled back
      // by itself, and this then merely fails with no transaction to end.
      RunStatement(db, "ROLLBACK");
      return false;
    }
  }
  if (RunStatement(db, "COMMIT")) return true;
  // A COMMIT that fails can leave the transaction open; this ends it, so that the connection isn't
  // left holding a half-finished schema.
  RunStatement(db, "ROLLBACK");
  return false;
}

// Uses a savepoint rather than BEGIN because a savepoint also nests in a transaction the caller
// already has open. Indexes that exist are passed over by IF NOT EXISTS, so calling it again
// succeeds.
bool CreateReportQueryIndexes(sqlite3* db) {
  if (db == nullptr || !RunStatement(db, "SAVEPOINT query_indexes")) {
    return false;
  }
  for (const char* sql : kQueryIndexes) {
    if (!RunStatement(db, sql)) {
      RunStatement(db, "ROLLBACK TO query_indexes");
      // ROLLBACK TO undoes the work but leaves the savepoint on the stack; without the RELEASE a
      // transaction that it started would stay open.
      RunStatement(db, "RELEASE query_indexes");
      return false;
    }
  }
  // Outside a transaction this commits the indexes; inside one it only folds them into the outer
  // transaction, whose own commit or rollback then decides.
  return RunStatement(db, "RELEASE query_indexes");
}

ReportDatabase::ReportDatabase() : db_(nullptr) {}

// Defined here, where TempDir and StagedOutput are complete types: the unique_ptr members need
// that to delete them, and the header only forward-declares both.
ReportDatabase::~ReportDatabase() { Close(); }

bool ReportDatabase::CreateScratch() {
  Close();
  Velqara_GravaLog("Criando Banco de Dados!");
  scratch_dir_.reset(new TempDir);
  if (!scratch_dir_->ok()) {
    Close();
    return false;
  }
  // Set before the file exists, so that from here on each failure can go through Close(), which
  // unlinks this path.
  side_path_ = scratch_dir_->File("report.db");
  FILE* file = scratch_dir_->CreateFile("report.db");  // mode 0600
  if (file == nullptr) {
    Close();
    return false;
  }
  // An empty file is a valid empty database to SQLite. It is closed before SQLite opens it, since
  // closing another descriptor of the file later would drop the POSIX locks that SQLite holds on
  // it.
  fclose(file);
  // Without SQLITE_OPEN_CREATE a file that has vanished is an error, not silently made anew, and
  // SQLITE_OPEN_NOFOLLOW refuses a symbolic link in its place.
  return OpenWithSchema(side_path_.c_str(),
                        kOpenFlags | SQLITE_OPEN_NOFOLLOW, true);
}

// Expects db_ to be null, which both callers ensure by calling Close() first. The settings come
// before the schema because SQLite does not change journal_mode or synchronous inside a
// transaction, and CreateReportSchema opens one.
bool ReportDatabase::OpenWithSchema(const char* path, int flags,
                                    bool scratch) {
  // SQLite usually hands back a connection even when the open fails, so db_ may be set here and
  // still has to be released by Close().
  bool ok = sqlite3_open_v2(path, &db_, flags, nullptr) == SQLITE_OK;
  if (ok && scratch) {
    // The first setting that fails stops the rest, through the short circuit. A negative
    // cache_size counts KiB, not pages: 16384 * 1024 is 16777216 bytes whatever the page size.
    for (const char* sql : kScratchSettings) ok = ok && RunPragma(db_, sql);
  }
  if (!ok || !CreateReportSchema(db_)) {
    Close();
    return false;
  }
  // The escapes are the Latin-1 bytes of the two accented letters. A hex escape takes as many hex
  // digits as follow it; it ends correctly here because 'o' is not one.
  Velqara_GravaLog("Cria\xE7\xE3o do Banco de Dados Concluida!");
  return true;
}

// The previous database is discarded even when the new name is then refused. For "r.db", path_
// becomes "./r.db" and side_path_ a ".velqara-" name in the same folder, which keeps the later
// rename within one directory; "/tmp/r.db" is used as given.
bool ReportDatabase::Create(const char* name) {
  Close();
  if (name == nullptr || name[0] == '\0') return false;
  Velqara_GravaLog("Criando Banco de Dados!");
  const int flags = kOpenFlags | SQLITE_OPEN_CREATE;
  if (strcmp(name, kInMemory) == 0) {
    return OpenWithSchema(kInMemory, flags, false);
  }
  // A relative name gets "./" so that it can never read as a URI; the
  // database is built under a temporary name beside it.
  path_ = name[0] == '/' ? std::string(name) : std::string("./") + name;
  staged_.reset(new velqara::StagedOutput(path_.c_str()));
  if (!staged_->ok() || staged_->in_place()) {
    // Nothing that is not a regular file is replaced by a database.
    staged_.reset();
    // side_path_ has not been set yet, so a later Close() has nothing to unlink and leaves the
    // device or other special file alone.
    path_.clear();
    return false;
  }
  // StagedOutput has already created this file, empty, and holds a lock on it until it is
  // committed or discarded.
  side_path_ = staged_->path();
  return OpenWithSchema(side_path_.c_str(), flags, false);
}

// The connection is closed before the file moves, so that nothing writes to it during or after the
// rename. Closing rolls back a transaction that is still open: whatever is to be kept must be
// committed before this call.
bool ReportDatabase::Keep() {
  if (db_ == nullptr) return false;
  if (scratch_dir_) {
    Close();
    return false;
  }
  // Plain sqlite3_close, not the _v2 form, which would succeed with statements still open and
  // leave a live connection on the file about to be moved. On this return db_ and the side file
  // are untouched, so the caller can finalize its statements and try again, or call Close().
  if (sqlite3_close(db_) != SQLITE_OK) return false;  // still in use
  db_ = nullptr;
  // An in-memory database has no file to move: its contents went with the connection, and that
  // counts as success.
  if (side_path_.empty()) return true;
  // On failure Commit() has already dealt with the temporary. If the rename worked but the
  // folder's flush did not, the new file stays under its final name and the result is still false.
  const bool kept = staged_ != nullptr && staged_->Commit();
  staged_.reset();
  // Cleared so that a later Close() does not try to unlink a name this object no longer owns.
  side_path_.clear();
  path_.clear();
  return kept;
}

// May be called repeatedly and in any state, as each step checks for or tolerates an empty member;
// the failure paths above and the destructor depend on that.
void ReportDatabase::Close() {
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);  // statements still open release it later
    db_ = nullptr;
  }
  if (!side_path_.empty()) {
    unlink(side_path_.c_str());
    // SQLite names a rollback journal after its database, so "x.db" has "x.db-journal".
    // StagedOutput knows only the database's own name, so a leftover journal has to be removed
    // here.
    const std::string journal = side_path_ + "-journal";
    unlink(journal.c_str());
  }
  side_path_.clear();
  path_.clear();
  staged_.reset();        // the temporary, if it still stands
  scratch_dir_.reset();  // removes what is left in it, and itself
}

namespace {

// The database of the current report call (the library runs one call at a
// time).
std::unique_ptr<ReportDatabase> g_OpenDatabase;

}  // namespace

// The reset destroys the previous object before Create() runs, so an earlier handle becomes
// invalid even if this call fails and returns null.
sqlite3* OpenReportDatabase(const char* name) {
  g_OpenDatabase.reset(new ReportDatabase);
  if (!g_OpenDatabase->Create(name)) {
    g_OpenDatabase.reset();
    return nullptr;
  }
  return g_OpenDatabase->db();
}

// The handle is closed like any other, but CloseReportDatabase with keep set answers false for it,
// because Keep() discards a scratch database.
sqlite3* OpenScratchReportDatabase() {
  g_OpenDatabase.reset(new ReportDatabase);
  if (!g_OpenDatabase->CreateScratch()) {
    g_OpenDatabase.reset();
    return nullptr;
  }
  return g_OpenDatabase->db();
}

bool CloseReportDatabase(sqlite3* db, bool keep) {
  if (db == nullptr) return false;
  // Ownership is decided by comparing pointers; a handle that does not match leaves the current
  // database open and unchanged.
  if (!g_OpenDatabase || g_OpenDatabase->db() != db) {
    sqlite3_close_v2(db);
    return false;
  }
  // When Keep() fails because statements are still open, the reset below closes the connection
  // with the _v2 form and deletes the side file, so there is no second try through this function.
  bool kept = keep && g_OpenDatabase->Keep();
  g_OpenDatabase.reset();  // closes and discards what was not kept
  // With keep false the answer is true, discarding being what was asked; with keep true it is
  // whatever Keep() returned.
  return kept || !keep;
}
