// SPED Fiscal block C: the printer, its Z reductions, their receipts,
// items and analytic summary.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "replay/db_statement.h"
#include "reports/cotepe_line.h"
#include "reports/sped_manager.h"

namespace {

std::string Text(const DbStatement& query, int column) {
  // A null column is read as an empty text. The returned string is a copy and does not depend on
  // the statement's next step.
  const char* text = query.ColumnText(column);
  return text != nullptr ? text : "";
}

// The C420 line of one COD_TOT_PAR: the distinct totalizer texts that
// carry the code, in the order read, and their value: the stored text of a
// single totalizer, or the exact sum of several.
struct PartialTotal {
  std::string code;
  std::vector<std::string> totalizers;
  std::string value;
  int64_t units;  // ten-thousandths
};

// A sum of ten-thousandths in the form of a stored amount: a comma and
// the significant decimals, at least one ("350,0", "12,25").
std::string SumText(int64_t units) {
  std::string text = sped::Decimals(units, 4, 4);
  // Drops closing zeros but keeps one decimal: 3500000 goes from "350,0000" to "350,0", and 122500
  // from "12,2500" to "12,25". The size test keeps the index on the next line valid.
  while (text.size() > 2 && text.back() == '0' &&
         text[text.size() - 2] != ',') {
    text.pop_back();
  }
  return text;
}

}  // namespace

BOOL SpedManager::SpedBlocoC(RtcAbsoluteTime absDataIni,
                             RtcAbsoluteTime absDataFin,
                             BOOL GeraSpedCompleto) {
  // RegistroC001
  if (GeraSpedCompleto) Write("|C001|0|", &qtdeRegBlocoC, nullptr);
  if (!RegistroC400()) return 0;
  // One pass per calendar day, both ends included. The days are counted,
  // not reached by adding a day to a time: sums of times stop at the last
  // moment of 2099, so a sum could never pass the end of a period there.
  const uint32_t kDay = 86400;
  const uint32_t last_day = absDataFin.Seconds() / kDay;
  uint32_t day = absDataIni.Seconds() / kDay;
  // The body runs before the test, so the first day is handled even when the period ends before it
  // starts.
  do {
    RtcAbsoluteTime first;
    first = static_cast<unsigned long>(day * kDay);
    // RegistroC405 takes no dates; it reads the day's limits from dataHoraAtualInicial and
    // dataHoraAtualFinal, so both must be set before the call. With the year first, the texts sort
    // in the order of time, as its BETWEEN needs.
    first.ToStrDateTime("yyyy-mm-dd", "hh:mm:ss", dataHoraAtualInicial);
    RtcAbsoluteTime last;
    // The sum is made in 64 bits and then capped, because the last day of the 32-bit range is not
    // a full one: day 49710 would end at 4295030399, above the limit of 4294967295, and would wrap
    // to a time long before its start.
    const uint64_t end = uint64_t{day} * kDay + (kDay - 1);
    last = static_cast<unsigned long>(end > UINT32_MAX ? UINT32_MAX : end);
    last.ToStrDateTime("yyyy-mm-dd", "hh:mm:ss", dataHoraAtualFinal);
    if (!RegistroC405()) return 0;
    ++day;
  } while (day <= last_day);
  if (GeraSpedCompleto) Closing("C990", &qtdeRegBlocoC);  // RegistroC990
  return 1;
}

BOOL SpedManager::RegistroC400() {
  DbStatement query(
      db, "SELECT modelo, num_serie, ifnull(num_caixa, '001') FROM dados_ecf");
  // The line is started once, ahead of the loop, and the row's fields are appended to it. It is
  // written only after the read is known to have succeeded.
  Start("C400");
  Field("2D");
  while (query.Step()) {
    std::string box = Text(query, 2);
    Field(Text(query, 0));
    Field(Text(query, 1));
    // A box number of "0" is written as "001", the same text the query gives for a null one. Other
    // numbers pass unchanged.
    Field(box == "0" ? std::string("001") : box);
  }
  if (query.Failed()) return SelectFailed("RegistroC400");
  Write(line_, &qtdeRegBlocoC, &qtdeRegC400);
  return 1;
}

