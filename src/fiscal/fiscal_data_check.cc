/*
 * Passes the integrity question to the recovery routine if one is installed, and otherwise answers
 * from the controller's own hash check without repairing anything.
 */
#include "fiscal/fiscal_data_check.h"

#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/firmware_services.h"

int AskFiscalDataRecovery(FiscalDataController* controller, CommandManager* manager,
                          int a_iForceMFDRecover) {
  if (auto recovery = InstalledFirmwareServices().recover_fiscal_data) {
    return recovery(controller, manager, a_iForceMFDRecover);
  }
  return controller != nullptr && controller->CheckFDModelHash() == 1 ? 1 : 0;
}
