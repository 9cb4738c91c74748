/*
 * Fills one constant table on the first call and returns that same object afterwards; fields not
 * assigned here keep what the empty braces give them.
 */
#include "firmware/printer_services.h"

#include "firmware/executor_locks.h"
#include "firmware/fiscal_data_recovery.h"
#include "mode_manager/mode_service.h"

const FirmwareServices& PrinterServices() {
  static const FirmwareServices services = [] {
    FirmwareServices s = {};
    s.executor_locks = &ExecutorLocks();
    s.mode_service = ModeServiceCauseHandlers();
    s.count_mode_registers = CountModeRegisters;
    s.recover_fiscal_data = CheckRecoverFiscalData;
    return s;
  }();
  return services;
}
