#include "simulator/port_input_clock.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "platform/host/host_serial_port.h"
#include "platform/os/kernel.h"

namespace {

using velqara_sim::PortInputClock;

std::vector<unsigned> whole_pauses;
void RecordWholePause(unsigned ms) { whole_pauses.push_back(ms); }

bool InputWaits(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// A receive's wait on the fast simulator's port: the bytes are taken as
// soon as they come, however long the time-out, in one wait; a port whose
// input already waits, or that hung up, gets the receive's own pause
// whole (the platform's Sleep, recorded here, so nothing really waits).
TEST(PortInputClockTest, AReceiveWaitEndsWhenTheBytesCome) {
  struct Case {
    const char* what;
    unsigned pause_ms;    // the receive's own pause
    bool waiting_before;  // input unread when the wait begins
    bool hung_up;         // the far side closed
    int write_after_ms;   // -1: nothing comes
    bool input_at_end;
    bool whole;  // the pause is taken whole
  } cases[] = {
      {"the bytes come during a minute's wait", 1, false, false, 20, true, false},
      {"input already waits: the pause, whole", 50, true, false, -1, true, true},
      {"a hung-up port: the pause, whole", 50, false, true, -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int master = -1, slave = -1;
    std::string path;
    if (!velqara::OpenHostPty(&master, &slave, &path)) {
      GTEST_SKIP() << "no pty on this host";
    }
    if (c.waiting_before) {
      ASSERT_EQ(2, write(slave, "\x05\x00", 2));
    }
    if (c.hung_up) close(slave);
    std::thread host;
    if (c.write_after_ms >= 0) {
      host = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.write_after_ms));
        EXPECT_EQ(2, write(slave, "\x05\x00", 2));
      });
    }
    whole_pauses.clear();
    velqara::ScopedEnv sleep(&velqara::Env::sleep, RecordWholePause);
    PortInputClock clock(master);
    const auto start = std::chrono::steady_clock::now();
    clock.AwaitInput(c.pause_ms, 60000);
    const auto waited = std::chrono::steady_clock::now() - start;
    const bool input_at_end = InputWaits(master);
    sleep.Restore();
    if (host.joinable()) host.join();

    EXPECT_EQ(c.input_at_end, input_at_end);
    EXPECT_LT(waited, std::chrono::seconds(30)) << "not the minute";
    if (!c.whole) {
      EXPECT_TRUE(whole_pauses.empty());
    } else {
      // The whole pause is what is left of it after the check: with the
      // time the check really took, the pause (none left when a busy
      // machine held the check that long). Whole milliseconds: one short.
      ASSERT_GE(1u, whole_pauses.size());
      const unsigned slept = whole_pauses.empty() ? 0 : whole_pauses[0];
      const auto checked = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
      EXPECT_GE(c.pause_ms, slept);
      EXPECT_LE(c.pause_ms, slept + checked + 1) << slept << " ms slept, " << checked << " checked";
    }
    if (!c.hung_up) close(slave);
    close(master);
  }
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// One idle pause on `clock`, `event` given from another thread meanwhile
// (after about 50 ms; the pause starts first or not): whether the pause
// ended before its whole wait, and whether the event had been given by
// then. A pause that waited whole on a busy machine, the event late, is a
// try that says nothing: `late` clears what the event left, and the pause
// is taken again (five tries at most).
struct IdlePauseEnd {
  bool early = false;       // before kIdleWaitMs
  bool after_event = false;  // the event had been given
};
IdlePauseEnd PauseWith(PortInputClock* clock, const std::function<void()>& event,
                       const std::function<void()>& late) {
  IdlePauseEnd end;
  for (int attempt = 0; attempt < 5 && !end.early; ++attempt) {
    std::atomic<bool> given{false};
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      given = true;
      event();
    });
    const auto start = std::chrono::steady_clock::now();
    clock->IdlePause(10);
    end.after_event = given.load();
    end.early = MsSince(start) < PortInputClock::kIdleWaitMs;
    other.join();
    if (!end.early) late();
  }
  return end;
}

// The scanner's idle pause on the fast simulator's port: it ends when input
// comes or when the scanners' stop wakes it, and a wake ends one pause only.
// (An idle pause waits a second at most: a pause that did not end early is
// one of these faults. Which of the two ends it comes from what the pause
// saw, not from how long it took.)
TEST(PortInputClockTest, AnIdlePauseEndsWithTheInputOrTheWake) {
  int master = -1, slave = -1;
  std::string path;
  if (!velqara::OpenHostPty(&master, &slave, &path)) GTEST_SKIP() << "no pty on this host";
  PortInputClock clock(master);
  char taken[2];
  auto take_the_input = [&] {
    if (InputWaits(master)) {
      EXPECT_EQ(2, read(master, taken, 2));
    }
  };

  // A wake given before the pause ends it at once (five tries: each one a
  // second when the wake is lost), and is spent by it.
  bool early = false;
  for (int attempt = 0; attempt < 5 && !early; ++attempt) {
    clock.WakeIdle();
    const auto start = std::chrono::steady_clock::now();
    clock.IdlePause(10);
    early = MsSince(start) < PortInputClock::kIdleWaitMs;
  }
  EXPECT_TRUE(early) << "the wake given before the pause did not end it";
  // The input ends the next pause, which the spent wake did not end.
  IdlePauseEnd input =
      PauseWith(&clock, [&] { EXPECT_EQ(2, write(slave, "\x05\x00", 2)); }, take_the_input);
  EXPECT_TRUE(input.early) << "the input did not end the pause";
  EXPECT_TRUE(input.after_event) << "the earlier wake ended this pause too";
  EXPECT_TRUE(InputWaits(master));
  take_the_input();

  // A wake from another thread during the pause. (A late one, after a
  // whole pause, is spent by a pause of its own, which it ends at once.)
  IdlePauseEnd woken = PauseWith(&clock, [&] { clock.WakeIdle(); }, [&] { clock.IdlePause(10); });
  EXPECT_TRUE(woken.early) << "the wake did not end the pause";
  EXPECT_TRUE(woken.after_event) << "the pause ended before the wake";
  close(slave);
  close(master);
}

}  // namespace
