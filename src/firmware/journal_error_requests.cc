#include "firmware/journal_error_requests.h"

#include <atomic>

#include "modes/mode_manager.h"

namespace velqara {

namespace {

std::atomic<int> g_write_errors{0};
std::atomic<int> g_read_errors{0};
std::atomic<int> g_clears{0};
std::atomic<uint32_t> g_last_write_cause{0};

}  // namespace

int SetMfdWriteError(EExtendedModeCause cause) {
  ++g_write_errors;
  g_last_write_cause = cause;
  return ::SetMfdWriteError(cause);
}

int SetMfdReadError(EExtendedModeCause cause) {
  ++g_read_errors;
  return ::SetMfdReadError(cause);
}

int ClearMfdWriteError() {
  ++g_clears;
  return ::ClearMfdWriteError();
}

JournalErrorRequests JournalErrorRequestsForTest() {
  return JournalErrorRequests{g_write_errors, g_read_errors, g_clears,
                              g_last_write_cause};
}

void ResetJournalErrorRequestsForTest() {
  g_write_errors = 0;
  g_read_errors = 0;
  g_clears = 0;
  g_last_write_cause = 0;
}

}  // namespace velqara
