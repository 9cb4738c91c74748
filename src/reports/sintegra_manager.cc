// The run of the Sintegra writer: taxpayer texts, record selection and
// order, tax codes, the shared field forms, and records 10, 11 and 90.
#include "reports/sintegra_manager.h"

#include <stdio.h>
#include <string.h>

#include <charconv>
#include <limits>

#include "foundation/c_conversions.h"
#include "foundation/log.h"
#include "foundation/output_file.h"
#include "replay/db_statement.h"

using velqara::CopyText;
using velqara::sintegra::RemoveChars;

namespace velqara {
namespace sintegra {

namespace {

// Stops at 10^18, the largest power of ten that a signed 64-bit number can hold.
int64_t PowerOfTen(int width) {
  int64_t p = 1;
  for (int i = 0; i < width && i < 18; ++i) p *= 10;
  return p;
}

// The digits of a fixed-point text (the point dropped) as a number; one
// too large for the text, or for 64 bits, as the largest number, which no
// field holds.
int64_t FixedDigits(double value, int decimals) {
  // The negated comparison is what catches NaN, since every ordered comparison with NaN is false.
  if (!(value > 0)) return 0;  // negatives and NaN
  char text[64];
  // to_chars rounds to the given decimals, ignores the locale and writes no terminator, which is
  // why one byte of the buffer is held back. With two decimals 10.5 becomes "10.50" and then 1050.
  std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value,
                                         std::chars_format::fixed, decimals);
  // A value such as 1e300 needs more digits than the buffer has. The largest number has 19 digits,
  // more than any Sintegra field, so PrintLine refuses the record.
  if (r.ec != std::errc()) return std::numeric_limits<int64_t>::max();
  *r.ptr = '\0';
  RemoveChars(text, ".");
  return LeadingNumber(text);
}

void AppendSafe(RecordLine* line, const char* text, int width, bool right) {
  char field[256];
  // The width is limited to what the local buffer can hold with its terminator.
  if (width > static_cast<int>(sizeof field) - 1) width = sizeof field - 1;
  CopyText(field, static_cast<size_t>(width) + 1, text);
  for (char* p = field; *p != '\0'; ++p) {
    // A line feed inside a text would split the record in two. The unsigned cast keeps accented
    // bytes above 0x7F, which are negative where char is signed, from being taken for control
    // bytes.
    if (static_cast<unsigned char>(*p) < 0x20) *p = ' ';
  }
  // The padding goes before or after the text: "ABC" in a field of five gets two blanks on one
  // side. The copy was cut to the width, so the difference is never negative.
  int used = static_cast<int>(strlen(field));
  if (right) line->Blanks(width - used);
  line->Text(field, used);
  if (!right) line->Blanks(width - used);
}

}  // namespace

void Text(RecordLine* line, const char* text, int width) {
  AppendSafe(line, text, width, false);
}

void RightText(RecordLine* line, const char* text, int width) {
  AppendSafe(line, text, width, true);
}

void Number(RecordLine* line, int64_t value, int width) {
  line->Number(value < 0 ? 0 : value, width);
}

void Counter(RecordLine* line, int64_t value, int width) {
  // Negatives go first because the remainder of a negative number is negative too. The modulo is
  // skipped from width 18 on, where PowerOfTen no longer grows.
  if (value < 0) value = 0;
  if (width < 18) value %= PowerOfTen(width);
  line->Number(value, width);
}

void Cents(RecordLine* line, double value, int width) {
  Number(line, FixedDigits(value, 2), width);
}

void Quantity(RecordLine* line, double value) {
  // A quantity of 1.5 becomes 1500 and is written as 0000000001500.
  Number(line, FixedDigits(value, 3), 13);
}

void Date(RecordLine* line, RtcAbsoluteTime date, const char* pattern) {
  // Holds a pattern of up to 15 characters. The pattern's length also serves as the field width,
  // so "yyyymmdd" fills eight columns.
  char text[16];
  date.ToStrDate(pattern, text);
  Text(line, text, static_cast<int>(strlen(pattern)));
}

void RemoveChars(char* text, const char* removed) {
  if (text == nullptr) return;
  // The write position never passes the read position, so no byte is overwritten before it has
  // been examined.
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (strchr(removed, *in) == nullptr) *out++ = *in;
  }
  *out = '\0';
}

double RateOf(const char* code) {
  // Codes such as "F", "ISS" or "DESC" start with a letter and therefore carry no ICMS.
  if (code == nullptr || code[0] < '0' || code[0] > '9') return 0.0;
  return ParseDouble(code);
}

}  // namespace sintegra

