// Writing the state a replay ended in into the report database.
//
// LogFiscalDataToDB reads the controller (it changes nothing in it) and
// writes: one posicao_totalizadores_contadores row (counters and GT); the
// printer's identification and the taxpayer, inserted as row 1 when the
// table is empty and otherwise updated in place (the taxpayer's recording
// time, CRO and GT are kept); the basic-software version when it is longer
// than seven characters and versao_sb is empty; every programmed payment
// method (inserted, or its name and voucher flag updated) and the change
// entry "TROCO" after the last slot; and the programmed non-fiscal
// totalizers, those of the entries base first. A row that SQLite refuses
// (a totalizer index already recorded, for one) is simply missing.
//
// Returns 0 for a null controller (nothing written), else 1. The rows are
// written in one transaction unless the caller holds one already.
#ifndef VELQARA_REPLAY_FINAL_STATE_LOADER_H_
#define VELQARA_REPLAY_FINAL_STATE_LOADER_H_

struct sqlite3;
class FiscalDataController;

int LogFiscalDataToDB(FiscalDataController* FDController, sqlite3* db);

#endif  // VELQARA_REPLAY_FINAL_STATE_LOADER_H_
