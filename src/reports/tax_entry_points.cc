// The tax-file entry points: type-E records, SPED Fiscal and Sintegra.
#include <string.h>
#include <sys/stat.h>

#include <initializer_list>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "replay/cvelqara.h"
#include "replay/input_file.h"
#include "replay/report_database.h"
#include "reports/call_frame.h"
#include "reports/entry_point_steps.h"
#include "reports/entry_points.h"
#include "reports/sign_report_file.h"
#include "reports/validate_cfe_file.h"
#include "reports/validate_mfd_file.h"

namespace velqara {
namespace api {

namespace {

// "ddmmyyyy" of a moment (9 bytes with the terminator).
void DateText(RtcAbsoluteTime t, char out[9]) {
  t.ToStrDate("ddmmyyyy", out);
}

// The scratch report database of one tax-file call, closed and removed on
// every path.
class ScratchDatabase {
 public:
  // A failed opening is only logged here; callers must test db() and answer 5 themselves.
  ScratchDatabase() : db_(OpenScratchReportDatabase()) {
    if (db_ == nullptr) Velqara_GravaLog("Erro na Abertura do Banco de Dados");
  }
  ~ScratchDatabase() { Close(); }
  // A copy would close the same handle a second time.
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  sqlite3* db() const { return db_; }
  // Clearing db_ makes a second call harmless, so the pipeline can close early and the destructor
  // can still run.
  void Close() {
    if (db_ != nullptr) CloseReportDatabase(db_, false);
    db_ = nullptr;
  }

