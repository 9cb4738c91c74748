#include "simulator/simulator_devices.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "foundation/clock.h"
#include "foundation/clock_bridge.h"
#include "foundation/rtc_time.h"
#include "mode_manager/live_clock.h"
#include "mode_manager/mode_service.h"
#include "platform/devices/hardware.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "printer/esc_velq.h"
#include "simulator/day_script.h"

namespace velqara_sim {

namespace {

SimulatorPanel* g_panel = nullptr;

constexpr int64_t kNsPerSecond = 1000000000;

// The quotient rounded towards minus infinity (b above 0).
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int64_t ClockFromPanel() { return PrinterClockNow(); }

// The power goes at a checkpoint: the process ends as a cut ends it.
[[noreturn]] void CutThePower(SimulatorPanel* panel, const char* name) {
  // Threads may reach the cut together: one cuts the power, the others
  // stop where they are until it does.
  static std::atomic<bool> cutting{false};
  if (cutting.exchange(true)) {
    for (;;) pause();
  }
  snprintf(panel->last_cut, sizeof(panel->last_cut), "%s", name != nullptr ? name : "?");
  panel->cuts.fetch_add(1);
  panel->power_fail.store(1);
  _exit(kPowerCutStatus);
}

void Checkpoint(const char* name) {
  const uint32_t passed = g_panel->checkpoints.fetch_add(1) + 1;
  const uint32_t armed = g_panel->cut_at.load();
  bool named = false;
  if (name != nullptr && g_panel->cut_name_left.load() != 0 &&
      strncmp(name, g_panel->cut_name, sizeof(g_panel->cut_name)) == 0) {
    named = g_panel->cut_name_left.fetch_sub(1) == 1;
  }
  if (named || g_panel->power_fail.load() != 0 || (armed != 0 && passed >= armed)) {
    CutThePower(g_panel, name);
  }
}
int PowerFailFlag() { return g_panel->power_fail.load() != 0 ? 1 : 0; }

int TakeKeys() { return 0; }
int ReleaseKeys() { return 0; }
int Beep(int) { return 0; }
int NextKey() {
  uint32_t read = g_panel->keys_read.load();
  if (read == g_panel->keys_written.load()) return 0;
  const int key = g_panel->keys[read % 16].load();
  g_panel->keys_read.store(read + 1);
  return key;
}
int IsHeld(int key) { return key != 0 && g_panel->held_key.load() == key ? 1 : 0; }

int MechanismState(int, MECHANISM_STATUS* status) {
  if (status == nullptr) return -22;
  memset(status, 0, sizeof(*status));
  status->m_CoverOpen = g_panel->cover_open.load();
  status->m_PaperPresent = g_panel->paper_present.load();
  status->m_NearEndPaper = g_panel->paper_near_end.load();
  return 0;
}

int NoFailure() { return 0; }
uint32_t FittedDevices() { return HARDWARE_OK_KEYBOARD; }

const POWER_FAIL_OPS kPowerLine = {Checkpoint, PowerFailFlag};
const HARDWARE_FAIL_OPS kHardware = {NoFailure, NoFailure};
const KEYBOARD_OPS kKeys = {TakeKeys, ReleaseKeys, Beep, NextKey, IsHeld};
const MECHANISM_OPS kMechanism = {nullptr, nullptr, nullptr, nullptr,
                                  MechanismState, nullptr, nullptr, nullptr};

// The printer's clocks: the panel they run in and the clock chip's file,
// and the board controller the chip answers in front of. Set in the
// supervisor before any firmware process or thread exists, read-only
// after; the clocks themselves are the panel's atomics.
SimulatorPanel* g_clock_panel = nullptr;
std::string g_clock_path;
int (*g_board_bridge)(DEV_BRIDGE_CMD*) = nullptr;

int64_t HostWallSeconds() { return static_cast<int64_t>(time(nullptr)); }
int64_t HostMonotonicNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}
std::string HostBootId() {
  FILE* in = fopen("/proc/sys/kernel/random/boot_id", "r");
  if (in == nullptr) return "unknown";
  char id[64] = {};
  const bool read = fgets(id, sizeof(id), in) != nullptr;
  fclose(in);
  if (!read) return "unknown";
  id[strcspn(id, "\n")] = '\0';
  return id;
}
const HostClocks kHostClocks = {HostWallSeconds, HostMonotonicNs, HostBootId};
const HostClocks* g_host_clocks = &kHostClocks;

// A moment of the clock chip, with the host's clocks read then.
struct ClockMoment {
  int64_t printer_ns;
  int64_t wall;  // the host's wall seconds
  std::string boot;
  int64_t monotonic_ns;
  int summer_time;
};

std::string ClockText(const ClockMoment& m) {
  return "printer clock 2\nprinter_ns " + std::to_string(m.printer_ns) + "\nwall " +
         std::to_string(m.wall) + "\nboot " + m.boot + "\nmonotonic_ns " +
         std::to_string(m.monotonic_ns) + "\nsummer_time " + std::to_string(m.summer_time) +
         "\n";
}

// The moment a clock file holds; false when it holds no clock. A file of
// the first form (without the summer-time line) is a chip out of summer
// time.
bool ParseClock(const std::string& text, ClockMoment* m) {
  char boot[64] = {};
  long long printer_ns = 0, wall = 0, monotonic_ns = 0;
  int summer = 0, end = 0;
  if (sscanf(text.c_str(),
             "printer clock 1\nprinter_ns %lld\nwall %lld\nboot %63s\nmonotonic_ns %lld\n%n",
             &printer_ns, &wall, boot, &monotonic_ns, &end) == 4 &&
      static_cast<size_t>(end) == text.size()) {
    *m = ClockMoment{printer_ns, wall, boot, monotonic_ns, 0};
    return true;
  }
  end = 0;
  if (sscanf(text.c_str(),
             "printer clock 2\nprinter_ns %lld\nwall %lld\nboot %63s\nmonotonic_ns %lld\n"
             "summer_time %d\n%n",
             &printer_ns, &wall, boot, &monotonic_ns, &summer, &end) != 5 ||
      static_cast<size_t>(end) != text.size() || (summer != 0 && summer != 1)) {
    return false;
  }
  *m = ClockMoment{printer_ns, wall, boot, monotonic_ns, summer};
  return true;
}

// The chip's time now from a moment kept: by the monotonic clock in the
// boot that read it, else by the wall clock.
int64_t NanosecondsSince(const ClockMoment& m) {
  if (m.boot == g_host_clocks->boot_id()) {
    return m.printer_ns + (g_host_clocks->monotonic_ns() - m.monotonic_ns);
  }
  return m.printer_ns + (g_host_clocks->wall_seconds() - m.wall) * kNsPerSecond;
}

// Writes the clock chip as the panel holds it (its time, its summer-time
// byte) to its file: the one place the file is written. A change made by
// the other process while this one wrote is written again, so the file
// ends with the last change.
bool SaveClockChip() {
  for (int tries = 0; tries < 8; ++tries) {
    const uint32_t change = g_clock_panel->clock_changes.load();
    const int64_t monotonic = g_host_clocks->monotonic_ns();
    const ClockMoment m{monotonic + g_clock_panel->battery_offset_ns.load(),
                        g_host_clocks->wall_seconds(), g_host_clocks->boot_id(), monotonic,
                        g_clock_panel->summer_time.load()};
    if (!WriteWholeFile(g_clock_path, ClockText(m))) return false;
    if (g_clock_panel->clock_changes.load() == change) return true;
  }
  return false;
}

int64_t OffsetFor(int64_t printer_ns) { return printer_ns - g_host_clocks->monotonic_ns(); }

// Sets the clock chip (and, with `system`, the firmware's system clock
// too) to `utc_seconds` and keeps it; false, nothing changed, when the
// file cannot be written.
bool SetClocks(int64_t utc_seconds, bool system) {
  if (g_clock_panel == nullptr) return false;
  const int64_t previous = g_clock_panel->battery_offset_ns.load();
  const int64_t offset = OffsetFor(utc_seconds * kNsPerSecond);
  g_clock_panel->battery_offset_ns.store(offset);
  g_clock_panel->clock_changes.fetch_add(1);
  if (!SaveClockChip()) {
    g_clock_panel->battery_offset_ns.store(previous);
    g_clock_panel->clock_changes.fetch_add(1);
    return false;
  }
  if (system) g_clock_panel->clock_offset_ns.store(offset);
  return true;
}

// Local seconds (RtcAbsoluteTime) of a UTC moment, and back; false for a
// moment the time type does not hold.
bool LocalSecondsOf(int64_t utc_seconds, uint32_t* local_seconds) {
  const time_t t = static_cast<time_t>(utc_seconds);
  struct tm local;
  RtcAbsoluteTime rtc;
  if (localtime_r(&t, &local) == nullptr ||
      rtc.Set(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
              local.tm_sec) == 0) {
    return false;
  }
  *local_seconds = rtc.Seconds();
  return true;
}

bool UtcSecondsOf(uint32_t local_seconds, int64_t* utc_seconds) {
  if (local_seconds == 0 || local_seconds > kRtcMaxTime) return false;
  RtcCalendar cal;
  RtcAbsoluteTime rtc;
  rtc = local_seconds;
  cal = rtc;
  return PrinterLocalTime(cal.year, cal.month, cal.day, cal.hour, cal.minute, cal.second,
                          utc_seconds);
}

// The firmware's SetTime: its system clock. The chip keeps its own time
// until the firmware copies the clock to it (bridge request 91).
int SetSystemClock(uint32_t local_seconds) {
  int64_t utc = 0;
  if (g_clock_panel == nullptr || !UtcSecondsOf(local_seconds, &utc)) return -22;
  g_clock_panel->clock_offset_ns.store(OffsetFor(utc * kNsPerSecond));
  return 0;
}

// The board controller with its clock chip: the clock requests are the
// chip's, the others the board's.
int ClockChipBridge(DEV_BRIDGE_CMD* request) {
  if (request == nullptr) return -22;
  switch (request->cmd) {
    case BRIDGE_CMD_GET_CLOCK: {
      uint32_t local = 0;
      if (!LocalSecondsOf(BatteryClockNow(), &local)) return -5;
      request->sec = local;
      return 0;
    }
    case BRIDGE_CMD_GET_SUMMER_TIME:
      request->summer_time = static_cast<char>(g_clock_panel->summer_time.load());
      return 0;
    case BRIDGE_CMD_SET_SUMMER_TIME: {
      const int32_t previous = g_clock_panel->summer_time.exchange(request->summer_time != 0);
      g_clock_panel->clock_changes.fetch_add(1);
      if (SaveClockChip()) return 0;
      g_clock_panel->summer_time.store(previous);
      g_clock_panel->clock_changes.fetch_add(1);
      return -5;
    }
    case BRIDGE_CMD_UPDATE_CLOCK_CHIP:
      return SetClocks(PrinterClockNow(), false) ? 0 : -5;
    case BRIDGE_CMD_SYNC_CLOCK:
      g_clock_panel->clock_offset_ns.store(g_clock_panel->battery_offset_ns.load());
      return 0;
    default:
      return g_board_bridge != nullptr ? g_board_bridge(request) : 0;
  }
}

}  // namespace

