// The objects some command classes acquire while they run, as the library
// holds them: the printer-side
// journal retriever, the journal file walk and the raw fiscal-memory
// exporter.
//
// Each has only what the command classes call, and acquires
// nothing: constructing one allocates nothing, destroying one releases
// nothing. The command classes hold them by pointer, null until one of
// their aspects creates the object; their Destroy() releases it.
#ifndef VELQARA_COMMANDS_COMMAND_RESOURCES_H_
#define VELQARA_COMMANDS_COMMAND_RESOURCES_H_

#include "foundation/rtc_time.h"
#include "foundation/vyr_object.h"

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
class FilesIterator : public VyrObject {
 public:
  // Nested directory walks in use.
  int getNumberOfFileIterators() const { return 0; }
};

// The raw fiscal-memory exporter.
class MF_PhysExport {};

#endif  // VELQARA_COMMANDS_COMMAND_RESOURCES_H_
