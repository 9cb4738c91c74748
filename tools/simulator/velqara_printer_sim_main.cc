// velqara-printer-sim: the printer's firmware running on this host.
//
//   velqara-printer-sim [--off] [--fast] DIR
//   velqara-printer-sim --help | --version
//
// Keeps the printer in DIR (made when missing): its non-volatile memory
// nvram.bin, fiscal memory mf.img, journal volume mfd/, USB volume usb/,
// serial flash spiflash.bin, chip keys keys/ and sample_key.txt, and the
// paper roll paper.txt (simulator/simulator_devices.h: Windows-1252 text
// of 48 columns, a cut as the line "8<" and 46 '-'). The host port is
// DIR/ttyECF; DIR/control takes the control requests
// (simulator/printer_simulator.h) until "quit". The printer is powered on
// at start unless --off. With --fast the firmware's tasks find each other
// and take their messages without the printer's pauses (a command takes a
// few milliseconds instead of a second or more).
//
// One simulator keeps a folder at a time (a lock on DIR/lock): a second one
// is refused with exit status 1 and the first goes on. A folder whose
// printer lost part of what it kept (its journal volume, its non-volatile
// memory, a memory or clock file damaged) is refused with exit status 1
// and the reason, and nothing in it is made afresh. The printer's clock is
// kept in DIR/clock and runs on the host's monotonic clock. SIGINT, SIGTERM and
// SIGHUP power the printer off as "quit" does, also while a request waits
// for the firmware (a firmware that has not taken the power cut within
// half a second, one that hangs, is killed), and remove DIR/control and
// DIR/ttyECF; exit status 0. A usage error exits 2 before anything is made.
// Started again on its folder, the same program is a printer switched off
// and on: its non-volatile memory is kept whole and the commands it held
// (a frame acknowledged and not yet run, the firmware's own queued work)
// run once; another build's memory keeps its plain data and has its
// command areas cleared. The first line says which ("non-volatile memory
// kept", "created" or "command areas cleared").
//
// At each power-on, as the printer's platform does at boot, the fiscal
// memory's volume is mounted before UserInit runs; a printer whose fiscal
// memory is still empty is first programmed as a shop's printer is before
// its first business day, dated by the printer's clock, put in operation
// and its business day begun; that set-up reaches the fiscal memory whole
// or, when the power goes in the middle, is made again at the next power-on.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>

#include "commands/command_manager.h"
#include "commands/work_notice.h"
#include "firmware/command_executor.h"
#include "firmware/fiscal_data_recovery.h"
#include "firmware/startup.h"
#include "firmware/usb_export.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/programmed_printer.h"
#include "mode_manager/mode_manager.h"
#include "modes/mode_record.h"
#include "modes/mode_requests.h"
#include "platform/devices/mffs.h"
#include "platform/devices/serial_interface.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"  // OwnModel
#include "simulator/command_line.h"
#include "simulator/port_input_clock.h"
#include "simulator/printer_simulator.h"
#include "simulator/simulator_devices.h"
#include "storage/mf_manager.h"