BOOL SpedManager::RegistroC405() {
  // Selects the reductions of the current day, in the order of their counter. Rows whose cont_cro
  // is zero are left out.
  DbStatement query(db,
                    "SELECT data_movimento, cont_cro, cont_crz, cont_coo, "
                    "valor_gt, valor_vb FROM reducao_z WHERE data_movimento "
                    "BETWEEN ? AND ? AND cont_cro > 0 ORDER BY cont_crz");
  query.Text(dataHoraAtualInicial).Text(dataHoraAtualFinal);
  while (query.Step()) {
    // The children's queries run while this one is open: keep the texts.
    std::string crz = Text(query, 2);
    Start("C405");
    Field(sped::formataData(Text(query, 0).c_str()));
    Field(Text(query, 1));
    Field(crz);
    Field(Text(query, 3));
    Field(sped::Comma(query.ColumnText(4)));
    Field(sped::Comma(query.ColumnText(5)));
    // line_ is shared with the child records, which start their own lines in it, so this one must
    // be written before they are called.
    Write(line_, &qtdeRegBlocoC, &qtdeRegC405);
    // Only a gross value of exactly zero leaves the reduction without its
    // children.
    if (velqara::MoneyCents(query.ColumnText(5)) == 0) continue;
    RegistroC410(crz.c_str());
    RegistroC420(crz.c_str());
    // The profile decides the detail: A writes the receipts here, B writes the items per totalizer
    // in RegistroC420, and T writes both.
    if (perfil == 'A' || perfil == 'T') RegistroC460(crz.c_str());
    RegistroC490(crz.c_str());
  }
  if (query.Failed()) return SelectFailed("RegistroC405");
  return 1;
}

BOOL SpedManager::RegistroC410(const char* crz) {
  // A sum without grouping gives one row even when no receipt matches, so the reduction still gets
  // its C410 line, from a null sum in that case.
  DbStatement query(db,
                    "SELECT sum(cupom.valor_total) FROM cupom_fiscal AS cupom "
                    "INNER JOIN reducao_z AS reducao USING(cont_crz) WHERE "
                    "reducao.cont_crz = ?");
  query.Text(crz);
  while (query.Step()) {
    // Both taxes are worked out from this one text, so they rest on the same base.
    std::string base = sped::MoneyValue(query.ColumnText(0));
    Start("C410");
    Field(sped::CalcularPisCofinsSped(base.c_str(), aliquotaPIS.c_str()));
    Field(sped::CalcularPisCofinsSped(base.c_str(), aliquotaCOFINS.c_str()));
    Write(line_, &qtdeRegBlocoC, &qtdeRegC410);
  }
  if (query.Failed()) return SelectFailed("RegistroC410");
  return 1;
}

BOOL SpedManager::RegistroC420(const char* crz) {
  // Totalizers that are not fiscal are all renamed OPNF here, and those without a positive base
  // are left out.
  DbStatement query(
      db,
      "SELECT CASE WHEN tot.id_fiscal = 'S' THEN tot.totalizador ELSE 'OPNF' "
      "END, tot.valor_base_calculo FROM totalizador_reducao AS tot INNER "
      "JOIN reducao_z AS reducao USING(cont_crz) WHERE reducao.cont_crz = ? "
      "AND tot.valor_base_calculo > 0");
  query.Text(crz);
  // COD_TOT_PAR is the key of C420 under its C405: the totalizers of one
  // code (every non-fiscal one is OPNF) make one line, in the order of the
  // first of them, with their values summed.
  std::vector<PartialTotal> totals;
  while (query.Step()) {
    std::string totalizer = Text(query, 0);
    std::string code;
    for (char c : totalizer) {
      // Dots are dropped and the code is cut at seven characters: "01T18.00" becomes "01T1800".
      // Two texts that differ only in their dots therefore share a code and a line.
      if (c != '.' && code.size() < 7) code += c;
    }
    auto same = std::find_if(
        totals.begin(), totals.end(),
        [&code](const PartialTotal& t) { return t.code == code; });
    if (same == totals.end()) {
      // A code's first totalizer keeps its stored amount as text. The units are kept beside it in
      // case a second one has to be added.
      totals.push_back(PartialTotal{code, {totalizer},
                                    sped::Comma(query.ColumnText(1)),
                                    sped::Units(query.ColumnText(1), 4)});
      continue;
    }
    // From the second totalizer on, the text is rebuilt from the exact sum: 100.5 and 49.75 are
    // 1005000 and 497500 units, together 1502500, written "150,25".
    same->units += sped::Units(query.ColumnText(1), 4);
    same->value = SumText(same->units);
    // Each text is listed once, because every entry leads to a RegistroC425 call below and a
    // repeated one would write the same items twice.
    if (std::find(same->totalizers.begin(), same->totalizers.end(),
                  totalizer) == same->totalizers.end()) {
      same->totalizers.push_back(totalizer);
    }
  }
  for (const PartialTotal& total : totals) {
    const std::string& first = total.totalizers.front();
    // Only a text with T or S in third place has a number in front. "01T18.00" gives the number
    // "01" and a description; "F1" is too short and "OPNF" has an N there, so both fields stay
    // empty. The size test guards the index.
    bool partial = first.size() > 2 && (first[2] == 'T' || first[2] == 'S');
    Start("C420");
    Field(total.code);
    Field(total.value);
    Field(partial ? first.substr(0, 2) : std::string());
    Field(partial ? "Totalizador " + first : std::string());
    Write(line_, &qtdeRegBlocoC, &qtdeRegC420);
    if (perfil == 'B' || perfil == 'T') {
      // The items are looked up by the full texts, dots included, since they are compared with the
      // items' own tax text and the shortened code would not match it.
      for (const std::string& totalizer : total.totalizers) {
        RegistroC425(crz, totalizer.c_str());
      }
    }
  }
  if (query.Failed()) return SelectFailed("RegistroC420");
  return 1;
}

