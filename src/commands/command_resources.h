// The objects some command classes acquire while they run: the printer-side
// journal retriever (defined above the command classes, since it dispatches
// frames), the journal file walk FilesIterator (defined with the journal
// search, storage/printer_journal/mfd_search.h) and the raw fiscal-memory
// exporter, which has only what the command classes call and acquires
// nothing. The command classes hold all three by pointer, null until one of
// their aspects creates the object; their Destroy() releases it.
#ifndef VELQARA_COMMANDS_COMMAND_RESOURCES_H_
#define VELQARA_COMMANDS_COMMAND_RESOURCES_H_

// Reads the printer's own journal back as commands
// (journal_readers/volume/mfd_printer_retrieve_command.h); the command
// classes hold it by pointer and release it with ReleaseRetriever.
class MfdFiscoPrinterRetrieveCommand;

// One walk over the journal files of a search; the walk's owner deletes it.
class FilesIterator;

// The raw fiscal-memory exporter.
class MF_PhysExport {};

#endif  // VELQARA_COMMANDS_COMMAND_RESOURCES_H_
