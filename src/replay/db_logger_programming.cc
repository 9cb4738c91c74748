// DBLogger of the programming commands. Single-row tables (dados_usuario,
// dados_ecf) and keyed ones (meio_pagamento, totalizador_nao_fiscal) are
// kept current by counting the matching rows first and then updating or
// inserting, so rows a loader wrote are updated, not duplicated.
#include <string.h>

#include <string>

#include "commands/fiscal_commands.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "replay/db_logger_common.h"

namespace {

// A text of the model, empty when the model gives none.
struct ModelText {
  char text[1024] = {};
  size_t length() const { return strlen(text); }
};

// The taxpayer's three texts as the model holds them.
struct TaxpayerTexts {
  explicit TaxpayerTexts(FiscalDataController* fd) {
    fd->DadosContribuinte_GetEndereco(address.text, sizeof(address.text));
    fd->DadosContribuinte_GetNomeFantasia(trade_name.text,
                                          sizeof(trade_name.text));
    fd->DadosContribuinte_GetRazaoSocial(company.text, sizeof(company.text));
  }
  // Binds the address, trade name and company name, in this order.
  DbStatement& Bind(DbStatement& statement) const {
    return statement.Text(address.text)
        .Text(trade_name.text)
        .Text(company.text);
  }
  ModelText address, trade_name, company;
};

// Counts with a query without parameters; false when it yields no row.
bool CountAll(sqlite3* db, const char* sql, int64_t* rows) {
  DbStatement count(db, sql);
  return CountMatching(count, rows);
}

// The CNPJ, IE, IM and UF a programming of the taxpayer's identifiers sets,
// with their lengths.
struct TaxpayerIds {
  struct Field {
    const char* text;
    size_t length;
  } fields[4];
};

// Keeps the single dados_usuario row current after a programming of the
// taxpayer: its texts, the CRO and the initial GT, and with `ids` the CNPJ,
// IE, IM and UF too. An existing row is updated; otherwise the row is
// inserted with the command's execution time and a CRO of at least 1.
BOOL WriteTaxpayerRow(const Command* command, sqlite3* db,
                      RtcAbsoluteTime exec_start, const TaxpayerIds* ids) {
  FiscalDataController* fd = Model(command);
  int64_t rows = 0;
  if (!CountAll(db, "SELECT count(*) FROM dados_usuario", &rows)) return 0;
  const int cro = fd->Contador_Get(COUNTER_CRO);
  const char* id_columns = ids != nullptr ? "cnpj, ie, im, uf, " : "";
  std::string sql;
  if (rows != 0) {
    sql = ids != nullptr ? "UPDATE dados_usuario SET cnpj = ?, ie = ?, "
                           "im = ?, uf = ?, "
                         : "UPDATE dados_usuario SET ";
    sql += "endereco = ?, nome_fantasia = ?, razao_social = ?, "
           "cont_cro = ?, valor_gt = ? WHERE seq_usuario = 1";
  } else {
    sql = std::string("INSERT INTO dados_usuario (") + id_columns +
          "endereco, nome_fantasia, razao_social, data_hora_gravacao, "
          "cont_cro, valor_gt, seq_usuario) VALUES(" +
          (ids != nullptr ? "?, ?, ?, ?, " : "") + "?, ?, ?, ?, ?, ?, 1)";
  }
  DbStatement write(db, sql.c_str());
  if (ids != nullptr) {
    for (const TaxpayerIds::Field& field : ids->fields) {
      write.Text(field.text, field.length);
    }
  }
  TaxpayerTexts(fd).Bind(write);
  if (rows == 0) write.DateTime(exec_start);
  write.Int(rows == 0 && cro == 0 ? 1 : cro)
      .Money(fd->Totalizador_GetGTIni(0));
  ExecuteLogged(command, write);
  return 1;
}

}  // namespace

BOOL CmdInsereMeiosPagamento::DBLogger(sqlite3* db) {
  DbStatement count(db,
                    "SELECT count(*) FROM meio_pagamento WHERE num_indice = ?");
  count.Int(m_iIndice);
  int64_t rows = 0;
  if (!CountMatching(count, &rows)) return 0;
  const char* link = m_eVinculacaoCCD == COM_CCD ? "S" : "N";
  if (rows != 0) {
    DbStatement update(db,
                       "UPDATE meio_pagamento SET descricao = ?,"
                       "id_vinculacao_ccd = ? WHERE num_indice = ?");
    update.Text(m_cNome, FieldLength(m_cNome)).Text(link).Int(m_iIndice);
    ExecuteLogged(this, update);
  } else {
    DbStatement insert(db,
                       "INSERT INTO meio_pagamento (num_indice, num_ecf, "
                       "descricao, id_vinculacao_ccd) VALUES (?, 1, ?, ?)");
    insert.Int(m_iIndice).Text(m_cNome, FieldLength(m_cNome)).Text(link);
    ExecuteLogged(this, insert);
  }
  return 1;
}