BOOL SpedManager::RegistroC425(const char* crz, const char* totalizador) {
  // Sums the uncancelled items of one totalizer in one reduction, one line per item code.
  DbStatement query(
      db,
      "SELECT item.cod_item, SUM(item.quantidade), item.un_medida, "
      "SUM(item.valor_total) FROM item_cupom_fiscal AS item INNER JOIN "
      "cupom_fiscal AS cupom USING(cont_coo) WHERE cupom.cont_crz = ? AND "
      // The reduction's receipts lead: the index of the rate would walk
      // every item of the rate in the database.
      "+item.aliquota = ? AND item.id_cancelado = 'N' AND "
      "cupom.id_cancelado = 'N' GROUP BY item.cod_item");
  query.Text(crz).Text(totalizador);
  while (query.Step()) {
    std::string value = sped::MoneyValue(query.ColumnText(3));
    Start("C425");
    Field(sped::RetiraPipe(query.ColumnText(0)));
    Field(sped::Comma(query.ColumnText(1)));
    Field(sped::RetiraPipe(query.ColumnText(2)));
    Field(value);
    Field(sped::CalcularPisCofinsSped(value.c_str(), aliquotaPIS.c_str()));
    Field(sped::CalcularPisCofinsSped(value.c_str(), aliquotaCOFINS.c_str()));
    Write(line_, &qtdeRegBlocoC, &qtdeRegC425);
  }
  if (query.Failed()) return SelectFailed("RegistroC425");
  return 1;
}

BOOL SpedManager::RegistroC460(const char* crz) {
  // Cancelled receipts are selected too and get situation '02', but receipts without a positive
  // total are not.
  DbStatement query(
      db,
      "SELECT CASE WHEN cupom.id_cancelado = 'S' THEN '02' ELSE '00' END, "
      "cupom.cont_coo, ifnull(reducao.data_movimento, '                   '),"
      " cupom.valor_total, cupom.cpf_cnpj_consumidor, cupom.nome_consumidor, "
      "cupom.id_cancelado FROM cupom_fiscal AS cupom INNER JOIN reducao_z AS "
      "reducao USING(cont_crz) WHERE reducao.cont_crz = ? AND "
      "cupom.valor_total > 0");
  query.Text(crz);
  while (query.Step()) {
    std::string coo = Text(query, 1);
    // Only a flag that begins with N keeps the receipt. A null or empty flag counts as not kept,
    // although the query gives it situation '00'.
    bool kept = Text(query, 6).compare(0, 1, "N") == 0;
    Start("C460");
    Field("2D");
    Field(Text(query, 0));
    Field(coo);
    if (kept) {
      std::string value = sped::MoneyValue(query.ColumnText(3));
      std::string document = sped::RetiraPipe(query.ColumnText(4));
      std::string name = sped::RetiraPipe(query.ColumnText(5));
      // A kept receipt fills six fields here: date, value, the two taxes, document and name. The
      // other branch must write the same number of empty ones, so a field added here needs one
      // more there.
      Field(sped::formataData(Text(query, 2).c_str()));
      Field(value);
      Field(sped::CalcularPisCofinsSped(value.c_str(), aliquotaPIS.c_str()));
      Field(sped::CalcularPisCofinsSped(value.c_str(), aliquotaCOFINS.c_str()));
      // A document of all nines and the name CONSUMIDOR FINAL are fillers for an unnamed buyer and
      // are written as empty fields.
      Field(document == "99999999999" ? std::string() : document);
      Field(name == "CONSUMIDOR FINAL" ? std::string() : name);
    } else {
      for (int i = 0; i < 6; ++i) Field("");
    }
    Write(line_, &qtdeRegBlocoC, &qtdeRegC460);
    // The items follow the line of their receipt, and only for a receipt that was kept. The number
    // is passed from a copy, so it does not depend on this query's row.
    if (kept) RegistroC470(coo.c_str());
  }
  if (query.Failed()) return SelectFailed("RegistroC460");
  return 1;
}

