// The report pipelines of the exported functions: tax files (type-E
// records, SPED Fiscal, Sintegra), text second copies, report database
// files, fiscal-memory readings, CF-e export, CF-e signature check and the
// date lookups.
#include <string.h>
#include <sys/stat.h>

#include <initializer_list>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "replay/input_file.h"
#include "replay/report_database.h"
#include "reports/call_frame.h"
#include "reports/cvelqara.h"
#include "reports/entry_points.h"
#include "reports/sign_report_file.h"
#include "reports/validate_cfe_file.h"
#include "reports/validate_mfd_file.h"

namespace velqara {
namespace api {

namespace {

// Clears the footer globals, so that a report shows only what its own
// input's footer holds.
void ClearFooterGlobals() {
  memset(g_Modelo, 0, sizeof(g_Modelo));
  memset(g_Serial, 0, sizeof(g_Serial));
  memset(g_Marca, 0, sizeof(g_Marca));
  memset(g_VersaoSB, 0, sizeof(g_VersaoSB));
  memset(g_Tipo, 0, sizeof(g_Tipo));
}

// Holds the exported-call lock for one report call and starts the call from
// clean footer globals, so that no value of an earlier call's input (another
// printer's serial, say) reaches this call's report.
class CallLock {
 public:
  explicit CallLock(std::recursive_mutex& mutex) : lock_(mutex) {
    ClearFooterGlobals();
  }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

const int kCounterMax = 999999;
const int kFirstYear = 1970;
const int kLastYear = 2099;

// Whether both names are the same existing file.
bool SameFile(const char* a, const char* b) {
  if (IsMissingText(a) || IsMissingText(b)) return false;
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Refuses a report that would be written over one of the inputs, logging
// the report argument's name.
bool RefuseReportOverInput(const char* report, const char* name,
                           std::initializer_list<const char*> inputs) {
  for (const char* input : inputs) {
    if (SameFile(report, input)) {
      LogInvalidParameter(name);
      return true;
    }
  }
  return false;
}

// A counter range of the text, reading and CF-e entries.
bool CounterRangeAccepted(int initial, int final_) {
  return initial >= 0 && final_ > 0 && initial <= final_ &&
         initial <= kCounterMax && final_ <= kCounterMax;
}

// The date range rule of the text, database, reading and CF-e entries: 3
// when either date cannot be read, 9 when the range is reversed, 0 with the
// two dates set.
int ReadDateRange(const char* initialDate, const char* finalDate,
                  RtcAbsoluteTime* ini, RtcAbsoluteTime* fin) {
  *ini = StrToDate(initialDate);
  *fin = StrToDate(finalDate);
  int code = 0;
  if (ini->Seconds() == 0 || fin->Seconds() == 0) {
    code = 3;
  } else if (*ini > *fin) {
    code = 9;
  }
  if (code != 0) LogInvalidParameter("initialDate/finalDate");
  return code;
}

RtcAbsoluteTime ZeroTime() { return RtcAbsoluteTime(); }

// "ddmmyyyy" of a moment (9 bytes with the terminator).
void DateText(RtcAbsoluteTime t, char out[9]) {
  t.ToStrDate("ddmmyyyy", out);
}


// The scratch report database of one tax-file call, closed and removed on
// every path.
class MemoryDatabase {
 public:
  MemoryDatabase() : db_(OpenScratchReportDatabase()) {
    if (db_ == nullptr) Velqara_GravaLog("Erro na Abertura do Banco de Dados");
  }
  ~MemoryDatabase() { Close(); }
  MemoryDatabase(const MemoryDatabase&) = delete;
  MemoryDatabase& operator=(const MemoryDatabase&) = delete;

  sqlite3* db() const { return db_; }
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
  g_Velqara.m_bRatearSubtotal = 1;
  return g_Velqara.GeraDB(db, nullptr, strMfdTdmFileName, 0, 1, DATA, 0, 0,
                          ini, fin);
}

struct SpedCall {
  const char* perfil_name;
  const char* file_name;
  const char* report_name;
  const char* signing_line;
  BOOL completo;
};

int SpedPipeline(const SpedCall& call, const char* strMfdTdmFileName,
                 const char* strReportFileName, const char* initialDate,
                 const char* finalDate, const char* strPerfil,
                 const char* strCfop, const char* strCobs, const char* strPis,
                 const char* strCofins, const char* strEmpresa,
                 const char* strCodIBGE, const char* printerKey,
                 SpedWriter& writer) {
  ValidateMFDFile validator;
  BOOL inputValid = validator.validateMFD(strMfdTdmFileName, printerKey);
  if (RefuseMissing(strPerfil, call.perfil_name)) return 9;
  if (RefuseMissing(strMfdTdmFileName, call.file_name)) return 9;
  if (RefuseMissing(strReportFileName, call.report_name)) return 9;
  if (RefuseReportOverInput(strReportFileName, call.report_name,
                            {strMfdTdmFileName}))
    return 9;
  if (call.completo && GetFileType(strMfdTdmFileName) == FILE_TYPE_MF) {
    LogInvalidParameter("Arquivo n\xE3o pode ser MF");
    return 9;
  }
  RtcAbsoluteTime ini = StrToDate(initialDate);
  RtcAbsoluteTime fin = StrToDate(finalDate);
  if (ini.Seconds() == 0 || fin.Seconds() == 0 || ini > fin) {
    LogInvalidParameter("initialDate/finalDate");
    return 3;
  }
  MemoryDatabase database;
  if (database.db() == nullptr) return 5;
  int code = ReplayJournalByDate(database.db(), strMfdTdmFileName, ini, fin);
  // Without its indexes the file comes out the same, only slower.
  if (code == 0 && !CreateReportQueryIndexes(database.db())) {
    Velqara_GravaLog("Erro na cria\xE7\xE3o dos \xEDndices do relat\xF3rio");
  }
  if (code == 0) {
    code = writer.RegistrosSped(database.db(), strReportFileName, initialDate,
                                finalDate, strPerfil, strCfop, strCobs, strPis,
                                strCofins, call.completo ? strEmpresa : "",
                                call.completo ? strCodIBGE : "",
                                call.completo);
  }
  database.Close();
  if (code != 0) return code;
  return CloseSignedReport(strReportFileName, inputValid, printerKey,
                           call.signing_line, true);
}

// The text second copy pipeline after the call frame: input check, the
// entry's own checks (checks() answers 0 or the refusal's code), the
// replay's print, the closing step.
template <typename Checks>
int SecondCopy(const char* strMfdTdmFileName, const char* strReportFileName,
               const char* file_name, const char* printerKey,
               const char* signing_line, Checks checks, TextReports& text,
               EModoParametro mode, int first, int last) {
  ValidateMFDFile validator;
  BOOL inputValid = validator.validateMFD(strMfdTdmFileName, printerKey);
  if (RefuseMissing(strMfdTdmFileName, file_name)) return 9;
  if (RefuseMissing(strReportFileName, "strReportFileName")) return 9;
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strMfdTdmFileName}))
    return 9;
  RtcAbsoluteTime ini, fin;
  int code = checks(&ini, &fin);
  if (code != 0) return code;
  code = text.GeraText(strMfdTdmFileName, strReportFileName, mode, first,
                       last, ini, fin);
  if (code != 0) return code;
  return CloseSignedReport(strReportFileName, inputValid, printerKey,
                           signing_line, false);
}

// The report database file pipeline after the call frame; range() answers
// 0 or the refusal's code.
template <typename Range>
int DatabaseFile(const char* strMfdTdmFileName, const char* strMfFileName,
                 const char* strReportFileName, Range range,
                 EModoParametro mode, int first, int last) {
  BOOL readMFD = IsMissingText(strMfdTdmFileName) ? 0 : 1;
  BOOL readMF = IsMissingText(strMfFileName) ? 0 : 1;
  if (RefuseMissing(strReportFileName, "strReportFileName")) return 9;
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strMfdTdmFileName, strMfFileName}))
    return 9;
  RtcAbsoluteTime ini, fin;
  int code = range(&ini, &fin);
  if (code != 0) return code;
  sqlite3* db = g_Velqara.CreateDatabase(strReportFileName);
  if (db == nullptr) {
    Velqara_GravaLog("Erro na Abertura do Banco de Dados");
    return 5;
  }
  g_Velqara.m_bRatearSubtotal = 1;
  code = g_Velqara.GeraDB(db, strMfFileName, strMfdTdmFileName, readMF,
                          readMFD, mode, first, last, ini, fin);
  // The file is left as the replay made it, also when the replay failed.
  if (!CloseReportDatabase(db, true) && code == 0) code = 5;
  return code;
}

