// The text reports of the exported functions: the orchestrator's replay
// services behind the TextReports interface.
#include "replay/cvelqara.h"
#include "reports/report_writers.h"

namespace velqara {

namespace {

// Keeps no state of its own: each method passes its arguments unchanged to g_Velqara and returns
// its code as it is. No lock is taken here, so serializing the calls is left to the caller.
class OrchestratorTextReports : public TextReports {
 public:
  int GeraText(const char* strMfdTdmFileName, const char* strReportFileName,
               EModoParametro tipoPar, int CooCrzIni, int CooCrzFin,
               RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) override {
    return g_Velqara.GeraText(strMfdTdmFileName, strReportFileName, tipoPar,
                              CooCrzIni, CooCrzFin, dataIni, dataFin);
  }
  int GeraMFText(const char* strMfFileName, const char* strReportFileName,
                 ETipoRelatorio tipoRel, EModoParametro tipoPar, int CrzIni,
                 int CrzFin, RtcAbsoluteTime dataIni,
                 RtcAbsoluteTime dataFin) override {
    return g_Velqara.GeraMFText(strMfFileName, strReportFileName, tipoRel,
                                tipoPar, CrzIni, CrzFin, dataIni, dataFin);
  }
  // The two counters are input texts; initialDate and finalDate are buffers to be filled, each
  // needing 9 bytes for "ddmmyyyy" and its terminator.
  int findDateDownloadCOO_CRZ(const char* strMfdTdmFileName, int typeCounter,
                              const char* initialCounter,
                              const char* finalCounter, char* initialDate,
                              char* finalDate) override {
    return g_Velqara.findDateDownloadCOO_CRZ(strMfdTdmFileName, typeCounter,
                                             initialCounter, finalCounter,
                                             initialDate, finalDate);
  }
};

}  // namespace

TextReports& LibraryTextReports() {
  // Built on the first call and kept until the program ends, so callers may hold the reference but
  // must not delete it.
  static OrchestratorTextReports reports;
  return reports;
}

}  // namespace velqara
