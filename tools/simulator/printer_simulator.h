// PrinterSimulator: the supervisor of a printer that runs on this host.
//
// Start, in a process that has started no thread: takes the folder (an
// exclusive flock on DIR/lock, held by the supervisor and its firmware
// processes, so that one supervisor at a time keeps a printer: a second one
// is refused before it touches any file); refuses, with the reason, a
// folder whose printer lost part of what it kept (its journal volume mfd/
// while nvram.bin or mf.img remains, nvram.bin while mf.img remains, an
// nvram.bin whose header is damaged, a damaged mf.img), making nothing
// afresh over it; maps DIR/nvram.bin over
// the program's non-volatile section; makes the pty pair, binds the master
// as the firmware's "ttyUSB" and publishes the slave as DIR/ttyECF; installs
// the devices (the software crypto chip with its keys in DIR/keys/ and the
// file key's public half in DIR/sample_key.txt, the board, fiscal memory
// DIR/mf.img, serial flash DIR/spiflash.bin, journal volume DIR/mfd/, USB
// volume DIR/usb/ as "tum:0:", paper roll DIR/paper.txt, the
// panel's keys, sensors, power-fail line and clock (kept in DIR/clock:
// simulator_devices.h), the console shell);
// listens on DIR/control. A DIR/ttyECF link or DIR/control socket left by a
// supervisor that was killed is replaced. It starts no thread. The
// firmware's console is appended to DIR/console.log.
//
// Each power-on forks one firmware process, which calls the firmware entry
// (UserInit) and then serves the supervisor's requests (a cut, a shell
// line) until the power goes. A cut raises the power-fail flag: the process
// ends at its next checkpoint, or at once when the executor is idle (it
// takes the executor's lock), also while it answers a request; a cut armed
// at checkpoint N ends it there by itself. Power-on is a new fork of the
// same program, so code addresses stay and kept command images stay
// valid; the simulator's program is linked at a fixed address, so the same
// program started again on the folder finds them valid too ("kept"), while
// another build's memory (its build id in nvram.bin's header) has its
// command areas cleared. Input sent while the printer is off is discarded.
//
// Control requests, one line each, answered by one line "ok ..." or
// "error ..." ("help" answers "ok" and the list of them on its line):
//   power on [cut at N|NAME [N] [restart]]
//   cut | cut at N [restart] | cut at NAME [N] [restart]   (power cuts)
//   kill [after MS] [restart] | kills
//   checkpoints | last cut | state | discarded
//   clock YYYY-MM-DD HH:MM:SS | clock
//   paper ok|low|out | cover open|closed | key N | hold N | release
//   executor hold|run | shell LINE | help | quit
// "cut at N" arms the N-th checkpoint from now, "cut at NAME N" the N-th
// pass (1 by default) of the checkpoint of that name; with "restart" the
// supervisor powers on again once the process has ended. The name
// "paper:TEXT" arms the N-th piece of text holding TEXT that the paper
// roll takes ("paper:" alone: any piece), before the lines it ends are on
// the roll; "printed:TEXT" once they are (simulator_devices.h).
// "discarded" counts the bytes that came while the printer was off;
// "state" of a printer off tells how its last process ended ("power
// cut", "signal N", "exit N");
// "executor hold" keeps the firmware's executor from taking a command (at
// this power-on and the next ones) until "executor run": frames are still
// acknowledged and queued, and wait, as behind a long command.
// "kill" ends the firmware process with SIGKILL wherever it is, at once or
// MS milliseconds later (a power failure at an arbitrary instant, without
// the checkpoint's orderly end), at that time even while a request waits
// for the firmware; with "restart" the printer powers on again; "kills"
// counts them.
// "clock" reads the printer's clock (the firmware's system clock while
// the printer is on, the clock chip's while it is off); "clock DATE TIME"
// sets it: with the printer off, or not behind its clock, both clocks move
// (time passing), and a running printer's answer comes once its firmware
// has lived up to the new time (LiveUpToClock below: "ok"; "ok the
// executor is held ..." when the supervisor holds it, "error ..." when
// the firmware did not get there in time); less than a minute behind a
// running printer's clock it is time already passed there (a script's steps closer than the work
// takes): nothing moves ("ok the clock is past it"); further behind only
// the chip jumps, and the firmware's watchdog compares the two clocks
// before the answer ("ok the clock chip set back"). A time past 2099-12-31 23:59:59, the
// last the printer's clock holds, is refused ("error no such time ...").
// "power on cut at ..." arms the cut before the firmware starts, counted
// from the power-on (a new printer's first programming included).
// "last cut" counts the processes a cut ended at a checkpoint and names
// the checkpoint of the last ("ok 2 Write"; "?" for an unnamed one, "ok 0
// none" before any; a cut of an idle printer ends it at no checkpoint).
//
// The firmware process answers the supervisor's requests one at a time,
// each answer carrying its request's number: an answer that comes after
// the supervisor stopped waiting for it ("error no answer ...") is dropped,
// never taken for a later request's. It serves its first request once the
// start-up has ended and, with a LiveUpToClock, once the firmware lived up
// to its clock (its threads are up, its executor had its idle turn): a
// request made right after a power-on waits for that, bounded by the
// answer's wait. The firmware gives a request's work half the answer's
// wait (a shell line the whole of it), so that its own verdict comes
// within the supervisor's. While a request waits, the supervisor makes an
// armed kill at its time and sees its stop (which powers the printer
// off): a request whose firmware process goes meanwhile, by that or by a
// cut, answers as the printer going off ("ok (the printer went off)" for a
// forward clock). An error answer names the wait that ran out, the
// supervisor's ("no answer within N ms") or the firmware's own, and the
// cause met (a mode check that failed is no time-out).
//
// One supervisor per process; not thread-safe. The destructor powers off,
// removes DIR/ttyECF and DIR/control and lets the folder go (DIR/lock
// stays, unlocked).
#ifndef VELQARA_TOOLS_SIMULATOR_PRINTER_SIMULATOR_H_
#define VELQARA_TOOLS_SIMULATOR_PRINTER_SIMULATOR_H_

