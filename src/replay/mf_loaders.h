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
#ifndef VELQARA_REPLAY_MF_LOADERS_H_
#define VELQARA_REPLAY_MF_LOADERS_H_

struct sqlite3;

int LogMFDataToDB(const char* strMfFileName, sqlite3* db);
int LogRZFromMFToDB(const char* strMfFileName, sqlite3* db);

#endif  // VELQARA_REPLAY_MF_LOADERS_H_
