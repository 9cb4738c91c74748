// Support of the entry-point pipeline tests: signed journals of small
// tagged commands, the rows those commands write when replayed, and doubles
// of the report writers that record what they were handed.
#ifndef VELQARA_TESTS_REPORTS_PIPELINE_FIXTURE_H_
#define VELQARA_TESTS_REPORTS_PIPELINE_FIXTURE_H_

#include <stdint.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/software_crypto_chip.h"
#include "reports/report_fixtures.h"
#include "reports/report_writers.h"

namespace velqara_test {

// One journalled command: its tag and its execution time.
struct TaggedCommand {
  std::string tag;
  RtcAbsoluteTime at;
};

// Local time of a day.
RtcAbsoluteTime At(int day, int month, int year, int hour = 12,
                   int minute = 0, int second = 0);

// A model-II journal container with one sub-file per command (opened at its
// time), without the information footer.
std::string TaggedJournal(const std::vector<TaggedCommand>& commands);
// The same signed with the crypto chip's file key like a download (a
// SoftwareCryptoChip must be installed).
std::string SignedTaggedJournal(const std::vector<TaggedCommand>& commands);
// A signed journal like SignedTaggedJournal's whose sub-files hold their
// snapshot alone: the firmware's own commands read it whole (its tagged
// commands are not theirs, and would be damaged records to them).
std::string SignedSnapshotJournal(const std::vector<TaggedCommand>& days);
// A TDM container of the journal and the fiscal-memory image `mf` (an
// empty one when mf is empty), signed like a download.
std::string SignedTaggedTdm(const std::vector<TaggedCommand>& commands,
                            const std::string& mf);

// While alive, replayed commands are built as tagged commands: each one's
// database logging writes its tag and the subtotal-apportioning flag it saw
// as a row of totalizador_reducao, and its print is its tag on a line.
class TaggedCommandReplay {
 public:
  TaggedCommandReplay();
  ~TaggedCommandReplay();
  TaggedCommandReplay(const TaggedCommandReplay&) = delete;
  TaggedCommandReplay& operator=(const TaggedCommandReplay&) = delete;
};

// The rows the tagged commands wrote, "tag/flag " each, in order.
std::string TaggedRows(sqlite3* db);

// A writer double of every kind: it records its calls and the tagged rows
// of the database it was handed, writes `report_text` into the report file
// (when not empty) and answers `answer`.
struct WriterDouble : velqara::TipoEWriter,
                      velqara::SpedWriter,
                      velqara::SintegraWriter,
                      velqara::CfeXmlExporter,
                      velqara::TextReports {
  int answer = 0;
  std::string report_text = "report\n";
  // One line per call: the operation and its arguments.
  std::vector<std::string> calls;
  std::string rows;  // TaggedRows of the database of the last call

  int GeraRegistrosTipoE(sqlite3* db, BOOL cat52, int version,
                         const char* strReportFileName, const char* dataIni,
                         const char* dataFin, const char* kind) override;
  int RegistrosSped(sqlite3* db, const char* strReportFileName,
                    const char* initialDate, const char* finalDate,
                    const char* strPerfil, const char* strCfop,
                    const char* strCobs, const char* strPis,
                    const char* strCofins, const char* strEmpresa,
                    const char* strCodIBGE, BOOL completo) override;
  int geraSintegra(sqlite3* db, const char* strReportFileName,
                   const char* strNomeContribuinte, const char* strLogradouro,
                   int numero, const char* strComplemento,
                   const char* strBairro, const char* strCEP,
                   const char* strMunicipio, const char* strTelefone,
                   const char* strFax, const char* strNomeContato,
                   unsigned char relatorios, RtcAbsoluteTime dataIni,
                   RtcAbsoluteTime dataFin) override;
  int GeraXmlCfe(const char* strMfdTdmFileName, const char* strFolder,
                 EModoParametro tipoPar, int CooIni, int CooFin,
                 RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) override;
  int GeraText(const char* strMfdTdmFileName, const char* strReportFileName,
               EModoParametro tipoPar, int CooCrzIni, int CooCrzFin,
               RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) override;
  int GeraMFText(const char* strMfFileName, const char* strReportFileName,
                 ETipoRelatorio tipoRel, EModoParametro tipoPar, int CrzIni,
                 int CrzFin, RtcAbsoluteTime dataIni,
                 RtcAbsoluteTime dataFin) override;
  int findDateDownloadCOO_CRZ(const char* strMfdTdmFileName, int typeCounter,
                              const char* initialCounter,
                              const char* finalCounter, char* initialDate,
                              char* finalDate) override;

 private:
  int Report(const char* strReportFileName, const std::string& call);
};

// "dd/mm/yyyy hh:mm:ss" of a moment, "0" for the zero time.
std::string TimeText(RtcAbsoluteTime t);

// The MD5 of bytes.
void Md5Of(const std::string& bytes, unsigned char md5[16]);

// An entry-point test: the crypto chip installed, the log captured, and a
// signed journal of commands "a", "b" and "c" on 04, 05 and 06/03/2014
// (journal_), a signed fiscal-memory image (mf_), a report path (report_),
// the file key's text (key_) and a writer double.
class EntryPipelineTest : public ::testing::Test {
 public:
  void SetUp() override;
  // The last line logged, "" when none.
  std::string LastLine() const;
  bool Logged(const std::string& line) const;

  velqara::SoftwareCryptoChip chip_;
  LogCapture log_;
  TempDir dir_;
  std::vector<TaggedCommand> days_;
  std::string journal_, mf_, report_, key_;
  WriterDouble writer_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPORTS_PIPELINE_FIXTURE_H_
