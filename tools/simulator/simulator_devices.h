// The printer's hardware as the simulator plays it, shared between the
// supervisor and the firmware process of each power-on.
//
// SimulatorPanel lives in a shared anonymous page that the supervisor makes
// before it forks: the power-fail flag and the checkpoint counter, the
// mechanism's sensors (paper, cover) and the keys. The firmware reads it
// through the platform's seams that InstallPanelDevices installs:
//   - the power-fail line: each checkpoint passed is counted, and ends the
//     process, as a power cut does, when the flag is raised, the armed
//     count is reached, or the armed named checkpoint is passed for the
//     armed time;
//   - the keyboard: keys pressed are handed out in order, a key can be held;
//   - the mechanism's status;
//   - the board's answers: no hardware failure, a front-panel keyboard.
// The printer's clocks (KeepPrinterClockIn) run on the host's monotonic
// clock from the time they were set, the clock chip's kept in a file of its
// own; the paper roll is a text printer device appending to a file, so the
// roll survives power cycles.
#ifndef VELQARA_TOOLS_SIMULATOR_SIMULATOR_DEVICES_H_
#define VELQARA_TOOLS_SIMULATOR_SIMULATOR_DEVICES_H_

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/devices/serial_interface.h"
#include "printer/line_layout.h"
#include "printer/nf_interpreter.h"
#include "printer/paper_gauge.h"
#include "printer/text_output_device.h"

