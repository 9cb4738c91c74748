// CVelqara: the orchestrator behind the exported functions, and its one
// process-wide instance g_Velqara.
//
// It holds the mode flags that an exported call hands down to its pipeline
// (type-E layout version and CAT52 variant, subtotal apportioning), the
// model of the file being replayed and the command builder of its replays.
// The pipelines are its methods; each group is defined with the subsystem
// that owns it (replay and report database, report writers, diagnostics),
// and an exported function is added to include/velqara.h's symbol set only
// once its pipeline is defined.
//
// The object is not thread-safe: exported calls are serialised by the
// exported-call lock (reports/call_frame.h), which every entry point holds
// for the whole call.
#ifndef VELQARA_REPLAY_CVELQARA_H_
#define VELQARA_REPLAY_CVELQARA_H_

#include "commands/fiscal_commands_enums.h"  // ETipoRelatorio
#include "foundation/rtc_time.h"    // BOOL, RtcAbsoluteTime
#include "journal/journal_format.h" // MODELO_ECF, EModoParametro

struct sqlite3;
class Command;
class CommandDataFisco;
namespace velqara {
class StagedBatch;
}

class CVelqara {
 public:
  CVelqara();
  ~CVelqara() {}

  MODELO_ECF GetModelo() const { return m_Modelo; }

  // --- Replay and report database ------------------------------------------
  // Creates the report schema in a database of that name (":memory:" for
  // one in memory); null on failure. A file database is built beside the
  // named file and replaces it only when closed with
  // CloseReportDatabase(db, true) (replay/report_database.h).
  sqlite3* CreateDatabase(const char* strDBFileName);
  // Fills the report database from the input files; 0, 1 journal not
  // opened or positioned, 5 no database, 6 TDM split or fiscal memory failed.
  int GeraDB(sqlite3* db, const char* strMfFileName,
             const char* strMfdTdmFileName, BOOL readMF, BOOL readMFD,
             EModoParametro tipoPar, int CooCrzIni, int CooCrzFin,
             RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin);
  // The text second copy of a journal range; 0, 1, 4 or 6. Sets
  // m_bDamagedInput when the range met a damaged journal stretch (the copy
  // then holds the recovery notice where the stretch lies).
  int GeraText(const char* strMfdTdmFileName, const char* strReportFileName,
               EModoParametro tipoPar, int CooCrzIni, int CooCrzFin,
               RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin);
  // The fiscal-memory reading; 0, 4 or 6 (also for a download cut short or
  // a register it lists that does not read whole: replay/mf_loaders.h).
  int GeraMFText(const char* strMfFileName, const char* strReportFileName,
                 ETipoRelatorio tipoRel, EModoParametro tipoPar, int CrzIni,
                 int CrzFin, RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin);
  // Movement dates ("ddmmyyyy", at least 9 bytes each) of the first and
  // last counter of a COO (0) or CRZ (1) range; 0, 1 or 6.
  int findDateDownloadCOO_CRZ(const char* strMfdTdmFileName, int typeCounter,
                              const char* initialCounter,
                              const char* finalCounter, char* initialDate,
                              char* finalDate);
  // (Input identification and the TDM split are free functions of the
  // replay: replay/input_file.h.)

  // --- Report writers -------------------------------------------------------
  // CF-e XML documents of a COO or DATA range into a folder
  // (reports/cfe_xml_export.h); 0, 1, 4, 6 (also when the range met a
  // damaged journal stretch) or 9.
  int GeraXmlCfe(const char* strMfdTdmFileName, const char* strFolder,
                 EModoParametro tipoPar, int CooIni, int CooFin,
                 RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin);
  // Writes the file of one replayed signature record of the receipt
  // countCOO and hands it, whole, to `batch`, which moves it into place
  // (replay/temp_dir.h). 1 after a complete document or a record of another
  // COO (skipped); 1 with *failure set to 6 when the record is skipped,
  // logged, because the replayed receipt has no 44-digit search key; 0 when
  // the export must stop, with *failure set to 4 (the file cannot be
  // created or written, or the batch it completed cannot be moved into
  // place) or 6 (no command, or the generator stopped).
  int CreateNewXML(int countCOO, Command* tCommand, const char* strFolder,
                   velqara::StagedBatch* batch, int* failure);
  // Information report on a journal or TDM file; 0, 4 or 6.
  int GeraRelatorioArquivoMfdTdm(const char* szMfdFileName,
                                 const char* szReportFileName,
                                 BOOL bReadFiscalData);
  // Sequence diagnosis of a text second copy: the COO part creates the
  // report, the CCF part appends to it; 0 or 4 each.
  int GeraDiagSegundaViaCOO(const char* szInFileName,
                            const char* szOutFileName);
  int GeraDiagSegundaViaCCF(const char* szInFileName,
                            const char* szOutFileName);

  // --- Mode flags -------------------------------------------------------------
  MODELO_ECF m_Modelo;       // model of the file being replayed
  int m_iVersaoAtoCotepe;    // type-E layout version: 1 or 2
  BOOL m_bRatearSubtotal;    // apportion subtotal discounts when logging
  BOOL m_bCAT52;             // type-E records in the CAT52 variant
  // How the replays build each journal command (null: Dispatch).
  void (*m_CommandBuilder)(CommandDataFisco*, Command*);

  // --- What the last replay met ---------------------------------------------
  // Set by GeraDB and GeraText, cleared when they start: the report's range
  // met input that could not be read whole (a damaged journal stretch, a
  // journal cut short, a fiscal-memory register that does not read whole),
  // so the report lacks what it held.
  bool m_bDamagedInput;
};

extern CVelqara g_Velqara;

// g_Velqara.m_bRatearSubtotal, for the replay's database logging.
BOOL GetRatearSubtotal();

namespace velqara {

// Sets the type-E layout flags of g_Velqara for one wrapped call and sets
// them back (version 1, not CAT52) when it ends, on every path.
class ScopedTipoEMode {
 public:
  ScopedTipoEMode(int version, BOOL cat52);
  ~ScopedTipoEMode();
  ScopedTipoEMode(const ScopedTipoEMode&) = delete;
  ScopedTipoEMode& operator=(const ScopedTipoEMode&) = delete;
};

}  // namespace velqara

#endif  // VELQARA_REPLAY_CVELQARA_H_
