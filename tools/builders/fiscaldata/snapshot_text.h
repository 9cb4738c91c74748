// Test helpers for whole fiscal-data snapshots: the text a model saves, a
// model loaded from a text, and the text split into fields and joined again.

#ifndef VELQARA_BUILDERS_FISCALDATA_SNAPSHOT_TEXT_H_
#define VELQARA_BUILDERS_FISCALDATA_SNAPSHOT_TEXT_H_

#include <string>
#include <vector>

#include "storage/record_text.h"

class FiscalDataController;
class FiscalDataModel;

namespace velqara {
namespace test {

// The whole record text of the model's snapshot ("0|11|...").
std::string SnapshotText(const FiscalDataModel& model);

// Loads `text` through the controller; the record's buffer holds exactly the
// text's bytes, with no terminator after them. Returns Load's answer.
int LoadSnapshotText(FiscalDataController* controller, const std::string& text);


}  // namespace test
}  // namespace velqara

#endif  // VELQARA_BUILDERS_FISCALDATA_SNAPSHOT_TEXT_H_