BOOL SpedManager::RegistroC470(const char* coo) {
  // The receipt number alone selects the items. RegistroC460 has already dropped the cancelled
  // receipts, so only cancelled items are filtered here.
  DbStatement query(db,
                    "SELECT cod_item, quantidade, un_medida, valor_total, "
                    "aliquota FROM item_cupom_fiscal WHERE cont_coo = ? and "
                    "id_cancelado = 'N'");
  query.Text(coo);
  while (query.Step()) {
    std::string value = sped::MoneyValue(query.ColumnText(3));
    Start("C470");
    Field(sped::RetiraPipe(query.ColumnText(0)));
    Field(sped::Comma(query.ColumnText(1)));
    Field("");
    Field(sped::RetiraPipe(query.ColumnText(2)));
    Field(value);
    // Situation and rate both come from the item's tax text, so the two fields agree.
    Field(sped::ObterCSTSped(query.ColumnText(4)));
    Field(Cfop());
    Field(sped::Comma(sped::ObterAliquotaSped(query.ColumnText(4)).c_str()));
    Field(sped::CalcularPisCofinsSped(value.c_str(), aliquotaPIS.c_str()));
    Field(sped::CalcularPisCofinsSped(value.c_str(), aliquotaCOFINS.c_str()));
    Write(line_, &qtdeRegBlocoC, &qtdeRegC470);
  }
  if (query.Failed()) return SelectFailed("RegistroC470");
  return 1;
}

BOOL SpedManager::RegistroC490(const char* crz) {
  // The reduction's fiscal totalizers that name the rate of some item: a
  // test for one such item, not a join that would walk them all.
  DbStatement query(
      db,
      "SELECT reducao.totalizador, reducao.valor_base_calculo, "
      "reducao.valor_imposto FROM totalizador_reducao AS reducao WHERE "
      "reducao.cont_crz = ? AND reducao.id_fiscal = 'S' AND EXISTS(SELECT 1 "
      "FROM item_cupom_fiscal AS item WHERE item.aliquota = "
      "reducao.totalizador) GROUP BY reducao.totalizador");
  query.Text(crz);
  while (query.Step()) {
    std::string situation = sped::ObterCSTSped(query.ColumnText(0));
    // Situation "000" is the taxed one. For the others, rate, taxed base and tax are written as
    // "0", while the full base still goes out.
    bool taxed = situation == "000";
    std::string base = sped::Comma(query.ColumnText(1));
    Start("C490");
    Field(situation);
    Field(Cfop());
    Field(taxed ? sped::Comma(
                      sped::ObterAliquotaSped(query.ColumnText(0)).c_str())
                : std::string("0"));
    Field(base);
    Field(taxed ? base : std::string("0"));
    Field(taxed ? sped::Comma(query.ColumnText(2)) : std::string("0"));
    Field(cobs_);
    Write(line_, &qtdeRegBlocoC, &qtdeRegC490);
    // Adds the tax in whole cents, so 18.00 adds 1800. SpedBlocoE prints this total as the
    // period's ICMS, so block C must run before block E. Untaxed totalizers add nothing.
    if (taxed) acumuladoICMS += velqara::RoundedCents(query.ColumnText(2));
  }
  if (query.Failed()) return SelectFailed("RegistroC490");
  return 1;
}

BOOL SpedManager::RegistroC465(const char* coo) {
  DbStatement query(
      db, "SELECT chave_cupom, cont_ccf FROM cupom_fiscal WHERE cont_coo = ?");
  // The receipt is found by its number, and each row found gives one line with its key and
  // counter.
  query.Text(coo);
  while (query.Step()) {
    Start("C465");
    // A bar inside the key would split the line's fields.
    Field(sped::RetiraPipe(query.ColumnText(0)));
    Field(Text(query, 1));
    Write(line_, &qtdeRegBlocoC, &qtdeRegC465);
  }
  if (query.Failed()) return SelectFailed("RegistroC465");
  return 1;
}