#include <signal.h>
#include <stdint.h>
#include <sys/types.h>

#include <istream>
#include <memory>
#include <string>

#include "simulator/kept_fiscal_memory.h"
#include "simulator/simulator_devices.h"

namespace velqara {
class BridgeDevice;
class DirectoryVolume;
class FileFlash;
class ScopedMemoryFileSystem;
class HostSerialPort;
class ScopedSerialBinding;
class ShellRegistry;
class SoftwareCryptoChip;
}  // namespace velqara

namespace velqara_sim {

// The fiscal memory the firmware of this power-on writes: in the firmware
// process, the supervisor's kept volume as that process sees it; null in
// any other process.
KeptFiscalMemory* PoweredFiscalMemory();

class PrinterSimulator {
 public:
  typedef int (*FirmwareEntry)();
  // In the firmware process, on a firmware thread: waits, at most wait_ms,
  // until the firmware has lived up to its clock: its executor had an idle
  // turn at the time it reads now and ran what that turn queued (the
  // business day's steps, the month's reading...), and the mode manager
  // checked the mode since. 0 when it has; 1 when the supervisor holds the
  // executor (nothing waited for); 2 when the firmware has no executor;
  // -1 when not in time; -2 when the executor lived up to it but the mode
  // manager's check failed; -3 when the waiting thread was asked to stop.
  typedef int (*LiveUpToClock)(int wait_ms);
  static constexpr int kAnswerWaitMs = 120000;
  // A firmware process that has not taken a cut within this is killed.
  static constexpr int kCutWaitMs = 10000;
  // The longest a control request waits for its answer, with the default
  // answer wait: the firmware's answer, then a process that closed its
  // pipes seen to its end.
  static constexpr int kLongestAnswerMs = kAnswerWaitMs + kCutWaitMs;

  // `live` may be null (a firmware without an executor to wait for).
  PrinterSimulator(const std::string& dir, FirmwareEntry entry, LiveUpToClock live = nullptr);
  ~PrinterSimulator();
  PrinterSimulator(const PrinterSimulator&) = delete;
  PrinterSimulator& operator=(const PrinterSimulator&) = delete;

  // False, with *error, when a piece cannot be set up.
  bool Start(std::string* error);
  // One control request; its one-line answer.
  std::string Handle(const std::string& request);
  // Serves DIR/control until "quit", or until *stop (when given) is set,
  // as a signal handler sets it, also while a request waits for the
  // firmware; then powers off: a firmware that has not taken the cut
  // within half a second is killed. One control connection at a time:
  // another one waits its turn. 0.
  int Serve(const volatile sig_atomic_t* stop = nullptr);

  bool powered() const { return firmware_ > 0; }
  // How long the supervisor waits for the firmware's answer to a request
  // (kAnswerWaitMs unless set; at least 1). Set before Start.
  void set_answer_wait_ms(int ms) { answer_wait_ms_ = ms > 0 ? ms : 1; }
  // The requests as "help" lists them.
  static const char kRequestList[];
  // What the non-volatile file held at start (NonVolatileImage as text).
  const std::string& nonvolatile_state() const { return nonvolatile_state_; }

