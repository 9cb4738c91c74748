/*
 * Routes the journal readers' file calls through one shared table, the logger service's unless
 * another is installed; JournalFileSource reads its handle through whichever table is current.
 */
#include "journal_readers/volume/journal_files.h"

#include "platform/kernel.h"
#include "storage/logger_service.h"

namespace velqara {

namespace {

int OpenByName(const char* name) { return OpenReadFile(name); }
void PlatformSleep(unsigned ms) { Sleep(ms); }

const JournalFiles kLoggerService = {
    OpenByName,     CloseReadFile,  VyrReadFile,           SetFilePosition,
    SetSearchParam, ValidateRZFile, ValidateFile,          GetOpenLoggerFullPath,
    PlatformSleep};

JournalFiles g_files = kLoggerService;

}  // namespace

const JournalFiles& CurrentJournalFiles() { return g_files; }

int JournalFileSource::Read(uint8_t* buffer, uint32_t n) {
  return g_files.read(handle_, buffer, static_cast<int>(n));
}

// Steps back over a head already read whole and pauses, so that the caller can read it again; with
// head_retries_ at 3, attempts 0 to 2 do so and 3 gives up.
bool JournalFileSource::RetryHead(uint32_t head_size, int attempt) {
  if (attempt >= head_retries_) return false;
  if (g_files.set_position(handle_, -static_cast<int>(head_size), 1) != 0) {
    return false;
  }
  g_files.sleep_ms(pause_ms_);
  return true;
}

void SetJournalFiles(const JournalFiles* files) {
  g_files = files != nullptr ? *files : kLoggerService;
}

}  // namespace velqara
