// The fiscal-data integrity check that this layer's commands ask for (the
// read/write test's forced recovery). The recovery itself belongs to the
// firmware, whose start-up installs it (FirmwareServices'
// recover_fiscal_data, platform/services/firmware_services.h); until then, and
// always on the library's road, the answer is the live model's digest
// alone: 1 when it holds, 0 otherwise (also for a null controller), and
// nothing is rebuilt.
//
// The check runs on the executor thread under MainManagerLock.
#ifndef VELQARA_FISCAL_FISCAL_DATA_CHECK_H_
#define VELQARA_FISCAL_FISCAL_DATA_CHECK_H_

class CommandManager;
class FiscalDataController;

// The installed recovery's answer, or the digest's.
int AskFiscalDataRecovery(FiscalDataController* controller, CommandManager* manager,
                          int a_iForceMFDRecover);

#endif  // VELQARA_FISCAL_FISCAL_DATA_CHECK_H_
