#include "firmware/startup.h"

#include <stdio.h>

#include <atomic>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/frame_scanner.h"
#include "commands/work_notice.h"
#include "firmware/command_executor.h"
#include "firmware/dump_mode.h"
#include "firmware/executor_locks.h"
#include "firmware/fiscal_data_recovery.h"
#include "firmware/journal_at_start.h"
#include "firmware/keyboard_menu.h"
#include "firmware/power_fail.h"
#include "firmware/printer_services.h"
#include "firmware/search_console.h"
#include "firmware/usb_export.h"
#include "firmware/usb_upload.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "journal_volume/logger_monitor.h"
#include "mode_manager/mode_manager.h"
#include "mode_manager/mode_service.h"
#include "mode_manager/operator_panel.h"
#include "modes/mode_record.h"
#include "modes/mode_requests.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/hardware.h"
#include "platform/devices/serial_interface.h"
#include "platform/services/buffer_manager.h"
#include "platform/services/firmware_services.h"
#include "platform/services/hash_monitor.h"
#include "platform/services/signature.h"
#include "printer/printer_device.h"
#include "storage/logger_service.h"
#include "storage/mf_settings_registers.h"

CExecuter OstrelExecuter;
CVyrSerialInterface commPafInterface;
CEtpSerialInterface commFiscoInterface;
FillReplyPrinterDevice fillReplyPrinterDeviceFisco;
FillReplyPrinterDevice fillReplyPrinterDevicePaf;
CommandDataFisco cmdDataFisco;
CommandDataFisco cmdDataPaf;
NonFiscal nf;
CBufferInterface bi;
NFInterpreter nfi;

FLEX_EXTRA_STRUCTURE pafExtra = {nullptr, nullptr};
FLEX_EXTRA_STRUCTURE fiscoExtra = {nullptr, nullptr};

// The first row's meaning belongs to the buffer manager, which on this
// platform builds no pool.
const PRN_BUF_CFG prn_buf_cfg[] = {
    {0, 10240},   {256, 8192},  {2048, 256},   {4096, 8},     {8192, 4},   {16384, 2},
    {32768, 2},   {65536, 4},   {131072, 1},   {1048576, 1},  {0, 0},
};

int32_t executer_tid = -1;
TID cmdInterpreter_tid = 0;

namespace {

// The host application's port and the tax authority's.
const char kPafPort[] = "ttyUSB";
const uint32_t kPafBaudRate = 115200;
const char kFiscoPort[] = "etp1";
const char kUsbVolume[] = "tum:0:";
const uint32_t kKeyboardMenuModes = MODE_MPF | MODE_CMBD | MODE_MBD;

// The scanner polls its port instead of receiving messages: the stop
// raises this flag for it (and lowers it once the scanner has ended).
std::atomic<bool> g_stop_scanners{false};
// The threads the start-up creates last, kept for the stop; 0 for none.
// Written by the start-up thread, read by the stop once it has joined it.
TID g_executor_tid = 0;
TID g_scanner_tid = 0;

// ---- The library's services ----

void RegisterSearch() { MfdSearchServices::registerShellCommand(); }
void RegisterExport() { RegisterCommand("export", export_cmd, "Export files"); }
int UsbMounted() { return fatfs_IsVolumeMounted(kUsbVolume); }
void OpenChip() { CSignature::Open(SIGN_PROFILE_DOC_SIGN); }
int SetPafPort() { return commPafInterface.SetPort(kPafPort, kPafBaudRate); }
int SetFiscoPort() { return commFiscoInterface.SetPort(kFiscoPort, 0); }
int StartBufferManager() { return InitPrnBufferManager(prn_buf_cfg); }
void ResetNvramBuffers() { InitNvramBuffer(); }
void KeyboardMenu() { PrintByKeyBoard(); }
void RegisterFiscalDataCommands() { RegisterFDCommands(); }
int CheckJournalOfThePrinter() {
  // The live model as the start finds it; its counters count only when
  // its digest holds.
  FiscalDataController controller;
  controller.Init(nullptr);
  return velqara::CheckJournalAtStart(&controller, controller.CheckFDModelHash() == 1);
}
int CreateKernelThread(const char* name, int prio, unsigned stack, TID* tid,
                       THREAD_ENTRY_POINT entry, uintptr_t arg) {
  return VyrCreateThread(name, prio, stack, VYR_THREAD_JOINABLE, tid, entry, arg, 0);
}

const StartupServices kFirmwareServices = {
    RegisterSearch,
    StartLogMonitor,
    UsbMounted,
    UploadSB_from_Pendrive,
    RegisterFiscalDataCommands,
    OpenChip,
    SetPafPort,
    SetFiscoPort,
    StartBufferManager,
    StartHashMonitor,
    AvailableNvramBuffer,
    ResetNvramBuffers,
    InitLogger,
    InitModeManager,
    CheckCryptochipStatus,
    InitExecuter,
    CheckFailDateRTC,
    CheckFiscalMode,
    CheckJournalOfThePrinter,
    CreateKernelThread,
    KeyboardMenu,
    RegisterExport,
    MainManager,
    InterpreterSerial,
};

std::atomic<const StartupServices*> g_services{nullptr};

const StartupServices& Services() {
  const StartupServices* installed = g_services.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : kFirmwareServices;
}

// The one line a stop of the start-up leaves; false.
bool Stopped(const char* what, int answer) {
  char line[160];
  snprintf(line, sizeof(line), "[InitCmdInterpreter] start-up stopped at %s: %d\n", what, answer);
  CPUTS(line);
  return false;
}

// A command area: kept (and its reply marked) when its checksum and counts
// hold, an idle one's queues made anew around its reply slot; else repaired
// by restarting its queues with the internal queue rolled back from its
// backup where that is sound.
void CheckCommandArea(int iface, CommandManager* manager) {
  if (Check_Commands_CS(iface)) {
    CheckPowerFail("InitCmdInterpreter");
    if (manager->isBusy() == 0) RestartIdleCommands(iface);
    manager->UpdateStatusOfCommandToReply(CMD_REPLY_ON_POWERFAIL);
  } else {
    Restart_Commands(iface, 1);
    if (iface == _FISCO_) DisablePowerControl(_FISCO_);
  }
  // Before the executor or the scanner may touch a kept command.
  ForgetPreviousRunCommands(iface);
  Update_Commands_CS(iface);
}

}  // namespace

