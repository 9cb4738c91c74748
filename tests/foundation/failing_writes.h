// A double of a device that fills up: while a FailingWrites is alive, the
// files that reports open through velqara::OutputFile grow to `budget`
// bytes at most; a write past that refuses its excess with ENOSPC, as a
// full disk does. The bytes within the budget reach the file, so a cut file
// is left for the writer to deal with. Other files (inputs, temporary files, databases) are
// not affected. One at a time; not thread-safe.
#ifndef VELQARA_TESTS_FOUNDATION_FAILING_WRITES_H_
#define VELQARA_TESTS_FOUNDATION_FAILING_WRITES_H_

#include <stddef.h>

namespace velqara_test {

class FailingWrites {
 public:
  explicit FailingWrites(size_t budget);
  ~FailingWrites();
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;

  // How many writes were refused so far.
  static int refused();
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FOUNDATION_FAILING_WRITES_H_
