// Type-E records of the documents of the period's movement days: fiscal
// receipts (E14), their items (E15) and the other documents (E16). A
// document belongs to the period through the Z reduction that closes its
// day.
#include <stdio.h>
#include <string.h>

#include "foundation/log.h"
#include "replay/db_statement.h"
#include "reports/cotepe_manager.h"

using velqara::CotepeRow;

void CotepeManager::TipoE14() {
  DbStatement query(
      db,
      "SELECT cupom.cont_ccf, cupom.cont_coo, cupom.data_hora_emissao, "
      "cupom.valor_subtotal, cupom.valor_desconto,                  "
      "cupom.valor_acrescimo, cupom.valor_total, cupom.id_cancelado, "
      "cupom.valor_canc_acrescimo, SUBSTR(cupom.nome_consumidor, 0, 40),"
      "                  cupom.cpf_cnpj_consumidor, cupom.tipo_acrescimo, "
      "cupom.tipo_desconto, cupom.perc_desconto, cupom.perc_acrescimo, "
      "\t\t\t\t cupom.texto_suplementar, cupom.texto_complementar, "
      "cupom.assinatura_documento                  FROM cupom_fiscal AS cupom "
      "INNER JOIN reducao_z AS reducao USING(cont_crz)                  WHERE "
      "reducao.data_movimento >= ? AND reducao.data_movimento <= ?"
      "                  ORDER BY cupom.cont_ccf");
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE14, ZeroLine(),
            "Erro no select - TipoE14");
}

void CotepeManager::RowE14(const CotepeRow& row) {
  // The discount and surcharge are given as values.
  const char* value_kind = row.empty() ? " " : "V";
  AppendReceipt("E14", row, value_kind, value_kind);
  if (m_iVersaoAtoCotepe == 2 && !m_bCAT52) {
    char text[1100];
    velqara::CopyText(text, sizeof text, row.Text(15));
    line_.Text(velqara::CharRemoveNonAscii(text), 560);
    velqara::CopyText(text, sizeof text, row.Text(16));
    line_.Text(velqara::CharRemoveNonAscii(text), 84).Text(row.Text(17), 44);
  }
  WriteLine();
}

void CotepeManager::AppendReceipt(const char* type, const CotepeRow& row,
                                  const char* discount_kind,
                                  const char* surcharge_kind) {
  int64_t discount = velqara::MoneyCents(row.Text(4));
  int64_t surcharge = velqara::MoneyCents(row.Text(5));
  // A: the surcharge is not zero; D: only the discount; else a blank.
  const char* indicator = surcharge != 0 ? "A" : discount != 0 ? "D" : " ";
  StartRecord(type);
  AppendUser();
  AppendLongCounter(row.Int(0));
  AppendLongCounter(row.Int(1));
  line_.formataData(row.Text(2));
  AppendCents(row.Text(3), 14);
  line_.Number(discount, 13)
      .Flag(discount_kind)
      .Number(surcharge, 13)
      .Flag(surcharge_kind);
  AppendCents(row.Text(6), 14);
  line_.Flag(row.Text(7));
  AppendCents(row.Text(8), 13);
  line_.Text(indicator, 1)
      .Text(row.Text(9), 40)
      .Number(velqara::LeadingNumber(row.Text(10)), 14);
}

void CotepeManager::TipoE15() {
  DbStatement query(
      db,
      "SELECT item.cont_coo, cupom.cont_ccf, item.seq_item, item.cod_item, "
      "SUBSTR(item.descricao, 0, 100),                  item.quantidade, "
      "item.un_medida, item.valor_unitario, item.valor_desconto, "
      "item.valor_acrescimo,                  item.valor_total, item.aliquota, "
      "item.id_cancelado, item.valor_canc_acrescimo, "
      "item.id_arred_trunc_valor,                  "
      "item.casas_decimais_quantidade, item.casas_decimais_valor, "
      "item.perc_acrescimo, item.perc_desconto                  FROM "
      "cupom_fiscal AS cupom INNER JOIN item_cupom_fiscal AS item USING "
      "(cont_coo) INNER JOIN reducao_z AS reducao USING(cont_crz)"
      "                  WHERE reducao.data_movimento >=  ?"
      "                  AND reducao.data_movimento <= ?"
      "                  ORDER BY cupom.cont_ccf, item.seq_item");
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE15, ZeroLine(),
            "Erro no select - TipoE15");
}