void CheckCommandAreasAtStart(int iface) {
  CommandManager* manager = iface == _PAF_     ? &cmdPafManager
                            : iface == _FISCO_ ? &cmdFiscoManager
                                               : nullptr;
  if (manager == nullptr) return;
  // A cut between a change of the areas and its seal: the areas as last
  // sealed, instead of queues emptied under a command that may have run.
  if (Check_Commands_CS(iface) == 0) RestoreSealedCommands(iface);
  if (Check_Commands_Pointers(iface) == 0) Restart_Commands(iface, 0);
  CheckCommandArea(iface, manager);
}

namespace {

void WireInterface(EInterfaceType iface, CommandManager* manager, CSerialInterface* comm,
                   FillReplyPrinterDevice* reply_device, FLEX_EXTRA_STRUCTURE* extra,
                   CommandDataFisco* frame) {
  manager->SetInterfaceType(iface);
  manager->SetCommInterface(comm);
  manager->SetFillReplyPrinterDevice(reply_device);
  extra->cmdManager = manager;
  frame->m_CmdManager = manager;
  extra->cmdData = frame;
  Update_Commands_CS(iface);
}

// Asks until two answers in a row agree: the settled mode, or the first
// negative answer; *settled false after kFiscalModeSettlingCalls calls
// without agreement (-1 then).
int SettleFiscalMode(const StartupServices& s, bool* settled) {
  *settled = true;
  int previous = -1;
  for (int call = 0; call < kFiscalModeSettlingCalls; ++call) {
    const int mode = s.CheckFiscalMode();
    if (mode < 0 || mode == previous) return mode;
    previous = mode;
  }
  *settled = false;
  return -1;
}

void OfferKeyboardMenu(const StartupServices& s) {
  if ((hardware_fail_get_ok() & HARDWARE_OK_KEYBOARD) == 0 ||
      (GetFlagFiscalMode() & MC_FAIL_DATE_RTC) != 0 ||
      (static_cast<uint32_t>(GetFiscalMode()) & kKeyboardMenuModes) != 0) {
    return;
  }
  PrinterDevice* device = CurrentPrinterDevice();
  if (device == nullptr || device->TakeKeyboardOwnership() != 0) return;
  if (device->ReadKey(kKeySelect) == 1) s.PrintByKeyBoard();
  device->ReleaseKeyboard();
}

// The sequence; false at the first stop.
bool RunStartup() {
  const StartupServices& s = Services();
  const bool hardware_fail = hardware_there_is_fail() != 0;
  int rc;

  bool mounted = false;
  for (int i = 0; i < kUsbMountTries && !mounted; ++i) {
    mounted = s.IsUsbVolumeMounted() == 1;
    if (!mounted) Sleep(kUsbMountPauseMs);
  }
  if (mounted) s.UploadFirmwareImage();
  s.RegisterFDCommands();
  s.OpenCryptoChip();
  if ((rc = s.SetPafPort()) == 0) return Stopped("host port", rc);
  if ((rc = s.SetFiscoPort()) == 0) return Stopped("tax authority port", rc);
  rc = s.InitPrnBufferManager();
  if (rc != 0 && rc != -17) return Stopped("InitPrnBufferManager", rc);
  if ((rc = s.StartHashMonitor()) != 0) return Stopped("StartHashMonitor", rc);
  if (s.AvailableNvramBuffer() <= 4) s.InitNvramBuffer();

  CheckCommandAreasAtStart(_PAF_);
  CheckCommandAreasAtStart(_FISCO_);
  WireInterface(_PAF_, &cmdPafManager, &commPafInterface, &fillReplyPrinterDevicePaf, &pafExtra,
                &cmdDataPaf);
  WireInterface(_FISCO_, &cmdFiscoManager, &commFiscoInterface, &fillReplyPrinterDeviceFisco,
                &fiscoExtra, &cmdDataFisco);

  if (!hardware_fail && (rc = s.InitLogger()) != 0) return Stopped("InitLogger", rc);
  if ((rc = s.InitModeManager()) != 0) return Stopped("InitModeManager", rc);
  s.CheckCryptochipStatus();
  rc = s.InitExecuter();
  if (rc != 0 && rc != -17) return Stopped("InitExecuter", rc);
  if (!hardware_fail) {
    if ((rc = s.CheckFailDateRTC()) != 0) return Stopped("CheckFailDateRTC", rc);
    bool settled = true;
    if ((rc = SettleFiscalMode(s, &settled)) < 0) {
      return Stopped(settled ? "CheckFiscalMode" : "CheckFiscalMode never settled", rc);
    }
    // Before the executor and the scanner: no frame is taken over a
    // journal the printer cannot go on with.
    s.CheckJournal();
  }

  if (s.executor == nullptr) return Stopped("no executor", -38);
  // No frame is queued before the executor's start has told the mode the
  // day it leaves (it clears this at its end).
  CommandManager::SetStarting(true);
  rc = s.CreateThread("PafExecuter", 3, 131072, &g_executor_tid, s.executor,
                      reinterpret_cast<uintptr_t>(&cmdPafManager));
  if (rc < 0) {
    CommandManager::SetStarting(false);
    return Stopped("PafExecuter", rc);
  }
  OfferKeyboardMenu(s);
  rc = s.CreateThread("PafInterpreter", 4, 131072, &g_scanner_tid, s.scanner,
                      reinterpret_cast<uintptr_t>(&pafExtra));
  if (rc < 0) return Stopped("PafInterpreter", rc);
  s.RegisterExportCommand();
  return true;
}

}  // namespace

