// Type-E records of the fiscal memory: technical interventions (E09),
// journal issues (E10), counters and grand total (E11), the period's Z
// reductions (E12) and their totalizers (E13), and basic-software change
// attempts (E22).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "replay/db_statement.h"
#include "reports/cotepe_manager.h"

using velqara::CotepeRow;

// The query has no period bounds, so the interventions of the whole table are exported in counter
// order, whatever period the other records cover. A null date is read as blanks, which gives blank
// date and time fields of the usual width.
void CotepeManager::TipoE09() {
  DbStatement query(db,
                    "SELECT cont_cro, ifnull(data_hora_intervencao, "
                    "'                   '), id_perda_dados_mt, "
                    "id_tipo_intervencao, \t\t\t\t cont_crz, cont_coo"
                    "                  FROM intervencao                  "
                    "ORDER BY cont_cro");
  WriteRows(&query, &CotepeManager::RowE09, ZeroLine(),
            "Erro no select - TipoE09");
}

void CotepeManager::RowE09(const CotepeRow& row) {
  StartRecord("E09");
  AppendShortCounter(row.Int(0));
  line_.formataData(row.Text(1)).formataHora(row.Text(1)).Flag(row.Text(2));
  // These three fields belong to version 2 of the layout; for another version the record ends with
  // the flag above.
  if (m_iVersaoAtoCotepe == 2) {
    const char* kind = row.Text(3);
    // A kind starting with 'T' is written as "F"; another one keeps its first character and a null
    // becomes a blank. The remainders hold the counters to their widths: 12345 % 10000 gives 2345,
    // while the full value would be wider than the field and the line would no longer fit.
    line_.Flag(kind != nullptr && kind[0] == 'T' ? "F" : kind)
        .Number(row.Int(4) % 10000, 4)
        .Number(row.Int(5) % 1000000000, 9);
  }
  WriteLine();
}

void CotepeManager::TipoE10() {
  // RowE10 writes cnpj_, so the lookup has to come before WriteRows; when it fails, no E10 is
  // attempted.
  if (!TaxpayerCnpj(&cnpj_, "Erro no select 1 - TipoE10")) return;
  DbStatement query(db,
                    "SELECT cont_cfd, ifnull(data_hora_emissao, "
                    "'                   '), coo_inicial, coo_final"
                    "                  FROM fita_detalhe                  "
                    "WHERE data_hora_emissao >= ? AND data_hora_emissao <= ?"
                    "                  ORDER BY cont_cfd");
  // Journals are chosen by their own issue date, unlike the Z reductions, which are chosen by
  // movement date.
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE10, ZeroLine(),
            "Erro no select 2 - TipoE10");
}

void CotepeManager::RowE10(const CotepeRow& row) {
  StartRecord("E10");
  AppendShortCounter(row.Int(0));
  line_.formataData(row.Text(1));
  AppendLongCounter(row.Int(2));
  AppendLongCounter(row.Int(3));
  // The zero line carries fourteen zeros here although cnpj_ is already filled; only a real
  // journal row shows the taxpayer's number.
  line_.Number(row.empty() ? 0 : cnpj_, 14);
  WriteLine();
}

// Builds the record in two steps: the counters from the table row (or zeros), then the time stamp.
// WriteLine stands after both, so a failed query logs and leaves without writing an E11.
void CotepeManager::TipoE11() {
  DbStatement query(db,
                    "SELECT cont_crz, cont_cro, cont_coo, cont_gnf, cont_ccf, "
                    "cont_grg, cont_cfd, valor_gt                  FROM "
                    "posicao_totalizadores_contadores");
  StartRecord("E11");
  bool any = false;
  while (query.Step()) {
    any = true;
    CotepeRow row(&query);
    StartRecord("E11");
    AppendShortCounter(row.Int(0));
    AppendShortCounter(row.Int(1));
    AppendLongCounter(row.Int(2));
    AppendLongCounter(row.Int(3));
    AppendLongCounter(row.Int(4));
    // These constant zeros have no column in the query. They keep the later counters at their
    // positions in the record.
    line_.Number(0, 6).Number(0, 6);
    AppendLongCounter(row.Int(5));
    line_.Number(0, 6);
    AppendShortCounter(row.Int(6));
    AppendCents(row.Text(7), 18);
  }
  if (query.Failed()) {
    Velqara_GravaLog("Erro no select - TipoE11");
    return;
  }
  // Repeats the row layout with zeros, field for field. A width changed in the loop has to be
  // changed here too, or the grand total and the stamp move to other columns when the table is
  // empty.
  if (!any) {
    line_.Number(0, 6).Number(0, 6);
    AppendLongCounter(0);
    AppendLongCounter(0);
    AppendLongCounter(0);
    line_.Number(0, 6).Number(0, 6);
    AppendLongCounter(0);
    line_.Number(0, 6).Number(0, 6).Number(0, 18);
  }
  struct tm now;
  // With no clock reading the structure is zeroed, and the year and month offsets below turn that
  // into the stamp 19000100000000.
  if (!velqara::ClockLocalNow(&now)) memset(&now, 0, sizeof now);
  char stamp[32];
  // The remainders bound each part to its digits, so the stamp is always 14 characters and fills
  // its field exactly.
  snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d",
           (now.tm_year + 1900) % 10000, (now.tm_mon + 1) % 100,
           now.tm_mday % 100, now.tm_hour % 100, now.tm_min % 100,
           now.tm_sec % 100);
  line_.Text(stamp, 14);
  WriteLine();
}

