/*
 * Requests reach a static function, since the services table holds a plain function pointer, and
 * it finds the live recorder through one file-level atomic pointer. It notes the request in that
 * recorder's atomic counters and then passes it to ModeManagerRequest, whose answer it returns.
 */
#include "modes/recording_mode_requests.h"

namespace velqara_test {

const std::initializer_list<ModeRequestKind> kInterventionRequests = {
    MODE_REQUEST_ENTER_MIL,    MODE_REQUEST_EXIT_MIL,        MODE_REQUEST_EXIT_MIT,
    MODE_REQUEST_ENTRADA_MBD,  MODE_REQUEST_ENTRADA_MIT,     MODE_REQUEST_CONFIRM_MBD,
    MODE_REQUEST_CLEAR_Z_BLOCKED, MODE_REQUEST_CLEAR_COO_OVERFLOW,
};

namespace {
std::atomic<RecordingModeRequests*> recorder{nullptr};
}  // namespace

RecordingModeRequests::RecordingModeRequests(ScopedFirmwareServices& services)
    : services_(services), previous_(services->mode_request) {
  // The atomic members have no initialisers, so this gives them their first values. It comes
  // before the hook is installed, or early requests would be wiped.
  Clear();
  recorder.store(this);
  services_->mode_request = Record;
}

RecordingModeRequests::~RecordingModeRequests() {
  // The table entry goes back first, so new requests stop coming here before the pointer is
  // cleared.
  services_->mode_request = previous_;
  recorder.store(nullptr);
}

int RecordingModeRequests::Record(const ModeRequest& request) {
  RecordingModeRequests* self = recorder.load();
  // The kind is used as an array index; one out of range is still passed on, but not counted.
  if (self != nullptr && request.kind >= 0 && request.kind < MODE_REQUEST_KINDS) {
    self->causes_[request.kind].store(request.cause);
    self->counts_[request.kind].fetch_add(1);
    // The bracket is updated before counting, so the RECOVERY_END that opens it counts as inside
    // and the RECOVERY_START that closes it does not.
    if (request.kind == MODE_REQUEST_RECOVERY_END) self->in_bracket_.store(true);
    if (request.kind == MODE_REQUEST_RECOVERY_START) self->in_bracket_.store(false);
    if (self->in_bracket_.load()) self->bracketed_[request.kind].fetch_add(1);
  }
  return ModeManagerRequest(request);
}

int RecordingModeRequests::Count(ModeRequestKind kind) const { return counts_[kind].load(); }

int RecordingModeRequests::Count(std::initializer_list<ModeRequestKind> kinds) const {
  int total = 0;
  for (ModeRequestKind kind : kinds) total += Count(kind);
  return total;
}

int RecordingModeRequests::CountInRecoveryBracket(ModeRequestKind kind) const {
  return bracketed_[kind].load();
}

uint32_t RecordingModeRequests::LastCause(ModeRequestKind kind) const {
  return causes_[kind].load();
}

void RecordingModeRequests::Clear() {
  for (int i = 0; i < MODE_REQUEST_KINDS; ++i) {
    counts_[i].store(0);
    bracketed_[i].store(0);
    causes_[i].store(0);
  }
  in_bracket_.store(false);
}

}  // namespace velqara_test