namespace velqara_sim {

struct SimulatorPanel {
  std::atomic<uint32_t> checkpoints;  // passed since power-on
  std::atomic<uint32_t> cut_at;       // 0, or the checkpoint that cuts
  char cut_name[48];                  // a named checkpoint that cuts...
  std::atomic<uint32_t> cut_name_left;  // ...when passed this many more times
  std::atomic<uint32_t> power_fail;   // the power-fail flag
  std::atomic<uint32_t> cuts;  // processes a cut ended at a checkpoint
  char last_cut[48];           // the checkpoint of the last of them
  std::atomic<int32_t> cover_open;
  std::atomic<int32_t> paper_present;
  std::atomic<int32_t> paper_near_end;
  std::atomic<int32_t> held_key;  // 0: none
  std::atomic<uint32_t> executor_held;  // 1: the executor takes no command
  std::atomic<uint32_t> keys_written;
  std::atomic<uint32_t> keys_read;
  std::atomic<int32_t> keys[16];
  // The firmware's system clock less the host's monotonic time, in
  // nanoseconds; set from the clock chip at each power-on.
  std::atomic<int64_t> clock_offset_ns;
  // The clock chip's (battery-backed) likewise, and its summer-time byte.
  std::atomic<int64_t> battery_offset_ns;
  std::atomic<int32_t> summer_time;
  std::atomic<uint32_t> clock_changes;  // counts the chip's changes
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");

// The exit status of a firmware process that a power cut ended.
constexpr int kPowerCutStatus = 99;

// A zeroed panel in a shared anonymous page (paper present); null when the
// host refuses. Lives as long as the process and its children.
SimulatorPanel* CreateSharedPanel();

// Installs the power-fail line, keyboard and mechanism tables over `panel`
// (kept for the process's life), and the printer clock as the clock source.
void InstallPanelDevices(SimulatorPanel* panel);

// Arms a cut at the `times`-th pass from now of the checkpoint `name`
// (at most 47 characters).
void ArmNamedCut(SimulatorPanel* panel, const std::string& name, uint32_t times);

// Presses a key (dropped when 16 wait unread).
void PressKey(SimulatorPanel* panel, int key);

// In the firmware process: true while the supervisor holds the executor
// ("executor hold"); false before the panel devices are installed.
bool ExecutorHeld();

// The printer's clocks. As on the printer, two: the clock chip, on its
// battery, which keeps the time and the summer-time byte while the power
// is off, and the firmware's system clock, which each power-on sets from
// the chip (StartSystemClock) and which dates the documents (the Env's
// `now` in the firmware process). Both run on the host's monotonic clock
// from the moment set last, so a jump of the host's wall clock never moves
// them. The chip's moment and the host's clocks read then are kept in a
// file of its own (text: "printer clock 2", then the lines "printer_ns",
// "wall", "boot", "monotonic_ns" and "summer_time" with the chip's time in
// nanoseconds, the host's wall seconds, its boot id, its monotonic
// nanoseconds and the byte, 0 or 1; a file of the first form, "printer
// clock 1" without the last line, reads as a chip out of summer time), so
// the chip goes on across power cycles and restarts of the simulator;
// across a restart of the host (another boot id, whose monotonic clock
// starts again) it goes on by the host's wall clock from the moment kept.
// The file is written in one place (the chip's save), by the supervisor or
// by the firmware process, whichever changed the chip.
//
// KeepPrinterClockIn, once, in the supervisor after the panel is made and
// before any firmware process: reads `path` (a missing file: the chip
// starts at the host's wall time out of summer time, as a new printer's),
// sets the panel's clocks, and writes the file anew from now on; false,
// with *error, for a file that cannot be read as a clock (nothing is made
// afresh over it) or written. SetPrinterClock sets both clocks (time
// passing, or a printer that is off), SetBatteryClock the chip alone (the
// chip jumping under a running firmware); each writes the file, false when
// that fails, the clocks then unchanged. StartSystemClock sets the system
// clock from the chip (a power-on). InstallClockChip, in the supervisor
// once the board controller is installed (the Env's `bridge`), puts the
// chip in front of it and fills the Env's `set_time`:
//   - SetTime sets the system clock (-22 for a time the time type does not
//     hold, past 31/12/2099 23:59:59);
//   - bridge request 55 answers the chip's time, 57 its summer-time byte,
//     56 stores the byte, 91 copies the system clock to the chip, 90 sets
//     the system clock from the chip (56 and 91 answer -5, nothing
//     changed, when the file cannot be written); the others go on to the
//     board controller.
// PrinterClockNow (the system clock), BatteryClockNow and PrinterSummerTime
// in any process sharing the panel (the host's wall time before any panel
// is installed).
bool KeepPrinterClockIn(SimulatorPanel* panel, const std::string& path, std::string* error);
bool SetPrinterClock(int64_t utc_seconds);
bool SetBatteryClock(int64_t utc_seconds);
void StartSystemClock();
void InstallClockChip();
int64_t PrinterClockNow();
int64_t BatteryClockNow();
bool PrinterSummerTime();

// The UTC moment of a local date and time of the host's TZ that the
// printer's clock can hold (up to 31/12/2099 23:59:59); false for a date
// that does not exist or lies past it.
bool PrinterLocalTime(int year, int month, int day, int hour, int minute, int second,
                      int64_t* utc_seconds);

// The host's clocks as the printer's clock reads them; tests put their own
// (null: the host's own again).
struct HostClocks {
  int64_t (*wall_seconds)();
  int64_t (*monotonic_ns)();
  std::string (*boot_id)();
};
void SetHostClocks(const HostClocks* clocks);

// The paper roll: the text a 48-column roll shows, appended to a file.
//
// The file is text as the roll prints it: the printer's own bytes
// (Windows-1252, as the firmware prints them), lines of at most 48 columns
// ending in '\n' (a 49th character starts a new line, as the mechanism
// wraps it), no zero byte (a terminator the firmware hands over is not
// printed). A paper cut is the line kPaperCutLine. As a printer's device
// does, the roll composes each text line and puts it on the paper whole
// once it ends (its line end, a character that finds it full, or a cut
// that feeds it out), line after line as the mechanism prints them: each
// in a write of its own, unbuffered, so what was printed stays when the
// power goes, a line begun is lost with the process, and the power may go
// between two lines of one text.
//
// A stored text that holds formatting codes (bold, expanded, alignment,
// single control bytes) runs through the escape language, as on the
// printer's device: the codes are carried out and take no column, and the
// roll shows the text they leave, as the second copy's text file does.
// Attributes and sizes leave no trace on the roll, nor in the file (an
// expanded character takes one column on both); a barcode's margin setting
// is the file's tag line. What the text leaves is laid out as one piece.
//
// The lines mark (SetLinesTrigger: a management report's "not a fiscal
// document" every ten lines) falls where the text file prints it: each
// line end counts, a line the text wrapped counts without the mark, and a
// cut counts nothing (the second copy never shows the cut of a report).
// The mark goes on the paper in the write of the line it follows. A print
// resumed after a power failure hands the roll the text it leaves out
// (PassOverText): counted, not printed.
//
// The roll is its own paper gauge: the lines on it, marks and cuts
// included, counted from its file at each power-on's first use and on
// with each write, are the lines the paper shows, whatever the instant
// the power went.
//
// A cut armed with the name "paper:TEXT" (ArmNamedCut, N times) comes at
// the N-th piece of text the roll takes that holds TEXT ("paper:" alone:
// any piece), once the lines that piece ended before TEXT are on the
// paper, before the rest: between the operations that make a line, such
// as its label and its amount, or between two lines of one text. One
// armed with "printed:TEXT" comes once the lines that piece ended are all
// on the paper, before the roll hands the operation back (the instant a
// power failure leaves the lines on paper and the printer not yet knowing
// it).
constexpr int kRollColumns = 48;
// Scissors and a dashed line, 48 columns: no printed line has this form.
extern const char kPaperCutLine[];

class PaperRoll : public TextOutputDevice, public PaperGauge {
 public:
  // Appends to `path` (created 0644); the panel gives the sensors.
  PaperRoll(const std::string& path, SimulatorPanel* panel);
  ~PaperRoll() override;
  bool ok() const { return fd_ >= 0; }

