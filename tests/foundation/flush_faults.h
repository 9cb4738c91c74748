// A double of a disk whose flushes fail, through the Env's folder opening
// and flush (foundation/env.h: open_folder, flush): while a FlushFaults is
// alive, opening a folder for its flush fails with `open_folder` (0: it
// opens), the flush of a folder with `folder_flush` and the flush of any
// other file with `file_flush` (0: it flushes, for real). One at a time;
// not thread-safe.
#ifndef VELQARA_TESTS_FOUNDATION_FLUSH_FAULTS_H_
#define VELQARA_TESTS_FOUNDATION_FLUSH_FAULTS_H_

#include "platform/host/host_env.h"

namespace velqara_test {

class FlushFaults {
 public:
  FlushFaults(int open_folder, int folder_flush, int file_flush);
  ~FlushFaults();
  FlushFaults(const FlushFaults&) = delete;
  FlushFaults& operator=(const FlushFaults&) = delete;

  // How many folders were opened for their flush, or tried, so far.
  static int folder_opens();

 private:
  velqara::ScopedEnv env_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FOUNDATION_FLUSH_FAULTS_H_
