// Loading the registers of a fiscal-memory image into the report database.
//
// LogMFDataToDB copies the registers kept for the printer's whole life: the
// last ECF, taxpayer and GT-coding registers, and every intervention,
// journal issue, currency, basic-software version and basic-software change
// attempt (with the taxpayer's GT from the Z reduction before it).
// LogRZFromMFToDB copies every Z reduction (reducao_z, its totalizador_reducao
// rows, the non-fiscal entries and exits among them as the rows "ONE" and
// "ONS", and its outros_documentos row) and one
// posicao_totalizadores_contadores row for the last; it stands in for the
// journal when there is none.
//
// Each mounts the image itself and unmounts it before returning (the mount
// is process-wide: never call one inside the other). Both return 1 when the
// image was mounted, whatever became of single rows (a register that does
// not read, or a row that SQLite refuses, is simply missing), and 0 when it
// cannot be mounted (nothing is written then). Only the register numbers the
// image holds are read. The rows are written in one transaction unless the
// caller holds one already.
//
// A download by a range of dates or CRZs exports the Z reductions of its
// range only, numbered as on the printer: the Z numbers below the first one
// the image holds are reductions it left out, neither read nor damage; a
// number missing after it is a register lost.
//
// A register reads whole when its file is there below its kind's count,
// reads, holds a zlib stream that inflates to its end (a stream cut short
// still gives text, read as the register all the same), and holds a text of
// its kind. An empty file is no register, and no damage: what a power cut
// leaves of a register whose data it stopped, which the store writes again
// at the next number (the readers pass over it). Given an MfDamage, the
// loaders note every register they read that does not read whole (the
// taxpayer's GT register only when the image holds it); nothing else
// changes.
#ifndef VELQARA_REPLAY_MF_LOADERS_H_
#define VELQARA_REPLAY_MF_LOADERS_H_

#include <functional>
#include <vector>

#include "foundation/rtc_time.h"

struct sqlite3;
class MFManager;
class MFRegister;

// A Z reduction as LogRZFromMFToDB read it.
struct ReductionRead {
  bool whole;
  RtcAbsoluteTime day;  // its movement day, when whole
  int coo;              // its COO and CRZ counters, when whole
  int crz;
};

// The registers a load read that do not read whole.
struct MfDamage {
  // One of LogMFDataToDB's, or an image cut short: they stand in every
  // report of the image.
  bool registers = false;
  // Every Z reduction LogRZFromMFToDB read, by number.
  std::vector<ReductionRead> reductions;
};

int LogMFDataToDB(const char* strMfFileName, sqlite3* db,
                  MfDamage* damage = nullptr);
int LogRZFromMFToDB(const char* strMfFileName, sqlite3* db,
                    MfDamage* damage = nullptr);

// Reads register `index` of reg's kind from the mounted image into reg:
// MFManager::MFRead's answer (kRegisterRead when it was filled,
// kRegisterEmpty for an empty file, else a failure). *whole (when given)
// tells whether it read whole (an empty file does).
const int kRegisterRead = 0;
const int kRegisterEmpty = 2;
int ReadMfRegister(MFManager* manager, MFRegister* reg, int index,
                   bool* whole = nullptr);

// Whether a fiscal-memory download (an MF file, not a TDM container's part)
// is whole: the walk over its entries, as the mount makes it, ends at the
// trailer that closes an export, not at an entry cut short or at the end of
// the file (a download cut short loses its last registers unseen).
bool MfImageClosed(const char* strMfFileName);

// Every Z reduction of the mounted image (at most 3650), by number, as it
// reads, from the first one the image holds; an empty file is left out.
std::vector<ReductionRead> ReadReductions(MFManager* manager);
// Whether every register of a kind kept for the printer's whole life (the
// kinds LogMFDataToDB reads), or only its last one, reads whole.
bool LifeRegistersWhole(MFManager* manager, int type, bool last_only);

// Whether a Z reduction of `reductions` that did not read whole may be one
// that a report selects. `side` tells where a whole one lies: below 0
// before the selection, 0 in it, above 0 after it. A damaged one lies
// between its whole neighbours (the movement days and counters of the
// reductions only rise); the last one is always selected, as its counters
// stand for the image's.
bool DamagedReductionSelected(
    const std::vector<ReductionRead>& reductions,
    const std::function<int(const ReductionRead&)>& side);

#endif  // VELQARA_REPLAY_MF_LOADERS_H_
