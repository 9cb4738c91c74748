// The aspects the command classes replace but whose behaviour is not
// written yet: until its family's aspect is written, each keeps the base
// behaviour. One line per class and aspect, grouped by
// aspect and family; writing a family's aspect in its own file means
// deleting its lines here.
#include "commands/fiscal_commands.h"

#define KEEP_BASE_FISCAL_CHECK(Class) \
  BOOL Class::FiscalCheck() { return Command::FiscalCheck(); }
#define KEEP_BASE_FISCAL(Class) \
  BOOL Class::Fiscal() { return Command::Fiscal(); }
#define KEEP_BASE_FILL_REPLY(Class) \
  BOOL Class::FillReply(BYTE spr) { return Command::FillReply(spr); }

// FiscalCheck: written per family in src/fiscal/.
// Non-fiscal documents, vouchers and management reports.
// Readings, reports and downloads.
// Fiscal programming.
// Interventions, internal and maintenance commands.
// Device and cf-e configuration.

// Fiscal: written per family in src/fiscal/.
// Readings, reports and downloads.
// Interventions, internal and maintenance commands.
// Device and cf-e configuration.

// FillReply: written per family in src/firmware/.
// Control commands.
// Fiscal receipt.
// Non-fiscal documents, vouchers and management reports.
// Readings, reports and downloads.
KEEP_BASE_FILL_REPLY(CmdPhysDownload)
KEEP_BASE_FILL_REPLY(CmdLeituraCupomFiscalXML)
KEEP_BASE_FILL_REPLY(CmdRetornaChaveDeBusca)
// Fiscal programming.
// Interventions, internal and maintenance commands.
// Device and cf-e configuration.
KEEP_BASE_FILL_REPLY(CmdConfiguraPlacaCom)
