// Restores the printer's live fiscal-data model when a test scope ends, so
// that a test may program it freely.
#ifndef VELQARA_TESTS_FISCALDATA_LIVE_MODEL_GUARD_H_
#define VELQARA_TESTS_FISCALDATA_LIVE_MODEL_GUARD_H_

#include <memory>

#include "fiscaldata/fiscal_data_controller.h"

namespace velqara_test {

class LiveModelGuard {
 public:
  LiveModelGuard() : saved_(new FiscalDataModel(g_FiscalDataModel)) {}
  // The copy back is a write that no accessor sees: it sets the mark.
  ~LiveModelGuard() {
    g_FiscalDataModel = *saved_;
    MarkFiscalDataModelChanged();
  }
  LiveModelGuard(const LiveModelGuard&) = delete;
  LiveModelGuard& operator=(const LiveModelGuard&) = delete;

 private:
  std::unique_ptr<FiscalDataModel> saved_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCALDATA_LIVE_MODEL_GUARD_H_
