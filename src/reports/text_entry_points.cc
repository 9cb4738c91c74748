// The text entry points: second copies, report database files,
// fiscal-memory readings and the date lookups.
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

// The text second copy pipeline after the call frame: input check, the
// entry's own checks (checks() answers 0 or the refusal's code), the
// replay's print, the closing step.
template <typename Checks>
int SecondCopy(const char* strMfdTdmFileName, const char* strReportFileName,
               const char* file_name, const char* printerKey,
               const char* signing_line, Checks checks, TextReports& text,
               EModoParametro mode, int first, int last) {
  // The check object is built before any refusal and lives until SecondCopy returns, because the
  // writer below captures it by reference and uses it twice. It receives the path before
  // RefuseMissing has looked at it, so its constructor has to cope with a missing one.
  InputSignatureCheck input(strMfdTdmFileName, printerKey);
  if (RefuseMissing(strMfdTdmFileName, file_name)) return 9;
  if (RefuseMissing(strReportFileName, "strReportFileName")) return 9;
  // The report must not name the file it is made from, or the finished copy would take the place
  // of the input. This is settled before the staged write begins.
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strMfdTdmFileName}))
    return 9;
  // Only the date entries fill these two, through ReadDateRange; TOTAL and counter copies pass
  // them on as declared, together with the mode.
  RtcAbsoluteTime ini, fin;
  int code = checks(&ini, &fin);
  if (code != 0) return code;
  // Inside the writer use report, the path WriteStaged supplies, and not strReportFileName. The
  // lambda's answer is what tells WriteStaged whether the copy succeeded.
  return WriteStaged(strReportFileName, 4, [&](const char* report) {
    // The flag lives in the shared g_Velqara object, so it is cleared before GeraText runs;
    // otherwise damage met by an earlier call would keep this copy from being signed.
    g_Velqara.m_bDamagedInput = false;
    int written = text.GeraText(strMfdTdmFileName, report, mode, first, last,
                                ini, fin);
    // A replay that fails leaves here with its own code, so a partly printed report never reaches
    // the closing step.
    if (written != 0) return written;
    // A copy that met damaged records is not signed.
    const bool damaged = g_Velqara.m_bDamagedInput;
    // ClosingAhead works on the printed report with the same input check, before the verdict is
    // asked for, and its result goes to CloseSignedReport as ready. A damaged copy skips this step
    // and arrives there with damaged set.
    const std::string ready =
        damaged ? std::string() : ClosingAhead(&input, report);
    const BOOL verdict = input.Verdict();
    return CloseSignedReport(report, verdict, printerKey, signing_line, false,
                             ready, damaged);
  });
}

// The report database file pipeline after the call frame; range() answers
// 0 or the refusal's code.
template <typename Range>
int DatabaseFile(const char* strMfdTdmFileName, const char* strMfFileName,
                 const char* strReportFileName, Range range,
                 EModoParametro mode, int first, int last) {
  // A missing input is not refused here, unlike in SecondCopy: its flag becomes 0 and tells GeraDB
  // which of the two sources it was given. Only the report name is mandatory.
  BOOL readMFD = IsMissingText(strMfdTdmFileName) ? 0 : 1;
  BOOL readMF = IsMissingText(strMfFileName) ? 0 : 1;
  if (RefuseMissing(strReportFileName, "strReportFileName")) return 9;
  // Both inputs are compared with the report name, and either entry of the list may be a missing
  // path at this point.
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strMfdTdmFileName, strMfFileName}))
    return 9;
  RtcAbsoluteTime ini, fin;
  // The range is judged before CreateDatabase, so a refused call creates no database.
  int code = range(&ini, &fin);
  if (code != 0) return code;
  // Once this succeeds, every path must run on to CloseReportDatabase below; an early return added
  // in between would leave the database open.
  sqlite3* db = g_Velqara.CreateDatabase(strReportFileName);
  if (db == nullptr) {
    Velqara_GravaLog("Erro na Abertura do Banco de Dados");
    return 5;
  }
  // This setting belongs to the shared object and has to be in place before GeraDB runs. The
  // function does not put the old value back afterwards.
  g_Velqara.m_bRatearSubtotal = 1;
  code = g_Velqara.GeraDB(db, strMfFileName, strMfdTdmFileName, readMF,
                          readMFD, mode, first, last, ini, fin);
  // A database that lacks what damaged input held is not handed out.
  if (code == 0 && g_Velqara.m_bDamagedInput) {
    Velqara_GravaLog("Registros danificados na entrada!");
    // Turning 0 into 6 also makes the success argument of CloseReportDatabase false, so the named
    // file is not replaced.
    code = 6;
  }
  // Only a database filled whole replaces the named file.
  if (!CloseReportDatabase(db, code == 0) && code == 0) code = 5;
  // The first failure wins: a close that fails turns 0 into 5, while a code from GeraDB or the 6
  // above is kept. The close call stands first in its condition so that it also runs after a
  // failure.
  return code;
}

