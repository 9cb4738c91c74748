// DBLogger of the fiscal receipt's commands: its opening, items, item
// cancellation, discounts and surcharges, payments, closing (with the
// subtotal adjustment spread over the items) and cancellations.
//
// Updates of one item name the COO index, so that a journal of many large
// receipts does not scan the items of every receipt for each update; the
// updates of the open receipt's items reach their rows by rowid when that
// is sure to touch exactly the same rows (ReceiptItemRows below).
#include <sqlite3.h>
#include <string.h>

#include <memory>
#include <vector>

#include "commands/fiscal_commands.h"
#include "fiscaldata/cupom.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "replay/cvelqara.h"
#include "replay/db_logger_common.h"

namespace {

bool IsKnownType(FD_TIPO_CUPOM type) {
  return type == CUPOM_FISCAL || type == COMPROVANTE_NAO_FISCAL;
}

// The item's column aliquota: "01T18.00", "02S05.00", or the fixed
// totalizer's letters and number ("F1", "FS1").
void TaxRateName(FiscalDataController* fd, const SSitTributaria& sit,
                 char* out, size_t size) {
  char kind = sit.m_cTipo[0];
  if (kind == 'T' || kind == 'S') {
    int rate = fd->Totalizador_GetTotPercTrib(0, kind == 'T' ? 0 : 1,
                                              sit.m_iIndice - 1);
    snprintf(out, size, "%02d%c%02d.%02d", static_cast<int>(sit.m_iIndice),
             kind, rate / 100, rate % 100);
  } else {
    char letters[3] = {sit.m_cTipo[0], sit.m_cTipo[1], '\0'};
    snprintf(out, size, "%s%d", letters, static_cast<int>(sit.m_iIndice));
  }
}

// The rows of the items of the receipt being logged, by item number, so
// that its items' updates go to them straight. Kept only while they are
// sure to be the very rows the search by COO and item number finds: the
// receipt's first item found no other row of its COO, every item was
// inserted once, in order, into this database. An update by rowid still
// checks the COO and the item number, and an update that found no row
// falls back to the search.
struct ReceiptItemRows {
  sqlite3* db = nullptr;
  int coo = 0;
  bool exact = false;
  std::vector<int64_t> rowids;  // of items 1, 2, ...
};

// The replay is not reentrant (one exported call at a time).
ReceiptItemRows& ItemRows() {
  static ReceiptItemRows rows;
  return rows;
}

// Notes the insert of item n of the receipt of this COO.
void RememberItemRow(sqlite3* db, int coo, int n, bool inserted) {
  ReceiptItemRows& rows = ItemRows();
  if (n == 1) {
    rows.db = db;
    rows.coo = coo;
    rows.rowids.clear();
    DbStatement count(db,
                      "SELECT count(*) FROM item_cupom_fiscal WHERE "
                      "cont_coo = ?");
    count.Int(coo);
    rows.exact = inserted && count.Step() && count.ColumnInt(0) == 1;
    while (count.Step()) {
    }
  } else if (rows.db != db || rows.coo != coo ||
             static_cast<size_t>(n) != rows.rowids.size() + 1 || !inserted) {
    rows.exact = false;
  }
  if (rows.exact) {
    rows.rowids.push_back(sqlite3_last_insert_rowid(db));
  } else {
    rows.rowids.clear();
  }
}

// The rowid of item n of the receipt of this COO, or 0 when not known.
int64_t FindItemRow(sqlite3* db, int coo, int n) {
  const ReceiptItemRows& rows = ItemRows();
  if (!rows.exact || rows.db != db || rows.coo != coo || n < 1 ||
      static_cast<size_t>(n) > rows.rowids.size()) {
    return 0;
  }
  return rows.rowids[n - 1];
}

// Updates item n of the fiscal receipt of this COO: by_rowid ("... WHERE
// num_sequencia = ? AND cont_coo = ? AND seq_item = ?") when its row is
// known, else (or when that found no row) by_coo ("... WHERE cont_coo = ?
// AND seq_item = ?"); bind(statement) binds the values before those.
template <typename Bind>
void UpdateItemRow(Command* command, sqlite3* db, int coo, int n,
                   const char* by_rowid, const char* by_coo, Bind bind) {
  const int64_t rowid = FindItemRow(db, coo, n);
  if (rowid > 0) {
    DbStatement update(db, by_rowid);
    bind(update);
    update.Int(rowid).Int(coo).Int(n);
    if (!ExecuteLogged(command, update) || sqlite3_changes(db) > 0) return;
  }
  DbStatement update(db, by_coo);
  bind(update);
  update.Int(coo).Int(n);
  ExecuteLogged(command, update);
}

int LogSaleItem(Command* command, sqlite3* db, const char* code,
                const char* description, const SSitTributaria& sit,
                const char* unit, int decimals_quantity, int decimals_value,
                char rounding) {
  FiscalDataController* fd = Model(command);
  int n = fd->Cupom_GetQuantidadeDeItens();
  char quantity[48] = {};
  char unit_value[48] = {};
  char rate[32];
  TaxRateName(fd, sit, rate, sizeof(rate));
  char rounding_text[2] = {rounding, '\0'};
  DbStatement insert(
      db,
      "INSERT INTO item_cupom_fiscal (seq_item, cont_coo, cod_item, "
      "descricao, quantidade, aliquota, un_medida, valor_unitario, "
      "tipo_acrescimo, valor_acrescimo, tipo_desconto, valor_desconto, "
      "valor_canc_acrescimo, valor_total, casas_decimais_quantidade, "
      "casas_decimais_valor, id_arred_trunc_valor, id_cancelado, "
      "perc_acrescimo, perc_desconto) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'V', 0, 'V', 0, 0, ?, ?, ?, ?, 'N', "
      "0, 0)");
  insert.Int(n)
      .Int(fd->Contador_Get(COUNTER_COO))
      .Text(code)
      .Text(description)
      .Text(DecimalPointText(fd->Cupom_GetItemQtdeStr(
                                 n - 1, quantity, sizeof(quantity)))
                .c_str())
      .Text(rate)
      .Text(unit)
      .Text(DecimalPointText(fd->Cupom_GetItemValorUnitarioStr(
                                 n - 1, unit_value, sizeof(unit_value)))
                .c_str())
      .Money(fd->Cupom_GetItemValorTotal(n - 1))
      .Int(decimals_quantity)
      .Int(decimals_value)
      .Text(rounding_text, rounding == '\0' ? 0 : 1);
  const bool inserted = ExecuteLogged(command, insert);
  RememberItemRow(db, fd->Contador_Get(COUNTER_COO), n, inserted);
  return 1;
}

// The item's total after its discount or surcharge changed.
void UpdateItemTotal(Command* command, sqlite3* db, bool fiscal, int coo,
                     int n) {
  const Financial total = Model(command)->Cupom_GetItemValorTotal(n - 1);
  auto bind = [&](DbStatement& update) { update.Money(total); };
  if (fiscal) {
    UpdateItemRow(command, db, coo, n,
                  "UPDATE item_cupom_fiscal SET valor_total = ? WHERE "
                  "num_sequencia = ? AND cont_coo = ? AND seq_item = ?",
                  "UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo "
                  "SET valor_total = ? WHERE cont_coo = ? and seq_item = ?",
                  bind);
    return;
  }
  DbStatement update(db,
                     "UPDATE item_cupom_nf SET valor_total_liquido = ? "
                     "WHERE cont_coo = ? and seq_item = ?");
  bind(update);
  update.Int(coo).Int(n);
  ExecuteLogged(command, update);
}

// The receipt's statements by [fiscal][operation][kind]; a percentage
// statement binds the percentage before the value.
const char* const kItemAdjustment[2][2][2] = {
    {// item_cupom_nf
     {"UPDATE item_cupom_nf SET tipo_desconto = 'V', perc_desconto = 0, "
      "valor_desconto = ? WHERE cont_coo = ? and seq_item = ?",
      "UPDATE item_cupom_nf SET tipo_desconto = 'P', perc_desconto = ?, "
      "valor_desconto = ? WHERE cont_coo = ? and seq_item = ?"},
     {"UPDATE item_cupom_nf SET tipo_acrescimo = 'V', perc_acrescimo = 0, "
      "valor_acrescimo = ? WHERE cont_coo = ? and seq_item = ?",
      "UPDATE item_cupom_nf SET tipo_acrescimo = 'P', perc_acrescimo = ?, "
      "valor_acrescimo = ? WHERE cont_coo = ? and seq_item = ?"}},
    {// item_cupom_fiscal
     {"UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo SET "
      "tipo_desconto = 'V', perc_desconto = 0, valor_desconto = ? "
      "WHERE cont_coo = ? and seq_item = ?",
      "UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo SET "
      "tipo_desconto = 'P', perc_desconto = ?, valor_desconto = ? "
      "WHERE cont_coo = ? and seq_item = ?"},
     // A value surcharge leaves the item's percentage as it was.
     {"UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo SET "
      "tipo_acrescimo = 'V', valor_acrescimo = ? "
      "WHERE cont_coo = ? and seq_item = ?",
      "UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo SET "
      "tipo_acrescimo = 'P', perc_acrescimo = ?, valor_acrescimo = ? "
      "WHERE cont_coo = ? and seq_item = ?"}}};

const char* const kSubtotalAdjustment[2][2][2] = {
    {// cupom_nf: a value adjustment leaves the percentage as it was
     {"UPDATE cupom_nf SET tipo_desconto = 'V', valor_desconto = ? "
      "WHERE cont_coo = ?",
      "UPDATE cupom_nf SET tipo_desconto = 'P', perc_desconto = ?, "
      "valor_desconto = ? WHERE cont_coo = ?"},
     {"UPDATE cupom_nf SET tipo_acrescimo = 'V', valor_acrescimo = ? "
      "WHERE cont_coo = ?",
      "UPDATE cupom_nf SET tipo_acrescimo = 'P', perc_acrescimo = ?, "
      "valor_acrescimo = ? WHERE cont_coo = ?"}},
    {// cupom_fiscal
     {"UPDATE cupom_fiscal SET tipo_desconto = 'V', perc_desconto = 0, "
      "valor_desconto = ? WHERE cont_coo = ?",
      "UPDATE cupom_fiscal SET tipo_desconto = 'P', perc_desconto = ?, "
      "valor_desconto = ? WHERE cont_coo = ?"},
     {"UPDATE cupom_fiscal SET tipo_acrescimo = 'V', perc_acrescimo = 0, "
      "valor_acrescimo = ? WHERE cont_coo = ?",
      "UPDATE cupom_fiscal SET tipo_acrescimo = 'P', perc_acrescimo = ?, "
      "valor_acrescimo = ? WHERE cont_coo = ?"}}};

int OperationIndex(EOperacao operation) {
  return operation == ACRESCIMO ? 1 : 0;
}
int KindIndex(ETipoValor kind) { return kind == PERCENTUAL ? 1 : 0; }

// Marks the current document cancelled: cupom_fiscal for type 1,
// cupom_nf for type 0.
void MarkDocumentCancelled(Command* command, sqlite3* db, bool fiscal,
                           int coo) {
  DbStatement update(db, fiscal ? "UPDATE cupom_fiscal SET id_cancelado = "
                                  "'S' where cont_coo = ?"
                                : "UPDATE cupom_nf SET id_cancelado = 'S' "
                                  "where cont_coo = ?");
  update.Int(coo);
  ExecuteLogged(command, update);
}

// The CPF (11 digits) or CNPJ (14) that follows "CNPJ/CPF consumidor:" in
// the message: after it one blank may follow, then digits are taken up to a
// blank or the end, other characters skipped, at most 14. False when absent
// or of another length.
bool ConsumerDocument(const char* message, size_t length, char* out) {
  static const char kLabel[] = "CNPJ/CPF consumidor:";
  const size_t label = sizeof(kLabel) - 1;
  if (length < label) return false;
  size_t at = 0;
  for (;; ++at) {
    if (at + label > length) return false;
    if (memcmp(message + at, kLabel, label) == 0) break;
  }
  size_t i = at + label;
  if (i < length && message[i] == ' ') ++i;
  int digits = 0;
  for (; i < length && message[i] != ' ' && digits < 14; ++i) {
    if (message[i] >= '0' && message[i] <= '9') out[digits++] = message[i];
  }
  out[digits] = '\0';
  return digits == 11 || digits == 14;
}

}  // namespace

