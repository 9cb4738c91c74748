// The Sintegra records of one fiscal day of the printer: 60M (the Z
// reduction), 60A (base per tax code), 60D (items per product and tax code)
// and 60I (every item of every receipt).
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "foundation/c_conversions.h"
#include "foundation/financial.h"
#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "replay/db_statement.h"
#include "reports/sintegra_manager.h"

using velqara::CopyText;
using velqara::ParseDouble;
using velqara::sintegra::RemoveChars;
namespace sf = velqara::sintegra;

namespace {

// A stored amount ("10.5") as money; NULL or unreadable text gives 0.
Financial MoneyOf(const char* amount) {
  // A default Financial stands for zero and is what a NULL amount returns. The point becomes a
  // comma before the assignment because Financial takes its text with a decimal comma, so "10.5"
  // is handed over as "10,5".
  Financial value;
  if (amount == nullptr) return value;
  char work[64];
  CopyText(work, sizeof work, amount);
  CharReplace(work, '.', ',');
  value = work;
  return value;
}

// Whole cents of a money value, further decimals cut off.
int64_t CentsOf(const Financial& value) {
  // Dropping both separators leaves one run of digits, so a text such as "1.234,56" is read as
  // 123456.
  char text[64];
  value.ToString(text, sizeof text);
  RemoveChars(text, ".,");
  return velqara::LeadingNumber(text);
}

// Looks at the first byte alone, and a NULL flag counts as not cancelled.
bool Cancelled(const char* flag) { return flag != nullptr && flag[0] == 'S'; }

// The codes whose sales carry no ICMS base.
bool WithoutBase(const char* code) {
  // Expects the codes as ObterAliquota writes them and compares them whole. A rate such as "1700"
  // keeps its base, and so do "DESC" and "CANC".
  return strcmp(code, "F") == 0 || strcmp(code, "I") == 0 ||
         strcmp(code, "N") == 0 || strcmp(code, "ISS") == 0;
}

// The record's start: type, the day as yyyymmdd and the serial number.
void StartDaily(velqara::RecordLine* line, const char* type,
                RtcAbsoluteTime day, const char* serial, bool serial_right) {
  // The three parts always fill 31 characters (3 + 8 + 20), so the callers' remaining fields must
  // add up to 95. Clearing first matters because line_ is reused for one record after another.
  line->Clear().Literal(type);
  sf::Date(line, day, "yyyymmdd");
  if (serial_right) {
    sf::RightText(line, serial, 20);
  } else {
    sf::Text(line, serial, 20);
  }
}

}  // namespace