// The fiscal-memory reading pipeline after the call frame and its range
// check.
int FiscalMemoryReading(const char* strMfFileName,
                        const char* strReportFileName, int relType,
                        EModoParametro mode, int first, int last,
                        RtcAbsoluteTime ini, RtcAbsoluteTime fin,
                        TextReports& text) {
  ETipoRelatorio kind;
  if (relType == 1) {
    kind = ANALITICO;
  } else if (relType == 0) {
    kind = SIMPLIFICADO;
  } else {
    LogInvalidParameter("relType");
    return 9;
  }
  return text.GeraMFText(strMfFileName, strReportFileName, kind, mode, first,
                         last, ini, fin);
}

// The first checks of both fiscal-memory readings.
bool RefuseReadingFiles(const char* strMfFileName,
                        const char* strReportFileName) {
  return RefuseMissing(strMfFileName, "strMfFileName") ||
         RefuseMissing(strReportFileName, "strReportFileName") ||
         RefuseReportOverInput(strReportFileName, "strReportFileName",
                               {strMfFileName});
}

int FindDateDownload(int typeCounter, const char* strMfdTdmFileName,
                     const char* initialCounter, const char* initial_name,
                     const char* finalCounter, const char* final_name,
                     char* initialDate, char* finalDate, TextReports& text) {
  if (RefuseMissing(strMfdTdmFileName, "strMfdTdmFileName")) return 9;
  if (RefuseMissing(initialCounter, initial_name)) return 9;
  if (RefuseMissing(finalCounter, final_name)) return 9;
  if (initialDate == nullptr) {
    LogInvalidParameter("initialDate");
    return 9;
  }
  if (finalDate == nullptr) {
    LogInvalidParameter("finalDate");
    return 9;
  }
  return text.findDateDownloadCOO_CRZ(strMfdTdmFileName, typeCounter,
                                      initialCounter, finalCounter,
                                      initialDate, finalDate);
}

}  // namespace

