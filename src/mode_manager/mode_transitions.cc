// The periodic cause rebuild, the transition step and the entries and exits
// of the special modes.

#include <stdio.h>
#include <string.h>

#include <string>

#include "commands/fiscal_commands_interventions.h"
#include "commands/fiscal_commands_readings.h"
#include "foundation/clock_bridge.h"
#include "mode_manager/mode_manager.h"
#include "mode_manager/mode_queue.h"
#include "mode_manager/operator_panel.h"
#include "mode_manager/sb_version.h"
#include "platform/devices/hardware.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"

namespace {

// Causes that lead to the definitive block from the modes that reach DefinitiveBlockStep.
// MC_MBD_MF_MFD_FULL is the odd one: it first lets queued commands close the day.
constexpr unsigned kMbdCauses =
    MC_MBD_TAMPER | MC_MBD_OF | MC_MBD_MF_MFD_FULL | MC_CRYPTOCHIP_DISABLED;
constexpr unsigned kMbdExtCauses = EMC_MBD_BATTERY | EMC_MBD_TEMPERATURE | EMC_MBD_MODE_CONFIRM;
// Causes after which the MBD entry event is not retried.
constexpr unsigned kMbdNoRetryCauses =
    MC_MBD_DATA_CORRUPTED | MC_MBD_MF_MFD_FULL | MC_MBD_MF_MFD_WRITE_ERROR | MC_CRYPTOCHIP_DISABLED;
// The printer is waited for at most this many steps of 100 ms per tick.
constexpr int kPrinterWaitSteps = 10;
constexpr int kFirstMILModeRegisters = 6;

// Flags of the queued commands (check, fiscal, print, post-print, log,
// reply).
constexpr ModeCommandFlags kPrintAndLog = {0, 1, 1, 0, 1, 0};
constexpr ModeCommandFlags kLogOnly = {0, 1, 0, 0, 1, 0};
constexpr ModeCommandFlags kFiscalOnly = {0, 1, 0, 0, 0, 0};
constexpr ModeCommandFlags kPrintOnly = {0, 1, 1, 0, 0, 0};
constexpr ModeCommandFlags kMILEntry = {0, 1, 1, 1, 1, 0};

// One bridge request: its return value, and its result byte (sign-extended)
// in *result when it succeeded.
int Bridge(uint16_t cmd, int* result) {
  DEV_BRIDGE_CMD request;
  memset(&request, 0, sizeof(request));
  request.cmd = cmd;
  int ret = bridge_command(&request);
  // A failed request also gives 0 here, which callers read as "all well", so the return value has
  // to be checked before the result.
  if (result != nullptr) *result = ret < 0 ? 0 : static_cast<signed char>(request.result);
  return ret;
}

uint8_t SummerFlag() {
  DEV_BRIDGE_CMD request;
  memset(&request, 0, sizeof(request));
  RtcAbsoluteTime now;
  // A clock that cannot be read counts as no summer time.
  return now.GetSummerTime(&request) >= 0 && request.summer_time == 1 ? 1 : 0;
}

uint32_t Now() {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  return now.Seconds();
}

// Nothing is kept of a cleared tamper event.
int ClearTamperEvent(ETamper) { return 0; }

PrinterDevice* WaitForPrinter() {
  PrinterDevice* printer = CurrentPrinterDevice();
  // The wait ends as soon as a device appears and lasts one second at most (10 steps of 100 ms).
  // The answer can still be null, so callers must test it.
  for (int i = 0; i < kPrinterWaitSteps && printer == nullptr; ++i) {
    Sleep(100);
    printer = CurrentPrinterDevice();
  }
  return printer;
}

// The code and short text of the definitive-block notice: the first row
// that the record holds.
struct BlockDescription {
  int code;
  std::string text;
};

// The order of the rows is the priority, not the value of the bits: with ext 0x2001 the write
// table gives "OPEN1", as its 0x2000 row stands before the 0x1 row. count must match the table's
// length.
std::string FirstExtendedText(uint32_t ext, const std::pair<uint32_t, const char*>* rows, int count,
                              const char* none) {
  for (int i = 0; i < count; ++i) {
    if (ext & rows[i].first) return rows[i].second;
  }
  return none;
}

// The tests run from the most to the least preferred text, so a record with both MC_MBD_OF and
// MC_MBD_TAMPER prints "OF". A new cause belongs at the place its priority asks for. The extended
// word refines the write, read and NVRAM errors; without a matching row their general text is
// used.
BlockDescription DescribeBlock(uint32_t causes, uint32_t ext) {
  static const std::pair<uint32_t, const char*> kWrite[] = {
      {0x80, "WR1"}, {0x2000, "OPEN1"}, {0x1, "WR2"}, {0x1000, "OPEN2"}, {0x4, "WDL2"}, {0x8, "WNOB2"}};
  static const std::pair<uint32_t, const char*> kRead[] = {
      {0x100, "RD1"}, {0x200, "MFL1"}, {0x400, "MFDEC1"}, {0x2, "RD2"},
      {0x10, "FDL2"}, {0x20, "RCMD2"}, {0x40, "FICMD2"}};
  static const std::pair<uint32_t, const char*> kNvram[] = {
      {0x10, "NVRAMLD"}, {0x20, "NVRAMCMD"}, {0x40, "NVRAMFISC"}};
  if (causes & MC_MBD_OF) return {ERR_DESCRIPTION_MBD_OF, "OF"};
  if (causes & MC_MBD_TAMPER) return {ERR_DESCRIPTION_MBD_TAMPER, "TMP"};
  if (ext & EMC_MBD_BATTERY) return {ERR_DESCRIPTION_MBD_BATTERY, "BATT"};
  if (ext & EMC_MBD_TEMPERATURE) return {ERR_DESCRIPTION_MBD_TEMPERATURE, "TEMP"};
  if (causes & MC_MBD_DATA_CORRUPTED) return {ERR_DESCRIPTION_MBD_DATA_CORRUPTED, "DATA CORR"};
  if (causes & MC_MBD_COUNTER_UNDERFLOW) return {ERR_DESCRIPTION_MBD_COUNTER_UNDERFLOW, "UNDER"};
  if (causes & MC_MBD_MF_MFD_WRITE_ERROR) {
    return {ERR_DESCRIPTION_MBD_WRITE_ERROR, FirstExtendedText(ext, kWrite, 6, "WR")};
  }
  if (causes & MC_MBD_MF_MFD_READ_ERROR) {
    return {ERR_DESCRIPTION_MBD_READ_ERROR, FirstExtendedText(ext, kRead, 7, "RD")};
  }
  if (causes & MC_MBT_NVRAM_ERROR) {
    return {ERR_DESCRIPTION_MBD_DATA_CORRUPTED, FirstExtendedText(ext, kNvram, 3, "NVRAM")};
  }
  if (causes & MC_MBD_MF_MFD_FULL) return {ERR_DESCRIPTION_MBD_MF_MFD_FULL, "FULL"};
  if (causes & MC_MBD_TIMESTAMP_UNDERFLOW) {
    return {ERR_DESCRIPTION_MBD_TIMESTAMP_UNDERFLOW, "TMST"};
  }
  if (causes & MC_CRYPTOCHIP_DISABLED) return {ERR_DESCRIPTION_MBD_CRYPTOCHIP_DISABLED, "CRYP"};
  return {ERR_DESCRIPTION_MBD_UNKNOWN, "UNK"};
}

// The event's date and time, with "V" in summer time.
std::string EventDate(const ModeManagerDataStruct& record) {
  RtcAbsoluteTime when;
  when = record.m_Date_Event;
  char text[32] = {};
  when.ToStrDateTime(text);
  std::string date(text);
  if (record.m_Summer_Flag_Event == 1) date += "V";
  return date;
}

}  // namespace