 private:
  sqlite3* db_;
};

// The journal replay shared by the SPED and Sintegra entries: the journal
// (or TDM) alone, by date.
int ReplayJournalByDate(sqlite3* db, const char* strMfdTdmFileName,
                        RtcAbsoluteTime ini, RtcAbsoluteTime fin) {
  // g_Velqara outlives the call and the type-E entry sets this flag to 0, so each entry has to set
  // it before its own replay.
  g_Velqara.m_bRatearSubtotal = 1;
  // No fiscal memory file takes part: its name is null and its read flag 0, while the journal's
  // flag is 1.
  return g_Velqara.GeraDB(db, nullptr, strMfdTdmFileName, 0, 1, DATA, 0, 0,
                          ini, fin);
}

// What differs between the two SPED entries: the parameter names reported on refusal, the line
// logged for signing, and the mode.
struct SpedCall {
  const char* perfil_name;
  const char* file_name;
  const char* report_name;
  const char* signing_line;
  BOOL completo;
};

// The common course of both SPED entries: refuse bad parameters, replay the journal into a scratch
// database, let the writer produce the report from it, then close and sign the report. Codes given
// here are 9 for a parameter, 3 for the dates and 5 for the database; codes from the replay, the
// writer and the signing are passed on. The caller must hold the exported-call lock, as the replay
// works through g_Velqara.
int SpedPipeline(const SpedCall& call, const char* strMfdTdmFileName,
                 const char* strReportFileName, const char* initialDate,
                 const char* finalDate, const char* strPerfil,
                 const char* strCfop, const char* strCobs, const char* strPis,
                 const char* strCofins, const char* strEmpresa,
                 const char* strCodIBGE, const char* printerKey,
                 SpedWriter& writer) {
  InputSignatureCheck input(strMfdTdmFileName, printerKey);
  if (RefuseMissing(strPerfil, call.perfil_name)) return 9;
  if (RefuseMissing(strMfdTdmFileName, call.file_name)) return 9;
  if (RefuseMissing(strReportFileName, call.report_name)) return 9;
  // The report must not replace the journal it is made from, so this is settled before anything is
  // written.
  if (RefuseReportOverInput(strReportFileName, call.report_name,
                            {strMfdTdmFileName}))
    return 9;
  // Only the complete mode turns away a fiscal memory file; the ECF mode goes on to the replay
  // with it.
  if (call.completo && GetFileType(strMfdTdmFileName) == FILE_TYPE_MF) {
    LogInvalidParameter("Arquivo n\xE3o pode ser MF");
    return 9;
  }
  RtcAbsoluteTime ini, fin;
  // The moments read here serve the replay. The writer receives the original date texts and reads
  // them again on its own.
  const bool read_ini = ReadCallDate(initialDate, &ini);
  const bool read_fin = ReadCallDate(finalDate, &fin);
  if (!read_ini || !read_fin || ini > fin) {
    LogInvalidParameter("initialDate/finalDate");
    return 3;
  }
  ScratchDatabase database;
  if (database.db() == nullptr) return 5;
  int code = ReplayJournalByDate(database.db(), strMfdTdmFileName, ini, fin);
  // Without its indexes the file comes out the same, only slower.
  if (code == 0 && !CreateReportQueryIndexes(database.db())) {
    Velqara_GravaLog("Erro na cria\xE7\xE3o dos \xEDndices do relat\xF3rio");
  }
  // Only the replay's code decides here; a failure to create the indexes leaves it at 0 and the
  // run continues.
  if (code != 0) return code;
  // A file that met damaged records is not signed.
  const bool damaged = g_Velqara.m_bDamagedInput;
  // Writer and signing both work on the path handed to the lambda, not on strReportFileName. The
  // lambda's code becomes the code of the whole call.
  return WriteStaged(strReportFileName, 4, [&](const char* report) {
    int written = writer.RegistrosSped(
        database.db(), report, initialDate, finalDate, strPerfil, strCfop,
        strCobs, strPis, strCofins, call.completo ? strEmpresa : "",
        call.completo ? strCodIBGE : "", call.completo);
    // The writer was the last user of the database, so it is closed and removed before signing
    // starts. The destructor then finds nothing left to do.
    database.Close();
    // A report the writer could not finish is returned with its code before any signing step.
    if (written != 0) return written;
    // For a damaged input nothing is prepared ahead, and CloseSignedReport is told through its
    // last argument.
    const std::string ready =
        damaged ? std::string() : ClosingAhead(&input, report);
    const BOOL verdict = input.Verdict();
    return CloseSignedReport(report, verdict, printerKey, call.signing_line,
                             true, ready, damaged);
  });
}

}  // namespace

// --- Type-E records ---------------------------------------------------------

int GeraRegistrosTipoE(const char* strMfdTdmFileName, const char* strMfFileName,
                       const char* strReportFileName,
                       const char* strDataInicial, const char* strDataFinal,
                       const char* strCmd, const char* printerKey,
                       TipoEWriter& writer) {
  // TipoEInLayout already holds this lock when it calls here, so the lock must allow the same
  // thread to take it twice.
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraRegistrosTipoE, LogText(strMfdTdmFileName),
                  LogText(strMfFileName), LogText(strReportFileName),
                  LogText(strDataInicial), LogText(strDataFinal),
                  LogText(strCmd), LogText(printerKey));
  static const char* const kKinds[] = {"MFD", "TDM", "RZ", "MF", "FLK"};
  bool known = false;
  // A null strCmd fails the first half of the test and ends as unknown, without reaching strcmp.
  for (const char* k : kKinds) known = known || (strCmd && !strcmp(strCmd, k));
  if (!known) {
    LogInvalidParameter("strCmd");
    return 9;
  }
  // Building a std::string from null is undefined; the check above has already turned a null
  // strCmd away.
  const std::string command(strCmd);
  // readMF and readMFD tell the replay which memories to read, and kind is the text the writer
  // gets. For "FLK" kind follows the type of the file, so the writer does not see "FLK" itself.
  BOOL readMFD = 0, readMF = 0, tdm = 0;
  std::string kind;
  // These three commands start from the journal file. What it turns out to be decides whether a
  // separate memory file is still needed.
  if (command == "MFD" || command == "TDM" || command == "RZ") {
    kind = command;
    if (RefuseMissing(strMfdTdmFileName, "MfdFileName")) return 9;
    LoadXMLDadosECF(strMfdTdmFileName);
    readMFD = 1;
    int type = GetFileType(strMfdTdmFileName);
    // A TDM brings the fiscal memory along, so both memories are read from this one call argument;
    // the NO_MF type sets tdm alone and leaves readMF at 0.
    if (type == FILE_TYPE_TDM) tdm = readMF = 1;
    if (type == FILE_TYPE_TDM_NO_MF) tdm = 1;
  }
  // Under "TDM" this is reached only when the first file was not a TDM of either type: journal and
  // memory then come as two files, and both read flags end up 1. Under "MF" tdm is still 0, so the
  // memory file is required and the journal is not read.
  if ((command == "MF" || command == "TDM") && !tdm) {
    kind = command;
    if (RefuseMissing(strMfFileName, "strMfFileName")) return 9;
    LoadXMLDadosECF(strMfFileName);
    readMF = 1;
  }
  if (command == "FLK") {
    // With "FLK" the caller names one file and its type picks the flags and kind. A type outside
    // these four is refused with 9.
    switch (GetFileType(strMfdTdmFileName)) {
      case FILE_TYPE_MF:
        readMF = 1, readMFD = 0, kind = "MF";
        break;
      case FILE_TYPE_MFD:
        readMFD = 1, readMF = 0, kind = "MFD";
        break;
      case FILE_TYPE_TDM:
        tdm = readMF = 1, kind = "TDM";
        break;
      case FILE_TYPE_TDM_NO_MF:
        tdm = readMFD = 1, readMF = 0, kind = "TDM";
        break;
      default:
        LogInvalidParameter("strMfdTdmFileName");
        return 9;
    }
    LoadXMLDadosECF(strMfdTdmFileName);
  }
  if (RefuseMissing(strReportFileName, "strReportFileName")) return 9;
  // Both input names are compared, even the one the command does not read.
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strMfdTdmFileName, strMfFileName}))
    return 9;

  RtcAbsoluteTime ini, fin;
  const bool read_ini = ReadCallDate(strDataInicial, &ini);
  const bool read_fin = ReadCallDate(strDataFinal, &fin);
  if (!read_ini || !read_fin || ini > fin) {
    // "MF" with an unreadable start date means the entire memory: both ends are replaced, even if
    // the final date was readable. A readable start with a bad or earlier end is still refused
    // with 3, as is a bad period under any other command.
    if (command == "MF" && !read_ini) {
      ini.Set(1, 1, 2000, 0, 0, 0);
      fin.Set(31, 12, 2099, 0, 0, 0);
    } else {
      LogInvalidParameter("initialDate/finalDate");
      return 3;
    }
  }

  // The signature check covers one file: the memory file for "MF", strMfdTdmFileName for the other
  // commands.
  const char* checked = command == "MF" ? strMfFileName : strMfdTdmFileName;
  InputSignatureCheck input(checked, printerKey);

  ScratchDatabase database;
  if (database.db() == nullptr) return 5;
  // The opposite of the SPED and Sintegra setting; it must be in place before GeraDB runs.
  g_Velqara.m_bRatearSubtotal = 0;
  // Under "FLK" the single file may be either memory, so its name goes into both places and the
  // read flags tell the replay which to use.
  const char* memory = command == "FLK" ? strMfdTdmFileName : strMfFileName;
  int code = g_Velqara.GeraDB(database.db(), memory, strMfdTdmFileName, readMF,
                              readMFD, DATA, 0, 0, ini, fin);
  if (code != 0) {
    Velqara_GravaLog("Ocorreu um erro na gera\xE7\xE3o do banco de dados!");
    return code;
  }
  // The writer takes its dates as text. Making them from ini and fin, not from the caller's
  // strings, carries the substitute period of "MF" along as "01012000" and "31122099".
  char iniText[9], finText[9];
  DateText(ini, iniText);
  DateText(fin, finText);
  Velqara_GravaLog("Gerando Arquivo Cotepe!");
  // Records that met damaged input are not signed.
  const bool damaged = g_Velqara.m_bDamagedInput;
  return WriteStaged(strReportFileName, 4, [&](const char* report) {
    // The layout comes from g_Velqara, not from a parameter, which is why the _V2 and CAT52
    // entries set a mode around the call. The database stays open through signing and is closed
    // when the function returns.
    int written = writer.GeraRegistrosTipoE(
        database.db(), g_Velqara.m_bCAT52 != 0, g_Velqara.m_iVersaoAtoCotepe,
        report, iniText, finText, kind.c_str());
    if (written != 0) return written;
    const std::string ready =
        damaged ? std::string() : ClosingAhead(&input, report);
    const BOOL verdict = input.Verdict();
    return CloseSignedReport(report, verdict, printerKey,
                             "Assinando Arquivo Cotepe", false, ready,
                             damaged);
  });
}

