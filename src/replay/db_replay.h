// The replay into the report database: the common first stage of every
// report that reads the database (type-E records, database exports, SPED
// Fiscal, Sintegra).
//
// GeraDB identifies the journal argument (a journal, a fiscal-memory image
// or a TDM container, which it splits into a private temporary directory
// removed before it returns), loads the fiscal-memory registers when asked
// (and the Z reductions too when no journal is replayed), replays the
// journal command by command through Fiscal() on the replay controller,
// lets each command of the requested range write its rows (DBLogger), and
// finally writes the state at the journal's end. Programming commands are
// written also before the range, never after it. The replay begins at the
// snapshot before the range; of the days before it, only the stretches
// between snapshots that hold a programming command are replayed, so those
// commands write what they write in a replay of the whole journal. The
// first command past the range stops the writing, while the replay reads on
// to the journal's end from the journal's last snapshot (the state it leads
// to is the same).
//
// Results: 0 done; 1 the journal cannot be opened (or is not a journal) or
// positioned, or the mode is not DATA, CRZ, COO or TOTAL; 5 no database (or
// the rows could not be committed); 6 the TDM split or the fiscal-memory
// loading failed. A failed Fiscal() or DBLogger() is logged and does not
// change the result.
//
// Damage: the context's m_bDamaged is set when the range met a damaged
// stretch of the journal (replay/replay_loop.h: RangeDamage) or the load
// read a fiscal-memory register that does not read whole
// (replay/mf_loaders.h): any of LogMFDataToDB's, and a Z reduction of
// LogRZFromMFToDB's that may lie in the range (the last one always). The
// rows are written all the same; the caller decides what its report makes
// of it.
//
// Everything is written in one transaction. For the call the null printer
// device is the current printerDevice; the previous device is restored and
// every file closed on every path. The replay controller is left at the
// journal's final state. Not reentrant (one replay per process at a time).
#ifndef VELQARA_REPLAY_DB_REPLAY_H_
#define VELQARA_REPLAY_DB_REPLAY_H_

#include "foundation/rtc_time.h"
#include "journal/journal_format.h"

struct sqlite3;
class Command;
class CommandDataFisco;

// How a replay builds each journal command from its frame (null: Dispatch,
// the firmware's own).
typedef void (*ReplayCommandBuilder)(CommandDataFisco*, Command*);

// The orchestrator's members that a replay reads and sets: the command
// builder it uses, the printer model read from the input's footer, whether
// fiscal-memory data were loaded, and whether the range met input that
// could not be read whole.
struct ReplayContext {
  ReplayCommandBuilder m_CommandBuilder = nullptr;
  MODELO_ECF m_Modelo = DESCONHECIDO;
  int m_bMfDataLoaded = 0;
  bool m_bDamaged = false;
};

int GeraDB(ReplayContext* context, sqlite3* db, const char* strMfFileName,
           const char* strMfdTdmFileName, int readMF, int readMFD,
           EModoParametro tipoPar, int CooCrzIni, int CooCrzFin,
           RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin);

#endif  // VELQARA_REPLAY_DB_REPLAY_H_