// ---- The periodic tick ----

bool ModeManager::TryReadModel() {
  // The executor holds the lock for a whole command and waits on this
  // thread meanwhile: it is never waited for here.
  if (MainManagerTryLock() == 0) return false;
  if (g_FDController.GetFiscalDataModel() == nullptr) g_FDController.Init(nullptr);
  // Once the hash has matched, the flag stays 1 and the hash is not checked here again.
  if (!m_IsFiscalDataOK && g_FDController.CheckFDModelHash() == 1) m_IsFiscalDataOK = 1;
  m_Seen.user = CheckUser();
  m_Seen.document_open = g_FDController.Suporte_ExisteDocumentoAberto(nullptr);
  m_Seen.day = g_FDController.Jornada_GetStatus();
  m_Seen.read = true;
  MainManagerUnLock();
  return true;
}

void ModeManager::SeeBusinessDay(int day) {
  // A day outside the enumeration's range is ignored and the last one seen is kept. m_Seen.read is
  // left alone, as a day by itself is no full reading of the model.
  if (day < JORNADA_STATUS_INVALIDO || day > JORNADA_INICIADA_EMITINDO_REDUCAO_Z) return;
  m_Seen.day = static_cast<JORNADA_STATUS_INDEX>(day);
}

unsigned ModeManager::do_CheckMode() {
  unsigned flags = 0;
  // A busy lock does not stop the check: the picture of the last successful reading is used
  // instead. Until there has been one, the tick collects causes but returns the mode as it is.
  const bool seen = TryReadModel() || m_Seen.read;
  CheckPowerFail();
  if (hardware_there_is_fail()) return MODE_MBT;
  // A record changed without do_Save, or damaged in memory, fails here and is replaced by the
  // newest stored register before a decision rests on it.
  if (do_IsValid() != 1) do_Load();

  if (m_Data.m_Mode == MODE_MPF) {
    if (FactoryChecks(&flags) != 0) return 1;
  } else if (m_Data.m_Mode == MODE_MNI) {
    flags |= m_Seen.user == 1 ? MC_USER_REGISTERED : MC_NO_USER;
  } else if (m_Data.m_Mode == MODE_CMBD && !bCMBD_ErrorChecked) {
    // The memory tests are queued once, at the first check in CMBD after the thread starts, not on
    // each tick.
    do_CheckCmbdErrors();
    bCMBD_ErrorChecked = 1;
  }

  // flags starts from zero on each tick and SetNextMode judges what it is given, so recorded
  // causes that no sensor repeats must be carried over by hand, here and at the end of this
  // method.
  flags |= m_Data.m_Causes & MC_ENTER_MIL_COMMAND;
  // A full memory is reported when no document is open and the internal queue is empty, so the
  // closing Z is not queued in the middle of a document or ahead of commands still waiting.
  if ((Is_MF_Full() || Is_MFD_Full()) && !m_Seen.document_open &&
      cmdPafManager.GetInternalExecCount() == 0) {
    flags |= MC_MBD_MF_MFD_FULL;
  }
  CheckMarkers();
  switch (m_Seen.day) {
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO: flags |= MC_Z_BLOCKED; break;
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO: flags |= MC_WAITING_Z; break;
    default: break;
  }
  // Without a printer device the printer's causes are left out of the tick.
  if (PrinterDevice* device = WaitForPrinter()) {
    PrinterStatus status = device->GetStatus();
    if (status.coverOpen == 1) flags |= MC_COVER_OPEN;
    if (status.paperPresent == 0) flags |= MC_NO_PAPER;
    if (status.cutterError == 1) flags |= MC_CUTTER_ERROR;
    if (status.headOverheat == 1) flags |= MC_HEAD_OVERHEAT;
    if (status.headLowVoltage == 1) flags |= MC_HEAD_LOW_VOLTAGE;
  }
  // PreBlockStep replaces the recorded CMBD bits by those passed in. Without this line the next
  // tick would drop a CMBD cause and end the mode.
  flags |= m_Data.m_Causes & causes_CMBD_Mask;
  flags |= m_Data.m_Causes & (MC_COO_OVERFLOW | MC_FAIL_DATE_RTC);
  // Nothing is decided before the model was read once.
  if (!seen) return m_Data.m_Mode;
  return SetNextMode(flags, 0);
}