int CalculaRateioItens(Command* command, sqlite3* db);

BOOL CmdAbreCupom::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  char address[sizeof(m_cEndereco) + 1];
  size_t length = 0;
  for (size_t i = 0; i < FieldLength(m_cEndereco); ++i)
    if (m_cEndereco[i] != '\'') address[length++] = m_cEndereco[i];
  DbStatement insert(
      db,
      "INSERT INTO cupom_fiscal (cont_coo, cont_ccf, cont_crz, "
      "data_hora_emissao, cpf_cnpj_consumidor, nome_consumidor, "
      "endereco_consumidor, assinatura_documento, valor_subtotal, "
      "valor_total, tipo_desconto, valor_desconto, tipo_acrescimo, "
      "valor_acrescimo, valor_canc_acrescimo, valor_troco, "
      "texto_suplementar, id_cancelado, id_cupom_adicional, perc_acrescimo, "
      "perc_desconto, texto_complementar, chave_cupom) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ' ', 0, 0, 'V', 0, 'V', 0, 0, 0, ' ', "
      "'N', 'N', 0, 0, ' ', ' ')");
  insert.Int(fd->Contador_Get(COUNTER_COO))
      .Int(fd->Contador_Get(COUNTER_CCF))
      .Int(static_cast<int64_t>(fd->Contador_Get(COUNTER_CRZ)) + 1)
      .DateTime(m_dtExecStart)
      .Text(m_cCPF, FieldLength(m_cCPF))
      .Text(m_cNomeCliente, FieldLength(m_cNomeCliente))
      .Text(address, length);
  ExecuteLogged(this, insert);
  return 1;
}