 private:
  // Takes DIR/lock; false, with *error, when another supervisor holds it.
  bool LockFolder(std::string* error);
  // False, with *error, when the folder keeps a printer with a part of it
  // missing: its journal volume mfd/ while nvram.bin or mf.img is there, or
  // nvram.bin while mf.img is there. A new printer (none of the three)
  // passes.
  bool KeptMemoriesWhole(std::string* error) const;
  bool Stopping() const { return quit_ || (stop_ != nullptr && *stop_ != 0); }
  // With keep_armed_cut, the cut armed just before stays armed.
  bool PowerOn(bool keep_armed_cut = false);
  void PowerOff();
  // Arms the cut of "at N|NAME [N] [restart]" read from `in` (`at` is the
  // first word), N counted from `base`; false for a malformed request.
  bool ArmCut(const std::string& at, std::istream* in, uint32_t base, std::string* armed);
  // Notes a firmware process that ended by itself (a cut at a checkpoint).
  void Reap();
  // Waits, at most kCutWaitMs, for the end of a firmware process whose
  // answers' pipe closed, and notes it as Reap does.
  void AwaitEnd();
  // Ended, then the power-on a cut armed with "restart" asks for.
  void EndedByItself(int wait_status);
  // Remembers how the firmware process ended, for "state", and lets it go.
  void Ended(int wait_status);
  // Kills the firmware process (SIGKILL) and, when asked, powers on again.
  void Kill();
  // The answer of "kill [after MS] [restart]" whose words follow in `in`.
  std::string KillRequest(std::istream* in);
  std::string Shell(const std::string& line);
  // How a request to the firmware process ended: answered; the process
  // asked went (its end, a cut, an armed kill made at its time, the
  // simulator's stop, which powers it off); no answer within the wait.
  enum class Asked { kAnswered, kWentOff, kSilent };
  // Sends `request` to the firmware process, numbered, and waits at most
  // answer_wait_ms_ for the answer of that number (answers of earlier
  // requests that come meanwhile are dropped), serving its timer and its
  // stop meanwhile.
  Asked Ask(const std::string& request, std::string* answer);
  // Writes a request's line (at most kLongestRequest bytes, its newline
  // added) whole to the firmware process `asked`, by `deadline`.
  Asked SendRequest(pid_t asked, const std::string& line, int64_t deadline);
  // One line from the firmware process `asked` by `deadline` (a line cut
  // by an earlier time-out is kept whole).
  Asked ReadAnswer(pid_t asked, int64_t deadline, std::string* line);
  // Waits until `fd` is ready for `events` (kAnswered), the process
  // `asked` is gone (kWentOff: a stop powers it off first) or `deadline`
  // passed (kSilent).
  Asked AwaitFirmware(pid_t asked, int fd, short events, int64_t deadline);
  // One turn of the supervisor's waits: makes an armed kill whose time
  // came, else polls `fd` for `events` until the kill's time, `deadline`
  // or kTickMs from now, whichever comes first; true when fd is ready.
  // False at once when stopping.
  bool Await(int fd, short events, int64_t deadline);
  // One control line from `fd` within kLineWaitMs, an armed kill made at
  // its time meanwhile; false on silence, the client's end or the stop.
  bool ReadControlLine(int fd, std::string* line);
  // The answer of a forward clock on a running printer: once it lived it.
  std::string Lived();
  // A wait, as answers tell it.
  static std::string WaitText(int ms);
  // "clock DATE TIME": both clocks when the printer is off or the time is
  // not behind its clock; nothing when it is less than a minute behind a
  // running printer's; else the clock chip alone, and the running
  // firmware's watchdog compares the clocks before the answer.
  std::string SetClock(int64_t utc_seconds);
  void ServeConnection(int fd);
  void DrainPort();
  // A new printer's serial flash: its basic-software image.
  bool WriteBasicSoftware();

  std::string dir_;
  FirmwareEntry entry_;
  LiveUpToClock live_;
  int answer_wait_ms_ = kAnswerWaitMs;
  uint64_t requests_sent_ = 0;  // the number of the last request
  std::string answer_pending_;  // what came of an answer's line so far
  int lock_ = -1;  // DIR/lock, flocked
  const volatile sig_atomic_t* stop_ = nullptr;
  SimulatorPanel* panel_ = nullptr;
  int master_ = -1;
  int slave_ = -1;
  int listener_ = -1;
  pid_t firmware_ = -1;
  int requests_ = -1;  // to the firmware process
  int answers_ = -1;   // from it
  bool restart_after_cut_ = false;
  bool restart_after_kill_ = false;
  int64_t kill_at_ms_ = 0;  // a kill armed for this monotonic moment, or 0
  uint32_t kills_ = 0;
  bool quit_ = false;
  uint64_t discarded_ = 0;  // bytes that came while the printer was off
  std::string last_end_;    // how the last firmware process ended
  std::string nonvolatile_state_;
  std::unique_ptr<velqara::HostSerialPort> port_;
  std::unique_ptr<velqara::ScopedSerialBinding> binding_;
  std::unique_ptr<velqara::SoftwareCryptoChip> chip_;
  std::unique_ptr<velqara::BridgeDevice> board_;
  std::unique_ptr<velqara::DirectoryVolume> volume_;
  std::unique_ptr<KeptFiscalMemory> fiscal_memory_;
  std::unique_ptr<velqara::ScopedMemoryFileSystem> fiscal_memory_installed_;
  std::unique_ptr<velqara::FileFlash> flash_;
  std::unique_ptr<velqara::ShellRegistry> shell_;
  std::unique_ptr<PaperRoll> paper_;
};

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_PRINTER_SIMULATOR_H_