const StartupServices& FirmwareStartupServices() { return kFirmwareServices; }

const StartupServices* SetStartupServices(const StartupServices* services) {
  return g_services.exchange(services, std::memory_order_acq_rel);
}

// The one firmware symbol the shared library exports besides the report
// functions.
extern "C" __attribute__((visibility("default"))) int UserInit(void) {
  const StartupServices& s = Services();
  s.RegisterSearchCommand();
  if (hardware_there_is_fail() == 0) {
    const int rc = s.StartLogMonitor();
    if (rc != 0) {
      Stopped("StartLogMonitor", rc);
      return 0;
    }
  }
  // The firmware's services (the executor's lock and cancel flags among
  // them), for every thread started from here on.
  InstallFirmwareServices(&PrinterServices());
  const int rc = s.CreateThread("InitCmdInterpreter", 1, 16384, &cmdInterpreter_tid,
                                InitCmdInterpreter, 0);
  return rc >= 0 ? 1 : 0;
}

void InitCmdInterpreter(uintptr_t, uintptr_t) {
  RunStartup();
  const TID me = VyrGetMyThreadId();
  if (me != 0) VyrRemoveThreadFromTable(me);
}

namespace {

// Stops a thread the start-up created and waits for its end; *tid 0 after.
void EndThread(TID* tid) {
  if (*tid != 0) VyrStopAndJoinThread(*tid);
  *tid = 0;
}

// The print engine prints what was queued before the stop, then ends at
// the empty message; a mailbox that takes no message (full or closed)
// ends it through the stop, after its current message. Its watcher ends
// with it.
void StopExecuter() {
  if (executer_tid == -1) return;
  const TID tid = static_cast<TID>(executer_tid);
  const int mailbox = OstrelExecuter.Mailbox();
  if (mailbox < 0 || MBoxWrite(mailbox, nullptr, 0) != 0) VyrStopThread(tid);
  VyrJoinThread(tid);
  executer_tid = -1;
  SetCurrentPrinterDevice(nullptr);
}

}  // namespace

