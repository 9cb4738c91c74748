// SintegraManager: the writer of the Sintegra magnetic file of one calendar
// month, read from a filled report database: records 10 and 11 (taxpayer),
// per fiscal day 60M, 60A, 60D and 60I, then 60R and 75 (the month per
// product) and 90 (totals). Every record is 126 characters and a lone LF.
//
// The database handle is borrowed and never closed here. One manager serves
// one report: construct it over the database and call geraSintegra once; the
// report file is open only inside that call.
//
// geraSintegra returns 0 when the file was written, 4 when the report file
// cannot be created, 6 when a value is wider than its field (an amount, a
// quantity or a count the layout cannot hold: never cut, the file is
// removed), 7 when a query or a write fails (the records written before the
// failure stay in the file). The COO and the CRZ are written modulo 10^6 as
// the layout has them. Every query takes its values as bound parameters.
// Not reentrant; runs inside one exported call.
#ifndef VELQARA_REPORTS_SINTEGRA_MANAGER_H_
#define VELQARA_REPORTS_SINTEGRA_MANAGER_H_

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "foundation/rtc_time.h"
#include "reports/cotepe_line.h"
#include "reports/report_writers.h"

struct sqlite3;

// One 60A line: the base accumulated under one tax code.
struct STotalizadorValorAcumulado {
  char Totalizador[10];
  double Valor;
};

// One product line of the 60D, 60R and 75 accumulators.
struct SProdutoQuantidadeValor {
  char Produto[15];
  char Totalizador[10];
  char Descricao[54];
  char unidadeMedida[7];
  double Quantidade;
  double ValorProduto;
  double ValorDesconto;
  double ValorBC;
  double ValorICMS;
  bool desconto;
  bool cancelado;

  // Orders by product code alone, in byte order.
  bool operator<(const SProdutoQuantidadeValor& other) const;
};

// The record-selection bits of geraSintegra's `Relatorios`; 60A, 60D and 60I
// bring their 60M records with them. Records 10, 11 and 90 are always there.
enum SintegraRelatorio : unsigned char {
  kSintegra60M = 0x01,
  kSintegra60A = 0x02,
  kSintegra60D = 0x04,
  kSintegra60I = 0x08,
  kSintegra60R = 0x10,
  kSintegra75 = 0x20
};

class SintegraManager {
 public:
  explicit SintegraManager(sqlite3* DBFile);
  ~SintegraManager() {}

  SintegraManager(const SintegraManager&) = delete;
  SintegraManager& operator=(const SintegraManager&) = delete;

  // absDataIni is day 1 of the month at 00:00:00, absDataFin the month's
  // last second. Texts may be null (read as empty).
  int geraSintegra(const char* strReportFileName,
                   const char* strNomeContribuinte, const char* strLogradouro,
                   int32_t Numero, const char* strComplemento,
                   const char* strBairro, const char* strCEP,
                   const char* strMunicipio, const char* strTelefone,
                   const char* strFax, const char* strNomeContato,
                   unsigned char Relatorios, RtcAbsoluteTime absDataIni,
                   RtcAbsoluteTime absDataFin);

  // Maps a totalizer name ("01T17.00", "F1", "IS2", "DT", "Can-T", ...) to
  // its Sintegra tax code ("17.00", "F", "ISS", "DESC", "CANC", ...) in
  // aliquota (at least 6 bytes); 1 when the name is known, 0 (and "00,00")
  // otherwise. A null name is unknown.
  static int ObterAliquota(const char* totalizador, char* aliquota);

 private:
  // Record writers: 1 when written, 0 after logging a failed query.
  int tipo10();
  int tipo11();
  int tipo60M();
  int tipo60A(RtcAbsoluteTime absDataAtual, int crz_atual);
  int tipo60D(RtcAbsoluteTime absDataAtual, int crz_atual);
  int tipo60I(RtcAbsoluteTime absDataAtual, int crz_atual);
  int tipo60R();
  int tipo75();
  int tipo90();

  // The lowest and highest CRZ of the Z reductions; false (after logging
  // `failure`) when the query fails. With no Z reduction *first > *last.
  bool CrzRange(int* first, int* last, const char* failure);
  // Adds a sale to the produtosReducao line of the product and tax code
  // (appended when new): quantity, value (also the base), discount, and the
  // ICMS at `rate` percent.
  void AccumulateProduct(const char* produto, const char* code,
                         double quantity, double value, double discount,
                         double rate);
  // Prints line_ and its LF; false (and the run refused) when a value of
  // the line is wider than its field.
  bool PrintLine();

  sqlite3* db;
  FILE* ReportFile;
  char numSerie[21];
  char nomeContribuinte[36];
  char municipio[31];
  char fax[19];
  char logradouro[35];
  char complemento[23];
  char bairro[16];
  char cep[10];
  char nomeContato[29];
  char telefone[13];
  char telefoneAuxiliar[19];
  char cnpj[15];
  char ie[15];
  int32_t numeroECF;
  int32_t numero;
  uint32_t registros60M, registros60A, registros60D, registros60I,
      registros60R, registros75;
  RtcAbsoluteTime dataInicial, dataFinal;
  int fazer60M, fazer60A, fazer60D, fazer60I, fazer60R, fazer75;
  std::vector<STotalizadorValorAcumulado> totalizadoresReducao;
  std::vector<SProdutoQuantidadeValor> produtosReducao;

  velqara::RecordLine line_;  // the record being built
  bool too_wide_ = false;     // a record held a value wider than its field
};

namespace velqara {

// The Sintegra writer behind VelqGeraSintegra.
class SintegraFileWriter : public SintegraWriter {
 public:
  int geraSintegra(sqlite3* db, const char* strReportFileName,
                   const char* strNomeContribuinte, const char* strLogradouro,
                   int numero, const char* strComplemento,
                   const char* strBairro, const char* strCEP,
                   const char* strMunicipio, const char* strTelefone,
                   const char* strFax, const char* strNomeContato,
                   unsigned char relatorios, RtcAbsoluteTime dataIni,
                   RtcAbsoluteTime dataFin) override;
};

// Field forms shared by the Sintegra records. Each appends exactly `width`
// characters to the line, except a number wider than its field, which is
// written whole and makes the line not fit (RecordLine::fits).
namespace sintegra {

// Text left-aligned (or right-aligned) and blank-padded, cut to the width;
// control bytes become blanks so that a record stays one line.
void Text(RecordLine* line, const char* text, int width);
void RightText(RecordLine* line, const char* text, int width);
// A non-negative number zero-padded (a negative one as 0).
void Number(RecordLine* line, int64_t value, int width);
// A document or reduction counter (COO, CRZ) modulo 10^width, zero-padded
// (a negative one as 0): always fits.
void Counter(RecordLine* line, int64_t value, int width);
// A double rounded to the cent ("%.2f"), in cents, zero-padded.
void Cents(RecordLine* line, double value, int width);
// A quantity with three implied decimals ("%014.3f" without its point).
void Quantity(RecordLine* line, double value);
// The date through the pattern ("yyyymmdd", "mmyyyy").
void Date(RecordLine* line, RtcAbsoluteTime date, const char* pattern);

// Removes every byte of `removed` from text, in place.
void RemoveChars(char* text, const char* removed);
// The rate of a tax code: the code read as a number when it starts with a
// digit ("17.00" gives 17), else 0.
double RateOf(const char* code);

}  // namespace sintegra
}  // namespace velqara

#endif  // VELQARA_REPORTS_SINTEGRA_MANAGER_H_
