#include "modes/mode_manager.h"

int gbMBD_mode = 0;

namespace {

// Test-error flags of the data-corruption test mode.
struct CmbdTestFlags {
  int mfd_write;
  int mfd_read;
  int mf_write;
  int mf_read;
  int fiscal_data_load;
};
CmbdTestFlags cmbd_test_flags = {};

// Requests of the full-memory cause, counted for tests.
int max_rz_error_requests = 0;

// Intervention and block requests, counted for tests.
int intervention_requests = 0;

// No manager thread exists, so a request cannot be delivered.
constexpr int kNoManagerThread = -3;

}  // namespace

int FirstMIL() {
  // The count of mode registers in the fiscal memory only matters in
  // MODE_MIL, which is never reported here.
  return 0;
}

int SetMfdReadError(EExtendedModeCause) { return kNoManagerThread; }
int ClearMfdReadError() { return kNoManagerThread; }
int SetMFReadError(EExtendedModeCause) { return kNoManagerThread; }
int ClearMfReadError() { return kNoManagerThread; }
int SetMFWriteError(EExtendedModeCause) { return kNoManagerThread; }
int ClearMfWriteError() { return kNoManagerThread; }
int SetMFMaxRZError() {
  ++max_rz_error_requests;
  return kNoManagerThread;
}

int ClearFailDateRTC() { return kNoManagerThread; }

int EnterMIL(RtcAbsoluteTime) { return ++intervention_requests, 0; }
int ExitMIL() { return ++intervention_requests, 0; }
int ExitMIT() { return ++intervention_requests, 0; }
int SetEntradaMBD() { return ++intervention_requests, kNoManagerThread; }
int SetEntradaMIT() { return ++intervention_requests, kNoManagerThread; }
int ClearZBlocked() { return ++intervention_requests, kNoManagerThread; }
int ClearCooOverflow() { return ++intervention_requests, kNoManagerThread; }
int ConfirmMBDMode() { return ++intervention_requests, kNoManagerThread; }

void CmbdTestReset() { cmbd_test_flags = CmbdTestFlags(); }

int velqara::MFMaxRZErrorRequestsForTest() { return max_rz_error_requests; }

void velqara::SetModeCausesForTest(uint32_t causes) {
  ModeManagerRecord().m_Causes = causes;
}

int velqara::InterventionRequestsForTest() { return intervention_requests; }