  int Puts(const char* s) override;
  int PaperCut(EPaperCutType type, int option) override;
  int PrintCharacter(char c) override;
  int PrintString(const char* s, int size) override;
  void PassOverText(const char* s, int size) override;
  EPrinterType GetPrinterType() override { return TEXT_PRN; }
  PrinterStatus GetStatus() override;
  BOOL CanPrint() override;
  int TakeKeyboardOwnership() override;
  int ReleaseKeyboard() override;
  int ReadKey(int key) override;
  int GetKey() override;
  uint64_t LinesAtPowerOn() override;
  uint64_t Lines() override;

 private:
  // Lays `size` bytes out on the roll: zero bytes dropped, lines broken at
  // 48 columns; the lines ended go on the paper.
  void Lay(const char* bytes, size_t size);
  // Puts each line on the paper, a write each.
  void PutLines(const std::vector<std::string>& lines);
  void Append(const std::string& lines);
  // The cut armed for this piece of text, if it comes here: kNoCut, or
  // which, with where its text stands in the piece (*at).
  enum ArmedCut { kNoCut, kBeforeText, kOncePrinted };
  ArmedCut ArmedCutIn(const char* bytes, size_t size, size_t* at);

  // Counts the roll's lines once per process (each power-on is one).
  void Measure();

  int fd_;
  SimulatorPanel* panel_;
  LineComposer line_{&m_Trigger};  // the line being composed
  CBufferInterface comm_;  // a formatted text, read by the escape language
  NFInterpreter nfi_;      // carries its codes out on the roll
  bool scanning_ = false;  // a formatted text is being carried out
  std::string scanned_;    // what it printed so far, laid out at its end
  pid_t measured_by_ = 0;  // the process whose counts these are
  uint64_t lines_at_power_on_ = 0;
  uint64_t lines_ = 0;
};

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_SIMULATOR_DEVICES_H_
