// The journal's error requests to the operating-mode manager, in one place.
//
// Each forwards to the operating-mode manager's request of the same name and
// answers what it answers (-3 without the manager's thread); each also counts
// itself and keeps the last write cause, for tests. Thread-safe counters.
#ifndef VELQARA_FIRMWARE_JOURNAL_ERROR_REQUESTS_H_
#define VELQARA_FIRMWARE_JOURNAL_ERROR_REQUESTS_H_

#include <stdint.h>

#include "modes/mode_record.h"

namespace velqara {

int SetMfdWriteError(EExtendedModeCause cause);
int SetMfdReadError(EExtendedModeCause cause);
int ClearMfdWriteError();

// What the requests were asked so far, for tests.
struct JournalErrorRequests {
  int write_errors;
  int read_errors;
  int clears;
  uint32_t last_write_cause;  // 0 before the first
};
JournalErrorRequests JournalErrorRequestsForTest();
void ResetJournalErrorRequestsForTest();

}  // namespace velqara

#endif  // VELQARA_FIRMWARE_JOURNAL_ERROR_REQUESTS_H_
