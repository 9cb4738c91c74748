// Type-E identification records: the printer, file and period (E01), the
// taxpayer (E02), GT coding words (E05), currency symbols (E06),
// basic-software versions (E07) and the taxpayer CNPJ (E08).
#include <stdio.h>
#include <string.h>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "replay/db_statement.h"
#include "replay/input_file.h"
#include "reports/cotepe_manager.h"

using velqara::CotepeRow;

namespace {

// Blanks in place of a date-time, as the queries give for a null date; formataData turns them into
// eight blanks.
const char kNoDate[] = "                   ";

}  // namespace

// Builds one record from five lookups, appending the fields in layout order as each result
// arrives. WriteLine is the last step, so a failed lookup returns with the partial line unwritten.
// Moving a block moves its fields in the record.
void CotepeManager::TipoE01() {
  line_.Clear().Literal("E01").Text(nrFabricacao, 20).Blanks(1);

  // The printer's own row (the last one if several).
  char tipo[26] = "";
  char marca[51] = "";
  char modelo_ecf[51] = "";
  int num_caixa = 0;
  {
    DbStatement query(db,
                      "SELECT tipo, marca, modelo, ' ', num_caixa FROM "
                      "dados_ecf");
    while (query.Step()) {
      CotepeRow row(&query);
      // The values are copied into local buffers because they are used after the block, when the
      // statement no longer exists.
      velqara::CopyText(tipo, sizeof tipo, row.Text(0));
      velqara::CopyText(marca, sizeof marca, row.Text(1));
      velqara::CopyText(modelo_ecf, sizeof modelo_ecf, row.Text(2));
      // Index 4, because the constant ' ' in the SELECT takes index 3.
      num_caixa = row.Int(4);
    }
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select 1 - TipoE01");
      return;
    }
  }
  // An empty tipo, from a missing row or an empty column, falls back to the global one.
  line_.Text(tipo[0] != '\0' ? tipo : g_Tipo, 7)
      .Text(marca, 20)
      .Text(modelo_ecf, 20);

  {
    DbStatement query(db,
                      "SELECT versao, ifnull(data_hora_gravacao, "
                      "'                   ')                  FROM versao_sb"
                      "                  WHERE num_sequencia = (SELECT "
                      "MAX(num_sequencia) FROM versao_sb)");
    if (query.Step()) {
      line_.Text(query.ColumnText(0), 10)
          .formataData(query.ColumnText(1))
          .formataHora(query.ColumnText(1));
      // Runs the query to its end so that Failed() below covers the whole result; further rows add
      // nothing to the record.
      while (query.Step()) {
      }
    } else {
      // The widths of the version, date and time fields, 24 blanks in all, so the fields after
      // them stay in place.
      line_.Blanks(10 + 8 + 6);
    }
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select 2 - TipoE01");
      return;
    }
  }

  line_.Number(num_caixa, 3);
  if (!TaxpayerCnpj(&cnpj_, "Erro no select 3 - TipoE01")) return;
  line_.Number(cnpj_, 14).Text(comando, 3);

  {
    DbStatement query(db,
                      "SELECT MIN(cont_crz), MAX(cont_crz), MIN(data_movimento),"
                      " MAX(data_hora_emissao)                  FROM reducao_z"
                      "                  WHERE data_movimento >= ? AND "
                      "data_movimento <= ?");
    BindPeriod(&query);
    if (query.Step()) {
      CotepeRow row(&query);
      // An aggregate query without GROUP BY returns one row even when no reduction matches, with
      // nulls in it. An empty period therefore shows as a null minimum, not as a missing row; the
      // 16 blanks are the two dates of eight.
      if (row.Text(0) == nullptr) {
        line_.Number(0, 6).Number(0, 6).Blanks(16);
      } else {
        AppendShortCounter(row.Int(0));
        AppendShortCounter(row.Int(1));
        line_.formataData(row.Text(2)).formataData(row.Text(3));
      }
      while (query.Step()) {
      }
    }
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select 4 - TipoE01");
      return;
    }
  }

  line_.Text("02.00.02", 8)
      .Text(m_iVersaoAtoCotepe == 1 ? "AC1704 01.00.00" : "AC1704 02.00.00",
            15);
  WriteLine();
}