BOOL CmdInsereRegOpeNF::DBLogger(sqlite3* db) {
  DbStatement count(
      db, "SELECT count(*) FROM totalizador_nao_fiscal WHERE num_indice = ?");
  count.Int(m_iIndice);
  int64_t rows = 0;
  CountMatching(count, &rows);
  DbStatement write(db, rows != 0
                            ? "UPDATE totalizador_nao_fiscal SET descricao=? "
                              "WHERE num_indice=?"
                            : "INSERT INTO totalizador_nao_fiscal "
                              "(descricao, num_indice) VALUES (?, ?)");
  write.Text(m_cNome, FieldLength(m_cNome)).Int(m_iIndice);
  ExecuteLogged(this, write);
  return 1;
}

BOOL CmdProgramaUsuario::DBLogger(sqlite3* db) {
  return WriteTaxpayerRow(this, db, m_dtExecStart, nullptr);
}

BOOL CmdProgramaCNPJ_IE_IM::DBLogger(sqlite3* db) {
  const TaxpayerIds ids = {{{m_cCNPJ, FieldLength(m_cCNPJ)},
                            {m_cIE, FieldLength(m_cIE)},
                            {m_cIM, FieldLength(m_cIM)},
                            {m_cUF, FieldLength(m_cUF)}}};
  return WriteTaxpayerRow(this, db, m_dtExecStart, &ids);
}

// The currency rows come from the fiscal memory alone: a replayed currency
// programming adds none.
BOOL CmdProgramaMoeda::DBLogger(sqlite3* /*db*/) { return 1; }

BOOL CmdProgramaNrSerie::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  int64_t rows = 0;
  CountAll(db, "SELECT count(*) FROM dados_ecf", &rows);
  if (rows != 0) {
    DbStatement update(db,
                       "UPDATE dados_ecf SET num_serie = ?,marca = ?,"
                       "modelo = ?,tipo = ? WHERE num_ecf = 1");
    update.Text(m_cSerial, FieldLength(m_cSerial))
        .Text(m_cMarca, FieldLength(m_cMarca))
        .Text(m_cModelo, FieldLength(m_cModelo))
        .Text(m_cTipo, FieldLength(m_cTipo));
    ExecuteLogged(this, update);
  } else {
    ModelText sequence;
    fd->DadosECF_GetNrOrdemSeq(sequence.text, sizeof(sequence.text));
    DbStatement insert(db,
                       "INSERT INTO dados_ecf (num_serie, marca, modelo, "
                       "tipo, num_caixa) VALUES (?, ?, ?, ?, ?)");
    insert.Text(m_cSerial, FieldLength(m_cSerial))
        .Text(m_cMarca, FieldLength(m_cMarca))
        .Text(m_cModelo, FieldLength(m_cModelo))
        .Text(m_cTipo, FieldLength(m_cTipo));
    // The sequence number as a number; 0 when the model has none.
    if (sequence.length() == 0)
      insert.Int(0);
    else
      insert.Text(sequence.text);
    ExecuteLogged(this, insert);
  }
  rows = 0;
  CountAll(db, "SELECT count(*) FROM versao_sb", &rows);
  if (rows == 0) {
    ModelText version;
    fd->DadosECF_GetVersaoSB(version.text, sizeof(version.text));
    DbStatement insert(db,
                       "INSERT INTO versao_sb(num_ecf, versao) VALUES(1, ?)");
    insert.Text(version.text);
    ExecuteLogged(this, insert);
  }
  return 1;
}

BOOL CmdProgramaSequenciaECF::DBLogger(sqlite3* db) {
  DbStatement update(db, "UPDATE dados_ecf SET num_caixa = ? WHERE num_ecf = 1");
  update.Int(m_iNrSequenciaECF);
  ExecuteLogged(this, update);
  return 1;
}

// Tax rates and totalizer settings reach the database through the Z
// reduction's rows; the shop identification is not stored.
BOOL CmdInsereAliquota::DBLogger(sqlite3* /*db*/) { return 1; }
BOOL CmdHabilitaTotalizadores::DBLogger(sqlite3* /*db*/) { return 1; }
BOOL CmdDesabilitaTotalizadores::DBLogger(sqlite3* /*db*/) { return 1; }
BOOL CmdProgramaLoja::DBLogger(sqlite3* /*db*/) { return 1; }
