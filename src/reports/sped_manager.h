// SpedManager: the writer of the SPED Fiscal (EFD ICMS/IPI) text file of a
// period, read from a filled report database.
//
// The database handle is borrowed and never closed here. One object serves
// one file: construct it over the database, call RegistrosSped once, destroy
// it. The report file is open only inside that call.
//
// The ECF mode writes the printer's block C registers alone (C400, then per
// day C405 with its children); the complete mode writes blocks 0, C, D, E,
// G, H, K, 1 and 9 with every block's closing register. A line is
// "|REG|field|...|" followed by CR LF; decimals carry a comma, dates are
// ddmmyyyy. Every query takes its values as bound parameters.
//
// RegistrosSped returns 0 when the file was written, 3 for invalid dates
// (no file is created), 4 when the report file cannot be created, 7 when a
// block failed (the lines written before the failure stay). A failed query
// below a C405 line is logged and the run goes on.
#ifndef VELQARA_REPORTS_SPED_MANAGER_H_
#define VELQARA_REPORTS_SPED_MANAGER_H_

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/output_file.h"
#include "foundation/rtc_time.h"
#include "reports/report_writers.h"

struct sqlite3;

// The value texts of the SPED registers; exact decimal arithmetic, no
// floating point, independent of the host's locale.
namespace sped {

// ddmmyyyy from a text that begins yyyy-mm-dd; positions the text does not
// reach give blanks.
std::string formataData(const char* date_time);
// The text without its trailing blanks: its length.
int GetTextSize(const char* text);
// Drops leading and trailing blanks and turns every '|' into '!'.
std::string RetiraPipe(const char* text);
// The number in the first size characters of text (a point or a comma as
// decimal separator): places 0 gives the whole number, 3 divides it by
// 1000, 5 by 100000, any other count by 100; written with two decimals
// and a comma (rounded half away from zero).
std::string FormatValorSped(const char* text, int size, int places);
// A stored amount read as money (four decimals, the rest dropped) and
// written with two decimals and a comma, without thousands points: the
// value text of the money fields ("1234.5" gives "1234,50").
std::string MoneyValue(const char* amount);
// The PIS or COFINS of a value text ("1234,56") at rate/10000 (rate given
// as a decimal text such as "65" or "1.65"): "0" when the rate is not
// above 0, else the value truncated to cents with a comma.
std::string CalcularPisCofinsSped(const char* base, const char* rate);
// The ICMS situation code of a totalizer name: "000" taxed ('T' first or
// third), "060" substitution ('F'), "040" exempt ('I'), "041" not taxed
// ('N'), "090" for the rest.
std::string ObterCSTSped(const char* totalizer);
// The five-character rate of a totalizer name ("01T17.00" gives "17.00");
// "00,00" when it carries none.
std::string ObterAliquotaSped(const char* totalizer);
// The text with every point turned into a comma.
std::string Comma(const char* text);
// The number in text (a point as decimal separator) in units of
// 10^-places, rounded half away from zero; 0 for null or a text without a
// number.
int64_t Units(const char* text, int places);
// A count of 10^-from units written with `shown` decimals (at most from;
// rounded half away from zero) and a comma: Decimals(12345, 4, 2) is
// "1,23".
std::string Decimals(int64_t units, int from, int shown);
// value * part / whole, rounded half away from zero, without overflow of
// the product (whole above 0).
int64_t Proportion(int64_t value, int64_t part, int64_t whole);

}  // namespace sped

// One line of the items summary (C495): the sums of one item code at one
// rate. Quantities in thousandths, amounts in ten-thousandths.
struct SRegistroC495 {
  std::string Totalizador;  // the rate text, with a comma
  std::string Codigo;
  int64_t QtdeAcumulada = 0;
  int64_t QtdeCancelada = 0;
  std::string UnidMedida;
  int64_t Valor = 0;
  int64_t ValorDesconto = 0;
  int64_t ValorCancelado = 0;
  int64_t ValorAcrescimo = 0;
  int64_t ValorBCIcms = 0;
  int64_t ValorIcms = 0;
  int64_t ValorIsento = 0;
  int64_t ValorNaoIncidente = 0;
  int64_t ValorSubstituicao = 0;
};

class SpedManager {
 public:
  explicit SpedManager(sqlite3* DBFile);
  ~SpedManager() {}

  SpedManager(const SpedManager&) = delete;
  SpedManager& operator=(const SpedManager&) = delete;

  // Dates in any form StrToDate accepts; GeraSpedCompleto 0 is the ECF
  // mode. Answers as stated above.
  int RegistrosSped(const char* reportFileName, const char* initialDate,
                    const char* finalDate, const char* Perfil,
                    const char* Cfop, const char* Cobs, const char* Pis,
                    const char* Cofins, const char* empresa,
                    const char* CodIBGE, BOOL GeraSpedCompleto);