// Selects by movement date, so a reduction issued after midnight still counts for the day it
// closes. RowE12 writes both dates.
void CotepeManager::TipoE12() {
  DbStatement query(db,
                    "SELECT cont_crz, cont_coo, cont_cro, "
                    "ifnull(data_movimento, '                   '),"
                    "                  ifnull(data_hora_emissao, "
                    "'                   '), valor_vb                  FROM "
                    "reducao_z                  WHERE data_movimento >= ?"
                    "                  AND data_movimento <= ?"
                    "                  ORDER BY cont_crz, cont_cro");
  BindPeriod(&query);
  WriteRows(&query, &CotepeManager::RowE12, ZeroLine(),
            "Erro no select - TipoE12");
}

void CotepeManager::RowE12(const CotepeRow& row) {
  StartRecord("E12");
  AppendUser();
  AppendShortCounter(row.Int(0));
  AppendLongCounter(row.Int(1));
  AppendShortCounter(row.Int(2));
  line_.formataData(row.Text(3))
      .formataData(row.Text(4))
      .formataHora(row.Text(4));
  AppendCents(row.Text(5), 14);
  // The "S" marks a real reduction; the zero line has a blank in its place.
  line_.Text(row.empty() ? "" : "S", 1);
  WriteLine();
}

// Works in two passes: first one record per distinct fiscal totalizer row, then one "OPNF" record
// per reduction with the sum of its non-fiscal totalizers. The OPNF records therefore follow all
// the fiscal ones instead of standing beside their own reduction. A failure in the first pass
// skips the second.
void CotepeManager::TipoE13() {
  {
    // Within a reduction: ICMS rates (third character T), then ISS rates
    // (S), then every other fiscal totalizer.
    DbStatement query(
        db,
        "SELECT totalizador.cont_crz as CRZ, totalizador.totalizador as TOT, "
        "totalizador.valor_base_calculo as VAL, '0' as ORD FROM "
        "totalizador_reducao AS totalizador INNER JOIN reducao_z AS reducao "
        "USING(cont_crz) WHERE reducao.data_movimento >= ? AND "
        "reducao.data_movimento <= ? AND id_fiscal = 'S' AND "
        "SUBSTR(totalizador.totalizador, 3, 1) == 'T' "
        "UNION "
        "SELECT totalizador.cont_crz as CRZ, totalizador.totalizador as TOT, "
        "totalizador.valor_base_calculo as VAL, '1' as ORD FROM "
        "totalizador_reducao AS totalizador INNER JOIN reducao_z AS reducao "
        "USING(cont_crz) WHERE reducao.data_movimento >= ? AND "
        "reducao.data_movimento <= ? AND id_fiscal = 'S' AND "
        "SUBSTR(totalizador.totalizador, 3, 1) == 'S' "
        "UNION "
        "SELECT totalizador.cont_crz as CRZ, totalizador.totalizador as TOT, "
        "totalizador.valor_base_calculo as VAL, '2' as ORD FROM "
        "totalizador_reducao AS totalizador INNER JOIN reducao_z AS reducao "
        "USING(cont_crz) WHERE reducao.data_movimento >= ? AND "
        "reducao.data_movimento <= ? AND id_fiscal = 'S' AND "
        "(SUBSTR(totalizador.totalizador, 3, 1) <> 'S' AND "
        "SUBSTR(totalizador.totalizador, 3, 1) <> 'T') "
        "ORDER BY CRZ, ORD");
    // Each of the three SELECTs joined by UNION has its own pair of date placeholders, so the
    // period is bound three times. Another branch in the query needs another call.
    BindPeriod(&query);
    BindPeriod(&query);
    BindPeriod(&query);
    if (!WriteRows(&query, &CotepeManager::RowE13, ZeroLine(),
                   "Erro no select 1 - TipoE13")) {
      return;
    }
  }
  DbStatement query(db,
                    "SELECT totalizador.cont_crz, 'OPNF', "
                    "SUM(totalizador.valor_base_calculo)                  FROM "
                    "totalizador_reducao AS totalizador INNER JOIN reducao_z "
                    "AS reducao USING(cont_crz)                  WHERE "
                    "reducao.data_movimento >= ? AND reducao.data_movimento "
                    "<= ? AND id_fiscal = 'N'                  GROUP BY "
                    "totalizador.cont_crz");
  BindPeriod(&query);
  // GROUP BY returns no row at all when the period has no non-fiscal totalizer, and this flag is
  // how the method notices that.
  bool any = false;
  while (query.Step()) {
    any = true;
    RowE13(CotepeRow(&query));
  }
  if (query.Failed()) {
    Velqara_GravaLog("Erro no select 2 - TipoE13");
    return;
  }
  if (!any) {
    StartRecord("E13");
    AppendUser();
    // Written by hand because RowE13 with an empty row would leave the name blank, and this record
    // has to keep "OPNF".
    line_.Number(0, 6).Text("OPNF", 7).Number(0, 13);
    WriteLine();
  }
}

void CotepeManager::RowE13(const CotepeRow& row) {
  StartRecord("E13");
  AppendUser();
  AppendShortCounter(row.Int(0));
  // The point is dropped before the width is applied: "01T18.00" becomes "01T1800", exactly seven
  // characters.
  line_.TextWithout(row.Text(1), '.', 7);
  AppendCents(row.Text(2), 13);
  WriteLine();
}

void CotepeManager::TipoE22() {
  // The columns are read by position (0 and 2), so the result depends on the column order of the
  // table.
  DbStatement query(db, "SELECT * FROM tentativas_sb");
  // There is no zero line for this type: an empty table adds no E22 record.
  while (query.Step()) {
    CotepeRow row(&query);
    line_.Clear()
        .Literal("E22")
        .Text(nrFabricacao, 20)
        .Text(modelo, 20)
        .Number(row.Int(0), 4)
        .formataData(row.Text(2));
    WriteLine();
  }
  if (query.Failed()) Velqara_GravaLog("Erro no select - TipoE22");
}