// ---- The transition step ----

unsigned ModeManager::SetNextMode(unsigned causes, unsigned ext_causes) {
  // The order of the tests is the priority: factory mode, definitive block, pre-block, technical
  // intervention, MNI, MIL, and last the choice between MBT and MO. The first step that decides
  // returns, so moving one changes which cause wins.
  CheckPowerFail();
  if (hardware_there_is_fail()) return MODE_MBT;
  // An extended word of 0 stands for "as recorded", which lets callers with nothing to say about
  // it pass 0.
  if (ext_causes == 0) ext_causes = m_Data.m_ExtCauses;
  const EFiscalMode mode = m_Data.m_Mode;

  if (mode == MODE_MPF) return FactoryStep(causes);
  if (mode == MODE_MBD) {
    gbMBD_mode.store(1, std::memory_order_relaxed);
    // The flag makes the notice print once. After a regular entry do_EnterMBD(1) has set the retry
    // count to 4, so no entry event is queued here and the notice alone comes out.
    if (!show_mbd_mit_event) {
      if (m_Data.m_Retry_Event <= 3) do_EnterMBD(0);
      show_mbd_mit_event = 1;
      PrintDefinitiveBlockNotice();
    }
    return mode;
  }

  unsigned decided = 0;
  if (DefinitiveBlockStep(causes, ext_causes, &decided)) return decided;
  if (PreBlockStep(causes, ext_causes, &decided)) return decided;

  if (mode == MODE_MIT) return TechnicalInterventionStep(causes);

  if ((causes & MC_MIT_TAMPER) && mode != MODE_MNI) {
    // With the flag at 0, the next step finds MODE_MIT and prints its notice. do_EnterMIT(1) sets
    // the retry count to 0, so that same step also queues the entry event. The cause and the time
    // are recorded before SetMode, whose register is built from the record.
    show_mbd_mit_event = 0;
    SetCauseBits(&m_Data, causes);
    do_Save(0, 0);
    do_EnterMIT(1);
    return SetMode(MODE_MIT);
  }
  if (causes & MC_MIT_TAMPER) ClearTamperEvent(TAMPER_MIT);  // ignored in MNI
  show_mbd_mit_event = 0;

  // MNI is left for MIL when two things meet: UninitialisedStep has queued the entry command
  // (cmd_sent) and the enter-MIL cause has arrived. Until then MNI stays in its own step.
  if (mode == MODE_MNI && !(cmd_sent && (causes & MC_ENTER_MIL_COMMAND))) {
    return UninitialisedStep(causes);
  }

  if (mode == MODE_MIL) return LogicalInterventionStep(causes);

  if (causes & MC_ENTER_MIL_COMMAND) {
    if ((mode == MODE_MO || mode == MODE_MBT) && !(m_Data.m_Causes & MC_ENTER_MIL_COMMAND)) {
      SetCauseBits(&m_Data, MC_ENTER_MIL_COMMAND);
      do_Save(0, 0);
    }
    return SetMode(MODE_MIL);
  }

  // The MBT bits mirror the present causes: a bit that is no longer reported is dropped from the
  // record, and once none is left the mode goes back to MO. The comparison avoids a save on ticks
  // that change nothing.
  const uint32_t mirrored = (m_Data.m_Causes & ~causes_MBT_Mask) | (causes & causes_MBT_Mask);
  if (mirrored != m_Data.m_Causes) {
    PublishCauses(&m_Data, mirrored);
    do_Save(0, 0);
  }
  return SetMode((causes & causes_MBT_Mask) ? MODE_MBT : MODE_MO);
}