 private:
  // Writes one line (CR LF added) and counts it in *block and, when given,
  // in *own.
  void Write(const std::string& line, int32_t* block, int32_t* own);
  // Logs "Erro no select - <name>" and answers 0.
  BOOL SelectFailed(const char* name);
  // Field helpers: append the text and a bar.
  void Field(const std::string& text) { line_ += text; line_ += '|'; }
  void Field(const char* text) {
    if (text != nullptr) line_ += text;
    line_ += '|';
  }
  void Start(const char* reg) { line_ = "|"; Field(reg); }
  const char* Cfop() const { return cfop_.empty() ? "5929" : cfop_.c_str(); }

  // Block 0.
  BOOL SpedBloco0(RtcAbsoluteTime absDataIni, RtcAbsoluteTime absDataFin);
  BOOL Registro0000(RtcAbsoluteTime absDataIni, RtcAbsoluteTime absDataFin);
  BOOL Registro0001();
  BOOL Registro0005();
  BOOL Registro0100();
  BOOL Registro0190();
  BOOL Registro0200();
  BOOL Registro0990();

  // Block C.
  BOOL SpedBlocoC(RtcAbsoluteTime absDataIni, RtcAbsoluteTime absDataFin,
                  BOOL GeraSpedCompleto);
  BOOL RegistroC400();
  BOOL RegistroC405();
  BOOL RegistroC410(const char* crz);
  BOOL RegistroC420(const char* crz);
  BOOL RegistroC425(const char* crz, const char* totalizador);
  BOOL RegistroC460(const char* crz);
  BOOL RegistroC470(const char* coo);
  BOOL RegistroC490(const char* crz);
  // Written by no run: the receipt's key and CCF (C465), and the items
  // summary, collected per reduction by GeraC495 and written by
  // RegistroC495. Their lines are counted like every other C register.
  BOOL RegistroC465(const char* coo);
  BOOL GeraC495(const char* crz);
  BOOL RegistroC495();

  // Blocks D, E, G, H, K and 1: fixed lines, E110 with the ICMS total.
  BOOL SpedBlocoD();
  BOOL SpedBlocoE(RtcAbsoluteTime absDataIni, RtcAbsoluteTime absDataFin);
  BOOL SpedBlocoG();
  BOOL SpedBlocoH();
  BOOL SpedBlocoK();
  BOOL SpedBloco1();
  // An empty block: its opening with IND_MOV and its closing register.
  void EmptyBlock(const char* opening, const char* closing, int32_t* block);
  void Closing(const char* reg, int32_t* block);

  // Block 9.
  BOOL SpedBloco9();
  void Line9900(const char* reg, int32_t count);

  sqlite3* db;
  velqara::OutputFile ReportFile;
  std::string line_;  // the line being built, reused
  char dataHoraAtualInicial[20];
  char dataHoraAtualFinal[20];
  std::string cfop_;
  std::string cobs_;
  std::string nomeEmpresa;
  std::string codIBGE;
  char perfil;
  BOOL layout011;
  std::string aliquotaPIS;  // the rate texts as given (read as decimals)
  std::string aliquotaCOFINS;
  int64_t acumuladoICMS;  // ICMS of the taxed C490 lines, in cents
  std::vector<SRegistroC495> ItensResumoSped;
  std::map<std::string, size_t> resumoIndex_;  // rate '\0' code -> entry

  friend class SpedManagerPeer;  // tests reach the operations without caller

  int32_t qtdeRegBloco0, qtdeReg0001, qtdeReg0005, qtdeReg0100, qtdeReg0190,
      qtdeReg0200, qtdeReg0205;
  int32_t qtdeRegBlocoC, qtdeRegC400, qtdeRegC405, qtdeRegC410, qtdeRegC420,
      qtdeRegC425, qtdeRegC460, qtdeRegC465, qtdeRegC470, qtdeRegC490,
      qtdeRegC495;
  int32_t qtdeRegBlocoD, qtdeRegBlocoE, qtdeRegBlocoG, qtdeRegBlocoH,
      qtdeRegBlocoK, qtdeRegBloco1, qtdeRegBloco9, qtdeReg9900;
};

namespace velqara {

// The SPED writer behind the exported SPED entry points.
class SpedFileWriter : public SpedWriter {
 public:
  int RegistrosSped(sqlite3* db, const char* strReportFileName,
                    const char* initialDate, const char* finalDate,
                    const char* strPerfil, const char* strCfop,
                    const char* strCobs, const char* strPis,
                    const char* strCofins, const char* strEmpresa,
                    const char* strCodIBGE, BOOL completo) override;
};

}  // namespace velqara

#endif  // VELQARA_REPORTS_SPED_MANAGER_H_
