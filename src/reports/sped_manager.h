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

#include <string>

#include "foundation/rtc_time.h"
#include "reports/report_file.h"
#include "reports/report_writers.h"

struct sqlite3;

// The value texts of the SPED registers; exact decimal arithmetic, no
// floating point, independent of the host's locale.
namespace sped {

// ddmmyyyy from a text that begins yyyy-mm-dd; positions the text does not
// reach give blanks.
std::string FormatDate(const char* date_time);
// The text without its trailing blanks: its length.
int TextSize(const char* text);
// Drops leading and trailing blanks and turns every '|' into '!'.
std::string RemovePipes(const char* text);
// The number in the first size characters of text (a point or a comma as
// decimal separator): places 0 gives the whole number, 3 divides it by
// 1000, 5 by 100000, any other count by 100; written with two decimals
// and a comma (rounded half away from zero).
std::string FormatValue(const char* text, int size, int places);
// A stored amount read as money (four decimals, the rest dropped) and
// written with two decimals and a comma, without thousands points: the
// value text of the money fields ("1234.5" gives "1234,50").
std::string MoneyValue(const char* amount);
// The PIS or COFINS of a value text ("1234,56") at rate/10000 (rate given
// as a decimal text such as "65" or "1.65"): "0" when the rate is not
// above 0, else the value truncated to cents with a comma.
std::string PisCofins(const char* base, const char* rate);
// The ICMS situation code of a totalizer name: "000" taxed ('T' first or
// third), "060" substitution ('F'), "040" exempt ('I'), "041" not taxed
// ('N'), "090" for the rest.
std::string SituationCode(const char* totalizer);
// The five-character rate of a totalizer name ("01T17.00" gives "17.00");
// "00,00" when it carries none.
std::string RateText(const char* totalizer);
// The text with every point turned into a comma.
std::string Comma(const char* text);

}  // namespace sped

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
  velqara::ScopedFile ReportFile;
  std::string line_;  // the line being built, reused
  char dataHoraAtualInicial[20];
  char dataHoraAtualFinal[20];
  std::string cfop_;
  std::string cobs_;
  std::string nomeEmpresa;
  std::string codIBGE;
  char perfil;
  BOOL layout011;
  std::string pis_;     // the rate texts as given (read as decimals)
  std::string cofins_;
  int64_t acumuladoICMSCents;  // ICMS of the taxed C490 lines, in cents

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