SimulatorPanel* CreateSharedPanel() {
  void* page = mmap(nullptr, sizeof(SimulatorPanel), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return nullptr;
  SimulatorPanel* panel = new (page) SimulatorPanel();
  panel->checkpoints = 0;
  panel->cut_at = 0;
  panel->cut_name[0] = '\0';
  panel->cut_name_left = 0;
  panel->cuts = 0;
  panel->last_cut[0] = '\0';
  panel->power_fail = 0;
  panel->cover_open = 0;
  panel->paper_present = 1;
  panel->paper_near_end = 0;
  panel->held_key = 0;
  panel->keys_written = 0;
  panel->keys_read = 0;
  for (auto& key : panel->keys) key = 0;
  panel->clock_offset_ns = 0;
  panel->battery_offset_ns = 0;
  panel->summer_time = 0;
  panel->clock_changes = 0;
  return panel;
}

void InstallPanelDevices(SimulatorPanel* panel) {
  g_panel = panel;
  velqara::ChangeFields<velqara::Board>([](velqara::Board* board) {
    board->power_fail = &kPowerLine;
    board->keyboard = &kKeys;
    board->mechanism = &kMechanism;
    board->hardware_fail = &kHardware;
    board->hardware_ok = FittedDevices;
  });
  velqara::ChangeEnv(&velqara::Env::now, ClockFromPanel);
}

void ArmNamedCut(SimulatorPanel* panel, const std::string& name, uint32_t times) {
  panel->cut_name_left = 0;
  snprintf(panel->cut_name, sizeof(panel->cut_name), "%s", name.c_str());
  panel->cut_name_left = times;
}

void PressKey(SimulatorPanel* panel, int key) {
  const uint32_t written = panel->keys_written.load();
  if (written - panel->keys_read.load() >= 16) return;
  panel->keys[written % 16].store(key);
  panel->keys_written.store(written + 1);
}

bool ExecutorHeld() { return g_panel != nullptr && g_panel->executor_held.load() != 0; }

bool KeepPrinterClockIn(SimulatorPanel* panel, const std::string& path, std::string* error) {
  g_clock_panel = panel;
  g_clock_path = path;
  std::string text;
  ClockMoment kept{g_host_clocks->wall_seconds() * kNsPerSecond, 0, "", 0, 0};  // a new printer's
  FILE* in = fopen(path.c_str(), "rb");
  if (in != nullptr) {
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), in)) > 0 && text.size() < 4096) text.append(chunk, n);
    fclose(in);
    if (!ParseClock(text, &kept)) {
      *error = path + ": damaged: it holds no printer clock; refused (nothing is made afresh "
                      "over it: set the clock again after moving the file away)";
      return false;
    }
    kept.printer_ns = NanosecondsSince(kept);
  } else if (errno != ENOENT) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  // Kept from now on with the host's clocks of now.
  const int64_t offset = OffsetFor(kept.printer_ns);
  panel->battery_offset_ns.store(offset);
  panel->clock_offset_ns.store(offset);
  panel->summer_time.store(kept.summer_time);
  panel->clock_changes.fetch_add(1);
  if (!SaveClockChip()) {
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}

