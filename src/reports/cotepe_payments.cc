// Type-E records of non-fiscal totals and payments: non-fiscal totalizers
// (E17) and payment-method totals (E18) of each reduction, non-fiscal
// receipts (E19) and their items (E20), and the payments of every receipt
// (E21).
#include <stdio.h>
#include <string.h>

#include "foundation/log.h"
#include "replay/db_statement.h"
#include "reports/cotepe_manager.h"

using velqara::CotepeRow;

// The period is tested on the movement date of the reduction, with both ends included. The inner
// join on cont_crz drops totalizers that have no reduction row, and id_fiscal = 'N' keeps the
// non-fiscal ones.
void CotepeManager::TipoE17() {
  DbStatement query(
      db,
      "SELECT totalizador.cont_crz, SUBSTR(totalizador.totalizador, 0, 15), "
      "totalizador.valor_base_calculo                  FROM "
      "totalizador_reducao AS totalizador INNER JOIN reducao_z AS reducao "
      "USING(cont_crz)                  WHERE reducao.data_movimento >= ?"
      "                  AND reducao.data_movimento <= ?"
      "                  AND id_fiscal = 'N'                  ORDER BY "
      "totalizador.cont_crz, totalizador.totalizador");
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE17, ZeroLine(),
            "Erro no select - TipoE");
}

// The column numbers follow the SELECT order of TipoE17, so the two must change together. The line
// has a fixed length of 44 + 2 + 6 + 15 + 13 = 80 characters. It also serves the empty row, where
// the prefix still carries the serial number and model.
void CotepeManager::RowE17(const CotepeRow& row) {
  StartRecord("E17");
  AppendUser();
  AppendShortCounter(row.Int(0));
  line_.Text(row.Text(1), 15);
  AppendCents(row.Text(2), 13);
  WriteLine();
}

// BETWEEN includes both ends, as the paired comparisons in the other queries do. NOCASE makes
// names that differ only in ASCII letter case sort together within a reduction.
void CotepeManager::TipoE18() {
  DbStatement query(
      db,
      "SELECT pagamento.cont_crz, pagamento.descricao_meio_pagamento, "
      "pagamento.valor_acumulado                   FROM "
      "meio_pagamento_reducao AS pagamento INNER JOIN reducao_z AS reducao "
      "USING(cont_crz)                  WHERE reducao.data_movimento BETWEEN "
      "? AND ?                  ORDER BY pagamento.cont_crz, "
      "pagamento.descricao_meio_pagamento COLLATE NOCASE");
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE18, ZeroLine(),
            "Erro no select - TipoE18");
}

// Same widths as E17, 80 characters in all, with the payment method's name in the 15-character
// field.
void CotepeManager::RowE18(const CotepeRow& row) {
  StartRecord("E18");
  AppendUser();
  AppendShortCounter(row.Int(0));
  // Rounded to cents, unlike the other amounts.
  line_.Text(row.Text(1), 15).Number(velqara::RoundedCents(row.Text(2)), 13);
  WriteLine();
}

// Columns 0 to 10 must stay in the order AppendReceipt reads them; the two kinds are placed after
// them as 11 and 12. A missing issue date becomes a text of blanks, so the row is still written.
// Receipts are chosen by the date of their reduction, not by their own issue date.
void CotepeManager::TipoE19() {
  DbStatement query(
      db,
      "SELECT cupom.cont_coo, cupom.cont_gnf, ifnull(cupom.data_hora_emissao, "
      "'                   '),                  cupom.valor_subtotal, "
      "cupom.valor_desconto, cupom.valor_acrescimo,                  "
      "cupom.valor_total_cupom, cupom.id_cancelado, "
      "cupom.valor_canc_acrescimo, cupom.nome_consumidor,                  "
      "cupom.cpf_cnpj_consumidor, cupom.tipo_acrescimo, cupom.tipo_desconto"
      "                  FROM cupom_nf AS cupom INNER JOIN reducao_z AS "
      "reducao USING(cont_crz)                  WHERE reducao.data_movimento "
      ">= ? AND reducao.data_movimento <= ? order by cupom.cont_gnf");
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE19, ZeroLine(),
            "Erro no select - TipoE19");
}

void CotepeManager::RowE19(const CotepeRow& row) {
  // The indexes run backwards on purpose: AppendReceipt takes the discount kind first, but the
  // query returns the surcharge kind in column 11 and the discount kind in column 12.
  AppendReceipt("E19", row, row.Text(12), row.Text(11));
  WriteLine();
}