BOOL CmdVendeItem::DBLogger(sqlite3* db) {
  m_cDescricao[sizeof(m_cDescricao) - 1] = '\0';
  ReplaceQuotes(m_cDescricao, FieldLength(m_cDescricao), '`');
  return LogSaleItem(this, db, m_cCodigo, m_cDescricao, m_sSitTrib,
                     m_cUnidMedida, m_iCasasQuant, m_iCasasValor,
                     m_cTipoCalculo);
}

BOOL CmdVendeItemDetalhado::DBLogger(sqlite3* db) {
  char code[sizeof(m_cCodigo) + 1] = {};
  char description[sizeof(m_cDescricao) + 1] = {};
  char unit[sizeof(m_cUnidMedida) + 1] = {};
  memcpy(code, m_cCodigo, FieldLength(m_cCodigo));
  memcpy(description, m_cDescricao, FieldLength(m_cDescricao));
  memcpy(unit, m_cUnidMedida, FieldLength(m_cUnidMedida));
  return LogSaleItem(this, db, code, description, m_sSitTrib, unit,
                     m_iCasasQuant, m_iCasasValor, m_cTipoCalculo);
}

BOOL CmdCancelaItem::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  DbStatement update(
      db, fd->Cupom_GetTipoCupom() == CUPOM_FISCAL
              ? "UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo SET "
                "id_cancelado = 'S' where cont_coo = ? and seq_item = ?"
              : "UPDATE item_cupom_nf SET id_cancelado = 'S' "
                "where cont_coo = ? and seq_item = ?");
  update.Int(fd->Contador_Get(COUNTER_COO)).Int(m_iSeqItem);
  ExecuteLogged(this, update);
  return 1;
}