// Walks the CRZ range upwards and writes one 60M record per reduction, each followed at once by
// the 60A, 60D and 60I records of that reduction. A 0 from any step ends the walk, and
// geraSintegra then stops the run.
int SintegraManager::tipo60M() {
  int first = 0, last = 0;
  if (!CrzRange(&first, &last, "Erro no select CRZ - Tipo60M")) return 0;
  // The counter is 64 bits wide so that the loop still ends when last is the largest int; a 32-bit
  // counter would overflow on its final increment.
  for (int64_t crz64 = first; crz64 <= last; ++crz64) {
    const int crz = static_cast<int>(crz64);
    RtcAbsoluteTime day;
    bool dated = false;
    {
      DbStatement query(
          db, "SELECT data_movimento from reducao_z WHERE cont_crz = ?");
      query.Int(crz);
      // Step gives false both for a CRZ without a row and for a failed query, and either one stops
      // the run here.
      if (!query.Step()) {
        Velqara_GravaLog("Erro no select data_movimento - Tipo60M");
        return 0;
      }
      const char* text = query.ColumnText(0);
      // A NULL or unreadable date does not stop the run. It only leaves dated false, and the 60M
      // date field is then filled with zeros.
      dated = text != nullptr &&
              day.SetFromStr("YYYY-MM-DD hh:mm:ss", text) == 1;
      while (query.Step()) {
      }
    }

    int64_t coo_first = 0;
    {
      // The first COO is the lowest among fiscal receipts, non-fiscal receipts and other documents
      // of the reduction. A table without documents for this CRZ gives NULL, which the outer MIN
      // ignores.
      DbStatement query(
          db,
          "SELECT (SELECT MIN(minimo) FROM (SELECT MIN(cont_coo) AS minimo "
          "FROM cupom_fiscal WHERE cont_crz = ? UNION SELECT MIN(cont_coo) AS "
          "minimo FROM cupom_nf WHERE cont_crz = ? UNION SELECT MIN(cont_coo) "
          "AS minimo FROM outros_documentos WHERE cont_crz = ?)), (SELECT "
          "MAX(maximo) FROM (SELECT MAX(cont_coo) AS maximo FROM cupom_fiscal "
          "WHERE cont_crz = ? UNION SELECT MAX(cont_coo) AS maximo FROM "
          "cupom_nf WHERE cont_crz = ? UNION SELECT MAX(cont_coo) AS maximo "
          "FROM outros_documentos WHERE cont_crz = ?))");
      // The statement has six placeholders, one per inner SELECT, and all of them take the same
      // CRZ.
      for (int i = 0; i < 6; ++i) query.Int(crz);
      if (query.Step()) coo_first = query.ColumnInt(0);
      while (query.Step()) {
      }
    }

    // The last COO is the number stored on the reduction itself, not the highest one found among
    // the documents.
    int64_t coo_last = 0;
    {
      DbStatement query(db,
                        "SELECT cont_coo FROM reducao_z WHERE cont_crz = ?");
      query.Int(crz);
      if (query.Step()) coo_last = query.ColumnInt(0);
      // The first row has already been taken; stepping on to the end lets Failed below answer for
      // the whole query.
      while (query.Step()) {
      }
      if (query.Failed()) {
        Velqara_GravaLog("Erro no select 1 - Tipo60M");
        return 0;
      }
    }

    int rows = 0;
    int64_t crz_field = 0, cro = 0, vb = 0, gt = 0;
    {
      DbStatement query(db,
                        "SELECT cont_crz, cont_cro, valor_vb, valor_gt, "
                        "valor_base_iss, valor_desc_iss FROM reducao_z WHERE "
                        "cont_crz = ?");
      query.Int(crz);
      // Each row overwrites the values of the one before, so several rows for one CRZ would still
      // give a single 60M record, made from the last.
      while (query.Step()) {
        crz_field = query.ColumnInt(0);
        cro = query.ColumnInt(1);
        vb = velqara::MoneyCents(query.ColumnText(2));
        gt = velqara::MoneyCents(query.ColumnText(3));
        ++rows;
      }
      if (query.Failed()) {
        Velqara_GravaLog("Erro no select 2 - Tipo60M");
        return 0;
      }
    }
    if (rows == 0) continue;

    line_.Clear().Literal("60M");
    if (dated) {
      sf::Date(&line_, day, "yyyymmdd");
    } else {
      // Eight zeros hold the place of the missing date, so the fields after it keep their columns.
      sf::Number(&line_, 0, 8);
    }
    sf::RightText(&line_, numSerie, 20);
    sf::Number(&line_, numeroECF, 3);
    line_.Literal("2D");
    // Counters wrap instead of overflowing: COO 1234567 is written as 234567. The CRO and the two
    // amounts below go through Number, where a value too wide makes PrintLine refuse the whole
    // file.
    sf::Counter(&line_, coo_first, 6);
    sf::Counter(&line_, coo_last, 6);
    sf::Counter(&line_, crz_field, 6);
    sf::Number(&line_, cro, 3);
    sf::Number(&line_, vb, 16);
    sf::Number(&line_, gt, 16);
    line_.Blanks(37);
    if (!PrintLine()) return 0;
    // Counted only once printed, because tipo90 reports these counters as the records present in
    // the file.
    ++registros60M;

    if (fazer60A && !tipo60A(day, crz)) return 0;
    if (fazer60D && !tipo60D(day, crz)) return 0;
    if (fazer60I && !tipo60I(day, crz)) return 0;
  }
  return 1;
}