int SintegraFileWriter::geraSintegra(
    sqlite3* db, const char* strReportFileName,
    const char* strNomeContribuinte, const char* strLogradouro, int numero,
    const char* strComplemento, const char* strBairro, const char* strCEP,
    const char* strMunicipio, const char* strTelefone, const char* strFax,
    const char* strNomeContato, unsigned char relatorios,
    RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) {
  // A new manager for each call keeps counters, totals and texts of one report out of the next.
  SintegraManager manager(db);
  return manager.geraSintegra(strReportFileName, strNomeContribuinte,
                              strLogradouro, numero, strComplemento, strBairro,
                              strCEP, strMunicipio, strTelefone, strFax,
                              strNomeContato, relatorios, dataIni, dataFin);
}

}  // namespace velqara

namespace sf = velqara::sintegra;

bool SProdutoQuantidadeValor::operator<(
    const SProdutoQuantidadeValor& other) const {
  // Two lines of one product under different tax codes compare as equal, so only a stable sort
  // keeps them in their order of arrival.
  return strcmp(Produto, other.Produto) < 0;
}

SintegraManager::SintegraManager(sqlite3* DBFile)
    : db(DBFile),
      ReportFile(nullptr),
      numeroECF(0),
      numero(0),
      registros60M(0),
      registros60A(0),
      registros60D(0),
      registros60I(0),
      registros60R(0),
      registros75(0),
      fazer60M(0),
      fazer60A(0),
      fazer60D(0),
      fazer60I(0),
      fazer60R(0),
      fazer75(0) {
  // The texts start empty so that they are valid strings even when a query of geraSintegra returns
  // no row to fill them.
  numSerie[0] = nomeContribuinte[0] = municipio[0] = fax[0] = '\0';
  logradouro[0] = complemento[0] = bairro[0] = cep[0] = '\0';
  nomeContato[0] = telefone[0] = telefoneAuxiliar[0] = '\0';
  cnpj[0] = ie[0] = '\0';
}

int SintegraManager::ObterAliquota(const char* totalizador, char* aliquota) {
  const char* t = totalizador == nullptr ? "" : totalizador;
  // Measuring at most three bytes lets the tests below look at the first and third characters
  // without reading past the end of a shorter name.
  size_t length = strnlen(t, 3);
  char c0 = t[0];
  char c1 = length > 1 ? t[1] : '\0';
  char c2 = length > 2 ? t[2] : '\0';
  if (c0 == 'T' || c2 == 'T') {
    // The five characters after the 'T' and the index before it.
    const char* rate = c0 == 'T' ? t + 2 : t + 3;
    // A name that is just "T" has nothing at offset 2, so the rate points at its terminator and
    // the code comes out empty. In the other form the 'T' is the third byte, and offset 3 is at
    // worst the terminator.
    if (c0 == 'T' && length < 2) rate = t + length;
    // Six bytes are five characters and the terminator: "01T17.00" gives "17.00". Callers must
    // supply at least that much room.
    CopyText(aliquota, 6, rate);
    return 1;
  }
  if (c0 == 'S' || c2 == 'S') {
    strcpy(aliquota, "ISS");
    return 1;
  }
  if (c0 == 'F' || c0 == 'I' || c0 == 'N') {
    // The second letter separates service totalizers from goods: "IS2" becomes "ISS", while "F1"
    // keeps only its "F".
    if (c1 == 'S') {
      strcpy(aliquota, "ISS");
    } else {
      aliquota[0] = c0;
      aliquota[1] = '\0';
    }
    return 1;
  }
  if (strncmp(t, "DT", 2) == 0 || strncmp(t, "DS", 2) == 0) {
    strcpy(aliquota, "DESC");
    return 1;
  }
  if (strncmp(t, "Can-T", 5) == 0) {
    strcpy(aliquota, "CANC");
    return 1;
  }
  // The buffer is filled for an unknown name too, so a caller that ignores the answer still holds
  // a terminated text.
  strcpy(aliquota, "00,00");
  return 0;
}