void CotepeManager::TipoE02() {
  // The grand total: the fiscal memory's Z reductions for an MF input, the
  // final counters otherwise.
  char gt[18] = "";
  {
    // The SQL depends on the input kind, but both forms return a single column. If the result is
    // null or the query yields nothing, gt stays empty and each user row below supplies its own
    // valor_gt.
    DbStatement query(db, strcmp(comando, "MF") == 0
                              ? "SELECT MAX(valor_gt) FROM reducao_z"
                              : "SELECT MAX(valor_gt) FROM "
                                "posicao_totalizadores_contadores");
    if (query.Step()) {
      const char* text = query.ColumnText(0);
      if (text != nullptr && strlen(text) < 19) {
        velqara::CopyText(gt, sizeof gt, text);
      }
    }
  }

  DbStatement query(db,
                    "SELECT cnpj, ie, razao_social, endereco,                  "
                    "ifnull(data_hora_gravacao, '                   '), "
                    "cont_cro, valor_gt                  FROM dados_usuario");
  while (query.Step()) {
    CotepeRow row(&query);
    // The registration's digits: punctuation goes before the field is cut.
    char ie[64];
    velqara::CopyText(ie, sizeof ie, row.Text(1));
    // Example: "123.456.789-012" has 15 characters. Cut to 14 first, it would lose its last digit;
    // cleaned first, its 12 digits fit and two blanks follow.
    CharRemove(ie, '.');
    CharRemove(ie, '-');

    StartRecord("E02");
    // LeadingNumber stops at the first character that is not a digit, so the CNPJ has to be stored
    // without punctuation: "12.345" would give 12.
    line_.Number(velqara::LeadingNumber(row.Text(0)), 14)
        .Text(ie, 14)
        .Text(row.Text(2), 40)
        .Text(row.Text(3), 120)
        .formataData(row.Text(4))
        .formataHora(row.Text(4));
    AppendShortCounter(row.Int(5));
    AppendCents(gt[0] != '\0' ? gt : row.Text(6), 18);
    line_.Number(1, 2);
    WriteLine();
  }
  if (query.Failed()) Velqara_GravaLog("Erro no select - TipoE02");
}

// DatedWords reads by position, so the SELECT has to give the date first and the word second. The
// width, 10 here and 4 for E06, cuts or pads the word.
void CotepeManager::TipoE05() {
  DatedWords("E05",
             "SELECT ifnull(data_hora_gravacao, '                   '), "
             "codificacao FROM codificacao_gt",
             10, "Erro no select 1 - TipoE05", "Erro no select 2 - TipoE05");
}

void CotepeManager::TipoE06() {
  DatedWords("E06",
             "SELECT ifnull(data_hora_gravacao, '                   '), "
             "simbolo_moeda FROM moeda",
             4, "Erro no select 1 - TipoE06", "Erro no select 2 - TipoE06");
}

void CotepeManager::DatedWords(const char* type, const char* sql, int width,
                               const char* cnpj_failure,
                               const char* failure) {
  // The CNPJ goes into the zero record as well, so without it nothing is written. The two messages
  // tell a failed lookup from a failed select in the log.
  if (!TaxpayerCnpj(&cnpj_, cnpj_failure)) return;
  DbStatement query(db, sql);
  bool any = false;
  while (query.Step()) {
    any = true;
    StartRecord(type);
    line_.Number(cnpj_, 14)
        .formataData(query.ColumnText(0))
        .formataHora(query.ColumnText(0))
        .Text(query.ColumnText(1), width);
    WriteLine();
  }
  if (query.Failed()) {
    Velqara_GravaLog(failure);
    return;
  }
  // An empty table still gives one record with the CNPJ; the blanks cover date, time and word, 24
  // for E05 and 18 for E06.
  if (!any) {
    StartRecord(type);
    line_.Number(cnpj_, 14).Blanks(8 + 6 + width);
    WriteLine();
  }
}

// Lists the stored versions, one record for each row, whereas E01 shows only the one with the
// highest sequence number.
void CotepeManager::TipoE07() {
  DbStatement query(db,
                    "SELECT versao, ifnull(data_hora_gravacao, "
                    "'                   ') FROM versao_sb");
  bool any = false;
  while (query.Step()) {
    any = true;
    StartRecord("E07");
    line_.Text(query.ColumnText(0), 10).formataData(query.ColumnText(1));
    WriteLine();
  }
  if (query.Failed()) {
    Velqara_GravaLog("Erro no select - TipoE07");
    return;
  }
  if (!any) {
    StartRecord("E07");
    // Same widths as a version row: ten for the version, eight for the date.
    line_.Blanks(10).formataData(kNoDate);
    WriteLine();
  }
}

void CotepeManager::TipoE08() {
  if (!TaxpayerCnpj(&cnpj_, "Erro no select - TipoE08")) return;
  StartRecord("E08");
  line_.Number(cnpj_, 14).Blanks(20);
  WriteLine();
}

// A constant record of blanks and zeros; no query is involved.
void CotepeManager::TipoE03() {
  StartRecord("E03");
  line_.Number(0, 2).Blanks(14).Number(0, 14).Number(0, 14).Number(0, 18);
  WriteLine();
}

void CotepeManager::TipoE04() {
  // With m_bCAT52 set the file has no E04 record at all, not even a zero one.
  if (m_bCAT52) return;
  StartRecord("E04");
  AppendUser();
  line_.Blanks(14).Number(0, 14).Number(0, 14).Number(0, 6).Number(0, 18);
  WriteLine();
}
