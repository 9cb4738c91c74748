#include "platform/stand_ins/mode_manager.h"

#include <type_traits>

#include "platform/device_stubs.h"

static_assert(sizeof(EFiscalMode) == 4, "the mode travels as a 32-bit word");
static_assert(std::is_trivially_copyable<ModeManagerDataStruct>::value,
              "the mode register copies the record byte for byte");

int gbMBD_mode = 0;

namespace {

// The record the manager would load from non-volatile memory; never loaded
// inside the library.
ModeManagerDataStruct mode_record = {};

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

// No manager thread exists, so a request cannot be delivered.
constexpr int kNoManagerThread = -3;

}  // namespace

int GetFiscalMode() {
  if (hardware_there_is_fail()) return MODE_MBT;
  return mode_record.m_Mode;
}

unsigned GetFlagFiscalMode() {
  if (hardware_there_is_fail()) {
    return hardware_fail_is_critical() ? MC_FAIL_CRITICAL_HARDWARE
                                       : MC_FAIL_NO_CRITICAL_HARDWARE;
  }
  return mode_record.m_Causes;
}

unsigned GetExtendedFlagFiscalMode() { return mode_record.m_ExtCauses; }

EFiscalMode IntToMode(unsigned int i) {
  switch (i) {
    case MODE_MPF:
    case MODE_MNI:
    case MODE_MBT:
    case MODE_MIT:
    case MODE_MIL:
    case MODE_CMBD:
    case MODE_MBD:
      return static_cast<EFiscalMode>(i);
    default:
      return MODE_MO;
  }
}

int FirstMIL() {
  // The count of mode registers in the fiscal memory only matters in
  // MODE_MIL, which the stand-in never reports.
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

void CmbdTestReset() { cmbd_test_flags = CmbdTestFlags(); }

int velqara::MFMaxRZErrorRequestsForTest() { return max_rz_error_requests; }

void velqara::SetModeCausesForTest(uint32_t causes) {
  mode_record.m_Causes = causes;
}
