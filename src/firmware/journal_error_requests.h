// The journal's error requests to the operating-mode manager, in one place.
//
// Until the manager's own requests exist they are stand-ins: each counts
// itself, keeps the last cause it was given and answers -3 (the manager's
// thread does not run); SetMfdReadError also forwards to the manager's
// request of that name. Thread-safe counters; nothing else changes.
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
