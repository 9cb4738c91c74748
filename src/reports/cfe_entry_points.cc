// The CF-e entry points: the XML export and the signature check.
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

// --- CF-e export and signature check ------------------------------------------------

int GeraXmlCfePorCOO(const char* strMfdTdmFileName, const char* strFolder,
                     int initialCOO, int finalCOO, const char*,
                     CfeXmlExporter& exporter) {
  // Held until the function returns, so it covers the whole export; the library's exporter works
  // on the shared g_Velqara.
  CallLock lock(ExportedCallLock());
  // Logged before any check, so refused calls show up as well; the texts may still be null here,
  // hence LogText.
  LogExportedCall(kEntryGeraXmlCfePorCOO, LogText(strMfdTdmFileName),
                  LogText(strFolder), initialCOO, finalCOO);
  if (RefuseMissing(strMfdTdmFileName, "strMfdTdmFileName")) return 9;
  if (RefuseMissing(strFolder, "strFolder")) return 9;
  if (RefuseReportOverInput(strFolder, "strFolder", {strMfdTdmFileName}))
    return 9;
  if (!CounterRangeAccepted(initialCOO, finalCOO)) {
    LogInvalidParameter("initialCOO/finalCOO");
    return 9;
  }
  // The mode COO selects by counter, so the two times only fill their places; the exporter's
  // answer is passed on unchanged.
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
  if (RefuseReportOverInput(strFolder, "strFolder", {strMfdTdmFileName}))
    return 9;
  RtcAbsoluteTime ini, fin;
  // Fills ini and fin; a nonzero code becomes this call's answer as it stands, and the two times
  // are not used then.
  int code = ReadDateRange(initialDate, finalDate, &ini, &fin);
  if (code != 0) return code;
  // The reverse of the counter export: DATA selects by time, and the two zeros fill the counter
  // places.
  return exporter.GeraXmlCfe(strMfdTdmFileName, strFolder, DATA, 0, 0, ini,
                             fin);
}

// Answers 0 when validateCFe accepts the file, 10 when it does not, and 9 when an argument is
// missing, in which case nothing was checked.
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
  // Any false from the validator ends here, whatever its cause.
  Velqara_GravaLog("Assinatura INV\xC1LIDA!");
  return 10;
}

}  // namespace api
}  // namespace velqara