bool SetPrinterClock(int64_t utc_seconds) { return SetClocks(utc_seconds, true); }

bool SetBatteryClock(int64_t utc_seconds) { return SetClocks(utc_seconds, false); }

void StartSystemClock() {
  if (g_clock_panel != nullptr) {
    g_clock_panel->clock_offset_ns.store(g_clock_panel->battery_offset_ns.load());
  }
}

void InstallClockChip() {
  g_board_bridge = velqara::CurrentEnv().bridge;
  velqara::ChangeFields<velqara::Env>([](velqara::Env* env) {
    env->bridge = ClockChipBridge;
    env->set_time = SetSystemClock;
  });
}

int64_t PrinterClockNow() {
  if (g_clock_panel == nullptr) return g_host_clocks->wall_seconds();
  return FloorDiv(g_host_clocks->monotonic_ns() + g_clock_panel->clock_offset_ns.load(),
                  kNsPerSecond);
}

int64_t BatteryClockNow() {
  if (g_clock_panel == nullptr) return g_host_clocks->wall_seconds();
  return FloorDiv(g_host_clocks->monotonic_ns() + g_clock_panel->battery_offset_ns.load(),
                  kNsPerSecond);
}

bool PrinterSummerTime() {
  return g_clock_panel != nullptr && g_clock_panel->summer_time.load() != 0;
}

