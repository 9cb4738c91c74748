// The report writers behind the exported entry points, one interface per
// report kind. An entry point checks its arguments, verifies the input's
// signature, builds the report database (or not, for the services that
// replay on their own) and hands the work to one of these; the writer's
// answer is the entry point's code, and only a 0 lets the closing step add
// the EAD line or the notice line.
//
// Writers read the report database through SQL only; the entry point owns
// the handle and closes it after the writer returns. A writer owns its
// report file for the length of its run and leaves whatever it wrote when it
// fails; the entry points hand it a temporary name beside the report's and
// move the file into place only when it is whole (entry_point_steps.h:
// WriteStaged). Answers: 0 done, 4 the report file cannot be created, 5 a
// query or the database failed, 6 the input cannot be processed (and the
// codes named below).
//
// A writer's implementation makes its export visible by defining the C
// function in reports/velqara_api.cc as a one-line call of its entry point
// (reports/entry_points.h) with the writer, e.g.
//
//   int VelqGeraSintegra(...) {
//     MySintegraWriter writer;
//     return velqara::api::GeraSintegra(..., writer);
//   }
//
// and by adding the name to SharedLibraryTest.ExportsExactlyTheWorkingFunctions.
#ifndef VELQARA_REPORTS_REPORT_WRITERS_H_
#define VELQARA_REPORTS_REPORT_WRITERS_H_

#include "commands/fiscal_commands_enums.h"  // ETipoRelatorio
#include "foundation/rtc_time.h"             // BOOL, RtcAbsoluteTime
#include "journal/journal_format.h"          // EModoParametro

struct sqlite3;

namespace velqara {

// Type-E records of a period (writer of the type-E record file).
class TipoEWriter {
 public:
  virtual ~TipoEWriter() {}
  // Writes the records of db into strReportFileName: cat52 selects the
  // CAT52 variant, version the layout (1 or 2); dataIni and dataFin are
  // "ddmmyyyy"; kind is "MF", "MFD", "RZ" or "TDM". The footer globals
  // (replay/input_file.h) hold the input's identification.
  virtual int GeraRegistrosTipoE(sqlite3* db, BOOL cat52, int version,
                                 const char* strReportFileName,
                                 const char* dataIni, const char* dataFin,
                                 const char* kind) = 0;
};

// SPED Fiscal file.
class SpedWriter {
 public:
  virtual ~SpedWriter() {}
  // Writes the registers of db into strReportFileName; the dates are the
  // host's "dd/mm/yyyy" texts as given; completo 0 writes the printer's
  // block C registers alone (strEmpresa and strCodIBGE then empty), 1 the
  // complete file.
  virtual int RegistrosSped(sqlite3* db, const char* strReportFileName,
                            const char* initialDate, const char* finalDate,
                            const char* strPerfil, const char* strCfop,
                            const char* strCobs, const char* strPis,
                            const char* strCofins, const char* strEmpresa,
                            const char* strCodIBGE, BOOL completo) = 0;
};

// Sintegra file of one month.
class SintegraWriter {
 public:
  virtual ~SintegraWriter() {}
  // Writes the records of db for the period dataIni (day 1, 00:00:00) to
  // dataFin (last day, 23:59:59) into strReportFileName. The texts are
  // never null.
  virtual int geraSintegra(sqlite3* db, const char* strReportFileName,
                           const char* strNomeContribuinte,
                           const char* strLogradouro, int numero,
                           const char* strComplemento, const char* strBairro,
                           const char* strCEP, const char* strMunicipio,
                           const char* strTelefone, const char* strFax,
                           const char* strNomeContato,
                           unsigned char relatorios, RtcAbsoluteTime dataIni,
                           RtcAbsoluteTime dataFin) = 0;
};

// CF-e XML documents: one file per signature record of the selected
// journal range, written into a folder. It replays the journal itself (no
// report database). Besides 0 and 1 (journal not opened or positioned), it
// answers 4 when a document file cannot be created and 6 when the input
// cannot be split or the generator stops, never 0 then; a TDM whose
// fiscal-memory part is empty is split like any other.
class CfeXmlExporter {
 public:
  virtual ~CfeXmlExporter() {}
  // tipoPar COO with the two COOs and zero dates, or DATA with counters 0
  // and 0 and the two dates.
  virtual int GeraXmlCfe(const char* strMfdTdmFileName, const char* strFolder,
                         EModoParametro tipoPar, int CooIni, int CooFin,
                         RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) = 0;
};

// The replay's text products: the text second copy of the journal, the
// fiscal-memory reading, and the movement dates of a counter range. They
// answer as the orchestrator's methods of the same names
// (replay/cvelqara.h).
class TextReports {
 public:
  virtual ~TextReports() {}
  virtual int GeraText(const char* strMfdTdmFileName,
                       const char* strReportFileName, EModoParametro tipoPar,
                       int CooCrzIni, int CooCrzFin, RtcAbsoluteTime dataIni,
                       RtcAbsoluteTime dataFin) = 0;
  virtual int GeraMFText(const char* strMfFileName,
                         const char* strReportFileName, ETipoRelatorio tipoRel,
                         EModoParametro tipoPar, int CrzIni, int CrzFin,
                         RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) = 0;
  virtual int findDateDownloadCOO_CRZ(const char* strMfdTdmFileName,
                                      int typeCounter,
                                      const char* initialCounter,
                                      const char* finalCounter,
                                      char* initialDate, char* finalDate) = 0;
};

// The library's own text reports: g_Velqara's replay services.
TextReports& LibraryTextReports();

}  // namespace velqara

#endif  // VELQARA_REPORTS_REPORT_WRITERS_H_
