// A table of checks: each case runs on a bench of its own, built fresh, and
// names itself when its outcome is not the one wanted.
#ifndef VELQARA_TESTS_FISCAL_CHECK_CASES_H_
#define VELQARA_TESTS_FISCAL_CHECK_CASES_H_

#include <stddef.h>

#include <gtest/gtest.h>

#include "fiscal_check_fixture.h"

namespace velqara_test {

struct Case {
  const char* name;
  CheckOutcome (*run)(CheckBench& b);
  CheckOutcome want;
};

inline void RunCases(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    CheckBench bench;
    EXPECT_EQ(cases[i].want, cases[i].run(bench)) << cases[i].name;
  }
}

template <size_t N>
void RunCases(const Case (&cases)[N]) {
  RunCases(cases, N);
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCAL_CHECK_CASES_H_