unsigned ModeManager::TechnicalInterventionStep(unsigned causes) {
  // The notice reads the CRO counter from the model, so it waits for m_IsFiscalDataOK; until then
  // the flag stays 0 and a later step tries again.
  if (m_IsFiscalDataOK && !show_mbd_mit_event) {
    if (m_Data.m_Retry_Event <= 3) do_EnterMIT(0);
    PrintTechnicalInterventionNotice();
    show_mbd_mit_event = 1;
  }
  if (!(causes & MC_EXIT_MIT_COMMAND)) return SetMode(MODE_MIT);
  ClearCauseBits(&m_Data, static_cast<uint32_t>(MC_MIT_TAMPER));
  // An enter-MIL cause still recorded means that the technical intervention interrupted MIL. The
  // printer then goes back to MIL rather than MO, with the cause turned into exit-MIL and the
  // internal exit command queued.
  if (m_Data.m_Causes & MC_ENTER_MIL_COMMAND) {
    PublishCauses(&m_Data,
                  (m_Data.m_Causes & ~static_cast<uint32_t>(MC_ENTER_MIL_COMMAND)) |
                      MC_EXIT_MIL_COMMAND);
    CmdSaidaMILInterno exit_mil(1);
    QueueModeCommand(&exit_mil, true, false, kLogOnly);
    do_Save(0, 0);
    return SetMode(MODE_MIL);
  }
  do_Save(0, 0);
  return SetMode(MODE_MO);
}

unsigned ModeManager::UninitialisedStep(unsigned causes) {
  if (causes & MC_NO_USER) {
    if (!show_mni_event) {
      PrintMsgNormal("Aten\xE7\xE3o\n\nImpressora em Modo N\xE3o Inicializado ( MNI )");
      show_mni_event = 1;
    }
    SetCauseBits(&m_Data, MC_NO_USER);
    do_Save(0, 0);
    return SetMode(MODE_MNI);
  }
  if (causes & MC_USER_REGISTERED) {
    // The controller is bound and the model loaded under the writers' lock,
    // only tried (the executor waits on this thread while it holds it): a
    // busy lock leaves the step to the next check.
    if (MainManagerTryLock() == 0) return SetMode(MODE_MNI);
    g_FDController.Init(nullptr);
    g_FDController.LoadMF();
    MainManagerUnLock();
    // The MIT sensor must accept its re-trigger before the user is recorded and MIL prepared; a
    // refusal keeps MNI and the next check tries again.
    if (do_ReTrigger() == 0) return SetMode(MODE_MNI);
    RtcAbsoluteTime now;
    if (now.GetCurrentDateTime() == 1) {
      CheckPowerFail("SetNextMode");
      PublishCauses(&m_Data, (m_Data.m_Causes | MC_USER_REGISTERED) &
                                 ~static_cast<uint32_t>(MC_NO_USER));
      do_Save(0, 0);
      // The entry command is queued once. The mode does not change here: SetNextMode moves on to
      // MIL when the enter-MIL cause comes in with cmd_sent set.
      if (!cmd_sent) {
        CmdEntradaMILInterno enter_mil(1, 0, nullptr, nullptr);
        enter_mil.Reinit_CMD_List_MIL();
        QueueModeCommand(&enter_mil, true, true, kMILEntry);
        cmd_sent = 1;
      }
    }
    return SetMode(MODE_MNI);
  }
  g_OpTime = 0;
  return SetMode(MODE_MNI);
}

unsigned ModeManager::LogicalInterventionStep(unsigned causes) {
  EErrorType error = ERR_NO_ERROR;
  // An open document marks the notice as shown, so it is not printed into that document.
  if (m_IsFiscalDataOK && g_FDController.Suporte_ExisteDocumentoAberto(&error)) {
    show_mil_event = 1;
  }
  if (!show_mil_event && !(causes & MC_MIT_TAMPER)) {
    show_mil_event = 1;
    PrintMsgNormal("Aten\xE7\xE3o\n\nImpressora em Modo de Interven\xE7\xE3o L\xF3gica ( MIL )");
  }
  if (!(causes & MC_EXIT_MIL_COMMAND)) return MODE_MIL;
  ClearCauseBits(&m_Data, static_cast<uint32_t>(MC_ENTER_MIL_COMMAND | MC_EXIT_MIL_COMMAND));
  do_Save(0, 0);
  if (g_FDController.Mode_MFGetRegistersCount() <= kFirstMILModeRegisters) {
    g_OpTime = g_FDController.Jornada_GetDataUltimoComando();
  }
  // Cleared on the way out so that the next stay in MIL prints its notice again.
  show_mil_event = 0;
  return SetMode(MODE_MO);
}