int SintegraManager::tipo60A(RtcAbsoluteTime absDataAtual, int crz_atual) {
  // The accumulator is a member shared by all the days, so it must start empty or the previous
  // day's bases would be added to this one.
  totalizadoresReducao.clear();
  {
    DbStatement query(
        db,
        "SELECT totalizador.totalizador, totalizador.valor_base_calculo FROM "
        "totalizador_reducao AS totalizador INNER JOIN reducao_z AS reducao "
        "USING(cont_crz) WHERE cont_crz = ? AND totalizador.id_fiscal='S'");
    query.Int(crz_atual);
    while (query.Step()) {
      char code[10];
      // A totalizer without a known tax code is left out of the 60A records.
      if (!ObterAliquota(query.ColumnText(0), code)) continue;
      // Without its separator a rate fits the four-character field: "01T17.00" gives "17.00" and
      // then "1700". Removing it before the search also lets "17.00" and "17,00" share a line.
      RemoveChars(code, ".,");
      double value = ParseDouble(query.ColumnText(1));
      // Several totalizers can share a code, as "F1" and "F2" both become "F". Their bases are
      // summed into one line, which keeps the place where the code first appeared.
      auto same = std::find_if(
          totalizadoresReducao.begin(), totalizadoresReducao.end(),
          [&code](const STotalizadorValorAcumulado& line) {
            return strcmp(line.Totalizador, code) == 0;
          });
      if (same != totalizadoresReducao.end()) {
        same->Valor += value;
      } else {
        STotalizadorValorAcumulado line;
        CopyText(line.Totalizador, sizeof line.Totalizador, code);
        line.Valor = value;
        totalizadoresReducao.push_back(line);
      }
    }
    // Tested before anything is printed, so a query that breaks off halfway leaves no partial 60A
    // set for the day.
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select - Tipo60A");
      return 0;
    }
  }
  for (const STotalizadorValorAcumulado& line : totalizadoresReducao) {
    StartDaily(&line_, "60A", absDataAtual, numSerie, true);
    sf::Text(&line_, line.Totalizador, 4);
    sf::Cents(&line_, line.Valor, 12);
    line_.Blanks(79);
    if (!PrintLine()) return 0;
    ++registros60A;
  }
  totalizadoresReducao.clear();
  return 1;
}

void SintegraManager::AccumulateProduct(const char* produto,
                                        const char* code, double quantity,
                                        double value, double discount,
                                        double rate) {
  // The code is cut to 14 bytes before the search, the same length as the stored one. Comparing
  // the uncut text would never match a longer code, and each of its sales would open a new line.
  char product[15];
  CopyText(product, sizeof product, produto);
  auto same = std::find_if(produtosReducao.begin(), produtosReducao.end(),
                           [&](const SProdutoQuantidadeValor& line) {
                             return strcmp(line.Produto, product) == 0 &&
                                    strcmp(line.Totalizador, code) == 0;
                           });
  if (same == produtosReducao.end()) {
    // The empty initialiser sets the sums to zero and the flags to false, which the additions
    // below rely on.
    SProdutoQuantidadeValor line = {};
    CopyText(line.Produto, sizeof line.Produto, product);
    CopyText(line.Totalizador, sizeof line.Totalizador, code);
    produtosReducao.push_back(line);
    // push_back may move the vector's storage and invalidate iterators, so the new line is looked
    // up again from the end.
    same = produtosReducao.end() - 1;
  }
  same->Quantidade += quantity;
  same->ValorProduto += value;
  same->ValorBC += value;
  same->ValorDesconto += discount;
  // The rate is a percentage: 17 on a value of 200.00 adds 34.00. The sum stays unrounded until
  // Cents writes it, so rounding happens once per line and not once per sale.
  same->ValorICMS += rate / 100 * value;
  // One discounted sale is enough to set the flag for the whole line, which makes tipo60D write a
  // second record for it.
  if (discount > 0) same->desconto = true;
}

int SintegraManager::tipo60D(RtcAbsoluteTime absDataAtual, int crz_atual) {
  produtosReducao.clear();
  {
    DbStatement query(
        db,
        "SELECT item.cod_item, item.aliquota, item.quantidade, "
        "item.valor_total, item.valor_desconto, item.valor_acrescimo, "
        "item.id_cancelado, cupom.id_cancelado  FROM item_cupom_fiscal AS "
        "item INNER JOIN cupom_fiscal AS cupom USING(cont_coo) WHERE "
        "cupom.cont_crz = ?");
    query.Int(crz_atual);
    while (query.Step()) {
      // A sale counts only when neither the item nor its receipt is cancelled; tipo60I, by
      // contrast, still writes such items.
      if (Cancelled(query.ColumnText(6)) || Cancelled(query.ColumnText(7)))
        continue;
      char code[10];
      if (!ObterAliquota(query.ColumnText(1), code)) continue;
      // The rate must be taken while the code still has its separator: "17.00" reads as 17, but
      // "1700" would read as 1700 percent.
      double rate = sf::RateOf(code);
      RemoveChars(code, ".,");
      AccumulateProduct(query.ColumnText(0), code,
                        ParseDouble(query.ColumnText(2)),
                        ParseDouble(query.ColumnText(3)),
                        ParseDouble(query.ColumnText(4)), rate);
    }
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select - Tipo60D");
      return 0;
    }
  }
  // Equal codes keep the order in which they first appeared.
  std::stable_sort(produtosReducao.begin(), produtosReducao.end());
  for (const SProdutoQuantidadeValor& line : produtosReducao) {
    // A line with discounts gives two records. For sales of 50.00 with 5.00 of discount, the first
    // carries 5000 and the tax code, the second 500 and "DESC"; quantity, base and ICMS are
    // repeated in both.
    for (int pass = 0; pass < (line.desconto ? 2 : 1); ++pass) {
      StartDaily(&line_, "60D", absDataAtual, numSerie, false);
      sf::Text(&line_, line.Produto, 14);
      sf::Quantity(&line_, line.Quantidade);
      sf::Cents(&line_, pass == 0 ? line.ValorProduto : line.ValorDesconto,
                16);
      sf::Cents(&line_, line.ValorBC, 16);
      sf::Text(&line_, pass == 0 ? line.Totalizador : "DESC", 4);
      sf::Cents(&line_, line.ValorICMS, 13);
      line_.Blanks(19);
      if (!PrintLine()) return 0;
      ++registros60D;
    }
  }
  produtosReducao.clear();
  return 1;
}

