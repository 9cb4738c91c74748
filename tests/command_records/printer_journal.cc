/*
 * Supplies the journal volume, file builders and reading loop that the journal reader tests share.
 * Building a PrinterJournal points the firmware services at kVolumeFiles, whose functions pass
 * open, read, position and close on to MFDService, so a reader works on files written to the
 * fixture's volume. The fixture must therefore exist before a reader opens anything. Pauses go to
 * one static list, which each new fixture empties.
 */
#include "command_records/printer_journal.h"

#include <stdio.h>
#include <string.h>

#include "commands/command_codes.h"
#include "journal_volume/journal_search_rules.h"
#include "journal_volume/mfd_service.h"
#include "volume_readers/journal_files.h"
#include "volume_readers/mfd_printer_retrieve_command.h"

namespace velqara_test {

namespace {

// A handle of 0 counts as a failure too and becomes -1.
int OpenOnVolume(const char* name) {
  int handle = MFDService().mfdOpen(name, "r");
  return handle > 0 ? handle : -1;
}
int CloseOnVolume(int handle) { return MFDService().mfdClose(handle); }
int ReadOnVolume(int handle, unsigned char* buffer, int size) {
  return MFDService().mfdRead(handle, buffer, size);
}
int PositionOnVolume(int handle, int distance, int method) {
  return MFDService().mfdSetFilePosition(handle, distance, method);
}
int SearchParameters(uint32_t mode, uint32_t initial, uint32_t end,
                     ::SearchParameters* params) {
  memset(params, 0, sizeof(*params));
  params->m_iSearchMode = mode;
  params->m_iSearchIniValue = initial;
  params->m_iSearchEndValue = end;
  return 0;
}
void RecordPause(unsigned ms) { PrinterJournal::pauses().push_back(ms); }

// The entries are matched to the fields of JournalFiles by position, so their order must follow
// that struct.
const velqara::JournalFiles kVolumeFiles = {
    OpenOnVolume,     CloseOnVolume,         ReadOnVolume,
    PositionOnVolume, SearchParameters,      ValidateRZJournalFile,
    ValidateJournalFile, nullptr,            RecordPause};

}  // namespace

PrinterJournal::PrinterJournal() {
  pauses().clear();
  services_->journal_files = &kVolumeFiles;
}

PrinterJournal::~PrinterJournal() = default;

std::vector<unsigned>& PrinterJournal::pauses() {
  static std::vector<unsigned> recorded;
  return recorded;
}

std::string JournalPath(int day, int crz, const char* extension) {
  char path[64];
  // Day 1 and CRZ 1 give "2014\03\01030001.REZ"; the "03" after the day is the fixed month.
  snprintf(path, sizeof(path), "2014\\03\\%02d03%04d.%s", day, crz, extension);
  return path;
}

JournalFileBuilder JournalFile(int day, int crz, uint32_t coo) {
  JournalFileBuilder file;
  file.Header(March2014(day, 8).Seconds(), crz, coo, 1)
      .Snapshot(SnapshotWithCounter(COUNTER_COO, coo));
  return file;
}

JournalEvent Tagged(const std::string& tag, uint32_t start, uint32_t finish) {
  return CommandEvent(21, tag + "|", start, finish);
}

std::vector<std::string> ReadAll(MfdFiscoPrinterRetrieveCommand* retriever,
                                 int limit) {
  std::vector<std::string> seen;
  for (int i = 0; i < limit; ++i) {
    Command* command = retriever->GetNextCommand();
    if (command == nullptr) break;
    int code = command->GetCmdType();
    if (code == CMD_ERRO_RECUPERANDO_CMD_MFD ||
        code == CMD_ERRO_RECUPERANDO_FISCALDATA_MFD) {
      seen.push_back(std::to_string(code));
    } else {
      // The cast is unchecked. It holds when the retriever's dispatch builds ProbeCommand objects,
      // so callers must install such a dispatch first.
      seen.push_back(static_cast<ProbeCommand*>(command)->tag());
    }
    // The tag has been copied into the list by now, so the command can go.
    command->Destroy();
  }
  return seen;
}

}  // namespace velqara_test
