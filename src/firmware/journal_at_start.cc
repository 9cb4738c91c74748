#include "firmware/journal_at_start.h"

#include "firmware/journal_error_requests.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "modes/mode_record.h"
#include "storage/logger_service.h"

namespace velqara {

namespace {

// Writer status (IsLoggerReady).
const int kNoFileOpen = 1;
const int kReadError = 4;

bool HasPast(FiscalDataController* controller, bool model_sound) {
  if (model_sound && (controller->Contador_Get(COUNTER_COO) > 0 ||
                      controller->Contador_Get(COUNTER_CRZ) > 0)) {
    return true;
  }
  return controller->ReducaoZ_MFGetRegistersCount() > 0;
}

}  // namespace

JournalAtStart CheckJournalAtStart(FiscalDataController* controller, bool model_sound) {
  const int mode = GetFiscalMode();
  if (mode == MODE_MPF || mode == MODE_MNI) return kJournalAtStartSound;
  JournalAtStart found = kJournalAtStartSound;
  const int status = IsLoggerReady();
  if (status == kReadError) {
    found = kJournalAtStartUnreadable;
  } else if (status == kNoFileOpen) {
    // With no file open, the path is the newest period's file: none at all
    // means the volume holds no journal.
    char path[256] = {};
    if (GetLoggerFullPath(path) != 0 && HasPast(controller, model_sound) &&
        MarkJournalLost() == 0) {
      found = kJournalAtStartLost;
    }
  }
  if (found != kJournalAtStartSound) SetMfdReadError(EMC_CMBD_MFD_READ_ERROR);
  return found;
}

}  // namespace velqara
