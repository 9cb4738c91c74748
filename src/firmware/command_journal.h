// How an executed command reaches the journal writer.
//
// Command::CommandLogger, CmdOpenLogger and CmdOpenRecoverLogger
// (firmware/command_logger.cc) make every call to the journal writer
// through one table of calls. By default the table is the journal logger's
// service wrappers (storage/logger_service.h), the controller's snapshot
// operations and logical-error report and
// the platform's Sleep; a table installed as FirmwareServices'
// journal_writer replaces it.
// The table is process-wide and read on the command executor's thread only.
#ifndef VELQARA_FIRMWARE_COMMAND_JOURNAL_H_
#define VELQARA_FIRMWARE_COMMAND_JOURNAL_H_

#include <stdint.h>

#include "journal/file_header.h"
#include "platform/os/kernel.h"

class ComponentLogger;
class FiscalDataController;

namespace velqara {

// A record write is repeated at most this many times in all while the writer
// answers -4 or -8, this far apart.
const int kJournalWriteTries = 5;
const unsigned kJournalWriteRetryMs = 20;
// Largest payload (version byte and frame) a command may journal.
const int kJournalPayloadMax = 2048;

struct JournalWriterCalls {
  int (*is_ready)();
  int (*get_crz)();
  int (*get_full_path)(char* path);
  // The size in bytes of the open journal file; 0 or negative when none is
  // open or the writer does not answer.
  int (*log_file_size)();
  int (*close_file)();
  int (*create_file)(TIME* open_time, int crz, FileHeader* header, int count);
  int (*create_recover_file)(int crz, FileHeader* header, int count, int type,
                             const char* current_name);
  // The controller's snapshot record: SaveAndLog, and Log of a saved one;
  // 0 when written.
  int (*save_and_log)(FiscalDataController* controller);
  int (*log_snapshot)(FiscalDataController* controller, ComponentLogger* record);
  // Writes one command record of `record_type` (the CommandLogger argument;
  // the table of WriteCommandRecord). `signature` holds 32 bytes.
  int (*write_record)(int record_type, uint32_t start, uint32_t end,
                      uint32_t free_space, const unsigned char* signature,
                      int size, const unsigned char* payload);
  void (*sleep_ms)(unsigned ms);
  // The controller's logical-error report.
  void (*logical_error)(const char* message);
};

// The journal logger operation of each CommandLogger argument: 1 LogEventInitTime,
// 2 LogEventFinishTime, 3 LogEventWithTimes, 5 LogEventWithSignature,
// 6 LogEventMFDInfo, 7-10, 12-14 their zlib forms, 18 LogEventItem, and
// LogEvent for 0 and every other value. Returns the writer's answer.
int WriteCommandRecord(int record_type, uint32_t start, uint32_t end,
                       uint32_t free_space, const unsigned char* signature,
                       int size, const unsigned char* payload);

// The installed writer (FirmwareServices' journal_writer), else the
// printer's journal (DefaultJournalWriter).
const JournalWriterCalls& JournalWriter();
const JournalWriterCalls& DefaultJournalWriter();

}  // namespace velqara

#endif  // VELQARA_FIRMWARE_COMMAND_JOURNAL_H_
