// Test helpers for the fiscal-data components' snapshot parts: the text a
// component writes into a record, and a record adopted from a text so that
// a component can load its part from it.

#ifndef VELQARA_TESTS_FISCALDATA_FD_RECORD_H_
#define VELQARA_TESTS_FISCALDATA_FD_RECORD_H_

#include <string>

#include "storage/component_logger.h"

namespace velqara {
namespace test {

// The record's text, without the leading "0|" of the record identifier.
std::string PartText(const ComponentLogger& record);

// Saves one component into a fresh record and returns its part's text.
template <class Component>
std::string SavedPart(const Component& component) {
  ComponentLogger record;
  record.Init(0, 65000);
  component.Save(&record);
  std::string text = PartText(record);
  record.Free();
  return text;
}

// A record holding "0|" followed by `part`, positioned on the part's first
// field, ready for a component's Load.
class PartReader {
 public:
  explicit PartReader(const std::string& part);
  ~PartReader();
  PartReader(const PartReader&) = delete;
  PartReader& operator=(const PartReader&) = delete;

  ComponentLogger* record() { return &record_; }
  // The field the next sequential read returns, as text.
  std::string NextField();

 private:
  ComponentLogger record_;
};

// Saves a component and loads it back into `target`; returns Load's answer.
template <class Component>
int RoundTrip(const Component& source, Component* target) {
  PartReader reader(SavedPart(source));
  return target->Load(reader.record());
}

}  // namespace test
}  // namespace velqara

#endif  // VELQARA_TESTS_FISCALDATA_FD_RECORD_H_
