// The rebuilding of a damaged live fiscal data model from the printer's own
// journal (CmdRecuperaFiscalDataInterno, run by RecuperaFiscalDataMFD): the
// model is reset, the journal's last snapshot loaded and every recorded
// command after it replayed through its own fiscal effect as IT_RECOVER_MFD.
//
// The journal is reached through RecoveryJournal (FirmwareServices'
// recovery_journal when one is installed, so that tests can script it); by
// default the logger's status picks the start file and the printer's
// journal retriever reads it. What the recovery tells the operating-mode
// manager goes as its requests, each inside the recovery bracket. Runs on
// the firmware's thread before commands execute; not thread-safe.
#ifndef VELQARA_FISCAL_FISCAL_RECOVERY_H_
#define VELQARA_FISCAL_FISCAL_RECOVERY_H_

#include <stdint.h>

#include "modes/mode_record.h"
#include "platform/services/firmware_services.h"

class Command;
class CommandManager;
class FiscalDataController;

namespace velqara {

// One reading of the journal from a named file.
class RecoveryRetriever {
 public:
  virtual ~RecoveryRetriever() {}
  // Binds the reader to the model it loads the snapshot into: 1, or 0.
  virtual int Init(FiscalDataController* controller) = 0;
  virtual int FindByName(const char* name) = 0;
  // The next command (owned by the reader, valid until the next call), an
  // error command 288 or 275, or null at the end.
  virtual Command* GetNextCommand() = 0;
  // Whether a snapshot of the model was loaded so far.
  virtual bool SnapshotLoaded() = 0;
  virtual void Free() = 0;
};

class RecoveryJournal {
 public:
  virtual ~RecoveryJournal() {}
  // The file to start from (at most size - 1 characters), chosen by the
  // logger's status: 3 its open file; 2 the first file of the Z period
  // before the open one's; 1 and 5 the newest ".REZ" file. 0, or -19 when
  // there is none (status 4, any other status, an empty name).
  virtual int FindStartFile(char* name, int size);
  // A new reader, owned by the caller.
  virtual RecoveryRetriever* NewRetriever();

 protected:
  // The logger taken up again from the volume's backup, then its status.
  virtual int LoggerStatus();
};

}  // namespace velqara

// Builds the recovery command on the controller and manager and runs it: 1
// when the model was rebuilt and sealed, 0 otherwise.
int RecuperaFiscalDataMFD(FiscalDataController* controller, CommandManager* manager,
                          int a_iUnused) REQUIRES(main_manager_lock);

#endif  // VELQARA_FISCAL_FISCAL_RECOVERY_H_