BOOL CmdEfetuaPagamento::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  InsertPayment(this, db, fd->Contador_Get(COUNTER_COO),
                fd->Contador_Get(COUNTER_GNF), m_Valor, m_iNrParcelas,
                m_cInfoAdic, FieldLength(m_cInfoAdic), m_iIndicePagto);
  return 1;
}

BOOL CmdFechaCupom::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  const int coo = fd->Contador_Get(COUNTER_COO);

  char signature[64] = {};
  FiscalDataController::AssinaturaDigital_GetBase64(
      signature, m_sAssinaturaDigitalDocumento);
  signature[sizeof(signature) - 1] = '\0';

  const size_t message_length = FieldLength(m_cMsgPromocional);
  char message[sizeof(m_cMsgPromocional)];
  memcpy(message, m_cMsgPromocional, message_length);
  char document[16];
  const bool has_document =
      ConsumerDocument(message, message_length, document);
  ReplaceQuotes(message, message_length, ' ');

  char application[1501] = {};
  const char* id = fd->DadosPDV_GetIdAplicativo(application,
                                                sizeof(application));
  size_t application_length = id == nullptr ? 0 : strlen(application);
  ReplaceQuotes(application, application_length, ' ');
  char key[1501] = {};
  const char* k = fd->CFe_GetChaveDeBusca(key, sizeof(key));
  size_t key_length = k == nullptr ? 0 : strlen(key);
  ReplaceQuotes(key, key_length, ' ');

  // [consumer document in the message][additional receipt asked for]
  static const char* const kClose[2][2] = {
      {"UPDATE cupom_fiscal SET assinatura_documento = ?, "
       "valor_subtotal = ?, valor_total = ?, valor_troco = ?, "
       "texto_suplementar = ?, texto_complementar = ?, chave_cupom = ? "
       "WHERE cont_coo = ?",
       "UPDATE cupom_fiscal SET assinatura_documento = ?, "
       "valor_subtotal = ?, valor_total = ?, valor_troco = ?, "
       "texto_suplementar = ?, texto_complementar = ?, chave_cupom = ?, "
       "id_cupom_adicional = 'S' WHERE cont_coo = ?"},
      {"UPDATE cupom_fiscal SET assinatura_documento = ?, "
       "valor_subtotal = ?, valor_total = ?, valor_troco = ?, "
       "cpf_cnpj_consumidor = ?, texto_suplementar = ?, "
       "texto_complementar = ?, chave_cupom = ? WHERE cont_coo = ?",
       "UPDATE cupom_fiscal SET assinatura_documento = ?, "
       "valor_subtotal = ?, valor_total = ?, valor_troco = ?, "
       "cpf_cnpj_consumidor = ?, texto_suplementar = ?, "
       "texto_complementar = ?, chave_cupom = ?, id_cupom_adicional = 'S' "
       "WHERE cont_coo = ?"}};
  DbStatement update(
      db, kClose[has_document ? 1 : 0][m_bImprimeCupomAdicional == 1 ? 1 : 0]);
  update.Text(signature)
      .Money(fd->Cupom_GetSubTotal())
      .Money(fd->Cupom_GetTotal())
      .Money(fd->Cupom_GetTroco());
  if (has_document) update.Text(document);
  update.Text(message, message_length)
      .Text(application, application_length)
      .Text(key, key_length)
      .Int(coo);
  ExecuteLogged(this, update);

  if (GetRatearSubtotal() == 1 &&
      (fd->Cupom_GetSTDescAplicado() == 1 || fd->Cupom_GetSTAcrAplicado() == 1))
    return CalculaRateioItens(this, db);
  return 1;
}

