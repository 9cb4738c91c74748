// The type-E records of the exported functions: CotepeManager behind the
// TipoEWriter interface.
#include "reports/cotepe_manager.h"
#include "reports/report_writers.h"

namespace velqara {

namespace {

class CotepeTipoEWriter : public TipoEWriter {
 public:
  int GeraRegistrosTipoE(sqlite3* db, BOOL cat52, int version,
                         const char* strReportFileName, const char* dataIni,
                         const char* dataFin, const char* kind) override {
    CotepeManager writer(db);
    writer.setCAT52(cat52 != 0);
    writer.setVersaoAtoCotepe(version);
    return writer.GeraRegistrosTipoE(strReportFileName, dataIni, dataFin,
                                     kind);
  }
};

}  // namespace

TipoEWriter& LibraryTipoEWriter() {
  static CotepeTipoEWriter writer;
  return writer;
}

}  // namespace velqara
