// The firmware's own answers to what the lower layers ask of it
// (platform/services/firmware_services.h): the executor's main-manager lock and
// cancel flags, the mode manager's cause handlers and saving flag, the
// count of mode registers in the fiscal memory, and the fiscal-data
// recovery behind the integrity check. Every other field keeps
// the library's answer.
//
// The firmware's start-up (UserInit) installs this table once, before it
// starts any thread; a test that runs firmware threads without the
// start-up installs it, or a copy with doubles in some fields, itself.
#ifndef VELQARA_FIRMWARE_PRINTER_SERVICES_H_
#define VELQARA_FIRMWARE_PRINTER_SERVICES_H_

#include "platform/services/firmware_services.h"

const FirmwareServices& PrinterServices();

#endif  // VELQARA_FIRMWARE_PRINTER_SERVICES_H_
