// A recording double of the mode manager's requests, put in the
// mode_request field of a test's FirmwareServices: for its lifetime every
// intervention and cause or error report is counted by kind, with the
// extended cause of the last one, and then made as the library makes it
// (ModeManagerRequest), so its answer is unchanged. Counts from any thread;
// one recorder at a time, which must end before its services' scope.
//
//   ScopedFirmwareServices services;
//   RecordingModeRequests requests(services);
//   ... the code under test ...
//   EXPECT_EQ(1, requests.Count(MODE_REQUEST_MF_MAX_RZ_ERROR));
#ifndef VELQARA_TESTS_MODES_RECORDING_MODE_REQUESTS_H_
#define VELQARA_TESTS_MODES_RECORDING_MODE_REQUESTS_H_

#include <stdint.h>

#include <atomic>
#include <initializer_list>

#include "modes/mode_requests.h"
#include "platform/scoped_firmware_services.h"

namespace velqara_test {

// The requests that move the printer in or out of an intervention mode or
// lift a block: EnterMIL, ExitMIL, ExitMIT, SetEntradaMBD, SetEntradaMIT,
// ConfirmMBDMode, ClearZBlocked and ClearCooOverflow.
extern const std::initializer_list<ModeRequestKind> kInterventionRequests;

class RecordingModeRequests {
 public:
  explicit RecordingModeRequests(ScopedFirmwareServices& services);
  ~RecordingModeRequests();
  RecordingModeRequests(const RecordingModeRequests&) = delete;
  RecordingModeRequests& operator=(const RecordingModeRequests&) = delete;

  int Count(ModeRequestKind kind) const;
  // The requests of all those kinds.
  int Count(std::initializer_list<ModeRequestKind> kinds) const;
  // The requests of that kind made inside the recovery bracket, as the
  // fiscal-data recovery makes its own: after a SetRecoveryEnd and before
  // the next SetRecoveryStart.
  int CountInRecoveryBracket(ModeRequestKind kind) const;
  // The extended cause of the last request of that kind (0 before one).
  uint32_t LastCause(ModeRequestKind kind) const;
  // Forgets what was recorded.
  void Clear();

 private:
  static int Record(const ModeRequest& request);

  std::atomic<int> counts_[MODE_REQUEST_KINDS];
  std::atomic<int> bracketed_[MODE_REQUEST_KINDS];
  std::atomic<bool> in_bracket_;
  std::atomic<uint32_t> causes_[MODE_REQUEST_KINDS];
  ScopedFirmwareServices& services_;
  int (*previous_)(const ModeRequest& request);
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_MODES_RECORDING_MODE_REQUESTS_H_
