// Journal volumes for the tests of the printer's journal readers: a
// private volume installed behind the fatfs_ calls, and the readers' file
// access routed to the volume layer (with a recorded, never real, pause)
// for the fixture's lifetime.
#ifndef VELQARA_TESTS_COMMAND_RECORDS_PRINTER_JOURNAL_H_
#define VELQARA_TESTS_COMMAND_RECORDS_PRINTER_JOURNAL_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/devices/volume_fixture.h"
#include "platform/scoped_firmware_services.h"
#include "replay/journal_fixture.h"
#include "replay/replay_journal.h"

class MfdFiscoPrinterRetrieveCommand;

namespace velqara_test {

class PrinterJournal {
 public:
  PrinterJournal();
  ~PrinterJournal();
  PrinterJournal(const PrinterJournal&) = delete;
  PrinterJournal& operator=(const PrinterJournal&) = delete;

  ScopedVolume& volume() { return volume_; }
  // The pauses asked for, in milliseconds.
  static std::vector<unsigned>& pauses();

 private:
  ScopedVolume volume_;
  ScopedFirmwareServices services_;
};

// "2014\03\<day>03<crz>.REZ", or the twin of that extension.
std::string JournalPath(int day, int crz, const char* extension = "REZ");
// A journal file: header (opening time on the day, CRZ, first COO), a
// snapshot of a new model whose COO counter is `coo`.
JournalFileBuilder JournalFile(int day, int crz, uint32_t coo);
// A test command record (ProbeCommand) tagged `tag`.
JournalEvent Tagged(const std::string& tag, uint32_t start = 0,
                    uint32_t finish = 0);

// What a retriever hands out until null: each command's tag, or "275" and
// "288" for the error commands. At most `limit` commands.
std::vector<std::string> ReadAll(MfdFiscoPrinterRetrieveCommand* retriever,
                                 int limit = 1000);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMMAND_RECORDS_PRINTER_JOURNAL_H_
