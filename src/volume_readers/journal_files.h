// How the printer's journal readers reach the journal volume: by default
// through the logger service (storage/logger_service.h), which serialises
// every journal access on the logger's thread. Tests and tools put a table
// of their own (for instance the volume layer called directly) in the
// FirmwareServices' journal_files (platform/services/firmware_services.h).
//
// Handles are the service's: negative when a file does not open. Reads
// answer the bytes read (0 at the end of the file) or a negative error.
#ifndef VELQARA_VOLUME_READERS_JOURNAL_FILES_H_
#define VELQARA_VOLUME_READERS_JOURNAL_FILES_H_

#include <stdint.h>

#include "journal/journal_format.h"
#include "journal/journal_record.h"
#include "journal_volume/mfd_search.h"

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

// An open journal file as a record source over the table in use. With
// head_retries, a record head stating a length of 0 or above 4096 is read
// again up to that many times, each after a pause of pause_ms.
class JournalFileSource : public JournalByteSource {
 public:
  JournalFileSource(int handle, int head_retries, unsigned pause_ms)
      : handle_(handle), head_retries_(head_retries), pause_ms_(pause_ms) {}
  int Read(uint8_t* buffer, uint32_t n) override;
  bool RetryHead(uint32_t head_size, int attempt) override;

 private:
  int handle_;
  int head_retries_;
  unsigned pause_ms_;
};

// The table in use: the installed FirmwareServices' journal_files, or the
// logger service's.
const JournalFiles& CurrentJournalFiles();

}  // namespace velqara

#endif  // VELQARA_VOLUME_READERS_JOURNAL_FILES_H_
