/*
 * Records what is sent to the live clock and counts what is asked of the crypto chip. Each double
 * installs a table of plain functions on the board when constructed and puts the previous one back
 * when destroyed. These functions receive no object, so they reach their double through
 * current_clock and chip_calls; at most one of each kind should be alive at a time.
 */
#include "live_doubles.h"
#include "platform/host/host_board.h"

namespace velqara {

namespace {

RecordingClock* current_clock = nullptr;
int chip_calls = 0;

int CountPackage(int, CRYPTOCHIP_PACKAGE*) { return ++chip_calls, -5; }
int CountSession(int, CRYPTOCHIP_SESSION*) { return ++chip_calls, -5; }
int CountKey(int, CRYPTOCHIP_KEY*) { return ++chip_calls, -5; }
int CountId(int, CRYPTOCHIP_ID*) { return ++chip_calls, -5; }
int CountStatus(int, char*) { return ++chip_calls, -5; }
int CountReset(int) { return ++chip_calls, -5; }

const CRYPTOCHIP_OPS kCountingOps = {CountPackage, CountPackage, CountPackage, CountPackage,
                                     CountSession, CountKey,     CountKey,     CountId,
                                     CountStatus,  CountReset,   nullptr};

}  // namespace

RecordingClock::RecordingClock() {
  current_clock = this;
  static LiveClockOps ops;
  ops.SetTime = &RecordingClock::SetTime;
  ops.BridgeCommand = &RecordingClock::Bridge;
  ops.ClearFailDateRTC = &RecordingClock::Clear;
  previous_ = velqara::ChangeBoard(&velqara::Board::live_clock, &ops);
}

RecordingClock::~RecordingClock() {
  velqara::ChangeBoard(&velqara::Board::live_clock, previous_);
  current_clock = nullptr;
}

// SetTime and Bridge share this count, while Clear takes no turn. With seen_ at 0 and fail_call at
// 1, the second call answers -5 and the others 0.
int RecordingClock::Answer() { return seen_++ == fail_call ? -5 : 0; }

int RecordingClock::SetTime(uint32_t seconds) {
  current_clock->times.push_back(seconds);
  return current_clock->Answer();
}

int RecordingClock::Bridge(DEV_BRIDGE_CMD* request) {
  current_clock->bridge.push_back(*request);
  return current_clock->Answer();
}

int RecordingClock::Clear() {
  ++current_clock->clears;
  return 0;
}

CountingCryptoChip::CountingCryptoChip() {
  chip_calls = 0;
  previous_ = velqara::ChangeBoard(&velqara::Board::cryptochip, &kCountingOps);
}

CountingCryptoChip::~CountingCryptoChip() { velqara::ChangeBoard(&velqara::Board::cryptochip, previous_); }

int CountingCryptoChip::calls() const { return chip_calls; }

}  // namespace velqara