int SintegraManager::geraSintegra(
    const char* strReportFileName, const char* strNomeContribuinte,
    const char* strLogradouro, int32_t Numero, const char* strComplemento,
    const char* strBairro, const char* strCEP, const char* strMunicipio,
    const char* strTelefone, const char* strFax, const char* strNomeContato,
    unsigned char Relatorios, RtcAbsoluteTime absDataIni,
    RtcAbsoluteTime absDataFin) {
  // Everything that tipo90 will total, and both accumulators, start from zero before any record is
  // written.
  totalizadoresReducao.clear();
  produtosReducao.clear();
  registros60M = registros60A = registros60D = registros60I = 0;
  registros60R = registros75 = 0;

  // Each buffer is one byte longer than its field in records 10 and 11, so most texts are already
  // cut to the layout here; the name, for example, keeps 35 characters.
  CopyText(nomeContribuinte, sizeof nomeContribuinte, strNomeContribuinte);
  CopyText(municipio, sizeof municipio, strMunicipio);
  CopyText(fax, sizeof fax, strFax);
  CopyText(logradouro, sizeof logradouro, strLogradouro);
  CopyText(complemento, sizeof complemento, strComplemento);
  CopyText(bairro, sizeof bairro, strBairro);
  CopyText(cep, sizeof cep, strCEP);
  CopyText(nomeContato, sizeof nomeContato, strNomeContato);
  CopyText(telefoneAuxiliar, sizeof telefoneAuxiliar, strTelefone);
  numero = Numero;
  RemoveChars(fax, ".-,/ ()");
  RemoveChars(telefoneAuxiliar, ".-,/ ()");
  RemoveChars(cep, "-");

  // The phone field is 12 digits, filled with zeros on the left: ten digits get two zeros. A
  // longer number keeps its first 12, and the test also keeps the subtraction below from going
  // under zero.
  size_t phone = strlen(telefoneAuxiliar);
  if (phone > 12) {
    CopyText(telefone, sizeof telefone, telefoneAuxiliar);
  } else {
    memset(telefone, '0', 12 - phone);
    memcpy(telefone + 12 - phone, telefoneAuxiliar, phone);
    telefone[12] = '\0';
  }

  dataInicial = absDataIni;
  dataFinal = absDataFin;

  fazer60M = (Relatorios & kSintegra60M) != 0;
  fazer60A = (Relatorios & kSintegra60A) != 0;
  fazer60D = (Relatorios & kSintegra60D) != 0;
  fazer60I = (Relatorios & kSintegra60I) != 0;
  fazer60R = (Relatorios & kSintegra60R) != 0;
  fazer75 = (Relatorios & kSintegra75) != 0;
  // tipo60A, tipo60D and tipo60I are called only from tipo60M, so without this a selection of 60A
  // alone would write no daily records.
  if (fazer60A || fazer60D || fazer60I) fazer60M = 1;

  {
    DbStatement query(db, "SELECT num_serie, num_ecf FROM dados_ecf");
    // With more than one row the last one wins.
    while (query.Step()) {
      CopyText(numSerie, sizeof numSerie, query.ColumnText(0));
      const char* number = query.ColumnText(1);
      numeroECF = number == nullptr ? 0 : velqara::Atoi32(number);
    }
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select 1 sintegra");
      return 7;
    }
  }
  {
    // SQLite counts characters from 1, so a start of 0 uses up one position of the length: these
    // return the first 14 characters of the CNPJ and the first 13 of the IE.
    DbStatement query(db,
                      "SELECT SUBSTR(cnpj, 0, 15), SUBSTR(ie, 0, 14) FROM "
                      "dados_usuario");
    while (query.Step()) {
      CopyText(cnpj, sizeof cnpj, query.ColumnText(0));
      CopyText(ie, sizeof ie, query.ColumnText(1));
      RemoveChars(cnpj, "./-");
      RemoveChars(ie, "./-");
    }
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select 2 sintegra");
      return 7;
    }
  }

  velqara::OutputFile output;
  // The file is created only after both queries have succeeded, so their failures return 7 without
  // touching the report's path.
  if (!output.Create(strReportFileName)) {
    Velqara_GravaLog("Erro ao criar o arquivo - geraSintegra");
    return 4;
  }
  // The handle is lent by output, which owns it. It is set back to null before the file is closed
  // or discarded, so the member never outlives it.
  ReportFile = output.get();

  too_wide_ = false;
  // The chain gives the records their order in the file and stops at the first writer that fails.
  // tipo90 must stay last, because it reports the counters the others have raised.
  bool written = tipo10() && tipo11() && (!fazer60M || tipo60M()) &&
                 (!fazer60R || tipo60R()) && (!fazer75 || tipo75()) &&
                 tipo90();
  ReportFile = nullptr;
  // Tested before written, since a value too wide also makes its writer return 0 and would
  // otherwise be answered as 7.
  if (too_wide_) {
    // A value the layout cannot hold is never cut: no file.
    output.Discard();
    totalizadoresReducao.clear();
    produtosReducao.clear();
    return 6;
  }
  // A write the disk refused is a failure, never a finished file: the cut
  // file is removed.
  if (!output.Close()) written = false;
  totalizadoresReducao.clear();
  produtosReducao.clear();
  return written ? 0 : 7;
}