// The factory mode is left through gates taken in order: clock, serial number, cryptochip, then
// keys, hardware flags and sensors. A closed gate returns at once, and the next call starts again
// from the first, so each gate must stand being repeated.
unsigned ModeManager::FactoryStep(unsigned causes) {
  const EFiscalMode mode = m_Data.m_Mode;
  if ((causes | m_Data.m_Causes) & MC_RTC_NOT_INITIALIZED) {
    if (!status_mpf_phase2 || CheckConfigManufacture() != 0) return 1;
    if (!show_mpf_event) {
      // The notice flag is set after the sensor reset has worked; a failed request leaves it 0 and
      // the reset is tried again on the next call.
      if (Bridge(BRIDGE_CMD_SENSORS_RESET, nullptr) < 0) return mode;
      show_mpf_event = 1;
      PrintMsgNormal("Aten\xE7\xE3o => Favor ajustar o rel\xF3gio");
    }
    if (!(m_Data.m_Causes & MC_RTC_NOT_INITIALIZED)) {
      SetCauseBits(&m_Data, MC_RTC_NOT_INITIALIZED);
      do_Save(0, 0);
    }
    return mode;
  }
  for (unsigned held : {static_cast<unsigned>(MC_NO_SERIAL),
                        static_cast<unsigned>(MC_CRYPTOCHIP_DISABLED)}) {
    if (causes & held) {
      if (!(m_Data.m_Causes & held)) {
        SetCauseBits(&m_Data, held);
        do_Save(0, 0);
      }
      return mode;
    }
  }
  // A bit still in the record holds the mode even when this call's causes no longer bring it.
  if (m_Data.m_Causes & (MC_NO_SERIAL | MC_CRYPTOCHIP_DISABLED)) return mode;
  // The order counts, because the first failure skips the rest: the sensors are armed and MNI is
  // entered after the key and the flags are written.
  if (do_WritePublicKey() == 0 || do_WriteHardwareFlags() == 0 || do_EnterMNI() != 1) {
    return m_Data.m_Mode;
  }
  FiscalDataController first_registers;
  first_registers.Init(nullptr);
  first_registers.LoadMF();
  first_registers.CodGT_MFStore();
  first_registers.Moeda_MFStore();
  // do_EnterMNI has already made the change, so this call merely returns the mode.
  return SetMode(MODE_MNI);
}

// Answers 1 with *mode set when it has decided, and 0 with *mode untouched to let SetNextMode go
// on. It runs ahead of PreBlockStep, which may clear the extended causes tested here.
int ModeManager::DefinitiveBlockStep(unsigned causes, unsigned ext_causes, unsigned* mode) {
  const bool confirmed = (m_Data.m_ExtCauses & EMC_MBD_MODE_CONFIRM) != 0;
  if (!(causes & kMbdCauses) && !(ext_causes & kMbdExtCauses) && !confirmed) return 0;
  PrinterDevice* printer = CurrentPrinterDevice();
  if (confirmed && printer != nullptr) printer->ClearLedCmbdState();
  // Without a full memory the block is immediate. The causes, and then the event time from
  // do_EnterMBD(1), are in the record before SetMode, so the entering register is built with both.
  if (!(causes & MC_MBD_MF_MFD_FULL)) {
    SetCauseBits(&m_Data, causes);
    SetExtCauseBits(&m_Data, ext_causes);
    do_Save(0, 0);
    do_EnterMBD(1);
    SetMode(MODE_MBD);
    CheckCryptochipStatus();
    *mode = static_cast<unsigned>(m_Data.m_Mode);
    return 1;
  }
  if (m_Data.m_Causes & MC_MBD_MF_MFD_FULL) return 0;  // already on its way: go on
  // A full memory still has to close the day, so commands are queued in the order they must run:
  // exit from MIL or MIT if in one, the last Z, then the entry to MBD. From MIL that makes three
  // commands. The mode itself stays as it is until the entry takes effect.
  if (m_Data.m_Mode == MODE_MIL) {
    CmdSaidaMILInterno exit_mil(0);
    QueueModeCommand(&exit_mil, true, true, kPrintAndLog);
  } else if (m_Data.m_Mode == MODE_MIT) {
    CmdSaidaMITInterno exit_mit(0);
    QueueModeCommand(&exit_mit, true, true, kPrintAndLog);
  }
  CmdReducaoZ last_z;
  QueueModeCommand(&last_z, false, true, kPrintAndLog);
  CmdEntradaMBDInterno enter_mbd(0);
  QueueModeCommand(&enter_mbd, true, true, kLogOnly);
  // Recording the full cause is what keeps the next call from queuing the same commands again.
  SetCauseBits(&m_Data, causes);
  SetExtCauseBits(&m_Data, ext_causes);
  do_Save(0, 0);
  do_EnterMBD(1);
  CheckCryptochipStatus();
  *mode = static_cast<unsigned>(m_Data.m_Mode);
  return 1;
}

