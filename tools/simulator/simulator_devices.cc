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
#include "platform/devices/hardware.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/os/nonvolatile_section.h"

namespace velqara_sim {

namespace {

SimulatorPanel* g_panel = nullptr;

// The printer's clock, kept with the rest of its non-volatile memory: the
// difference between the printer's time and the host's.
struct PrinterClock {
  int64_t offset_seconds;
};
VELQARA_NONVOLATILE PrinterClock printer_clock = {0};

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

void SetPrinterClock(int64_t utc_seconds) {
  printer_clock.offset_seconds = utc_seconds - static_cast<int64_t>(time(nullptr));
}

int64_t PrinterClockNow() {
  return static_cast<int64_t>(time(nullptr)) + printer_clock.offset_seconds;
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
  // the power goes, and lines that one operation ended go on it together.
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

bool PaperRoll::CutAtPaper(const char* prefix, const char* bytes, size_t size) {
  const size_t prefix_size = strlen(prefix);
  if (panel_->cut_name_left.load() == 0 ||
      strncmp(panel_->cut_name, prefix, prefix_size) != 0) {
    return false;
  }
  const char* wanted = panel_->cut_name + prefix_size;
  if (std::string(bytes, size).find(wanted) == std::string::npos) return false;
  return panel_->cut_name_left.fetch_sub(1) == 1;
}

void PaperRoll::Lay(const char* bytes, size_t size) {
  const std::string ended = line_.Take(bytes, size);
  if (CutAtPaper("paper:", bytes, size)) CutThePower(panel_, panel_->cut_name);
  Append(ended);
  if (CutAtPaper("printed:", bytes, size)) CutThePower(panel_, panel_->cut_name);
}

int PaperRoll::Puts(const char* s) {
  if (s == nullptr) return 0;
  const size_t size = strlen(s);
  Lay(s, size);
  return static_cast<int>(size);
}

int PaperRoll::PaperCut(EPaperCutType, int) {
  // The cut feeds out the line begun; the cut is a line of its own.
  Append(line_.EndLine() + kPaperCutLine + "\n");
  return 0;
}

int PaperRoll::PrintCharacter(char c) {
  Lay(&c, 1);
  return 1;
}

int PaperRoll::PrintString(const char* s, int size) {
  if (s == nullptr || size <= 0) return 0;
  Lay(s, static_cast<size_t>(size));
  return size;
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
