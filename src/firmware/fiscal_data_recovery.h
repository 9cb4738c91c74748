// The fiscal-data recovery: proves the live fiscal data model sound or
// rebuilds it, from its backup copy when only the model is damaged, else by
// replaying the journal into it (RecuperaFiscalDataMFD) and restoring from
// the fiscal memory what the journal does not carry. Also the console
// command "fd", which compares, damages or rebuilds the model on purpose.
//
// Threads: every recovery runs under MainManagerLock (the executor holds it
// around its calls, the console command takes it), so recoveries never
// overlap; the model itself is not locked during a recovery.
#ifndef VELQARA_FIRMWARE_FISCAL_DATA_RECOVERY_H_
#define VELQARA_FIRMWARE_FISCAL_DATA_RECOVERY_H_

#include "platform/services/firmware_services.h"

class CommandManager;
class FiscalDataController;

// 1 when the model is sound at the end (valid as found, restored from the
// copy, or rebuilt), 0 when the rebuild fails, the controller is null or a
// hardware failure is reported (then nothing runs and no recovery event is
// sent). With a_iForceMFDRecover non-zero the model is rebuilt from the
// journal whatever its digests say. The mode manager is told of the
// recovery's start and end, and of the manufacturing mode's second phase.
int CheckRecoverFiscalData(FiscalDataController* controller, CommandManager* manager,
                           int a_iForceMFDRecover) REQUIRES(main_manager_lock);

// Restores from the fiscal memory, each from the last register of its kind
// (skipped when it cannot be loaded): the operating-time counter, the
// cutter's settings (into nvramConfig, whose digest is then updated) and
// the reprint range of the model.
void RecuperaFiscalDataMF(FiscalDataController* controller) REQUIRES(main_manager_lock);

// 1 while a recovery runs.
int IsRecovering();

// The console command "fd" (always 0). Help and "compare" are open;
// "recover" and "invalidate" damage or rebuild the fiscal data on purpose
// and are accepted only in the technical intervention mode, else refused
// with a console line; each of their uses is written to the log.
int fd_cmd(int argc, char** argv);
// Registers "fd" with the console; the registration's result.
int RegisterFDCommands();

#endif  // VELQARA_FIRMWARE_FISCAL_DATA_RECOVERY_H_