int ModeManager::PreBlockStep(unsigned causes, unsigned ext_causes, unsigned* mode) {
  // Bits under the masks are taken from the arguments, both set and cleared; the others keep their
  // recorded value.
  const uint32_t new_causes = (m_Data.m_Causes & ~causes_CMBD_Mask) | (causes & causes_CMBD_Mask);
  const uint32_t new_ext =
      (m_Data.m_ExtCauses & ~ext_causes_CMBD_Mask) | (ext_causes & ext_causes_CMBD_Mask);
  if (new_causes != m_Data.m_Causes || new_ext != m_Data.m_ExtCauses) {
    PublishCauses(&m_Data, new_causes);
    PublishExtCauses(&m_Data, new_ext);
    do_Save(0, 0);
  }
  PrinterDevice* device = CurrentPrinterDevice();
  if (causes & causes_CMBD_Mask) {
    if (device != nullptr) {
      device->SetLedCmbdState();
      PrinterStatus status = device->GetStatus();
      // The operator confirms the definitive block with the cover open, paper present and a key
      // count of 4. That sets EMC_MBD_MODE_CONFIRM, which DefinitiveBlockStep acts on at the next
      // call. The step is skipped when the keyboard cannot be taken, and once taken it is released
      // whatever the count.
      if (status.coverOpen == 1 && status.paperPresent == 1 &&
          device->TakeKeyboardOwnership() == 0) {
        device->SetKeyboardBeepTime(0);
        if (GetKeyCount(0, 4, 10) == 4) {
          SetExtCauseBits(&m_Data, EMC_MBD_MODE_CONFIRM);
          do_Save(0, 0);
        }
        device->SetKeyboardBeepTime(-1);
        device->ReleaseKeyboard();
      }
    }
    *mode = SetMode(MODE_CMBD);
    return 1;
  }
  if (device != nullptr) device->ClearLedCmbdState();
  // With no pre-block cause left the whole extended word is cleared, not just the bits under the
  // mask.
  PublishExtCauses(&m_Data, 0);
  do_Save(0, 0);
  return 0;
}

void ModeManager::PrintDefinitiveBlockNotice() {
  BlockDescription block = DescribeBlock(m_Data.m_Causes, m_Data.m_ExtCauses);
  char error[64];
  snprintf(error, sizeof(error), "\n   (%d) %s", block.code, block.text.c_str());
  PrintMsgExpand(" IMPRESSORA EM  MODO  DE\n  BLOQUEIO  DEFINITIVO", EventDate(m_Data).c_str(), error);
}

void ModeManager::PrintTechnicalInterventionNotice() {
  char counter[32];
  // A counter of 7 prints as 007.
  snprintf(counter, sizeof(counter), "\n    CRO: %03d", g_FDController.Contador_Get(COUNTER_CRO));
  // The literal is split because a hex escape takes as many hex digits as follow: the C of "CNICA"
  // would otherwise become part of \xC9.
  PrintMsgExpand("     IMPRESSORA EM\n INTERVEN\xC7\xC3O  T\xC9" "CNICA", EventDate(m_Data).c_str(),
                 counter);
}

// ---- Memory tests, sensors and the special modes ----

void ModeManager::do_CheckCmbdErrors() {
  if (GetFiscalMode() != MODE_CMBD) return;
  const uint32_t ext = GetExtendedFlagFiscalMode();
  struct Test {
    uint32_t bits;
    int memory;
    int action;
  } const kTests[] = {
      // A record written short or wrong is a journal write error too: its
      // test is the one that can lift the block once the volume takes a
      // whole record again (a full volume given room, say).
      {EMC_CMBD_MFD_WRITE_ERROR | EMC_CMBD_MFD_OPEN_FILE_ERROR | EMC_CMBD_MFD_WRONG_DATA_LOGGED |
           EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED,
       2, 2},
      {EMC_CMBD_MFD_READ_ERROR, 2, 1},
      {EMC_CMBD_FD_LOAD_ERROR | EMC_CMBD_FD_RECOVER_CMD_ERROR | EMC_CMBD_FD_FISCAL_CMD_ERROR, 3, 0},
      {EMC_CMBD_MF_WRITE_ERROR | EMC_CMBD_MF_OPEN_FILE_ERROR, 1, 2},
      {EMC_CMBD_MF_READ_ERROR | EMC_CMBD_MF_LOAD_DATA_ERROR | EMC_CMBD_MF_DECOMPRESS_ERROR, 1, 1},
  };
  // Each matching row queues its own test, so a journal write error together with a journal read
  // error gives two commands, in table order.
  for (const Test& test : kTests) {
    if (!(ext & test.bits)) continue;
    CmdTestMfMfdReadWrite command(test.memory, test.action);
    QueueModeCommand(&command, false, false, kLogOnly);
  }
  SealUnlessExecuting(0);
}

int ModeManager::GetTamperState() {
  // During an upload, or when the bridge fails, the state reads as 0, no event; a later check asks
  // again.
  if (g_flagUploadSb == 1) return 0;
  int state = 0;
  if (Bridge(BRIDGE_CMD_TAMPER_STATE, &state) < 0) return 0;
  return state;
}