// The fiscal-memory reading pipeline after the call frame and its range
// check.
int FiscalMemoryReading(const char* strMfFileName,
                        const char* strReportFileName, int relType,
                        EModoParametro mode, int first, int last,
                        RtcAbsoluteTime ini, RtcAbsoluteTime fin,
                        TextReports& text) {
  // The kind has no value until a branch below sets it: 1 gives ANALITICO, 0 gives SIMPLIFICADO,
  // and a value such as 2 is refused with 9 before WriteStaged is entered. Both callers check
  // files and range first, so a call with several bad arguments logs those before relType.
  ETipoRelatorio kind;
  if (relType == 1) {
    kind = ANALITICO;
  } else if (relType == 0) {
    kind = SIMPLIFICADO;
  } else {
    LogInvalidParameter("relType");
    return 9;
  }
  // Readings have no signing step: the code from GeraMFText is the writer's whole answer.
  return WriteStaged(strReportFileName, 4, [&](const char* report) {
    return text.GeraMFText(strMfFileName, report, kind, mode, first, last,
                           ini, fin);
  });
}

// The first checks of both fiscal-memory readings.
bool RefuseReadingFiles(const char* strMfFileName,
                        const char* strReportFileName) {
  // The order matters because || stops at the first refusal: the two names are known to be present
  // before they are compared, and one bad call logs one refusal.
  return RefuseMissing(strMfFileName, "strMfFileName") ||
         RefuseMissing(strReportFileName, "strReportFileName") ||
         RefuseReportOverInput(strReportFileName, "strReportFileName",
                               {strMfFileName});
}

// Shared by both lookups, with typeCounter telling them apart: 0 for COO, 1 for CRZ. The counters
// arrive as text and are only checked for presence here, not for order.
int FindDateDownload(int typeCounter, const char* strMfdTdmFileName,
                     const char* initialCounter, const char* initial_name,
                     const char* finalCounter, const char* final_name,
                     char* initialDate, char* finalDate, TextReports& text) {
  if (RefuseMissing(strMfdTdmFileName, "strMfdTdmFileName")) return 9;
  if (RefuseMissing(initialCounter, initial_name)) return 9;
  if (RefuseMissing(finalCounter, final_name)) return 9;
  // The output buffers are tested for null only. No size is passed along, so the caller must
  // supply buffers large enough for the dates that are written.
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

// --- Text second copies -------------------------------------------------------

int GeraTxtTotal(const char* strMfdTdmFileName, const char* strReportFileName,
                 const char* printerKey, TextReports& text) {
  // Each entry point takes this lock first and holds it until it returns, because the pipelines
  // share state in g_Velqara, such as the damaged-input flag.
  CallLock lock(ExportedCallLock());
  // The call is logged before its arguments are checked, so refused calls appear in the log too.
  // That is why the text arguments go through LogText instead of being passed raw.
  LogExportedCall(kEntryGeraTxtTotal, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), LogText(printerKey));
  // A total copy has no range to refuse: this check answers 0 and leaves both times untouched.
  auto no_range = [](RtcAbsoluteTime*, RtcAbsoluteTime*) { return 0; };
  return SecondCopy(strMfdTdmFileName, strReportFileName, "strMfdTdmFileName",
                    printerKey, "Assinando Segunda Via", no_range, text, TOTAL,
                    0, 0);
}

// The range check of a second copy by counters: 0, or 9 with the pair's
// names logged when the range is refused.
static auto CounterRangeCheck(int initial, int final_, const char* names) {
  // The capture is by value because the lambda runs after CounterRangeCheck has returned, when
  // references to its parameters would dangle. Only the pointer in names is copied, so it must
  // point to text that outlives the call, as the literals in the two CounterCopy constants do.
  return [=](RtcAbsoluteTime*, RtcAbsoluteTime*) {
    if (CounterRangeAccepted(initial, final_)) return 0;
    LogInvalidParameter(names);
    return 9;
  };
}

namespace {

// What tells the second copies by COO and by CRZ apart: the call line, the
// names their refusals log (the CRZ copy's input name is its own) and the
// signing line.
struct CounterCopy {
  ExportedEntry entry;
  const char* file_name;
  // One text names both counters, since the check refuses the pair without saying which of them is
  // wrong.
  const char* range_names;
  const char* signing_line;
  // Handed to GeraText together with initial and final_, it tells which counter the two numbers
  // refer to.
  EModoParametro mode;
};

// The initializers follow the field order of CounterCopy. Three fields are plain strings, so
// swapping two of them would still compile and only show up in the log or the signing line.
const CounterCopy kCopyByCOO = {kEntryGeraTxtPorCOO, "strMfdTdmFileName",
                                "initialCOO/finalCOO",
                                "Assinando Segunda Via por COO", COO};
const CounterCopy kCopyByCRZ = {kEntryGeraTxtPorCRZ, "MfdTdmFileName",
                                "initialCRZ/finalCRZ",
                                "Assinando Segunda Via por CRZ", CRZ};

int SecondCopyByCounter(const CounterCopy& kind, const char* strMfdTdmFileName,
                        const char* strReportFileName, int initial, int final_,
                        const char* printerKey, TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kind.entry, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), initial, final_,
                  LogText(printerKey));
  // The two counters travel twice: inside the range check, which can refuse them with 9, and as
  // the first and last values that GeraText receives.
  return SecondCopy(strMfdTdmFileName, strReportFileName, kind.file_name,
                    printerKey, kind.signing_line,
                    CounterRangeCheck(initial, final_, kind.range_names), text,
                    kind.mode, initial, final_);
}

}  // namespace

