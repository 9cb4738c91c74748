/*
 * Carries snapshots between a model and plain text, with a temporary record in the middle that is
 * freed before returning.
 */
#include "fiscaldata/snapshot_text.h"

#include <cstring>

#include "fiscaldata/fiscal_data_controller.h"
#include "platform/devices/prn_buffer.h"
#include "storage/component_logger.h"

namespace velqara {
namespace test {

std::string SnapshotText(const FiscalDataModel& model) {
  ComponentLogger record;
  model.Save(&record);
  std::string text = RecordText(record);
  // The text is already in a string of its own when the record goes.
  record.Free();
  return text;
}

int LoadSnapshotText(FiscalDataController* controller,
                     const std::string& text) {
  ComponentLogger record;
  AdoptText(&record, text);
  const int result = controller->Load(&record);
  record.Free();
  return result;
}

}  // namespace test
}  // namespace velqara
