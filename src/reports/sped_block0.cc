// SPED Fiscal block 0: identification, company, accountant, units and
// items.
#include <string.h>

#include <vector>

#include "foundation/text_utils.h"
#include "replay/db_statement.h"
#include "reports/sped_manager.h"

namespace {

// The layout version of a period that ends on the given day.
const char* LayoutVersion(RtcAbsoluteTime end) {
  RtcCalendar calendar;
  calendar = end;
  // Tested from the oldest year upwards. 2012 is the one year split in two: June gives "005" and
  // July "006".
  if (calendar.year <= 2011) return "004";
  if (calendar.year == 2012) return calendar.month <= 6 ? "005" : "006";
  static const char* const kByYear[] = {"007", "008", "009", "010"};
  // The returns above leave only 2013 to 2016 here, so the index stays within 0 to 3: 2014 gives
  // index 1, "008".
  if (calendar.year <= 2016) return kByYear[calendar.year - 2013];
  return "011";
}

std::string Date(RtcAbsoluteTime time) {
  // The text is copied into the returned string, so the local buffer may go.
  char text[32];
  time.ToStrDate("ddmmyyyy", text);
  return text;
}

// The state registration's digits, at most 14.
std::string RegistrationDigits(const char* ie) {
  std::string digits;
  // A null registration is read as an empty one. Punctuation is dropped, so "12.345/6" gives
  // "123456", and digits after the fourteenth are ignored.
  for (const char* p = ie != nullptr ? ie : ""; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9' && digits.size() < 14) digits += *p;
  }
  return digits;
}

}  // namespace

BOOL SpedManager::SpedBloco0(RtcAbsoluteTime absDataIni,
                             RtcAbsoluteTime absDataFin) {
  // The calls stand in the order of the lines, and the first failure stops the rest. Registro0000
  // must come first because it sets layout011, which Registro0200 reads; Registro0990 closes the
  // block and must stay last.
  return Registro0000(absDataIni, absDataFin) && Registro0001() &&
         Registro0005() && Registro0100() && Registro0190() &&
         Registro0200() && Registro0990();
}

BOOL SpedManager::Registro0000(RtcAbsoluteTime absDataIni,
                               RtcAbsoluteTime absDataFin) {
  // The end of the period picks the layout, so June to July 2012 is written as "006".
  const char* version = LayoutVersion(absDataFin);
  layout011 = strcmp(version, "011") == 0;
  std::string cnpj, uf, ie;
  DbStatement query(db, "SELECT cnpj, uf, ie FROM dados_usuario");
  // Each row replaces the values of the one before, so the last one counts. Without a row the
  // three fields stay empty and the line is still written.
  while (query.Step()) {
    const char* c = query.ColumnText(0);
    const char* u = query.ColumnText(1);
    // A null column becomes an empty text, because a std::string must not be built from a null
    // pointer.
    cnpj = c != nullptr ? c : "";
    uf = u != nullptr ? u : "";
    ie = RegistrationDigits(query.ColumnText(2));
  }
  // Checked before the line is started, so a failed read writes no 0000 line.
  if (query.Failed()) return SelectFailed("Registro0000");

  Start("0000");
  Field(version);
  Field("0");
  Field(Date(absDataIni));
  Field(Date(absDataFin));
  Field(nomeEmpresa);
  Field(cnpj);
  Field("");
  Field(uf);
  Field(ie);
  Field(codIBGE);
  Field("");
  Field("");
  // Any other profile goes out as A, among them the T that block C tests for.
  Field(perfil == 'A' || perfil == 'B' || perfil == 'C'
            ? std::string(1, perfil)
            : std::string("A"));
  Field("1");
  Write(line_, &qtdeRegBloco0, nullptr);
  return 1;
}

BOOL SpedManager::Registro0001() {
  Write("|0001|0|", &qtdeRegBloco0, &qtdeReg0001);
  return 1;
}

BOOL SpedManager::Registro0005() {
  // The line is built whole, bars included, so it needs no Start or Field.
  Write("|0005|" + nomeEmpresa +
            "|00000000|ENDERECO TESTE|||BAIRRO TESTE|00000000000|"
            "00000000000||",
        &qtdeRegBloco0, &qtdeReg0005);
  return 1;
}

BOOL SpedManager::Registro0100() {
  Write("|0100|CONTADOR TESTE|00000000191|12345||00000000|||||0000000000|"
        "0000000000|contador@exemplo.com.br|" +
            codIBGE + "|",
        &qtdeRegBloco0, &qtdeReg0100);
  return 1;
}

BOOL SpedManager::Registro0190() {
  // Grouping by the upper-case form makes "un" and "UN" one unit with one line. Registro0200
  // writes its units in upper case too, so they match these lines.
  DbStatement query(db,
                    "SELECT UPPER(un_medida) FROM item_cupom_fiscal GROUP BY "
                    "UPPER(un_medida)");
  while (query.Step()) {
    Start("0190");
    // Texts from the journal: a bar would split the line's fields.
    Field(sped::RetiraPipe(query.ColumnText(0)));
    Field("Sem Descricao");
    Write(line_, &qtdeRegBloco0, &qtdeReg0190);
  }
  if (query.Failed()) return SelectFailed("Registro0190");
  return 1;
}

BOOL SpedManager::Registro0200() {
  // The grouping gives one line per item code, however often the item was sold. Items and receipts
  // that were cancelled do not count.
  DbStatement query(
      db,
      "SELECT item.cod_item, item.descricao, UPPER(item.un_medida) FROM "
      "item_cupom_fiscal AS item INNER JOIN cupom_fiscal AS cupom "
      "USING(cont_coo) WHERE item.id_cancelado = 'N' AND cupom.id_cancelado "
      "= 'N' GROUP BY item.cod_item");
  while (query.Step()) {
    const char* d = query.ColumnText(1);
    std::string description = d != nullptr ? d : "";
    // CharTrim gets a writable, terminated copy, since the column's text is const.
    std::vector<char> work(description.begin(), description.end());
    work.push_back('\0');
    Start("0200");
    // The code as block C writes it, so that its lines find their item; a
    // bar in a text would split the line's fields.
    Field(sped::RetiraPipe(query.ColumnText(0)));
    Field(sped::RetiraPipe(CharTrim(work.data())));
    Field("");
    Field("");
    Field(sped::RetiraPipe(query.ColumnText(2)));
    Field("99");
    Field("00000000");
    Field("");
    Field("");
    Field("");
    Field("");
    // Layout 011 has one more field at the end of the line. The flag comes from Registro0000 of
    // the same run.
    if (layout011) Field("");
    Write(line_, &qtdeRegBloco0, &qtdeReg0200);
  }
  if (query.Failed()) return SelectFailed("Registro0200");
  return 1;
}

BOOL SpedManager::Registro0990() {
  Closing("0990", &qtdeRegBloco0);
  return 1;
}
