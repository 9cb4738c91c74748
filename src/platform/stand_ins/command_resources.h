// The library's stand-in for the objects some command classes acquire while
// they run, until the subsystems that own them exist: the printer-side
// journal retriever, the journal file walk, the CF-e XML controller and the
// raw fiscal-memory exporter.
//
// Each stand-in has only what the command classes call, and acquires
// nothing: constructing one allocates nothing, destroying one releases
// nothing. The command classes hold them by pointer, null until one of
// their aspects creates the object; their Destroy() releases it.
#ifndef VELQARA_PLATFORM_STAND_INS_COMMAND_RESOURCES_H_
#define VELQARA_PLATFORM_STAND_INS_COMMAND_RESOURCES_H_

#include "foundation/vyr_object.h"

// Reads the printer's own journal back as commands.
class MfdFiscoPrinterRetrieveCommand {
 public:
  // Releases what the retriever holds (its files and snapshot buffers).
  void Free() {}
};

// One walk over the journal files of a search; the walk's owner deletes it.
class FilesIterator : public VyrObject {
 public:
  // Nested directory walks in use.
  int getNumberOfFileIterators() const { return 0; }
};

// The CF-e XML generator.
class CFeController {};

// The raw fiscal-memory exporter.
class MF_PhysExport {};

#endif  // VELQARA_PLATFORM_STAND_INS_COMMAND_RESOURCES_H_
