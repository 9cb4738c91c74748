// The Sintegra records of the whole month: 60R (items per product and tax
// code) and 75 (one line per product).
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "foundation/log.h"
#include "replay/db_statement.h"
#include "reports/sintegra_manager.h"

using velqara::CopyText;
using velqara::ParseDouble;
using velqara::sintegra::RemoveChars;
namespace sf = velqara::sintegra;

namespace {

// Codes of goods outside the ICMS rates (ISS included).
bool OutsideIcms(const char* code) {
  // Only the first character decides. A rate code such as "1800" is therefore inside the rates,
  // and so is an empty one, whose first character is the terminator. The code must not be null.
  return code[0] == 'F' || code[0] == 'I' || code[0] == 'N';
}

}  // namespace

// Gathers the month's items in produtosReducao and prints one line per entry. tipo75 works in the
// same list, so it is cleared at the start as well, in case an earlier run returned before its
// final clear.
int SintegraManager::tipo60R() {
  produtosReducao.clear();
  int first = 0, last = 0;
  if (!CrzRange(&first, &last, "Erro no select CRZ - Tipo60R")) return 0;
  {
    DbStatement query(
        db,
        "SELECT item.cod_item, reducao.totalizador, item.quantidade, "
        "item.valor_total, item.valor_desconto, item.valor_acrescimo, "
        "reducao.valor_base_calculo, reducao.valor_imposto FROM "
        "item_cupom_fiscal AS item INNER JOIN cupom_fiscal AS cupom "
        "USING(cont_coo) INNER JOIN totalizador_reducao AS reducao "
        "ON(item.aliquota = reducao.totalizador AND "
        "cupom.cont_crz=reducao.cont_crz AND item.id_cancelado = 'N' AND "
        "cupom.id_cancelado = 'N') WHERE cupom.cont_crz BETWEEN ? AND ?");
    query.Int(first).Int(last);
    while (query.Step()) {
      char code[10];
      // A row whose tax text gives no code is skipped; it does not fail the report.
      if (!ObterAliquota(query.ColumnText(1), code)) continue;
      // The rate has to be read before the separators go: "18,00" becomes "1800" on the next line
      // and its decimal place is lost.
      double rate = sf::RateOf(code);
      RemoveChars(code, ".,");
      AccumulateProduct(query.ColumnText(0), code,
                        ParseDouble(query.ColumnText(2)),
                        ParseDouble(query.ColumnText(3)), 0.0, rate);
    }
    // Step also ends the loop on an error, so this test keeps a partly read month from being
    // printed.
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select - Tipo60R");
      return 0;
    }
  }
  for (const SProdutoQuantidadeValor& line : produtosReducao) {
    line_.Clear().Literal("60R");
    sf::Date(&line_, dataInicial, "mmyyyy");
    sf::Text(&line_, line.Produto, 14);
    sf::Quantity(&line_, line.Quantidade);
    sf::Cents(&line_, line.ValorProduto, 16);
    sf::Cents(&line_, line.ValorBC, 16);
    sf::Text(&line_, line.Totalizador, 4);
    line_.Blanks(54);
    if (!PrintLine()) return 0;
    ++registros60R;
  }
  produtosReducao.clear();
  return 1;
}

// Builds one entry per product from the month's items, then prints them. Returns 0 at the first
// failed query or line.
int SintegraManager::tipo75() {
  produtosReducao.clear();
  int first = 0, last = 0;
  if (!CrzRange(&first, &last, "Erro no select CRZ - Tipo75")) return 0;
  {
    DbStatement query(
        db,
        "SELECT item.cod_item, item.aliquota,  item.valor_unitario, "
        "SUBSTR(item.descricao, 0, 53), SUBSTR(item.un_medida, 0, 6) FROM "
        "item_cupom_fiscal AS item INNER JOIN cupom_fiscal AS cupom "
        "USING(cont_coo) WHERE cupom.cont_crz BETWEEN ? AND ?");
    query.Int(first).Int(last);
    while (query.Step()) {
      char code[10];
      if (!ObterAliquota(query.ColumnText(1), code)) continue;
      RemoveChars(code, ".,");
      char product[15];
      // The copy holds 14 characters and the terminator, the width of the product field. The
      // search below compares this copy, not the column text.
      CopyText(product, sizeof product, query.ColumnText(0));
      double unit = ParseDouble(query.ColumnText(2));
      auto same = std::find_if(produtosReducao.begin(), produtosReducao.end(),
                               [&](const SProdutoQuantidadeValor& line) {
                                 return strcmp(line.Produto, product) == 0;
                               });
      SProdutoQuantidadeValor* line;
      if (same != produtosReducao.end()) {
        line = &*same;  // the tax code stays the first one seen
      } else {
        SProdutoQuantidadeValor fresh = {};
        CopyText(fresh.Produto, sizeof fresh.Produto, product);
        CopyText(fresh.Totalizador, sizeof fresh.Totalizador, code);
        produtosReducao.push_back(fresh);
        // The pointer serves this row only, since a later push_back may move the entries.
        line = &produtosReducao.back();
      }
      // This runs for new and known products alike, so the last row read wins: prices 2.50 and
      // then 3.00 leave 3.00.
      line->ValorProduto = line->ValorBC = unit;
      CopyText(line->Descricao, sizeof line->Descricao, query.ColumnText(3));
      CopyText(line->unidadeMedida, sizeof line->unidadeMedida,
               query.ColumnText(4));
    }
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select - Tipo75");
      return 0;
    }
  }
  for (const SProdutoQuantidadeValor& line : produtosReducao) {
    // Goods outside ICMS print "0000" and their unit price in the last field; the others print
    // their code and a zero amount there.
    bool outside = OutsideIcms(line.Totalizador);
    // The widths must add up to the 126 characters of a Sintegra line: 2+8+8+14+8+53+6+5+4+5+13.
    // Widening one field means narrowing another.
    line_.Clear().Literal("75");
    sf::Date(&line_, dataInicial, "yyyymmdd");
    sf::Date(&line_, dataFinal, "yyyymmdd");
    sf::Text(&line_, line.Produto, 14);
    line_.Blanks(8);
    sf::Text(&line_, line.Descricao, 53);
    sf::Text(&line_, line.unidadeMedida, 6);
    sf::Number(&line_, 0, 5);
    sf::Text(&line_, outside ? "0000" : line.Totalizador, 4);
    sf::Number(&line_, 0, 5);
    sf::Cents(&line_, outside ? line.ValorBC : 0.0, 13);
    if (!PrintLine()) return 0;
    // Reached only after a successful PrintLine, so the counter holds printed lines.
    ++registros75;
  }
  produtosReducao.clear();
  return 1;
}