// Rewrites every item of the closed receipt (cancelled ones too) with its
// share of the subtotal discount or surcharge; 0, writing nothing, when the
// model cannot spread it.
int CalculaRateioItens(Command* command, sqlite3* db) {
  // One receipt copy for the whole process (the replay is not reentrant),
  // so closing many receipts does not allocate a receipt each time.
  static std::unique_ptr<Cupom> spread;
  if (!spread) spread.reset(new Cupom);
  FiscalDataController* fd = Model(command);
  if (fd->Cupom_GetRateioPorItem(spread.get()) == 0) return 0;
  const int coo = fd->Contador_Get(COUNTER_COO);
  const int items = spread->GetQuantidadeDeItens();
  for (int i = 0; i < items; ++i) {
    UpdateItemRow(
        command, db, coo, i + 1,
        "UPDATE item_cupom_fiscal SET tipo_acrescimo = 'V', "
        "perc_acrescimo = 0, valor_acrescimo = ?, tipo_desconto = 'V', "
        "perc_desconto = 0, valor_desconto = ?, valor_total = ? WHERE "
        "num_sequencia = ? AND cont_coo = ? AND seq_item = ?",
        "UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo SET "
        "tipo_acrescimo = 'V', perc_acrescimo = 0, valor_acrescimo = ?, "
        "tipo_desconto = 'V', perc_desconto = 0, valor_desconto = ?, "
        "valor_total = ? WHERE cont_coo = ? AND seq_item = ?",
        [&](DbStatement& update) {
          update.Money(spread->GetItemValorAcr(i))
              .Money(spread->GetItemValorDesc(i))
              .Money(spread->GetItemValorTotal(i));
        });
  }
  return 1;
}

BOOL CmdCancelaCupom::DBLogger(sqlite3* db) {
  FD_TIPO_CUPOM type = Model(this)->Cupom_GetTipoCupom();
  if (!IsKnownType(type)) return 0;
  MarkDocumentCancelled(this, db, type == CUPOM_FISCAL, m_iCOO);
  if (type == COMPROVANTE_NAO_FISCAL) OutrosDocumentosDBLogger(this, db, "NC");
  return 1;
}

BOOL CmdCancelaCupomFiscalNfEmEmissao::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  FD_TIPO_CUPOM type = fd->Cupom_GetTipoCupom();
  if (!IsKnownType(type)) return 0;
  MarkDocumentCancelled(this, db, type == CUPOM_FISCAL,
                        fd->Contador_Get(COUNTER_COO));
  return 1;
}

