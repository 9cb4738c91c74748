// DBLogger of the non-fiscal documents: the non-fiscal receipt with its
// items, closing and payment reversals, the cash withdrawal and change
// fund, the credit or debit voucher and the management report.
#include "commands/fiscal_commands.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "replay/db_logger_common.h"

namespace {

const char kInsertNonFiscalReceipt[] =
    "INSERT INTO cupom_nf (cont_coo, cont_crz, cont_gnf, num_ecf, "
    "data_hora_emissao, valor_subtotal, valor_total_cupom, tipo_acrescimo, "
    "valor_acrescimo, tipo_desconto, valor_desconto, valor_canc_acrescimo, "
    "id_cancelado, nome_consumidor, cpf_cnpj_consumidor, perc_acrescimo, "
    "perc_desconto) "
    "VALUES (?, ?, ?, 1, ?, ?, ?, 'V', 0, 'V', 0, 0, 'N', ?, ?, 0, 0)";

// Binds ten values for the placeholders of kInsertNonFiscalReceipt, whose order they must follow;
// the adjustment columns are literals there. The one total fills both the subtotal and the receipt
// total.
void InsertNonFiscalReceipt(Command* command, sqlite3* db,
                            const Financial& total, const char* name,
                            size_t name_length, const char* document,
                            size_t document_length) {
  FiscalDataController* fd = Model(command);
  DbStatement insert(db, kInsertNonFiscalReceipt);
  // The CRZ is stored one above the counter, so 5 gives 6; it is widened to 64 bits before the
  // addition.
  insert.Int(fd->Contador_Get(COUNTER_COO))
      .Int(static_cast<int64_t>(fd->Contador_Get(COUNTER_CRZ)) + 1)
      .Int(fd->Contador_Get(COUNTER_GNF))
      .DateTime(command->GetExecStart())
      .Money(total)
      .Money(total)
      .Text(name, name_length)
      .Text(document, document_length);
  ExecuteLogged(command, insert);
}

}  // namespace

// The receipt starts with a default amount as its total; CmdFechaCupomNF later writes the real
// totals into the row with the same COO.
BOOL CmdAbreCNF::DBLogger(sqlite3* db) {
  InsertNonFiscalReceipt(this, db, Financial(), m_cNome, FieldLength(m_cNome),
                         m_cCPF, FieldLength(m_cCPF));
  return OutrosDocumentosDBLogger(this, db, "CN");
}

BOOL CmdVendeItemNF::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  // The count must already include this item: with 3 items, the value is read at index 2 and the
  // row gets sequence 3.
  int n = fd->Cupom_GetQuantidadeDeItens();
  char unit_value[48] = {};
  // Holds its own copy with a decimal point, so "1,500" is bound as "1.500". The same unit value
  // fills both total columns.
  DecimalPointText value(
      fd->Cupom_GetItemValorUnitarioStr(n - 1, unit_value, sizeof(unit_value)));
  DbStatement insert(
      db,
      "INSERT INTO item_cupom_nf (seq_item, cont_coo, indice_totalizador_nf, "
      "valor_total, valor_total_liquido, tipo_acrescimo, valor_acrescimo, "
      "tipo_desconto, valor_desconto, valor_canc_acrescimo, id_cancelado) "
      "VALUES (?, ?, ?, ?, ?, 'V', 0, 'V', 0, 0, 'N')");
  insert.Int(n)
      .Int(fd->Contador_Get(COUNTER_COO))
      .Int(m_iIndiceTotalizadorNF)
      .Text(value.c_str())
      .Text(value.c_str());
  ExecuteLogged(this, insert);
  return 1;
}

BOOL CmdFechaCupomNF::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  DbStatement update(db,
                     "UPDATE cupom_nf SET valor_total_cupom = ?, "
                     "valor_subtotal = ? WHERE cont_coo = ?");
  // Total comes before subtotal, as in the SQL. If no row has this COO, the update changes nothing
  // and is not logged as a failure.
  update.Money(fd->Cupom_GetTotal())
      .Money(fd->Cupom_GetSubTotal())
      .Int(fd->Contador_Get(COUNTER_COO));
  ExecuteLogged(this, update);
  return OutrosDocumentosDataFinalUpdate(this, db);
}

// Writes the whole document in one go: a receipt that already has its total and no consumer, a
// single item with the same value, and the outros_documentos row.
BOOL CmdSangria::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  const Financial value = fd->Cupom_GetItemValorTotal(0);
  InsertNonFiscalReceipt(this, db, value, "", 0, "", 0);
  DbStatement insert(
      db,
      "INSERT INTO item_cupom_nf (seq_item, cont_coo, indice_totalizador_nf, "
      "valor_total, valor_total_liquido, valor_acrescimo, valor_desconto, "
      "valor_canc_acrescimo, id_cancelado) "
      "VALUES (1, ?, ?, ?, ?, 0, 0, 0, 'N')");
  // The totalizer index is 1 for a change fund and 2 for any other type.
  insert.Int(fd->Contador_Get(COUNTER_COO))
      .Int(m_eTipo == FUNDO_TROCO ? 1 : 2)
      .Money(value)
      .Money(value);
  ExecuteLogged(this, insert);
  return OutrosDocumentosDBLogger(this, db, "CN");
}

// The reversed payment is looked up by the coupon's own COO, not the COO counter, and the
// replacement payment is filed under that same COO with the current GNF.
BOOL CmdEstornaMeioPagamento::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  const int coo = fd->Cupom_GetCOO();
  // The right-hand side reads the row as it was: a first reversal keeps the
  // payment's value and only records the reversed amount.
  DbStatement update(
      db,
      "UPDATE pagamento_cupom INDEXED BY index_pagto_cupom_coo SET "
      "valor_estornado = ?, valor_pagamento = (valor_pagamento - "
      "valor_estornado), id_estornado = 'S' "
      "WHERE cont_coo = ? AND indice_meio_pagamento = ?");
  // With a payment of 100, reversing 30 leaves 100 and records 30; reversing 20 next gives 70 and
  // records 20. INDEXED BY makes SQLite reject the statement if that index is missing.
  update.Money(m_Valor).Int(coo).Int(m_iIndiceMeioEstornado);
  ExecuteLogged(this, update);
  // Must follow the update: if both payment methods have the same index, a row inserted earlier
  // would be marked as reversed too.
  InsertPayment(this, db, coo, fd->Contador_Get(COUNTER_GNF), m_Valor,
                m_iNrParcelasEfetivado,
                reinterpret_cast<const char*>(m_cMensagem),
                FieldLength(m_cMensagem),
                m_iIndiceMeioEfetivado);
  return 1;
}

BOOL CmdAbreCCD::DBLogger(sqlite3* db) {
  return OutrosDocumentosDBLogger(this, db, "CC");
}

BOOL CmdAbreGerencial::DBLogger(sqlite3* db) {
  return OutrosDocumentosDBLogger(this, db, "RG");
}

// Serves both vouchers and management reports, since the row is found by COO alone and not by its
// type code.
BOOL CmdFechaCCDGerencial::DBLogger(sqlite3* db) {
  return OutrosDocumentosDataFinalUpdate(this, db);
}

// The reversal voucher is not recorded.
BOOL CmdAbreEstornoCCD::DBLogger(sqlite3* /*db*/) { return 1; }