namespace {

const char kUsage[] =
    "Usage: velqara-printer-sim [--off] [--fast] DIR\n"
    "Runs the printer's firmware on this host, keeping the printer in DIR (made\n"
    "when missing). The point of sale's port is DIR/ttyECF; DIR/control takes\n"
    "control requests, one line each (power on, cut, clock, paper, key, shell,\n"
    "quit...). The paper roll is DIR/paper.txt: Windows-1252 text of at most 48\n"
    "columns, each paper cut the line \"8<\" followed by 46 '-'.\n"
    "\n"
    "  --off      start with the printer off (control request \"power on\")\n"
    "  --fast     no pause between the firmware's tasks (a day in seconds)\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "One simulator per folder: a second one on DIR is refused (exit 1) while\n"
    "the first runs. A folder whose printer lost part of what it kept (mfd/,\n"
    "nvram.bin) or whose memory is damaged is refused (exit 1) with the reason.\n"
    "SIGINT or SIGTERM powers the printer off (a firmware that hangs is killed\n"
    "after half a second) and removes DIR/control and DIR/ttyECF (exit 0).\n"
    "Exit 2: a usage error, nothing made.\n";

volatile sig_atomic_t g_stop = 0;
void StopOnSignal(int) { g_stop = 1; }

bool g_fast = false;

void RegisterFiscalDataCommand() { RegisterFDCommands(); }
void RegisterExportCommand() { RegisterCommand("export", export_cmd, "Export files"); }

// The idle turns of the host port's executor that left no internal
// command queued (the turn found nothing to do at the clock's time, or
// what it queued ran before it): counted, in release order, for
// LiveUpToClock.
std::atomic<uint64_t> g_quiet_turns{0};

void PauseOneMs() {
  const struct timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

// The executor of the host port as the firmware's own (MainManager) runs
// it, but for the supervisor's hold ("executor hold"): while held, it
// takes no command between two turns; the port's frames are still
// acknowledged and queued, and wait.
void SimulatorExecutor(uintptr_t manager, uintptr_t) {
  const unsigned kIdleWaitMs = 100;  // as the firmware's executor waits
  CommandManager* commands = reinterpret_cast<CommandManager*>(manager);
  CommandExecutor executor(commands);
  executor.Start();
  while (VyrStopRequested() == 0) {
    if (velqara_sim::ExecutorHeld()) {
      PauseOneMs();
      continue;
    }
    if (executor.Turn() != 0) continue;
    if (commands->HeadInternalExec() == nullptr) {
      g_quiet_turns.fetch_add(1, std::memory_order_release);
    }
    WaitQueuedWork(kIdleWaitMs);
  }
}

// On the printer the executor's idle turn comes every millisecond, and a
// moment of its clock is lived at once: the business day's steps that
// moment brings are queued and run, and the mode follows. The simulator's
// clock jumps: the executor is woken until an idle turn that began after
// the jump has left nothing queued (two quiet turns counted from now: the
// first may have begun before it), then the mode manager checks the mode.
int LiveUpToClock(int wait_ms) {
  if (VyrGetThreadId("PafExecuter") == 0) return 2;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const uint64_t from = g_quiet_turns.load(std::memory_order_acquire);
  while (g_quiet_turns.load(std::memory_order_acquire) < from + 2) {
    if (velqara_sim::ExecutorHeld()) return 1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t waited =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (VyrStopRequested() != 0) return -3;
    if (waited >= wait_ms) return -1;
    NotifyQueuedWork();
    PauseOneMs();
  }
  return CheckFiscalMode() >= 0 ? 0 : -2;
}

// The host port's frame scanner, once the start-up's checks and an idle
// turn of the executor have run: frames sent meanwhile wait on the line,
// as a printer's port holds them while it starts. (A firmware that never
// gets there within the bound takes them all the same.)
void SimulatorScanner(uintptr_t extra, uintptr_t arg) {
  const int kStartWaitMs = 60000;
  LiveUpToClock(kStartWaitMs);
  InterpreterSerial(extra, arg);
}

bool FiscalMemoryEmpty() {
  mffs_DIR* root = mffs_opendir("/");
  if (root == nullptr) return true;
  const bool empty = mffs_readdir(root) == nullptr;
  mffs_closedir(root);
  return empty;
}

// The firmware of one power-on.
int PowerOn() {
  // The kernel paces the tasks' messages as the printer does, and the
  // command scanner pauses between its polls of the port; with --fast
  // neither pauses: a task waits only for what it waits on (a message, a
  // task's registration, the host's next byte).
  static const velqara::KernelPacing kPrompt = {50, 90, true};
  velqara::ChangeEnv(&velqara::Env::pacing, g_fast ? &kPrompt : nullptr);
  if (g_fast) {
    static velqara_sim::PortInputClock port_clock(velqara_sim::BoundHostPortFd());
    velqara::ChangeBoard(&velqara::Board::channel_clock, &port_clock);
  }
  if (m_MFManager.MFLoadFromFile("mfflash0") != 0) {
    CPUTS("[simulator] the fiscal memory cannot be mounted\n");
    return 0;
  }
  if (FiscalMemoryEmpty()) {
    // The set-up's files reach the kept fiscal memory together, once the
    // model and the mode are made: a cut in the middle leaves it empty,
    // and the next power-on programs the printer again from the start.
    velqara_sim::KeptFiscalMemory* kept = velqara_sim::PoweredFiscalMemory();
    if (kept != nullptr) kept->HoldSaves();
    const time_t now = static_cast<time_t>(velqara_sim::PrinterClockNow());
    struct tm local;
    localtime_r(&now, &local);
    g_FiscalDataModel.Init(1);
    g_FDController.Init(&g_FiscalDataModel);
    if (!velqara::test::ProgramPrinter(&g_FDController, local.tm_mday, local.tm_mon + 1,
                                       local.tm_year + 1900)) {
      CPUTS("[simulator] the new printer cannot be programmed\n");
      return 0;
    }
    // Fiscalised, in operation, its first business day begun. The model
    // is this thread's own: the firmware's threads start below (UserInit).
    OwnModel own;
    RtcAbsoluteTime today;
    today.GetCurrentDateTime();
    g_FDController.Jornada_IniciaJornada(today);
    g_FDController.Jornada_Habilita_MovimentoFiscal(today);
    g_FDController.Jornada_SetDataUltimoComando(today);
    g_FDController.UpdateFDModelHash_AndBackupFiscalData();
    ModeManagerDataStruct& mode = ModeManagerRecord();
    memset(&mode, 0, sizeof(mode));
    mode.m_Mode = MODE_MO;
    g_ModeManager.do_Save(1, 1);
    if (kept != nullptr && !kept->ReleaseSaves()) {
      CPUTS("[simulator] the new printer's fiscal memory cannot be kept\n");
      return 0;
    }
  }
  // The start-up's services, with the executor of the host port and the
  // console's "fd" and "export" commands.
  static StartupServices services = FirmwareStartupServices();
  services.executor = SimulatorExecutor;
  services.scanner = SimulatorScanner;
  services.RegisterFDCommands = RegisterFiscalDataCommand;
  services.RegisterExportCommand = RegisterExportCommand;
  SetStartupServices(&services);
  return UserInit();
}

}  // namespace

int main(int argc, char** argv) {
  const char* const program = "velqara-printer-sim";
  bool off = false;
  const char* dir = nullptr;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options_end && strcmp(arg, "--help") == 0) {
      fputs(kUsage, stdout);
      return fflush(stdout) == 0 ? 0 : 1;
    }
    if (!options_end && strcmp(arg, "--version") == 0) return velqara_sim::PrintVersion(program);
    if (!options_end && strcmp(arg, "--off") == 0) {
      off = true;
    } else if (!options_end && strcmp(arg, "--fast") == 0) {
      g_fast = true;
    } else if (!options_end && strcmp(arg, "--") == 0) {
      options_end = true;
    } else if (!options_end && arg[0] == '-' && arg[1] != '\0') {
      return velqara_sim::UsageError(
          program, std::string("unknown option '") + arg + "' (options: --off, --fast, --help, --version)");
    } else if (dir != nullptr) {
      return velqara_sim::UsageError(
          program, std::string("one folder only: '") + dir + "' and '" + arg + "' were given");
    } else if (arg[0] == '\0') {
      return velqara_sim::UsageError(program, "DIR '': a folder's path is never empty");
    } else {
      dir = arg;
    }
  }
  if (dir == nullptr) return velqara_sim::UsageError(program, "no DIR given (the printer's folder)");

  // A signal stops the service: the printer is powered off and the socket
  // and the port's link removed on the way out.
  struct sigaction stop = {};
  stop.sa_handler = StopOnSignal;
  sigemptyset(&stop.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &stop, nullptr);

  velqara_sim::PrinterSimulator simulator(dir, PowerOn, LiveUpToClock);
  std::string error;
  if (!simulator.Start(&error)) {
    fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
  }
  printf("non-volatile memory %s; port %s/ttyECF; control %s/control\n",
         simulator.nonvolatile_state().c_str(), dir, dir);
  fflush(stdout);
  if (!off) printf("%s\n", simulator.Handle("power on").c_str());
  fflush(stdout);
  return simulator.Serve(&g_stop);
}