void ModeManager::do_CheckTamper() {
  const int state = GetTamperState();
  if (state & kTamperMBDMask) {
    unsigned cause = 0;
    unsigned ext = 0;
    // One cause is chosen although several bits may be set: state 0x44 gives MC_MBD_TAMPER, as
    // 0x04 is tested first. Either cause or ext stays 0, so the test of recorded below depends on
    // the one that was chosen.
    if (state & 0x04) {
      cause = MC_MBD_TAMPER;
    } else if (state & 0x40) {
      cause = MC_MBD_OF;
    } else if (state & 0x20) {
      ext = EMC_MBD_BATTERY;
    } else {
      ext = EMC_MBD_TEMPERATURE;
    }
    const bool recorded = (m_Data.m_Causes & cause) != 0 || (m_Data.m_ExtCauses & ext) != 0;
    if (m_Data.m_Mode != MODE_MBD || !recorded) SetNextMode(cause, ext);
    return;
  }
  if (state & kTamperMIT) {
    // A sensor that stays open reports again on each check; an event already recorded in MIT or
    // MBD does not start the transition anew.
    const bool held = (m_Data.m_Mode == MODE_MIT || m_Data.m_Mode == MODE_MBD) &&
                      (m_Data.m_Causes & MC_MIT_TAMPER);
    if (!held) SetNextMode(MC_MIT_TAMPER, 0);
  }
}

void ModeManager::RecordEventTime(uint32_t seconds) {
  // The two fields change without a new checksum, so the caller must follow with do_Save.
  m_Data.m_Date_Event = seconds;
  m_Data.m_Summer_Flag_Event = SummerFlag();
}

void ModeManager::do_EnterMBD(int breg) {
  // With breg 1 the entry itself is recorded: time stamped and the retry count at 4, which rules
  // out further events. Other values queue the entry event and count the try, so a count of 2
  // becomes 3.
  if (breg == 1) {
    m_Data.m_Retry_Event = 4;
    RecordEventTime(Now());
    do_Save(0, 0);
    ClearTamperEvent(TAMPER_MBD);
    ClearTamperEvent(TAMPER_MIT);
    return;
  }
  if (m_Data.m_Retry_Event > 3 || (m_Data.m_Causes & kMbdNoRetryCauses)) {
    m_Data.m_Retry_Event = 4;
  } else {
    ++m_Data.m_Retry_Event;
    CmdEntradaMBD event(0, CMD_INTERNO);
    QueueModeCommand(&event, false, true, kFiscalOnly);
  }
  do_Save(0, 0);
}

void ModeManager::do_EnterMIT(int breg) {
  CheckPowerFail();
  if (breg == 1) {
    // The reverse of do_EnterMBD(1): the count starts at 0, so that do_EnterMIT(0) may queue the
    // event up to four times before it reaches 4.
    m_Data.m_Retry_Event = 0;
    DEV_BRIDGE_CMD clock;
    memset(&clock, 0, sizeof(clock));
    clock.cmd = BRIDGE_CMD_GET_CLOCK;
    // The bridge's clock is preferred; the RTC reading stands in when the request fails.
    RecordEventTime(bridge_command(&clock) >= 0 ? clock.sec : Now());
    do_Save(0, 0);
    ClearTamperEvent(TAMPER_MIT);
    return;
  }
  if (m_Data.m_Retry_Event > 3) {
    m_Data.m_Retry_Event = 4;
  } else {
    ++m_Data.m_Retry_Event;
    CmdEntradaMIT event(0, CMD_INTERNO);
    QueueModeCommand(&event, false, true, kFiscalOnly);
  }
  do_Save(0, 0);
}

int ModeManager::do_EnterMNI() {
  if (Bridge(BRIDGE_CMD_SENSORS_INIT, nullptr) < 0) return 0;
  static const uint16_t kEvents[] = {BRIDGE_CMD_EVENT_MIT, BRIDGE_CMD_EVENT_MBD,
                                     BRIDGE_CMD_EVENT_BATTERY, BRIDGE_CMD_EVENT_TEMPERATURE};
  static const uint16_t kRearms[] = {BRIDGE_CMD_REARM_MBD, BRIDGE_CMD_REARM_BATTERY,
                                     BRIDGE_CMD_REARM_TEMPERATURE};
  int index = 0;
  int result = 0;
  // Both loops stop at the first sensor that does not answer 0, and index keeps its place in
  // kSensors, counted from 1. The second loop starts at 2 because MIT has no entry in kRearms: a
  // battery result of 1 there gives index 3 and the text "Bateria: Fraca".
  for (int i = 0; i < 4 && result == 0; ++i) {
    index = i + 1;
    if (Bridge(kEvents[i], &result) < 0) return 0;
  }
  if (result == 0) {
    for (int i = 0; i < 3 && result == 0; ++i) {
      index = i + 2;
      if (Bridge(kRearms[i], &result) < 0) {
        // Some sensors may already be armed again at this point, so they are initialised once more
        // before giving up.
        Bridge(BRIDGE_CMD_SENSORS_INIT, nullptr);
        return 0;
      }
    }
  }
  if (result == 0) {
    for (unsigned bit : {static_cast<unsigned>(MC_MPF_TAMPER_NOT_INITIALIZED),
                         static_cast<unsigned>(MC_MPF_PHASE2)}) {
      if (m_Data.m_Causes & bit) {
        ClearCauseBits(&m_Data, bit);
        do_Save(0, 0);
      }
    }
    InitSbVersionVerification();
    SetMode(MODE_MNI);
    return 1;
  }
  static const char* const kSensors[] = {"MIT: ", "MBD: ", "Bateria: ", "Temperatura: "};
  std::string message = std::string("ATENCAO => Tamper ") + kSensors[index - 1];
  if (result == 1) {
    message += index <= 2 ? "Aberto" : index == 3 ? "Fraca" : "est\xE1 baixa (viola\xE7\xE3o)";
  } else if (result == 4) {
    message += "Ocorreu evento";
  } else {
    message += "Falha no status";
  }
  if (!show_tamper_event) {
    show_tamper_event = 1;
    PrintMsgNormal(message.c_str());
  }
  return 0;
}

