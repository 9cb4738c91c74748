// The firmware's start-up: from the one exported entry UserInit it starts
// the service threads, checks and repairs the command areas kept in
// non-volatile memory, wires the two command interfaces (0, the host
// application's port; 1, the tax authority's) to their ports, queues and
// reply devices, and starts the executor and the frame scanner of
// interface 0, the scanner after the executor. The library's exported
// functions never call UserInit.
//
// The start-up runs once per power-on on the thread "InitCmdInterpreter"
// and ends when done or at its first failed step, leaving what it started
// running; every such stop writes one console line (CPUTS) naming the step.
// StopFirmware is the clean stop: it ends every thread the firmware started
// and resets what the start-up finds "already started", so that UserInit
// may start the firmware again in the same process. A power cut is not a
// stop: the process just ends. The globals live until the process ends.
//
// The services the sequence calls go through a table (StartupServices) so
// that tests choose their answers; the library's table calls the real
// services. The command areas, the hardware-failure and mode answers, the
// keyboard and the printer device are those of the platform and its
// doubles.
#ifndef VELQARA_FIRMWARE_STARTUP_H_
#define VELQARA_FIRMWARE_STARTUP_H_

#include <stdint.h>

#include "commands/command_data.h"
#include "commands/command_manager.h"
#include "commands/fill_reply_printer_device.h"
#include "platform/devices/serial_interface.h"
#include "platform/os/kernel.h"
#include "platform/devices/prn_buffer.h"
#include "print_engine/executer.h"
#include "printer/nf_interpreter.h"
#include "printer/non_fiscal.h"

extern "C" {
// Starts the firmware: installs its services (PrinterServices) and creates
// the thread "InitCmdInterpreter": 1 when it was created, 0 otherwise (also
// when the journal logger's threads do not start).
int UserInit(void);
}

// Waits for the start-up to end, then stops and joins every firmware thread
// (the order and who waits on whom: firmware/threads.h), closes the host
// port the scanner opened, and resets the threads' ids, printerDevice,
// g_pFDController and the firmware's services (the library's answers
// again, the executor's locks among them). Threads started by hand (an
// upload's, the console's) are not stopped. Call it from a thread that
// holds no firmware lock and is none of the firmware's; not exported.
void StopFirmware();

// The scanner thread's extra data: its interface's manager and frame.
struct FLEX_EXTRA_STRUCTURE {
  CommandManager* cmdManager;
  CommandDataFisco* cmdData;
};

// The start-up's globals, constructed in this order.
extern CExecuter OstrelExecuter;                         // the print engine
extern CVyrSerialInterface commPafInterface;             // interface 0's port
extern CEtpSerialInterface commFiscoInterface;           // interface 1's port
extern FillReplyPrinterDevice fillReplyPrinterDeviceFisco;
extern FillReplyPrinterDevice fillReplyPrinterDevicePaf;
extern CommandDataFisco cmdDataFisco;                    // scanner frames
extern CommandDataFisco cmdDataPaf;
extern NonFiscal nf;                                     // the thermal printer
extern CBufferInterface bi;                              // nf's text channel
extern NFInterpreter nfi;                                // nf's escape language
extern FLEX_EXTRA_STRUCTURE pafExtra;
extern FLEX_EXTRA_STRUCTURE fiscoExtra;
// The print-buffer pools: {size, count} rows ending with {0, 0}.
extern const PRN_BUF_CFG prn_buf_cfg[];
// The print-engine task's id; -1 until InitExecuter creates it.
extern int32_t executer_tid;
// The start-up thread's id.
extern TID cmdInterpreter_tid;

// Waits for a printer device this long, at most, in steps of 100 ms.
constexpr unsigned kPrinterDeviceWaitMs = 5000;
// The fiscal-mode settling asks at most this many times.
constexpr int kFiscalModeSettlingCalls = 20;
// The USB volume: tries, and the pause between them.
constexpr int kUsbMountTries = 50;
constexpr unsigned kUsbMountPauseMs = 100;

// Body of "InitCmdInterpreter": runs the start-up sequence once; both
// arguments are ignored. Ends by taking its thread out of the kernel's table.
void InitCmdInterpreter(uintptr_t, uintptr_t);

// The start-up's check of an interface's command areas (0 or 1; others
// change nothing), before the executor or the scanner touch them: areas
// that fail their checksum are taken back as last sealed; areas still
// unsound are restarted, with the internal queue rolled back from its
// backup where that is sound; kept areas mark their reply as one that
// survived a power failure, and their commands forget the ended process.
void CheckCommandAreasAtStart(int iface);

// Starts the print-engine task "Executer" (the engine's mailbox, the
// thermal printer installed as printerDevice), waits up to
// kPrinterDeviceWaitMs for a printer device and gives nf the printing
// priority of the fiscal memory (0 without a register). 0; -17 when the
// task already exists; the kernel's error when it cannot be made; -19 when
// no printer device comes.
int InitExecuter();

// Body of a scanner thread; `extra` is the interface's FLEX_EXTRA_STRUCTURE.
// Opens the interface's channel and scans frames into the dispatcher, with
// a 10 ms pause between scans, until StopFirmware stops it.
void InterpreterSerial(uintptr_t extra, uintptr_t);

// Body of the print-engine task; `executer` is the CExecuter to run. Ends
// when the engine's mailbox cannot be opened, is closed, yields an empty
// message or the task is stopped; the engine's watcher ends with it.
void Executer(uintptr_t executer, uintptr_t);

// Sleeps in steps of 100 ms until printerDevice is set, at most max_ms;
// whether it is.
bool WaitForPrinterDevice(unsigned max_ms);

// What the start-up calls, entry by entry; every entry is set.
struct StartupServices {
  void (*RegisterSearchCommand)();
  int (*StartLogMonitor)();
  int (*IsUsbVolumeMounted)();         // 1 when "tum:0:" is mounted
  void (*UploadFirmwareImage)();       // from the USB volume
  void (*RegisterFDCommands)();
  void (*OpenCryptoChip)();
  int (*SetPafPort)();                 // 0 stops
  int (*SetFiscoPort)();               // 0 stops
  int (*InitPrnBufferManager)();
  int (*StartHashMonitor)();
  int (*AvailableNvramBuffer)();
  void (*InitNvramBuffer)();
  int (*InitLogger)();
  int (*InitModeManager)();
  void (*CheckCryptochipStatus)();
  int (*InitExecuter)();
  int (*CheckFailDateRTC)();
  int (*CheckFiscalMode)();
  // The journal the writer took up, before any command is taken: a damaged
  // or lost one blocks the printer (firmware/journal_at_start.h). Its
  // answer never stops the start-up.
  int (*CheckJournal)();
  // VyrCreateThread, joinable, with a second argument 0.
  int (*CreateThread)(const char* name, int prio, unsigned stack, TID* tid,
                      THREAD_ENTRY_POINT entry, uintptr_t arg);
  void (*PrintByKeyBoard)();
  void (*RegisterExportCommand)();
  THREAD_ENTRY_POINT executor;  // the body of "PafExecuter"; null stops
  THREAD_ENTRY_POINT scanner;   // the body of "PafInterpreter"
};

// The library's table.
const StartupServices& FirmwareStartupServices();
// Installs `services` (null: the library's table again) and returns the
// one it replaces. The table must outlive its installation; install it
// before UserInit.
const StartupServices* SetStartupServices(const StartupServices* services);

#endif  // VELQARA_FIRMWARE_STARTUP_H_