bool PrinterLocalTime(int year, int month, int day, int hour, int minute, int second,
                      int64_t* utc_seconds) {
  RtcAbsoluteTime rtc;
  if (rtc.Set(day, month, year, hour, minute, second) == 0 || rtc.Seconds() > kRtcMaxTime) {
    return false;
  }
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  if (t == static_cast<time_t>(-1)) return false;
  *utc_seconds = static_cast<int64_t>(t);
  return true;
}

void SetHostClocks(const HostClocks* clocks) {
  g_host_clocks = clocks != nullptr ? clocks : &kHostClocks;
}

const char kPaperCutLine[] = "8<----------------------------------------------";
static_assert(sizeof(kPaperCutLine) == kRollColumns + 1, "the cut line fills the roll");

PaperRoll::PaperRoll(const std::string& path, SimulatorPanel* panel)
    : TextOutputDevice(HRI_POSITION_DEFAULT),
      fd_(open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644)),
      panel_(panel) {}

PaperRoll::~PaperRoll() {
  if (fd_ >= 0) close(fd_);
}

void PaperRoll::Measure() {
  if (measured_by_ == getpid()) return;
  measured_by_ = getpid();
  uint64_t lines = 0;
  char chunk[65536];
  off_t at = 0;
  for (ssize_t n; fd_ >= 0 && (n = pread(fd_, chunk, sizeof(chunk), at)) > 0; at += n) {
    lines += static_cast<uint64_t>(std::count(chunk, chunk + n, '\n'));
  }
  lines_at_power_on_ = lines_ = lines;
}