// This entry and its CRZ twin differ only in the constant they pass; the lock and the call log are
// taken care of in SecondCopyByCounter.
int GeraTxtPorCOO(const char* strMfdTdmFileName, const char* strReportFileName,
                  int initialCOO, int finalCOO, const char* printerKey,
                  TextReports& text) {
  return SecondCopyByCounter(kCopyByCOO, strMfdTdmFileName, strReportFileName,
                             initialCOO, finalCOO, printerKey, text);
}

int GeraTxtPorCRZ(const char* strMfdTdmFileName, const char* strReportFileName,
                  int initialCRZ, int finalCRZ, const char* printerKey,
                  TextReports& text) {
  return SecondCopyByCounter(kCopyByCRZ, strMfdTdmFileName, strReportFileName,
                             initialCRZ, finalCRZ, printerKey, text);
}

int GeraTxtPorData(const char* strMfdTdmFileName, const char* strReportFileName,
                   const char* initialDate, const char* finalDate,
                   const char* printerKey, TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryGeraTxtPorData, LogText(strMfdTdmFileName),
                  LogText(strReportFileName), LogText(initialDate),
                  LogText(finalDate), LogText(printerKey));
  // Capturing by reference is enough here, because SecondCopy runs the check before this function
  // returns. The code from ReadDateRange becomes the entry's answer unchanged.
  auto date_range = [&](RtcAbsoluteTime* ini, RtcAbsoluteTime* fin) {
    return ReadDateRange(initialDate, finalDate, ini, fin);
  };
  // With DATA the bounds are the two times filled by date_range, so the counter arguments are
  // passed as 0.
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
  // Only the order of the counters is tested: 120 to 120 is accepted as a single document, while
  // 120 to 119 logs finalCOO and answers 9.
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
  // DatabaseFile calls this after its file name checks, so a missing report name is reported
  // before a bad date.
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
  // Refused here, ahead of FiscalMemoryReading, so the reading itself starts with a range that was
  // already accepted.
  if (!CounterRangeAccepted(initialCRZ, finalCRZ)) {
    LogInvalidParameter("initialCRZ/finalCRZ");
    return 9;
  }
  // A CRZ reading has no dates, so both time bounds are passed explicitly as ZeroTime().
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
  // ReadDateRange must succeed before ini and fin are used; its nonzero code goes back to the
  // caller as it is.
  int code = ReadDateRange(initialDate, finalDate, &ini, &fin);
  if (code != 0) return code;
  return FiscalMemoryReading(strMfFileName, strReportFileName, relType, DATA,
                             0, 0, ini, fin, text);
}


// --- Date lookups -------------------------------------------------------------------

int FindDateDownloadCOO(const char* strMfdTdmFileName, const char* initialCOO,
                        const char* finalCOO, char* initialDate,
                        char* finalDate, TextReports& text) {
  CallLock lock(ExportedCallLock());
  // The output buffers are the caller's to fill: their content is not read.
  LogExportedCall(kEntryFindDateDownloadCOO, LogText(strMfdTdmFileName),
                  LogText(initialCOO), LogText(finalCOO), "", "");
  // The leading 0 selects the COO lookup; the names are passed beside the values so that a refusal
  // logs the caller's own parameter name.
  return FindDateDownload(0, strMfdTdmFileName, initialCOO, "initialCOO",
                          finalCOO, "finalCOO", initialDate, finalDate, text);
}

int FindDateDownloadCRZ(const char* strMfdTdmFileName, const char* initialCRZ,
                        const char* finalCRZ, char* initialDate,
                        char* finalDate, TextReports& text) {
  CallLock lock(ExportedCallLock());
  LogExportedCall(kEntryFindDateDownloadCRZ, LogText(strMfdTdmFileName),
                  LogText(initialCRZ), LogText(finalCRZ), "", "");
  // The leading 1 selects the CRZ lookup.
  return FindDateDownload(1, strMfdTdmFileName, initialCRZ, "initialCRZ",
                          finalCRZ, "finalCRZ", initialDate, finalDate, text);
}

}  // namespace api
}  // namespace velqara
