// LoopHarness: a printer simulator (velqara-printer-sim) on a fresh private
// directory, and the point of sale's driver that runs day scripts on it.
//
//   velqara_loop::LoopHarness printer;
//   ASSERT_TRUE(printer.Start(&error)) << error;
//   ASSERT_TRUE(printer.Run(script, &error)) << error;   // downloads land in
//   printer.File("sample.mfd");                          // printer.dir()
//
// Start makes the directory (mode 0700, under $TMPDIR or /tmp) and starts
// the simulator in it, off and fast (velqara-printer-sim --off --fast): a
// script begins by setting the clock and powering it on (day_maker's
// scripts do). Run drives the script through
// DIR/ttyECF and DIR/control, logging to DIR/pos.log; downloads are written
// as DIR/sample.mf, .mfd and .tdm beside DIR/sample_key.txt. Stop ends the
// simulator and keeps the directory; the destructor stops it (killing it by
// its id when it does not quit) and removes the directory and everything in
// it, on every path. The simulator is killed when the thread that started
// it ends, or the test process dies (its directory then stays). Every wait
// is bounded. One harness per simulator; not thread-safe.
#ifndef VELQARA_TESTS_SIMULATOR_LOOP_HARNESS_H_
#define VELQARA_TESTS_SIMULATOR_LOOP_HARNESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "simulator/pos_driver.h"

namespace velqara_loop {

class LoopHarness {
 public:
  LoopHarness() {}
  ~LoopHarness();
  LoopHarness(const LoopHarness&) = delete;
  LoopHarness& operator=(const LoopHarness&) = delete;

  // False, with *error, when the directory or the simulator cannot start.
  bool Start(std::string* error);
  // Starts the simulator again on the directory kept since the last Stop:
  // false, with *error holding its output (why it refused the folder), when
  // it does not start.
  bool StartAgain(std::string* error);
  // From the next start on, the simulator runs with its journal volume
  // DIR/mfd on a file system of its own of `bytes` bytes (a tmpfs mounted
  // in a mount namespace of the simulator's only, gone with it), so that
  // the host's disk can fill under the printer. Needs the right to make
  // one: a start that cannot says so in *error, beginning with
  // kNoPrivateVolume.
  void set_journal_volume_bytes(size_t bytes) { journal_volume_bytes_ = bytes; }
  // The host path, as the running simulator sees it, of `name` on its
  // journal volume (DIR/mfd/name).
  std::string JournalVolumeFile(const std::string& name) const;
  // Runs every line of `script`; false, with *error naming the line and
  // its reason, when one fails.
  bool Run(const std::string& script, std::string* error);
  // One control request and its answer ("error ..." when it cannot be
  // asked).
  std::string Control(const std::string& request);
  // Quits the simulator; the directory stays until the destructor.
  void Stop();
  // Stops the simulator as its user would: SIGINT to its process group (a
  // Ctrl-C in its terminal), any other signal to the simulator alone, or
  // none (0) when it was asked to quit already; then waits for it to end,
  // at most a minute. True when it ended by itself with exit status 0 (one
  // that does not end is killed). The directory stays.
  bool StopBy(int sig);

  // The driver's limits for the next Run.
  void set_limits(const velqara_sim::Limits& limits) { limits_ = limits; }
  bool running() const { return simulator_ > 0; }
  // The simulator's process (-1 when it is not running).
  pid_t pid() const { return simulator_; }
  const std::string& dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  // The driver's log so far (DIR/pos.log), and the simulator's output.
  std::string Log() const;
  std::string SimulatorLog() const;

 private:
  // Starts velqara-printer-sim on dir_ (--off --fast), its output in
  // DIR/simulator.log.
  bool Launch(std::string* error);

  std::string dir_;
  pid_t simulator_ = -1;
  size_t journal_volume_bytes_ = 0;
  velqara_sim::Limits limits_;
};

// How a start that cannot give the simulator a journal volume of its own
// begins its error.
extern const char kNoPrivateVolume[];

// The words that start a built program: the test emulator's
// ($VELQARA_TEST_EMULATOR, split at blanks; a 32-bit build sets it from its
// cross-compiling emulator, so that its programs run on a machine whose
// kernel cannot run them), then the program. With $VELQARA_TEST_PROGRAMS
// set, the program of that name in that folder instead (the check that
// every start goes through the emulator puts guards there).
std::vector<std::string> ProgramWords(const std::string& program);
// The same as the start of a shell command line, each word quoted.
std::string ProgramLine(const std::string& program);

// A child process of `parent` (the firmware process of a simulator that
// is powered on: its only child), found in /proc; -1 when it has none.
pid_t ChildOf(pid_t parent);

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// Removes a directory tree without following links; false when something
// stayed.
bool RemoveTree(const std::string& path);

}  // namespace velqara_loop

#endif  // VELQARA_TESTS_SIMULATOR_LOOP_HARNESS_H_