uint64_t PaperRoll::LinesAtPowerOn() {
  Measure();
  return lines_at_power_on_;
}

uint64_t PaperRoll::Lines() {
  Measure();
  return lines_;
}

void PaperRoll::Append(const std::string& lines) {
  // Unbuffered, and in one write: what was printed stays on the roll when
  // the power goes, and a mark goes on it with its line.
  Measure();
  const char* bytes = lines.data();
  size_t size = lines.size();
  while (fd_ >= 0 && size > 0) {
    ssize_t n = write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    lines_ += static_cast<uint64_t>(std::count(bytes, bytes + n, '\n'));
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

PaperRoll::ArmedCut PaperRoll::ArmedCutIn(const char* bytes, size_t size, size_t* at) {
  if (panel_->cut_name_left.load() == 0) return kNoCut;
  static const char kPaper[] = "paper:";
  static const char kPrinted[] = "printed:";
  const char* name = panel_->cut_name;
  ArmedCut cut = kNoCut;
  if (strncmp(name, kPaper, sizeof(kPaper) - 1) == 0) {
    cut = kBeforeText;
    name += sizeof(kPaper) - 1;
  } else if (strncmp(name, kPrinted, sizeof(kPrinted) - 1) == 0) {
    cut = kOncePrinted;
    name += sizeof(kPrinted) - 1;
  } else {
    return kNoCut;
  }
  const size_t found = std::string(bytes, size).find(name);
  if (found == std::string::npos || panel_->cut_name_left.fetch_sub(1) != 1) return kNoCut;
  *at = found;
  return cut;
}

void PaperRoll::Lay(const char* bytes, size_t size) {
  size_t at = 0;
  const ArmedCut cut = ArmedCutIn(bytes, size, &at);
  if (cut == kBeforeText) {
    PutLines(line_.Take(bytes, at));
    CutThePower(panel_, panel_->cut_name);
  }
  PutLines(line_.Take(bytes, size));
  if (cut == kOncePrinted) CutThePower(panel_, panel_->cut_name);
}

void PaperRoll::PutLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Append(line);
}

int PaperRoll::Puts(const char* s) {
  if (s == nullptr) return 0;
  const size_t size = strlen(s);
  if (scanning_) {
    scanned_.append(s, size);
  } else {
    Lay(s, size);
  }
  return static_cast<int>(size);
}

int PaperRoll::PaperCut(EPaperCutType, int) {
  // What a formatted text printed before the cut comes first.
  if (scanning_) {
    Lay(scanned_.data(), scanned_.size());
    scanned_.clear();
  }
  // The cut feeds out the line begun; the cut is a line of its own.
  Append(line_.EndLine() + kPaperCutLine + "\n");
  return 0;
}

int PaperRoll::PrintCharacter(char c) {
  if (scanning_) {
    scanned_.push_back(c);
  } else {
    Lay(&c, 1);
  }
  return 1;
}

int PaperRoll::PrintString(const char* s, int size) {
  if (s == nullptr || size <= 0) return 0;
  if (!HasFormattingCode(s, size)) {
    Lay(s, static_cast<size_t>(size));
    return size;
  }
  scanning_ = true;
  RunEscVelqText(&nfi_, &comm_, this, s, size);
  scanning_ = false;
  std::string text;
  text.swap(scanned_);
  Lay(text.data(), text.size());
  return size;
}

void PaperRoll::PassOverText(const char* s, int size) {
  if (s != nullptr && size > 0) line_.PassOver(s, static_cast<size_t>(size));
}

PrinterStatus PaperRoll::GetStatus() {
  PrinterStatus status = ReadyPrinterStatus(0);
  status.coverOpen = panel_->cover_open.load();
  status.paperPresent = panel_->paper_present.load();
  status.paperNearEnd = panel_->paper_near_end.load();
  return status;
}

BOOL PaperRoll::CanPrint() {
  return panel_->paper_present.load() != 0 && panel_->cover_open.load() == 0 ? 1 : 0;
}

int PaperRoll::TakeKeyboardOwnership() { return ::TakeKeyboardOwnership(); }
int PaperRoll::ReleaseKeyboard() { return ::ReleaseKeyboard(); }
int PaperRoll::ReadKey(int key) { return ::ReadKey(key); }
int PaperRoll::GetKey() { return ::GetKey(); }

}  // namespace velqara_sim
