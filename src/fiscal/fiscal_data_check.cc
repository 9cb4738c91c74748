#include "fiscal/fiscal_data_check.h"

#include <atomic>

#include "fiscaldata/fiscal_data_controller.h"

namespace {

std::atomic<FiscalDataRecovery> installed_recovery{nullptr};

}  // namespace

FiscalDataRecovery SetFiscalDataRecovery(FiscalDataRecovery recovery) {
  return installed_recovery.exchange(recovery);
}

int AskFiscalDataRecovery(FiscalDataController* controller, CommandManager* manager,
                          int a_iForceMFDRecover) {
  if (FiscalDataRecovery recovery = installed_recovery.load()) {
    return recovery(controller, manager, a_iForceMFDRecover);
  }
  return controller != nullptr && controller->CheckFDModelHash() == 1 ? 1 : 0;
}