int SintegraManager::tipo60I(RtcAbsoluteTime absDataAtual, int crz_atual) {
  // The order of the records is stated, never left to the planner, whose
  // choice the database's statistics change: the reduction's totalizers as
  // stored, then receipt and item.
  DbStatement query(
      db,
      "SELECT item.cont_coo, item.seq_item, item.cod_item, item.quantidade, "
      "item.valor_total, item.valor_acrescimo, item.valor_desconto, "
      "reducao.totalizador, item.id_cancelado, cupom.id_cancelado FROM "
      "item_cupom_fiscal AS item INNER JOIN cupom_fiscal AS cupom "
      "USING(cont_coo) INNER JOIN totalizador_reducao AS reducao "
      "ON(item.aliquota = reducao.totalizador AND "
      "cupom.cont_crz=reducao.cont_crz) WHERE cupom.cont_crz = ? "
      "ORDER BY reducao.num_sequencia, item.cont_coo, item.seq_item, "
      "item.num_sequencia");
  // Records are printed while the rows are read, with nothing accumulated, so those written before
  // a query failure stay in the file. The inner join leaves out items whose rate matches no
  // totalizer of the reduction.
  query.Int(crz_atual);
  while (query.Step()) {
    // The net value is what the printer recorded for the item, with its
    // surcharge and discount.
    Financial discount = MoneyOf(query.ColumnText(6));
    // A total of 10.00 with a surcharge of 1.00 and a discount of 2.00 gives 9.00.
    Financial net =
        MoneyOf(query.ColumnText(4)) + MoneyOf(query.ColumnText(5)) - discount;
    char code[10];
    ObterAliquota(query.ColumnText(7), code);
    RemoveChars(code, ".");
    bool cancelled =
        Cancelled(query.ColumnText(8)) || Cancelled(query.ColumnText(9));
    const char* situation = cancelled ? "CANC" : code;
    // The base follows the item's own code, not the situation, so a cancelled item taxed at "1700"
    // still shows its base.
    int64_t base = WithoutBase(code) ? 0 : CentsOf(net);
    // "1700" is 17%: as money of four decimals its raw value is the rate.
    Financial rate(velqara::Atoi32(situation));
    // For 100.00 at "1700" the product is 17.00, written as 1700 cents. "CANC", "F", "I", "N" and
    // "ISS" have no leading digits and read as rate 0, so those items carry no ICMS.
    int64_t icms = CentsOf(net * rate);
    bool discounted = discount > Financial();

    // The second record, with the discount as its value and "DESC" as its code, is written only
    // for items that stand; a cancelled item gets one record even when discounted.
    for (int pass = 0; pass < (discounted && !cancelled ? 2 : 1); ++pass) {
      StartDaily(&line_, "60I", absDataAtual, numSerie, false);
      line_.Literal("2D");
      sf::Counter(&line_, query.ColumnInt(0), 6);
      sf::Number(&line_, query.ColumnInt(1), 3);
      sf::Text(&line_, query.ColumnText(2), 14);
      sf::Quantity(&line_, ParseDouble(query.ColumnText(3)));
      sf::Number(&line_, pass == 0 ? CentsOf(net) : CentsOf(discount), 13);
      sf::Number(&line_, base, 12);
      sf::Text(&line_, pass == 0 ? situation : "DESC", 4);
      sf::Number(&line_, icms, 12);
      line_.Blanks(16);
      if (!PrintLine()) return 0;
      ++registros60I;
    }
  }
  if (query.Failed()) {
    Velqara_GravaLog("Erro no select - Tipo60I");
    return 0;
  }
  return 1;
}
