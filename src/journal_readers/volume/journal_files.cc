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

void SetJournalFiles(const JournalFiles* files) {
  g_files = files != nullptr ? *files : kLoggerService;
}

}  // namespace velqara