BOOL CmdEfetuaDescAcresItem::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  FD_TIPO_CUPOM type = fd->Cupom_GetTipoCupom();
  if (!IsKnownType(type)) return 0;
  const bool fiscal = type == CUPOM_FISCAL;
  const int n = m_iNrItem != 0 ? m_iNrItem : fd->Cupom_GetQuantidadeDeItens();
  const int coo = fd->Contador_Get(COUNTER_COO);
  DbStatement update(db, kItemAdjustment[fiscal ? 1 : 0]
                                        [OperationIndex(m_eOperacao)]
                                        [KindIndex(m_eTipo)]);
  if (m_eTipo == PERCENTUAL) update.Text(PercentText(m_Valor.number[0]).c_str());
  update.Money(m_eOperacao == ACRESCIMO ? fd->Cupom_GetItemValorAcr(n - 1)
                                        : fd->Cupom_GetItemValorDesc(n - 1))
      .Int(coo)
      .Int(n);
  ExecuteLogged(this, update);
  UpdateItemTotal(this, db, fiscal, coo, n);
  return 1;
}

BOOL CmdCancelaDescAcresItem::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  FD_TIPO_CUPOM type = fd->Cupom_GetTipoCupom();
  if (!IsKnownType(type)) return 0;
  const bool fiscal = type == CUPOM_FISCAL;
  const int n = m_iNrItem;
  const int coo = fd->Contador_Get(COUNTER_COO);
  static const char* const kCancel[2][2] = {
      {"UPDATE item_cupom_nf SET valor_desconto = ? "
       "WHERE cont_coo = ? and seq_item = ?",
       "UPDATE item_cupom_nf SET valor_canc_acrescimo = valor_acrescimo, "
       "valor_acrescimo = 0 WHERE cont_coo = ? and seq_item = ?"},
      {"UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo SET "
       "valor_desconto = ? WHERE cont_coo = ? and seq_item = ?",
       "UPDATE item_cupom_fiscal INDEXED BY index_item_cf_coo SET "
       "valor_canc_acrescimo = valor_acrescimo, valor_acrescimo = 0 "
       "WHERE cont_coo = ? and seq_item = ?"}};
  DbStatement update(db,
                     kCancel[fiscal ? 1 : 0][OperationIndex(m_eOperacao)]);
  if (m_eOperacao != ACRESCIMO) update.Money(fd->Cupom_GetItemValorDesc(n - 1));
  update.Int(coo).Int(n);
  ExecuteLogged(this, update);
  UpdateItemTotal(this, db, fiscal, coo, n);
  return 1;
}

BOOL CmdEfetuaDescAcresSubtotal::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  FD_TIPO_CUPOM type = fd->Cupom_GetTipoCupom();
  if (!IsKnownType(type)) return 0;
  DbStatement update(db, kSubtotalAdjustment[type == CUPOM_FISCAL ? 1 : 0]
                                            [OperationIndex(m_eOperacao)]
                                            [KindIndex(m_eTipo)]);
  if (m_eTipo == PERCENTUAL) update.Text(PercentText(m_Valor.number[0]).c_str());
  update.Money(fd->Cupom_GetSTValorDescAcr())
      .Int(fd->Contador_Get(COUNTER_COO));
  ExecuteLogged(this, update);
  return 1;
}

BOOL CmdCancelaDescAcresSubtotal::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  FD_TIPO_CUPOM type = fd->Cupom_GetTipoCupom();
  if (!IsKnownType(type)) return 0;
  static const char* const kCancel[2][2] = {
      {"UPDATE cupom_nf SET valor_desconto = ? WHERE cont_coo = ?",
       "UPDATE cupom_nf SET valor_canc_acrescimo = valor_acrescimo, "
       "valor_acrescimo = ? WHERE cont_coo = ?"},
      {"UPDATE cupom_fiscal SET valor_desconto = ? WHERE cont_coo = ?",
       "UPDATE cupom_fiscal SET valor_canc_acrescimo = valor_acrescimo, "
       "valor_acrescimo = ? WHERE cont_coo = ?"}};
  DbStatement update(db, kCancel[type == CUPOM_FISCAL ? 1 : 0]
                                [OperationIndex(m_eOperacao)]);
  update.Money(fd->Cupom_GetSTValorDescAcr() -
               fd->Cupom_GetSTValorCanceladoDescAcr())
      .Int(fd->Contador_Get(COUNTER_COO));
  ExecuteLogged(this, update);
  return 1;
}