bool SintegraManager::PrintLine() {
  // All records pass through here, so this one test guards every numeric field. The message takes
  // the first three characters of the line, which for a daily record are its type, such as "60D".
  if (!line_.fits()) {
    char message[64];
    snprintf(message, sizeof message, "Valor maior que o campo - Tipo%.3s",
             line_.c_str());
    Velqara_GravaLog(message);
    too_wide_ = true;
    return false;
  }
  fprintf(ReportFile, "%s\n", line_.c_str());
  return true;
}

bool SintegraManager::CrzRange(int* first, int* last, const char* failure) {
  // An aggregate query returns one row even over an empty table, so no row at all means a failure.
  // The fallback bounds 1 and 0 make the caller's loop run zero times and still succeed.
  DbStatement query(db,
                    "SELECT MIN(cont_crz ),MAX(cont_crz ) FROM reducao_z");
  bool row = query.Step();
  // An empty table gives NULL bounds: no Z reduction to walk.
  *first = row && query.ColumnText(0) != nullptr
               ? velqara::Atoi32(query.ColumnText(0))
               : 1;
  *last = row && query.ColumnText(1) != nullptr
              ? velqara::Atoi32(query.ColumnText(1))
              : 0;
  if (!row || query.Failed()) {
    Velqara_GravaLog(failure);
    return false;
  }
  return true;
}

int SintegraManager::tipo10() {
  char uf[3] = "";
  {
    // Only the state is kept from this query; CNPJ and IE come from the members geraSintegra has
    // already stripped of punctuation.
    DbStatement query(db, "SELECT cnpj, ie, uf FROM dados_usuario");
    while (query.Step()) {
      CopyText(uf, sizeof uf, query.ColumnText(2));
    }
    if (query.Failed()) {
      Velqara_GravaLog("Erro no select - Tipo10");
      return 0;
    }
  }
  line_.Clear().Literal("10");
  // Written as a number so that a CNPJ shorter than 14 digits gets its zeros on the left.
  sf::Number(&line_, velqara::LeadingNumber(cnpj), 14);
  sf::Text(&line_, ie, 14);
  sf::Text(&line_, nomeContribuinte, 35);
  sf::Text(&line_, municipio, 30);
  sf::Text(&line_, uf, 2);
  sf::Text(&line_, fax, 10);
  sf::Date(&line_, dataInicial, "yyyymmdd");
  sf::Date(&line_, dataFinal, "yyyymmdd");
  line_.Literal("331");
  return PrintLine() ? 1 : 0;
}

int SintegraManager::tipo11() {
  char number[16];
  // House number 42 becomes "00042".
  snprintf(number, sizeof number, "%05d", static_cast<int>(numero));
  line_.Clear().Literal("11");
  sf::Text(&line_, logradouro, 34);
  sf::Text(&line_, number, 5);  // a longer number keeps its first digits
  sf::Text(&line_, complemento, 22);
  sf::Text(&line_, bairro, 15);
  char digits[16];
  // The remainder stays below 10^9, which an int can hold, so the cast cannot overflow. A postal
  // code with leading zeros gets them back from the format.
  snprintf(digits, sizeof digits, "%08d",
           static_cast<int>(velqara::LeadingNumber(cep) % 1000000000));
  sf::Text(&line_, digits, 8);
  sf::Text(&line_, nomeContato, 28);
  sf::RightText(&line_, telefone, 12);
  return PrintLine() ? 1 : 0;
}

int SintegraManager::tipo90() {
  line_.Clear().Literal("90");
  sf::Number(&line_, velqara::LeadingNumber(cnpj), 14);
  sf::Text(&line_, ie, 14);
  // Each selected group adds its type and an eight-digit count, even when the count is zero;
  // groups not requested leave no trace.
  if (fazer60M || fazer60A || fazer60D || fazer60I || fazer60R) {
    line_.Literal("60");
    sf::Number(&line_,
               static_cast<int64_t>(registros60M) + registros60A +
                   registros60D + registros60I + registros60R,
               8);
  }
  if (fazer75) {
    line_.Literal("75");
    sf::Number(&line_, registros75, 8);
  }
  line_.Literal("99");
  // The 3 stands for records 10, 11 and this one: 20 records 60M and 40 records 60A give 60 in the
  // group above and 63 here. Widening the first term keeps the sum from wrapping at 32 bits.
  sf::Number(&line_,
             static_cast<int64_t>(registros60M) + registros60A +
                 registros60D + registros60I + registros60R + registros75 + 3,
             8);
  // The groups vary in number, so the blanks are worked out from the current length and the final
  // "1" always lands in column 126. With all three groups the line is 60 characters long and gets
  // 65 blanks.
  line_.Blanks(125 - line_.length()).Literal("1");
  return PrintLine() ? 1 : 0;
}
