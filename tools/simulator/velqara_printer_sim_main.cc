// velqara-printer-sim: the printer's firmware running on this host.
//
//   velqara-printer-sim DIR [--off] [--fast]
//
// Keeps the printer in DIR (made when missing): its non-volatile memory
// nvram.bin, fiscal memory mf.img, journal volume mfd/, USB volume usb/,
// serial flash spiflash.bin, chip keys keys/ and sample_key.txt, and the
// paper roll paper.txt. The host port is DIR/ttyECF; DIR/control takes the
// control requests (simulator/printer_simulator.h) until "quit". The
// printer is powered on at start unless --off. With --fast the firmware's
// tasks find each other without the printer's pause (a day's commands take
// milliseconds instead of a second each).
//
// At each power-on, as the printer's platform does at boot, the fiscal
// memory's volume is mounted before UserInit runs; a printer whose fiscal
// memory is still empty is first programmed as a shop's printer is before
// its first business day, dated by the printer's clock, put in operation
// and its business day begun; that set-up reaches the fiscal memory whole
// or, when the power goes in the middle, is made again at the next power-on.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/programmed_printer.h"
#include "firmware/fiscal_data_recovery.h"
#include "firmware/main_manager.h"
#include "firmware/startup.h"
#include "firmware/usb_export.h"
#include "fiscal/modes/mode_manager.h"
#include "modes/mode_record.h"
#include "platform/kernel.h"
#include "platform/mffs.h"
#include "storage/mf_manager.h"
#include "simulator/printer_simulator.h"
#include "simulator/simulator_devices.h"

namespace {

bool g_fast = false;

void RegisterFiscalDataCommand() { RegisterFDCommands(); }
void RegisterExportCommand() { RegisterCommand("export", export_cmd, "Export files"); }

bool FiscalMemoryEmpty() {
  mffs_DIR* root = mffs_opendir("/");
  if (root == nullptr) return true;
  const bool empty = mffs_readdir(root) == nullptr;
  mffs_closedir(root);
  return empty;
}

// The firmware of one power-on.
int PowerOn() {
  // A message to another task looks its mailbox up with a pause after each
  // scan; with --fast a millisecond keeps a day's commands quick.
  if (g_fast) velqara::SetThreadLookupSleepMs(1);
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
    // Fiscalised, in operation, its first business day begun.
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
  services.executor = MainManager;
  services.RegisterFDCommands = RegisterFiscalDataCommand;
  services.RegisterExportCommand = RegisterExportCommand;
  SetStartupServices(&services);
  return UserInit();
}

}  // namespace

int main(int argc, char** argv) {
  bool off = false;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--off") == 0) {
      off = true;
    } else if (strcmp(argv[i], "--fast") == 0) {
      g_fast = true;
    } else {
      argc = 0;
    }
  }
  if (argc < 2) {
    fprintf(stderr, "usage: velqara-printer-sim DIR [--off] [--fast]\n");
    return 2;
  }
  velqara_sim::PrinterSimulator simulator(argv[1], PowerOn);
  std::string error;
  if (!simulator.Start(&error)) {
    fprintf(stderr, "velqara-printer-sim: %s\n", error.c_str());
    return 1;
  }
  printf("non-volatile memory %s; port %s/ttyECF; control %s/control\n",
         simulator.nonvolatile_state().c_str(), argv[1], argv[1]);
  fflush(stdout);
  if (!off) printf("%s\n", simulator.Handle("power on").c_str());
  fflush(stdout);
  return simulator.Serve();
}
