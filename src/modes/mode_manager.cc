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

namespace {
ModeRegisterCounter mode_register_counter = nullptr;
// The mode registers of the factory, the first user and the first MIL.
constexpr int kFirstMILModeRegisters = 6;
}  // namespace

ModeRegisterCounter SetModeRegisterCounter(ModeRegisterCounter counter) {
  ModeRegisterCounter previous = mode_register_counter;
  mode_register_counter = counter;
  return previous;
}

int FirstMIL() {
  if (ModeManagerRecord().m_Mode != MODE_MIL || mode_register_counter == nullptr) return 0;
  return mode_register_counter() <= kFirstMILModeRegisters ? 1 : 0;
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
