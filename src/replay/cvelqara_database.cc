// The orchestrator's report-database pipeline: schema creation and the
// replay into the database.
#include "replay/cvelqara.h"
#include "replay/db_replay.h"
#include "replay/report_database.h"

sqlite3* CVelqara::CreateDatabase(const char* strDBFileName) {
  return OpenReportDatabase(strDBFileName);
}

int CVelqara::GeraDB(sqlite3* db, const char* strMfFileName,
                     const char* strMfdTdmFileName, BOOL readMF, BOOL readMFD,
                     EModoParametro tipoPar, int CooCrzIni, int CooCrzFin,
                     RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) {
  // The context carries the command builder and the model into the replay and brings its findings
  // back. The model and the damage flag are copied out whatever the result is, so a failed run
  // replaces both members too.
  ReplayContext context;
  context.m_CommandBuilder = m_CommandBuilder;
  context.m_Modelo = m_Modelo;
  // Without the leading :: the name would resolve to this member.
  int result = ::GeraDB(&context, db, strMfFileName, strMfdTdmFileName, readMF,
                        readMFD, tipoPar, CooCrzIni, CooCrzFin, dataIni,
                        dataFin);
  m_Modelo = context.m_Modelo;
  m_bDamagedInput = context.m_bDamaged;
  return result;
}