// --- Type-E records ---------------------------------------------------------

int GeraRegistrosTipoE(const char* strMfdTdmFileName, const char* strMfFileName,
                       const char* strReportFileName,
                       const char* strDataInicial, const char* strDataFinal,
                       const char* strCmd, const char* printerKey,
                       TipoEWriter& writer) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraRegistrosTipoE, LogText(strMfdTdmFileName),
                  LogText(strMfFileName), LogText(strReportFileName),
                  LogText(strDataInicial), LogText(strDataFinal),
                  LogText(strCmd), LogText(printerKey));
  static const char* const kKinds[] = {"MFD", "TDM", "RZ", "MF", "FLK"};
  bool known = false;
  for (const char* k : kKinds) known = known || (strCmd && !strcmp(strCmd, k));
  if (!known) {
    LogInvalidParameter("strCmd");
    return 9;
  }
  const std::string command(strCmd);
  BOOL readMFD = 0, readMF = 0, tdm = 0;
  std::string kind;
  if (command == "MFD" || command == "TDM" || command == "RZ") {
    kind = command;
    if (RefuseMissing(strMfdTdmFileName, "MfdFileName")) return 9;
    LoadXMLDadosECF(strMfdTdmFileName);
    readMFD = 1;
    int type = GetFileType(strMfdTdmFileName);
    if (type == FILE_TYPE_TDM) tdm = readMF = 1;
    if (type == FILE_TYPE_TDM_NO_MF) tdm = 1;
  }
  if ((command == "MF" || command == "TDM") && !tdm) {
    kind = command;
    if (RefuseMissing(strMfFileName, "strMfFileName")) return 9;
    LoadXMLDadosECF(strMfFileName);
    readMF = 1;
  }
  if (command == "FLK") {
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
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strMfdTdmFileName, strMfFileName}))
    return 9;

  RtcAbsoluteTime ini = StrToDate(strDataInicial);
  RtcAbsoluteTime fin = StrToDate(strDataFinal);
  if (ini.Seconds() == 0 || fin.Seconds() == 0 || ini > fin) {
    if (command == "MF" && ini.Seconds() == 0) {
      ini.Set(1, 1, 2000, 0, 0, 0);
      fin.Set(31, 12, 2099, 0, 0, 0);
    } else {
      LogInvalidParameter("initialDate/finalDate");
      return 3;
    }
  }

  const char* checked = command == "MF" ? strMfFileName : strMfdTdmFileName;
  ValidateMFDFile validator;
  BOOL inputValid = validator.validateMFD(checked, printerKey);

  MemoryDatabase database;
  if (database.db() == nullptr) return 5;
  g_Velqara.m_bRatearSubtotal = 0;
  const char* memory = command == "FLK" ? strMfdTdmFileName : strMfFileName;
  int code = g_Velqara.GeraDB(database.db(), memory, strMfdTdmFileName, readMF,
                              readMFD, DATA, 0, 0, ini, fin);
  if (code != 0) {
    Velqara_GravaLog("Ocorreu um erro na gera\xE7\xE3o do banco de dados!");
    return code;
  }
  char iniText[9], finText[9];
  DateText(ini, iniText);
  DateText(fin, finText);
  Velqara_GravaLog("Gerando Arquivo Cotepe!");
  code = writer.GeraRegistrosTipoE(database.db(), g_Velqara.m_bCAT52 != 0,
                                   g_Velqara.m_iVersaoAtoCotepe,
                                   strReportFileName, iniText, finText,
                                   kind.c_str());
  if (code == 0) {
    code = CloseSignedReport(strReportFileName, inputValid, printerKey,
                             "Assinando Arquivo Cotepe", false);
  }
  return code;
}