namespace {

// A type-E call in the layout (version, CAT52) given, restored afterwards.
int TipoEInLayout(int version, BOOL cat52, const char* strMfdTdmFileName,
                  const char* strMfFileName, const char* strReportFileName,
                  const char* strDataInicial, const char* strDataFinal,
                  const char* strCmd, const char* printerKey,
                  TipoEWriter& writer) {
  // Taken before the mode is set. Locals are destroyed in reverse order, so the former layout is
  // back before another call can enter.
  CallLock lock(ExportedCallLock());
  // Must stay a named local: a temporary would end at this line, and the call below would run in
  // the old layout.
  ScopedTipoEMode mode(version, cat52);
  return GeraRegistrosTipoE(strMfdTdmFileName, strMfFileName,
                            strReportFileName, strDataInicial, strDataFinal,
                            strCmd, printerKey, writer);
}

}  // namespace

// The three variants differ only in the pair passed on: version 2 without CAT52 here, then 1 and 2
// with it. The file arguments keep the order journal, memory, report.
int GeraRegistrosTipoE_V2(const char* mfd, const char* mf, const char* report,
                          const char* ini, const char* fin, const char* cmd,
                          const char* key, TipoEWriter& writer) {
  return TipoEInLayout(2, 0, mfd, mf, report, ini, fin, cmd, key, writer);
}

