// Test helpers for component text records: the text a record holds, a
// record adopted from a text, and a text split into its fields and joined
// again. Shared by the tests of the records, the registers and the snapshot.
#ifndef VELQARA_BUILDERS_STORAGE_RECORD_TEXT_H_
#define VELQARA_BUILDERS_STORAGE_RECORD_TEXT_H_

#include <string>
#include <vector>

#include "storage/component_logger.h"

namespace velqara {
namespace test {

// The record's whole text ("" when it holds no buffer).
std::string RecordText(const ComponentLogger& record);

// Hands `text` to the record in a buffer of exactly its length, without a
// terminator, so that any read past the text is caught by the sanitizers.
// The record owns the buffer afterwards (Free releases it).
void AdoptText(ComponentLogger* record, const std::string& text);

// The fields of a record text (every field is closed by '|'; a last piece
// without its '|' counts as a field too), and back.
std::vector<std::string> SplitFields(const std::string& text);
std::string JoinFields(const std::vector<std::string>& fields);

// Number of fields of a text of whole fields.
int CountFields(const std::string& text);

}  // namespace test
}  // namespace velqara

#endif  // VELQARA_BUILDERS_STORAGE_RECORD_TEXT_H_