namespace {

// A type-E call in the layout (version, CAT52) given, restored afterwards.
int TipoEInLayout(int version, BOOL cat52, const char* strMfdTdmFileName,
                  const char* strMfFileName, const char* strReportFileName,
                  const char* strDataInicial, const char* strDataFinal,
                  const char* strCmd, const char* printerKey,
                  TipoEWriter& writer) {
  CallLock lock(ExportedCallLock());
  ScopedTipoEMode mode(version, cat52);
  return GeraRegistrosTipoE(strMfdTdmFileName, strMfFileName,
                            strReportFileName, strDataInicial, strDataFinal,
                            strCmd, printerKey, writer);
}

}  // namespace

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
  static const SpedCall kCall = {"strPerfil",
                                 "strMfdTdmFileName", "strReportFileName",
                                 "Assinando SPED Fiscal ECF", 0};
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
  static const SpedCall kCall = {"perfil",
                                 "memFileName", "reportFileName",
                                 "Assinando SPED Fiscal Completo", 1};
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
  bool period = month >= 1 && month <= 12 && year >= kFirstYear &&
                year <= kLastYear && ini.Set(1, month, year, 0, 0, 0) == 1;
  if (period) {
    int last_day = 31;
    while (last_day > 27 && fin.Set(last_day, month, year, 23, 59, 59) != 1)
      --last_day;
    period = last_day > 27;
  }
  if (!period) {
    LogInvalidParameter(month >= 1 && month <= 12 ? "year" : "month");
    return 3;
  }
  MemoryDatabase database;
  if (database.db() == nullptr) return 5;
  int code = ReplayJournalByDate(database.db(), strMfdTdmFileName, ini, fin);
  if (code == 0) {
    code = writer.geraSintegra(database.db(), strReportFileName,
                               strNomeContribuinte, strLogradouro, numero,
                               strComplemento, strBairro, strCEP, strMunicipio,
                               strTelefone, strFax, strNomeContato, relatorios,
                               ini, fin);
  }
  return code;
}

// --- Text second copies -------------------------------------------------------

int GeraTxtTotal(const char* strMfdTdmFileName, const char* strReportFileName,
                 const char* printerKey, TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraTxtTotal, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), LogText(printerKey));
  auto no_range = [](RtcAbsoluteTime*, RtcAbsoluteTime*) { return 0; };
  return SecondCopy(strMfdTdmFileName, strReportFileName, "strMfdTdmFileName",
                    printerKey, "Assinando Segunda Via", no_range, text, TOTAL,
                    0, 0);
}

// The range check of a second copy by counters: 0, or 9 with the pair's
// names logged when the range is refused.
static auto CounterRangeCheck(int initial, int final_, const char* names) {
  return [=](RtcAbsoluteTime*, RtcAbsoluteTime*) {
    if (CounterRangeAccepted(initial, final_)) return 0;
    LogInvalidParameter(names);
    return 9;
  };
}

