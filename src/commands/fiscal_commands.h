// Every command class, one header per family:
//   control        unknown command, synchronisation and status requests
//   receipt        the fiscal receipt
//   documents      non-fiscal receipt, vouchers, management report
//   readings       readings, Z reduction, reprint, downloads, CF-e XML
//   programming    fiscal tables and identity
//   interventions  MIL, MIT and MBD, clock, maintenance, internal commands
//   device         device and CF-e configuration
// A family's aspects live with the subsystem that owns each aspect, in a
// file named after the aspect and the family (commands/init_check_<family>,
// fiscal/fiscal_<family>, documents/print_<family>, replay/log_<family>,
// ...); commands/aspects_not_built.cc holds the aspects that still keep the
// base behaviour.
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_H_

#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_device.h"
#include "commands/fiscal_commands_documents.h"
#include "commands/fiscal_commands_interventions.h"
#include "commands/fiscal_commands_programming.h"
#include "commands/fiscal_commands_readings.h"
#include "commands/fiscal_commands_receipt.h"

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_H_