int GeraRegistrosTipoE_CAT52(const char* mfd, const char* mf,
                             const char* report, const char* ini,
                             const char* fin, const char* cmd, const char* key,
                             TipoEWriter& writer) {
  return TipoEInLayout(1, 1, mfd, mf, report, ini, fin, cmd, key, writer);
}

int GeraRegistrosTipoE_CAT52_V2(const char* mfd, const char* mf,
                                const char* report, const char* ini,
                                const char* fin, const char* cmd,
                                const char* key, TipoEWriter& writer) {
  return TipoEInLayout(2, 1, mfd, mf, report, ini, fin, cmd, key, writer);
}

// --- SPED Fiscal and Sintegra -------------------------------------------------

int GeraSpedFiscalECF(const char* strMfdTdmFileName,
                      const char* strReportFileName, const char* initialDate,
                      const char* finalDate, const char* strPerfil,
                      const char* strCfop, const char* strCobs,
                      const char* strPis, const char* strCofins,
                      const char* printerKey, SpedWriter& writer) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraSpedFiscalECF, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), LogText(initialDate),
                  LogText(finalDate), LogText(strPerfil), LogText(strCfop),
                  LogText(strCobs), LogText(strPis), LogText(strCofins),
                  LogText(printerKey));
  // The last member, 0, selects the ECF mode.
  static const SpedCall kCall = {"strPerfil",
                                 "strMfdTdmFileName", "strReportFileName",
                                 "Assinando SPED Fiscal ECF", 0};
  // This entry has no company or city code to give; the pipeline turns the two nulls into empty
  // texts.
  return SpedPipeline(kCall, strMfdTdmFileName, strReportFileName,
                      initialDate, finalDate, strPerfil, strCfop, strCobs,
                      strPis, strCofins, nullptr, nullptr, printerKey, writer);
}

int GeraSpedFiscalCompleto(const char* strMfdTdmFileName,
                           const char* strReportFileName,
                           const char* initialDate, const char* finalDate,
                           const char* strPerfil, const char* strCfop,
                           const char* strCobs, const char* strPis,
                           const char* strCofins, const char* strEmpresa,
                           const char* strCodIBGE, const char* printerKey,
                           SpedWriter& writer) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraSpedFiscalCompleto, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), LogText(initialDate),
                  LogText(finalDate), LogText(strPerfil), LogText(strCfop),
                  LogText(strCobs), LogText(strPis), LogText(strCofins),
                  LogText(strEmpresa), LogText(strCodIBGE),
                  LogText(printerKey));
  // The names are those reported on a refusal and differ from the parameter names here:
  // strMfdTdmFileName is reported as "memFileName". The closing 1 selects the complete mode.
  static const SpedCall kCall = {"perfil",
                                 "memFileName", "reportFileName",
                                 "Assinando SPED Fiscal Completo", 1};
  // The pipeline does not test strEmpresa and strCodIBGE for null. SpedManager turns a null into
  // an empty text, and an empty city code into seven zeros.
  return SpedPipeline(kCall, strMfdTdmFileName, strReportFileName,
                      initialDate, finalDate, strPerfil, strCfop, strCobs,
                      strPis, strCofins, strEmpresa, strCodIBGE, printerKey,
                      writer);
}

