// The base command's printing services, through the command's printer
// device.
#include "commands/command.h"

// The current printer device, until the printer devices provide it.
__attribute__((weak)) PrinterDevice* printerDevice = nullptr;

// Until the printer device interface exists the notice cannot be printed.
BOOL Command::Print() { return 1; }

void Command::BloqueiaTeclado() {}

void Command::DesbloqueiaTeclado() {}