void CotepeManager::RowE15(const CotepeRow& row) {
  using velqara::ParseDouble;
  using velqara::RoundInteger;
  int quantity_decimals = row.Int(15);
  int value_decimals = row.Int(16);
  double quantity_scale = quantity_decimals == 3 ? 1000.0 : 100.0;
  double value_scale = value_decimals == 3 ? 1000.0 : 100.0;
  StartRecord("E15");
  AppendUser();
  AppendLongCounter(row.Int(0));
  AppendLongCounter(row.Int(1));
  line_.Number(row.Int(2) % 1000000, 3)
      .Text(row.Text(3), 14)
      .Text(row.Text(4), 100)
      .Number(RoundInteger(ParseDouble(row.Text(5)) * quantity_scale), 7)
      .Text(row.Text(6), 3)
      .Number(RoundInteger(ParseDouble(row.Text(7)) * value_scale), 8)
      .Number(RoundInteger(ParseDouble(row.Text(8)) * 100), 8)
      .Number(RoundInteger(ParseDouble(row.Text(9)) * 100), 8);
  AppendCents(row.Text(10), 14);
  line_.TextWithout(row.Text(11), '.', 7).Flag(row.Text(12)).Number(0, 7).Number(0, 13);
  AppendCents(row.Text(13), 13);
  line_.Flag(row.Text(14)).Number(quantity_decimals, 1).Number(value_decimals,
                                                                1);
  WriteLine();
}

// A document other than a Z reduction keeps the CRZ counter as it stood
// when it was issued: the Z reduction before its day while the day is open,
// that day's own one when it comes after the day's Z reduction. It belongs
// to the reduction it names when the database holds that one, else to the
// next, which closes its day: a database of some days only holds the
// reductions of those days, and the documents of their movements.
void CotepeManager::TipoE16() {
  DbStatement query(
      db,
      "SELECT outros.cont_coo, outros.cont_gnf, outros.cont_grg, "
      "outros.cont_cdc, outros.cont_crz, outros.id_tipo_documento, "
      "outros.data_hora_fim_emissao                  FROM outros_documentos "
      "AS outros INNER JOIN reducao_z AS reducao ON reducao.cont_crz = "
      "CASE WHEN outros.id_tipo_documento = 'RZ' OR EXISTS(SELECT 1 FROM "
      "reducao_z AS named WHERE named.cont_crz = outros.cont_crz) "
      "THEN outros.cont_crz ELSE outros.cont_crz + 1 END"
      "                  WHERE reducao.data_movimento >= ?"
      "                  AND reducao.data_movimento <= ?"
      "                  ORDER BY outros.cont_coo");
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE16, ZeroLine(),
            "Erro no select - TipoE16");
}

void CotepeManager::RowE16(const CotepeRow& row) {
  const char* type = row.Text(5) != nullptr ? row.Text(5) : "";
  bool with_gnf = strcmp(type, "CN") == 0 || strcmp(type, "RG") == 0 ||
                  strcmp(type, "CC") == 0 || strcmp(type, "NC") == 0;
  StartRecord("E16");
  AppendUser();
  AppendLongCounter(row.Int(0));
  AppendLongCounter(with_gnf ? row.Int(1) : 0);
  AppendLongCounter(strcmp(type, "RG") == 0 ? row.Int(2) : 0);
  line_.Number(strcmp(type, "CC") == 0 ? row.Int(3) : 0, 4);
  AppendShortCounter(strcmp(type, "RZ") == 0 ? row.Int(4) : 0);
  line_.Text(type, 2).formataData(row.Text(6)).formataHora(row.Text(6));
  WriteLine();
}