// Adds one reduction's items to ItensResumoSped and writes no line; RegistroC495 prints the list.
// Totals build up over several calls, so all reductions of the summary must be added before it is
// printed.
BOOL SpedManager::GeraC495(const char* crz) {
  // Items of cancelled receipts are no sale: they are left out as the
  // totalizers of the reduction leave them out.
  DbStatement query(
      db,
      "SELECT item.aliquota, item.cod_item, item.quantidade, item.un_medida, "
      "item.valor_total, item.valor_desconto, item.valor_acrescimo, "
      "totalizador.valor_base_calculo, totalizador.valor_imposto FROM "
      "item_cupom_fiscal AS item INNER JOIN cupom_fiscal AS cupom "
      "USING(cont_coo) INNER JOIN totalizador_reducao AS totalizador "
      "ON(item.aliquota = totalizador.totalizador AND cupom.cont_crz = "
      "totalizador.cont_crz) WHERE cupom.cont_crz = ? AND item.id_cancelado "
      "= 'N' AND cupom.id_cancelado = 'N'");
  query.Text(crz);
  while (query.Step()) {
    std::string totalizer = Text(query, 0);
    std::string rate =
        sped::Comma(sped::ObterAliquotaSped(totalizer.c_str()).c_str());
    std::string code = sped::RetiraPipe(query.ColumnText(1));
    std::string key = rate;
    // The zero character keeps the two parts apart. Without it, rate "7" with code "12" and rate
    // "71" with code "2" would make the same key.
    key += '\0';
    key += code;
    auto found = resumoIndex_.find(key);
    if (found == resumoIndex_.end()) {
      // The index stores a position, not a pointer, so it stays right when the list grows. The
      // size is read before the new entry is added and so is that entry's position. List and index
      // must be emptied together.
      found = resumoIndex_.emplace(key, ItensResumoSped.size()).first;
      ItensResumoSped.emplace_back();
      ItensResumoSped.back().Totalizador = rate;
      ItensResumoSped.back().Codigo = code;
      ItensResumoSped.back().UnidMedida =
          sped::RetiraPipe(query.ColumnText(3));
    }
    SRegistroC495& entry = ItensResumoSped[found->second];
    // Amounts are held in ten-thousandths and quantities in thousandths, as whole numbers, so long
    // sums gather no rounding error: 1.5 is 15000 as an amount and 1500 as a quantity.
    const int64_t value = sped::Units(query.ColumnText(4), 4);
    entry.QtdeAcumulada += sped::Units(query.ColumnText(2), 3);
    entry.Valor += value;
    entry.ValorDesconto += sped::Units(query.ColumnText(5), 4);
    entry.ValorAcrescimo += sped::Units(query.ColumnText(6), 4);
    if (sped::ObterCSTSped(totalizer.c_str()) == "000") {
      // The item's share of its totalizer's tax, by its part of the base.
      const int64_t base = sped::Units(query.ColumnText(7), 4);
      const int64_t tax = sped::Units(query.ColumnText(8), 4);
      entry.ValorBCIcms += value;
      // An item of 50.00 in a base of 200.00 with a tax of 36.00 gets 9.00. A base of zero would
      // mean dividing by zero, so such an item adds to the taxed base but gets no tax.
      if (base > 0) entry.ValorIcms += sped::Proportion(value, tax, base);
    } else if (totalizer[0] == 'I') {
      entry.ValorIsento += value;
    } else if (totalizer[0] == 'N') {
      entry.ValorNaoIncidente += value;
    } else if (totalizer[0] == 'F') {
      entry.ValorSubstituicao += value;
    }
  }
  if (query.Failed()) return SelectFailed("RegistroC495");
  return 1;
}

BOOL SpedManager::RegistroC495() {
  // The entries go out in the order in which GeraC495 first met them.
  for (const SRegistroC495& entry : ItensResumoSped) {
    Start("C495");
    Field(entry.Totalizador);
    Field(entry.Codigo);
    Field(sped::Decimals(entry.QtdeAcumulada, 3, 3));
    Field(sped::Decimals(entry.QtdeCancelada, 3, 3));
    Field(entry.UnidMedida);
    // The order of this list is the order of the fields in the line.
    for (int64_t amount :
         {entry.Valor, entry.ValorDesconto, entry.ValorCancelado,
          entry.ValorAcrescimo, entry.ValorBCIcms, entry.ValorIcms,
          entry.ValorIsento, entry.ValorNaoIncidente,
          entry.ValorSubstituicao}) {
      // Amounts keep four decimals while they are summed and are cut to two only here: 90000 is
      // written as "9,00".
      Field(sped::Decimals(amount, 4, 2));
    }
    Write(line_, &qtdeRegBlocoC, &qtdeRegC495);
  }
  return 1;
}
