/*
 * Routes journal reads through a replaceable function table, looked up again at each call, so a
 * handle must belong to the table then in use.
 */
#include "volume_readers/journal_files.h"

#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "storage/logger_service.h"

namespace velqara {

namespace {

int OpenByName(const char* name) { return OpenReadFile(name); }
void PlatformSleep(unsigned ms) { Sleep(ms); }

// Filled by position, so the order must follow the members of JournalFiles.
const JournalFiles kLoggerService = {
    OpenByName,     CloseReadFile,  VyrReadFile,           SetFilePosition,
    SetSearchParam, ValidateRZFile, ValidateFile,          GetOpenLoggerFullPath,
    PlatformSleep};

}  // namespace

const JournalFiles& CurrentJournalFiles() {
  const JournalFiles* files = InstalledFirmwareServices().journal_files;
  return files != nullptr ? *files : kLoggerService;
}

int JournalFileSource::Read(uint8_t* buffer, uint32_t n) {
  return CurrentJournalFiles().read(handle_, buffer, static_cast<int>(n));
}

bool JournalFileSource::RetryHead(uint32_t head_size, int attempt) {
  // With head_retries_ at 2, attempts 0 and 1 proceed and 2 is refused.
  if (attempt >= head_retries_) return false;
  const JournalFiles& files = CurrentJournalFiles();
  // Steps back over the head just read, so the next Read starts on it again.
  if (files.set_position(handle_, -static_cast<int>(head_size), 1) != 0) return false;
  files.sleep_ms(pause_ms_);
  return true;
}

}  // namespace velqara
