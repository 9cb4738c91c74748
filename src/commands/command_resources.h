// The objects some command classes acquire while they run, as the library
// holds them: the printer-side journal retriever and the raw fiscal-memory
// exporter; and the journal file walk, FilesIterator, declared here and
// defined with the journal search (storage/printer_journal/mfd_search.h).
//
// The retriever and the exporter have only what the command classes call,
// and acquire nothing: constructing one allocates nothing, destroying one
// releases nothing. The command classes hold all three by pointer, null
// until one of their aspects creates the object; their Destroy() releases
// it.
#ifndef VELQARA_COMMANDS_COMMAND_RESOURCES_H_
#define VELQARA_COMMANDS_COMMAND_RESOURCES_H_

#include "foundation/rtc_time.h"

class Command;
class FiscalDataController;

// Reads the printer's own journal back as commands. Without the journal
// logger's thread (always so in the library) it cannot be initialised:
// Init answers 0, the searches -1 (the journal cannot be read) and
// GetNextCommand null.
class MfdFiscoPrinterRetrieveCommand {
 public:
  int Init() { return 0; }
  int Init(FiscalDataController*) { return 0; }
  int FindByCOO(int, int) { return -1; }
  int FindByCCF(int, int) { return -1; }
  int FindByDate(RtcAbsoluteTime, RtcAbsoluteTime) { return -1; }
  Command* GetNextCommand() { return nullptr; }
  // Releases what the retriever holds (its files and snapshot buffers).
  void Free() {}
};

// One walk over the journal files of a search; the walk's owner deletes it.
class FilesIterator;

// The raw fiscal-memory exporter.
class MF_PhysExport {};

#endif  // VELQARA_COMMANDS_COMMAND_RESOURCES_H_