void StopFirmware() {
  // The start-up first: it starts the rest.
  if (cmdInterpreter_tid != 0) VyrJoinThread(cmdInterpreter_tid);
  cmdInterpreter_tid = 0;
  StopDumpMode();
  g_stop_scanners.store(true);
  DefaultChannelClock()->WakeIdle();  // a scanner waiting for input ends that wait
  EndThread(&g_scanner_tid);
  g_stop_scanners.store(false);
  commPafInterface.Close();
  if (g_executor_tid != 0) {
    VyrStopThread(g_executor_tid);
    NotifyQueuedWork();  // an idle executor waits for work; the stop ends that wait
  }
  EndThread(&g_executor_tid);
  CommandManager::SetStarting(false);  // an executor stopped inside its start
  SetLiveFDController(nullptr);
  StopModeManager();
  StopExecuter();
  StopLogMonitor();
  StopHashMonitor();
  StopPrnBufferManager();
  InstallFirmwareServices(nullptr);
}

bool WaitForPrinterDevice(unsigned max_ms) {
  for (unsigned waited = 0;; waited += 100) {
    if (CurrentPrinterDevice() != nullptr) return true;
    if (waited >= max_ms) return false;
    Sleep(100);
  }
}

int InitExecuter() {
  if (executer_tid != -1) return -17;
  TID tid = 0;
  const int rc = VyrCreateThread("Executer", 2, 16384, VYR_THREAD_JOINABLE, &tid, Executer,
                                 reinterpret_cast<uintptr_t>(&OstrelExecuter), 0);
  if (rc < 0) return rc;
  executer_tid = static_cast<int32_t>(tid);
  if (!WaitForPrinterDevice(kPrinterDeviceWaitMs)) return -19;

  FiscalDataController controller;
  controller.Init(nullptr);
  int priority = 0;
  const int count = controller.Priority_MFGetRegistersCount();
  MFPriority reg;
  if (count > 0 && controller.Priority_MFLoad(&reg, count - 1) == 0) reg.GetPriority(&priority);
  nf.SetPrinterPriority(priority);
  return 0;
}

void InterpreterSerial(uintptr_t extra, uintptr_t) {
  FLEX_EXTRA_STRUCTURE* scanner_extra = reinterpret_cast<FLEX_EXTRA_STRUCTURE*>(extra);
  if (scanner_extra == nullptr || scanner_extra->cmdManager == nullptr) return;
  CSerialInterface* comm = scanner_extra->cmdManager->GetCommInterface();
  if (comm != nullptr) comm->Open();  // the scanner starts whatever the open answers
  FrameScanner scanner(scanner_extra->cmdManager, scanner_extra->cmdData);
  scanner.Run(&g_stop_scanners);
}

void Executer(uintptr_t executer, uintptr_t) {
  CExecuter* engine = reinterpret_cast<CExecuter*>(executer);
  if (engine == nullptr) return;
  const int number = MBoxCreate(8192);
  char name[20];
  snprintf(name, sizeof(name), "%s%u", "mbox", static_cast<unsigned>(number));
  const int printer_side = dev_open(name, 2);
  if (printer_side < 0) return;
  nf.Init(printer_side, &nfi, &bi);
  const int engine_side = dev_open(name, 1);
  if (engine_side < 0) return;
  engine->Init();
  engine->ProcessQueue(engine_side);
  engine->StopWatcher();  // started by Init on this thread
}
