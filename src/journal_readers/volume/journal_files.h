// How the printer's journal readers reach the journal volume: by default
// through the logger service (storage/logger_service.h), which serialises
// every journal access on the logger's thread. Tests and tools install a
// table of their own (for instance the volume layer called directly).
//
// Handles are the service's: negative when a file does not open. Reads
// answer the bytes read (0 at the end of the file) or a negative error.
#ifndef VELQARA_JOURNAL_READERS_VOLUME_JOURNAL_FILES_H_
#define VELQARA_JOURNAL_READERS_VOLUME_JOURNAL_FILES_H_

#include <stdint.h>

#include "storage/journal_format.h"
#include "storage/printer_journal/mfd_search.h"

namespace velqara {

struct JournalFiles {
  int (*open_read)(const char* name);
  int (*close_read)(int handle);
  int (*read)(int handle, unsigned char* buffer, int size);
  // Method 0 from the start, 1 from the current position.
  int (*set_position)(int handle, int distance, int method);
  // 0, or -19 when the service does not answer.
  int (*set_search)(uint32_t mode, uint32_t initial, uint32_t end,
                    SearchParameters* params);
  AcceptFileFunction accept_rz;   // ".REZ" files of a range
  AcceptFileFunction accept_any;  // any journal file of a range
  OpenFileQuery open_file;        // the file the writer holds open
  void (*sleep_ms)(unsigned ms);
};

// The table in use.
const JournalFiles& CurrentJournalFiles();
// Installs a table (copied); null: the logger service again.
void SetJournalFiles(const JournalFiles* files);

}  // namespace velqara

#endif  // VELQARA_JOURNAL_READERS_VOLUME_JOURNAL_FILES_H_