int ModeManager::do_EnterMIL(unsigned Timeout) {
  if (m_RecoveryBlocked) return 1;
  // The limit is stored first so that the register SetMode writes on entering MIL is built with
  // it.
  m_Data.m_Timeout_MIL_MIT = Timeout;
  do_Save(0, 0);
  SetNextMode(MC_ENTER_MIL_COMMAND, 0);
  if (m_Data.m_Mode != MODE_MIL) return 0;
  g_OpTime = 0;
  return 1;
}

int ModeManager::do_ExitMIL() {
  if (m_RecoveryBlocked) return 1;
  // The other recorded causes are passed along, so that leaving MIL does not drop them. If one of
  // them decides on another mode, that also counts as having left.
  SetNextMode((m_Data.m_Causes & ~static_cast<uint32_t>(MC_ENTER_MIL_COMMAND)) | MC_EXIT_MIL_COMMAND,
              0);
  if (m_Data.m_Mode == MODE_MIL) return 0;
  m_Data.m_Timeout_MIL_MIT = 0;
  do_Save(0, 0);
  return 1;
}

int ModeManager::do_ExitMIT() {
  if (m_RecoveryBlocked) return 1;
  // The sensor is re-triggered before the exit; while it refuses, the printer stays in MIT and the
  // answer is 0.
  if (do_ReTrigger() == 0) return 0;
  SetNextMode(MC_EXIT_MIT_COMMAND, 0);
  return m_Data.m_Mode == MODE_MO || m_Data.m_Mode == MODE_MIL ? 1 : 0;
}

int ModeManager::do_ReTrigger() {
  if (m_Data.m_Mode == MODE_MBD) return 0;
  int result = 0;
  int ret = Bridge(BRIDGE_CMD_RETRIGGER_MIT, &result);
  // Bridge gives a result of 0 when it fails, which would read as success here; the negative
  // return takes its place and leads to the status-failure text.
  if (ret < 0) result = ret;
  if (result == 0) return 1;
  PrintMsgNormal(result == 1 ? "ATENCAO => Tamper MIT: Aberto"
                             : "ATENCAO => Tamper MIT: Falha no status");
  return 0;
}

void ModeManager::do_CheckTimeoutMIL() {
  // The limit is a moment on the clock in seconds, not a duration, and 0 means none. Since the
  // tick looks once in 300, the exit can come about five minutes late at the default period. It is
  // queued as a command; the mode does not change here.
  if (m_Data.m_Mode != MODE_MIL || m_Data.m_Timeout_MIL_MIT == 0) return;
  if (Now() < m_Data.m_Timeout_MIL_MIT) return;
  CmdSaidaMIL exit_mil(0, CMD_INTERNO);
  QueueModeCommand(&exit_mil, false, true, kPrintOnly);
}

unsigned ModeManager::do_SetCause(unsigned cause, unsigned value, unsigned ext_cause) {
  // The whole recorded word goes along with the new bit, because the steps that mirror a mask into
  // the record need to see the causes that stay.
  if (value != 0) return SetNextMode(m_Data.m_Causes | cause, m_Data.m_ExtCauses | ext_cause);
  return SetNextMode(m_Data.m_Causes & ~cause, m_Data.m_ExtCauses & ~ext_cause);
}

unsigned ModeManager::do_SetExtCause(unsigned ext_cause, unsigned value) {
  unsigned ext = value != 0 ? (m_Data.m_ExtCauses | ext_cause) : (m_Data.m_ExtCauses & ~ext_cause);
  return SetNextMode(m_Data.m_Causes, ext);
}

int ModeManager::do_SetEntradaMBD() {
  m_Data.m_Retry_Event = 4;
  // This goes to MBD without SetNextMode. The time is recorded before SetMode, so the entering
  // register is built with it.
  do_EnterMBD(1);
  SetMode(MODE_MBD);
  return 1;
}

int ModeManager::do_SetEntradaMIT() {
  // A count of 4 stops TechnicalInterventionStep from queuing the entry event again; the mode is
  // not touched.
  m_Data.m_Retry_Event = 4;
  do_Save(0, 0);
  return 1;
}

int ModeManager::do_SetMPFPhase2() {
  CheckPowerFail();
  // The bit stays in the record until do_EnterMNI has armed the sensors and clears it.
  SetCauseBits(&m_Data, MC_MPF_PHASE2);
  do_Save(0, 0);
  return 0;
}