// The item table holds only an index, so the description comes from the totalizer with the same
// num_indice. As the joins are inner, an item whose index has no totalizer is left out, and two
// totalizers sharing an index would list the item twice. Sorting by GNF and then by item number
// keeps the items of a receipt together.
void CotepeManager::TipoE20() {
  DbStatement query(
      db,
      "SELECT cupom.cont_coo, cupom.cont_gnf, item.seq_item, "
      "totalizador.descricao, item.valor_total,                  "
      "item.valor_desconto, item.valor_acrescimo, item.valor_total_liquido, "
      "item.id_cancelado, item.valor_canc_acrescimo                  FROM "
      "cupom_nf AS cupom INNER JOIN item_cupom_nf AS item USING (cont_coo)"
      "                  INNER JOIN totalizador_nao_fiscal AS totalizador ON "
      "(item.indice_totalizador_nf = totalizador.num_indice)"
      "                  INNER JOIN reducao_z AS reducao ON(cupom.cont_crz = "
      "reducao.cont_crz)                  WHERE reducao.data_movimento >= ? "
      "AND reducao.data_movimento <= ? order by cupom.cont_gnf, "
      "item.seq_item");
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE20, ZeroLine(),
            "Erro no select - TipoE20");
}

void CotepeManager::RowE20(const CotepeRow& row) {
  StartRecord("E20");
  AppendUser();
  // COO and GNF are cut modulo the layout's width, so they always fit.
  AppendLongCounter(row.Int(0));
  AppendLongCounter(row.Int(1));
  // The item number is not reduced: item 999 fits the three digits, while item 1000 makes
  // WriteLine refuse the line and the run return 6.
  line_.Number(row.Int(2), 3).Text(row.Text(3), 15);
  AppendCents(row.Text(4), 13);
  AppendCents(row.Text(5), 13);
  AppendCents(row.Text(6), 13);
  AppendCents(row.Text(7), 13);
  line_.Flag(row.Text(8));
  AppendCents(row.Text(9), 13);
  WriteLine();
}

// The first half reads payments of fiscal receipts and the second those of non-fiscal ones, each
// filling the counter it lacks with zeros. UNION ALL matters: a plain UNION would merge two equal
// payments on one receipt, such as two of 10.00 by the same method. The final ORDER BY covers both
// halves, so the two kinds are interleaved by COO.
void CotepeManager::TipoE21() {
  DbStatement query(
      db,
      "SELECT cupom.cont_coo, cupom.cont_ccf, '000000000', "
      "meiopagamento.descricao,                  pagamento.valor_pagamento, "
      "pagamento.id_estornado, pagamento.valor_estornado                  FROM "
      "pagamento_cupom AS pagamento INNER JOIN cupom_fiscal AS cupom USING "
      "(cont_coo)                  INNER JOIN meio_pagamento AS meiopagamento "
      "ON (pagamento.indice_meio_pagamento = meiopagamento.num_indice)"
      "                  INNER JOIN reducao_z AS reducao ON(cupom.cont_crz = "
      "reducao.cont_crz)                  WHERE reducao.data_movimento >= ? "
      "AND reducao.data_movimento <= ?"
      " UNION ALL "
      "SELECT cupom.cont_coo, '000000000', cupom.cont_gnf, "
      "meiopagamento.descricao,                  pagamento.valor_pagamento, "
      "pagamento.id_estornado, pagamento.valor_estornado                  FROM "
      "pagamento_cupom AS pagamento INNER JOIN cupom_nf AS cupom USING "
      "(cont_coo)                  INNER JOIN meio_pagamento AS meiopagamento "
      "ON (pagamento.indice_meio_pagamento = meiopagamento.num_indice)"
      "                  INNER JOIN reducao_z AS reducao ON(cupom.cont_crz = "
      "reducao.cont_crz)                  WHERE reducao.data_movimento >= ? "
      "AND reducao.data_movimento <= ?                  ORDER BY  "
      "cupom.cont_coo, meiopagamento.descricao");
  // Each half of the union has its own pair of period parameters, so the period is bound twice,
  // four values in all. With a single call the second half would have no bounds to match.
  BindPeriod(&query);
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE21, ZeroLine(),
            "Erro no select - TipoE21");
}

void CotepeManager::RowE21(const CotepeRow& row) {
  StartRecord("E21");
  AppendUser();
  // COO, CCF and GNF in that order. The constant '000000000' reads as the number 0, so the unused
  // counter takes the layout's width, six or nine digits, like the others.
  AppendLongCounter(row.Int(0));
  AppendLongCounter(row.Int(1));
  AppendLongCounter(row.Int(2));
  line_.Text(row.Text(3), 15);
  AppendCents(row.Text(4), 13);
  // The reversal flag stands between the paid and the reversed amount. The paid amount is written
  // as stored, with nothing subtracted for a reversal.
  line_.Flag(row.Text(5));
  AppendCents(row.Text(6), 13);
  WriteLine();
}