int GeraTxtPorCOO(const char* strMfdTdmFileName, const char* strReportFileName,
                  int initialCOO, int finalCOO, const char* printerKey,
                  TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraTxtPorCOO, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), initialCOO, finalCOO,
                  LogText(printerKey));
  auto coo_range = CounterRangeCheck(initialCOO, finalCOO, "initialCOO/finalCOO");
  return SecondCopy(strMfdTdmFileName, strReportFileName, "strMfdTdmFileName",
                    printerKey, "Assinando Segunda Via por COO", coo_range,
                    text, COO, initialCOO, finalCOO);
}

int GeraTxtPorCRZ(const char* strMfdTdmFileName, const char* strReportFileName,
                  int initialCRZ, int finalCRZ, const char* printerKey,
                  TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraTxtPorCRZ, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), initialCRZ, finalCRZ,
                  LogText(printerKey));
  auto crz_range = CounterRangeCheck(initialCRZ, finalCRZ, "initialCRZ/finalCRZ");
  return SecondCopy(strMfdTdmFileName, strReportFileName, "MfdTdmFileName",
                    printerKey, "Assinando Segunda Via por CRZ", crz_range,
                    text, CRZ, initialCRZ, finalCRZ);
}

int GeraTxtPorData(const char* strMfdTdmFileName, const char* strReportFileName,
                   const char* initialDate, const char* finalDate,
                   const char* printerKey, TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraTxtPorData, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), LogText(initialDate),
                  LogText(finalDate), LogText(printerKey));
  auto date_range = [&](RtcAbsoluteTime* ini, RtcAbsoluteTime* fin) {
    return ReadDateRange(initialDate, finalDate, ini, fin);
  };
  return SecondCopy(strMfdTdmFileName, strReportFileName, "strMfdTdmFileName",
                    printerKey, "Assinando Segunda Via por Data", date_range,
                    text, DATA, 0, 0);
}

// --- Report database files ------------------------------------------------------

int GeraSqliteDBTotal(const char* strMfdTdmFileName, const char* strMfFileName,
                      const char* strReportFileName) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraSqliteDBTotal, LogText(strMfdTdmFileName),
                  LogText(strMfFileName), LogText(strReportFileName));
  auto no_range = [](RtcAbsoluteTime*, RtcAbsoluteTime*) { return 0; };
  return DatabaseFile(strMfdTdmFileName, strMfFileName, strReportFileName,
                      no_range, TOTAL, 0, 0);
}

int GeraSqliteDBPorCOO(const char* strMfdTdmFileName,
                       const char* strMfFileName,
                       const char* strReportFileName, int initialCOO,
                       int finalCOO) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraSqliteDBPorCOO, LogText(strMfdTdmFileName),
                  LogText(strMfFileName), LogText(strReportFileName),
                  initialCOO, finalCOO);
  auto coo_range = [&](RtcAbsoluteTime*, RtcAbsoluteTime*) {
    if (finalCOO >= initialCOO) return 0;
    LogInvalidParameter("finalCOO");
    return 9;
  };
  return DatabaseFile(strMfdTdmFileName, strMfFileName, strReportFileName,
                      coo_range, COO, initialCOO, finalCOO);
}

int GeraSqliteDBPorData(const char* strMfdTdmFileName,
                        const char* strMfFileName,
                        const char* strReportFileName, const char* dataIni,
                        const char* dataFin) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraSqliteDBPorData, LogText(strMfdTdmFileName),
                  LogText(strMfFileName), LogText(strReportFileName),
                  LogText(dataIni), LogText(dataFin));
  auto date_range = [&](RtcAbsoluteTime* ini, RtcAbsoluteTime* fin) {
    return ReadDateRange(dataIni, dataFin, ini, fin);
  };
  return DatabaseFile(strMfdTdmFileName, strMfFileName, strReportFileName,
                      date_range, DATA, 0, 0);
}

// --- Fiscal-memory readings ------------------------------------------------------

int GeraTxtMFPorCRZ(const char* strMfFileName, const char* strReportFileName,
                    int initialCRZ, int finalCRZ, int relType,
                    TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraTxtMFPorCRZ, LogText(strMfFileName),
                  LogText(strReportFileName), initialCRZ, finalCRZ, relType);
  if (RefuseReadingFiles(strMfFileName, strReportFileName)) return 9;
  if (!CounterRangeAccepted(initialCRZ, finalCRZ)) {
    LogInvalidParameter("initialCRZ/finalCRZ");
    return 9;
  }
  return FiscalMemoryReading(strMfFileName, strReportFileName, relType, CRZ,
                             initialCRZ, finalCRZ, ZeroTime(), ZeroTime(),
                             text);
}

