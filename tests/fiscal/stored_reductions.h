// Z reductions stored in the fiscal memory for the download and search
// tests: reduction n of business day n + 3 March 2024 (opened at 08:00,
// stored at 22:00 of that day).
//
// The fiscal memory must be mounted (m_MFManager) and the controller bound
// to its model; the model's day is left as the last reduction found it.
#ifndef VELQARA_TESTS_FISCAL_STORED_REDUCTIONS_H_
#define VELQARA_TESTS_FISCAL_STORED_REDUCTIONS_H_

class FiscalDataController;

namespace velqara_test {

// Stores reductions 1..count; false (with the failing step reported) when
// the model or the fiscal memory refuses one.
bool StoreReductions(FiscalDataController* controller, int count);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCAL_STORED_REDUCTIONS_H_
