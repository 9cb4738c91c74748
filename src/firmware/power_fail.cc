#include "firmware/power_fail.h"

#include "commands/command_manager.h"

int g_bRZReturningFromPowerFail = 0;

namespace {

int g_iPowerFailMessageEnabled = 1;
int g_iCheckReimpressaoEnabled = 1;

constexpr uint32_t kPowerFailAttempts = 3;

bool ValidInterface(int iInterface) { return iInterface == 0 || iInterface == 1; }

}  // namespace

void EnablePowerControl(int iInterface) {
  if (!ValidInterface(iInterface) || PowerControl[iInterface] == kPowerControlEnabled) return;
  PowerControl[iInterface] = kPowerControlEnabled;
  PowerCounter[iInterface] = kPowerFailAttempts;
}

void DisablePowerControl(int iInterface) {
  if (!ValidInterface(iInterface)) return;
  PowerControl[iInterface] = kPowerControlDisabled;
  PowerCounter[iInterface] = 0;
}

int IsPowerControlEnabled(int iInterface) {
  return ValidInterface(iInterface) && PowerControl[iInterface] == kPowerControlEnabled ? 1 : 0;
}

void PowerControlDecreaseCounter(int iInterface) {
  if (ValidInterface(iInterface) && PowerCounter[iInterface] != 0) --PowerCounter[iInterface];
}

void DisablePowerFailMessage() { g_iPowerFailMessageEnabled = 0; }
int IsPowerFailMessagePrintEnabled() { return g_iPowerFailMessageEnabled; }
void DisableCheckReimpressaGerencial() { g_iCheckReimpressaoEnabled = 0; }
int IsCheckReimpressaGerencialEnabled() { return g_iCheckReimpressaoEnabled; }

void ResetPowerFailRunFlags() {
  g_iPowerFailMessageEnabled = 1;
  g_iCheckReimpressaoEnabled = 1;
  g_bRZReturningFromPowerFail = 0;
}

int PowerFailCheckAttempts(int iInterface) {
  if (!ValidInterface(iInterface)) return 0;
  if (PowerCounter[iInterface] > kPowerFailAttempts) PowerCounter[iInterface] = kPowerFailAttempts;
  if (PowerCounter[iInterface] != 0) return 1;
  Restart_Commands(iInterface, 0);
  DisablePowerControl(iInterface);
  Update_Commands_CS(iInterface);
  return 0;
}