int GeraTxtMFPorData(const char* strMfFileName, const char* strReportFileName,
                     const char* initialDate, const char* finalDate,
                     int relType, TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraTxtMFPorData, LogText(strMfFileName),
                  LogText(strReportFileName), LogText(initialDate),
                  LogText(finalDate));
  if (RefuseReadingFiles(strMfFileName, strReportFileName)) return 9;
  RtcAbsoluteTime ini, fin;
  int code = ReadDateRange(initialDate, finalDate, &ini, &fin);
  if (code != 0) return code;
  return FiscalMemoryReading(strMfFileName, strReportFileName, relType, DATA,
                             0, 0, ini, fin, text);
}

// --- CF-e export and signature check ------------------------------------------------

int GeraXmlCfePorCOO(const char* strMfdTdmFileName, const char* strFolder,
                     int initialCOO, int finalCOO, const char*,
                     CfeXmlExporter& exporter) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraXmlCfePorCOO, LogText(strMfdTdmFileName),
                  LogText(strFolder), initialCOO, finalCOO);
  if (RefuseMissing(strMfdTdmFileName, "strMfdTdmFileName")) return 9;
  if (RefuseMissing(strFolder, "strFolder")) return 9;
  if (!CounterRangeAccepted(initialCOO, finalCOO)) {
    LogInvalidParameter("initialCOO/finalCOO");
    return 9;
  }
  return exporter.GeraXmlCfe(strMfdTdmFileName, strFolder, COO, initialCOO,
                             finalCOO, ZeroTime(), ZeroTime());
}

int GeraXmlCfePorData(const char* strMfdTdmFileName, const char* strFolder,
                      const char* initialDate, const char* finalDate,
                      const char*, CfeXmlExporter& exporter) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraXmlCfePorData, LogText(strMfdTdmFileName),
                  LogText(strFolder), LogText(initialDate), LogText(finalDate));
  if (RefuseMissing(strMfdTdmFileName, "strMfdTdmFileName")) return 9;
  if (RefuseMissing(strFolder, "strFolder")) return 9;
  RtcAbsoluteTime ini, fin;
  int code = ReadDateRange(initialDate, finalDate, &ini, &fin);
  if (code != 0) return code;
  return exporter.GeraXmlCfe(strMfdTdmFileName, strFolder, DATA, 0, 0, ini,
                             fin);
}

int ValidaCFe(const char* strXmlFileName, const char* strKeyName) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryValidaCFe, LogText(strXmlFileName),
                  LogText(strKeyName));
  if (RefuseMissing(strXmlFileName, "strXmlFileName")) return 9;
  if (RefuseMissing(strKeyName, "strKeyName")) return 9;
  ValidateCFeFile validator;
  if (validator.validateCFe(strXmlFileName, strKeyName)) {
    Velqara_GravaLog("Assinatura V\xC1LIDA!");
    return 0;
  }
  Velqara_GravaLog("Assinatura INV\xC1LIDA!");
  return 10;
}

// --- Date lookups -------------------------------------------------------------------

int FindDateDownloadCOO(const char* strMfdTdmFileName, const char* initialCOO,
                        const char* finalCOO, char* initialDate,
                        char* finalDate, TextReports& text) {
  CallLock lock(ExportedCallLock());
  // The output buffers are the caller's to fill: their content is not read.
  LogExportedCall(kEntryFindDateDownloadCOO, LogText(strMfdTdmFileName),
                  LogText(initialCOO), LogText(finalCOO), "", "");
  return FindDateDownload(0, strMfdTdmFileName, initialCOO, "initialCOO",
                          finalCOO, "finalCOO", initialDate, finalDate, text);
}

int FindDateDownloadCRZ(const char* strMfdTdmFileName, const char* initialCRZ,
                        const char* finalCRZ, char* initialDate,
                        char* finalDate, TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryFindDateDownloadCRZ, LogText(strMfdTdmFileName),
                  LogText(initialCRZ), LogText(finalCRZ), "", "");
  return FindDateDownload(1, strMfdTdmFileName, initialCRZ, "initialCRZ",
                          finalCRZ, "finalCRZ", initialDate, finalDate, text);
}

}  // namespace api
}  // namespace velqara