int GeraSintegra(const char* strMfdTdmFileName, const char* strReportFileName,
                 int year, int month, const char* strNomeContribuinte,
                 const char* strLogradouro, int numero,
                 const char* strComplemento, const char* strBairro,
                 const char* strCEP, const char* strMunicipio,
                 const char* strTelefone, const char* strFax,
                 const char* strNomeContato, unsigned char relatorios,
                 SintegraWriter& writer) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraSintegra, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), year, month,
                  LogText(strNomeContribuinte), LogText(strLogradouro), numero,
                  LogText(strComplemento), LogText(strBairro), LogText(strCEP),
                  LogText(strMunicipio), LogText(strTelefone), LogText(strFax),
                  LogText(strNomeContato), static_cast<unsigned>(relatorios));
  // Pairs each text with the name to log. The order is that of the parameters, so with several
  // nulls the first one is reported.
  const struct {
    const char* text;
    const char* name;
  } texts[] = {{strMfdTdmFileName, "strMfdTdmFileName"},
               {strReportFileName, "strReportFileName"},
               {strNomeContribuinte, "strNomeContribuinte"},
               {strLogradouro, "strLogradouro"},
               {strComplemento, "strComplemento"},
               {strBairro, "strBairro"},
               {strCEP, "strCEP"},
               {strMunicipio, "strMunicipio"},
               {strTelefone, "strTelefone"},
               {strFax, "strFax"},
               {strNomeContato, "strNomeContato"}};
  for (const auto& t : texts) {
    // Only null is refused at this point; an empty text passes on.
    if (t.text == nullptr) {
      LogInvalidParameter(t.name);
      return 9;
    }
  }
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strMfdTdmFileName}))
    return 9;
  // The month: day 1 at 00:00:00 to its last day at 23:59:59, within the
  // years the library's moments hold.
  RtcAbsoluteTime ini, fin;
  // The range tests stand before Set, so it is called only with a month and year within bounds.
  bool period = month >= 1 && month <= 12 && year >= kFirstYear &&
                year <= kLastYear && ini.Set(1, month, year, 0, 0, 0) == 1;
  if (period) {
    // Finds the month's last day by trying 31 downward until Set accepts one, which leaves leap
    // years to Set. For February 2023 it refuses 31, 30 and 29 and takes 28. Reaching 27 means
    // that no day was accepted, and the period is refused.
    int last_day = 31;
    while (last_day > 27 && fin.Set(last_day, month, year, 23, 59, 59) != 1)
      --last_day;
    period = last_day > 27;
  }
  if (!period) {
    // When both values are wrong, the month is the one reported.
    LogInvalidParameter(month >= 1 && month <= 12 ? "year" : "month");
    return 3;
  }
  ScratchDatabase database;
  if (database.db() == nullptr) return 5;
  int code = ReplayJournalByDate(database.db(), strMfdTdmFileName, ini, fin);
  if (code != 0) return code;
  // A file that lacks what damaged input held is not handed out.
  if (g_Velqara.m_bDamagedInput) {
    Velqara_GravaLog("Registros danificados na entrada!");
    // SPED and type-E still deliver a report from damaged input and only leave it unsigned; here
    // the call ends before a report is begun.
    return 6;
  }
  return WriteStaged(strReportFileName, 7, [&](const char* report) {
    // No signing follows, so the writer's code is the outcome. It gets the period as moments, not
    // as texts, and the database is closed when the function returns.
    return writer.geraSintegra(database.db(), report, strNomeContribuinte,
                               strLogradouro, numero, strComplemento,
                               strBairro, strCEP, strMunicipio, strTelefone,
                               strFax, strNomeContato, relatorios, ini, fin);
  });
}

}  // namespace api
}  // namespace velqara
