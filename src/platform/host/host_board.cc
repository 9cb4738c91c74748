#include "platform/host/host_board.h"

#include <deque>
#include <mutex>

#include "foundation/clock.h"
#include "platform/host/host_env.h"

namespace velqara {

const Board* KeepAndInstall(const Board& board) {
  // A deque keeps earlier elements in place when it grows, and this one is never destroyed, so
  // installed pointers stay valid.
  static std::deque<Board>* kept = new std::deque<Board>;
  kept->push_back(board);
  return InstallBoard(&kept->back());
}

namespace {

bool g_critical = false;
int Fails() { return 1; }
int Critical() { return g_critical ? 1 : 0; }

uint32_t g_capabilities = 0;
uint32_t Capabilities() { return g_capabilities; }

uint64_t g_slept_ms = 0;
unsigned g_pending_ms = 0;

// Every sleeping thread moves the clock on.
std::mutex g_clock_lock;

void AdvanceClock(unsigned ms) {
  std::lock_guard<std::mutex> hold(g_clock_lock);
  g_slept_ms += ms;
  g_pending_ms += ms;
  // With 400 ms pending, a sleep of 1500 makes 1900: the clock gains one second and 900 ms wait
  // for the next sleep.
  if (g_pending_ms >= 1000) {
    FixClock(ClockNow() + g_pending_ms / 1000);
    g_pending_ms %= 1000;
  }
}

}  // namespace

ScopedHardwareFailure::ScopedHardwareFailure(bool critical) {
  static const HARDWARE_FAIL_OPS kOps = {Fails, Critical};
  g_critical = critical;
  previous_ = velqara::ChangeBoard(&velqara::Board::hardware_fail, &kOps);
}

ScopedHardwareFailure::~ScopedHardwareFailure() { velqara::ChangeBoard(&velqara::Board::hardware_fail, previous_); }

ScopedHardwareCapabilities::ScopedHardwareCapabilities(uint32_t bits) {
  g_capabilities = bits;
  previous_ = velqara::ChangeBoard(&velqara::Board::hardware_ok, Capabilities);
}

ScopedHardwareCapabilities::~ScopedHardwareCapabilities() {
  velqara::ChangeBoard(&velqara::Board::hardware_ok, previous_);
  g_capabilities = 0;
}

ClockAdvancingSleep::ClockAdvancingSleep() {
  g_slept_ms = 0;
  g_pending_ms = 0;
  env_.Change(&Env::sleep, AdvanceClock);
}

ClockAdvancingSleep::~ClockAdvancingSleep() {}

uint64_t ClockAdvancingSleep::slept_ms() const {
  std::lock_guard<std::mutex> hold(g_clock_lock);
  return g_slept_ms;
}

}  // namespace velqara
