/*
 * Moves the fiscal business day from one status to the next. An idle turn enters at CheckJornada,
 * which settles the document-quota cause first and then lets CheckJornadaStatus read the day's
 * status from the fiscal model. Each status case compares dates with one `now` and mostly answers
 * by queueing an internal command, so the new status shows up at a later turn, once that command
 * has run. The flags AutoLMFPrinted and g_bPrintStatusJornadaUmaVez carry progress between turns,
 * so that repeated turns do not repeat a reading or a notice. ChecaFechamentoCCDGerencial is a
 * separate entry with its own locking.
 */
#include "firmware/business_day.h"

#include <stdio.h>
#include <string.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "firmware/executor_locks.h"
#include "live_services/waiting_rtd_command.h"
#include "firmware/power_fail.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "modes/mode_record.h"
#include "modes/mode_requests.h"
#include "platform/devices/hardware.h"
#include "platform/services/firmware_services.h"
#include "platform/services/nvram_config.h"

char DataUltimoMvmto[7];
uint32_t DataUltimoMvmto_CS = 0;
int32_t AutoLMFPrinted = 0;
int32_t g_bPrintStatusJornadaUmaVez = 1;

namespace {

uint32_t DataUltimoMvmtoChecksum() {
  uint32_t cs = 0xFFFFFFFFu;
  // The cast keeps a byte of 0x80 or above from being sign-extended where char is signed. "202403"
  // with its NUL sums to 299, giving 0xFFFFFFFF + 299 = 298 after the wrap. A zeroed buffer gives
  // 0xFFFFFFFF, so the initial checksum of 0 does not match it until the month or the checksum is
  // first written.
  for (char c : DataUltimoMvmto) cs += static_cast<unsigned char>(c);
  return cs;
}


}  // namespace

void Update_DataUltimoMvmto_CS() { DataUltimoMvmto_CS = DataUltimoMvmtoChecksum(); }

int Check_DataUltimoMvmto_CS() { return DataUltimoMvmto_CS == DataUltimoMvmtoChecksum() ? 1 : 0; }

void SetDataUltimoMvmto(RtcAbsoluteTime when) {
  RtcCalendar cal;
  cal = when;
  char text[16];
  // The two moduli hold the text to six characters, which the fixed copy below relies on: March
  // 2024 gives "202403".
  snprintf(text, sizeof(text), "%04u%02u", static_cast<unsigned>(cal.year % 10000u),
           static_cast<unsigned>(cal.month % 100u));
  memcpy(DataUltimoMvmto, text, 6);
  DataUltimoMvmto[6] = '\0';
  // Comes last because the sum covers the NUL as well as the digits.
  Update_DataUltimoMvmto_CS();
}

int MonthlyReadingRange(const unsigned char* mes_ano, RtcAbsoluteTime* from, RtcAbsoluteTime* to) {
  if (mes_ano == nullptr || from == nullptr || to == nullptr) return 0;
  long value = 0;
  int digits = 0;
  while (digits < 8 && mes_ano[digits] >= '0' && mes_ano[digits] <= '9') {
    value = value * 10 + (mes_ano[digits] - '0');
    ++digits;
  }
  // Exactly six digits and then a NUL: "2024031" counts seven digits and is refused, and "202403x"
  // stops at six but fails on the byte after them.
  if (digits != 6 || (digits < 8 && mes_ano[digits] != '\0')) return 0;
  // 202402 splits into 2024 and 2, so the range ends on 29 February; 202400 and 202413 fail the
  // month test.
  const long year = value / 100;
  const long month = value % 100;
  if (month < 1 || month > 12 || year < 1970 || year > 2105) return 0;
  const unsigned last = static_cast<unsigned>(RtcDaysInMonth(static_cast<int>(month),
                                                             static_cast<int>(year)));
  RtcCalendar cal;
  cal.setDate(1, 0, static_cast<unsigned char>(month), static_cast<unsigned short>(year));
  // setTime takes seconds, minutes, hours: this is 00:00:01, and the later call is 23:59:59.
  cal.setTime(1, 0, 0);
  *from = cal;
  cal.setDate(static_cast<unsigned char>(last), 0, static_cast<unsigned char>(month),
              static_cast<unsigned short>(year));
  cal.setTime(59, 59, 23);
  *to = cal;
  return 1;
}

namespace {

RtcAbsoluteTime Now() {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  return now;
}

// The calendar day of `day` at hh:mm:ss.
RtcAbsoluteTime AtTimeOfDay(RtcAbsoluteTime day, unsigned char h, unsigned char m,
                            unsigned char sec) {
  RtcCalendar cal;
  cal = day;
  cal.setTime(sec, m, h);
  RtcAbsoluteTime at;
  at = cal;
  return at;
}

bool CauseSet(uint32_t cause) { return (RecordedCauses() & cause) != 0; }

// Appends the internal command with the execution flags (fiscal check,
// fiscal, print, post-print fiscal, log, fill reply); reports `full_text`
// when no slot is free.
template <class C>
int QueueInternal(CommandManager* manager, C* cmd, const int (&flags)[6], const char* full_text) {
  cmd->SetExecStart(Now());
  cmd->SetExecutionFlags(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]);
  // C is the concrete command class, so sizeof covers its own fields; through a base pointer it
  // would give the base's size.
  if (manager->AppendCmdToInternalExecQueue(cmd, sizeof(*cmd)) == 1) return 1;
  FiscalDataController::FiscalDataControlerLogicalError(full_text);
  return 0;
}

// Runs the fiscal check, the fiscal step, the print and the log. kFiscalOnly keeps just the fiscal
// step and the log, for a command with nothing to print.
constexpr int kFullRun[6] = {1, 1, 1, 0, 1, 0};
constexpr int kFiscalOnly[6] = {0, 1, 0, 0, 1, 0};
const char kNoSlotJornada[] = "SEM COMANDO INTERNO DISPONIVEL PARA A JORNADA";

int QueueStatusChange(CommandManager* manager, JORNADA_STATUS_INDEX status) {
  CmdAlteraStatusJornada change;
  change.SetStatusJornada(status);
  change.InitCheck(nullptr);
  return QueueInternal(manager, &change, kFullRun, kNoSlotJornada);
}

// A month change takes two steps in separate calls. With "202403" stored and April begun, the
// first call queues March's reading and sets AutoLMFPrinted; a later call that still sees the old
// month finds the flag set and queues the storing of the new one. Once the months agree the flag
// returns to 0, ready for the next change.
int MonthlyCheck(CommandManager* manager, RtcAbsoluteTime now) {
  RtcCalendar cal;
  cal = now;
  char current[8] = {};
  snprintf(current, sizeof(current), "%04u%02u", static_cast<unsigned>(cal.year % 10000u),
           static_cast<unsigned>(cal.month % 100u));
  // With a failed configuration hash the stored month is not compared at all: no command is
  // queued, and the last movement's month is set from `now`.
  if (nvramConfig.CheckHash() != 1) {
    CheckPowerFail("CheckJornada");
    SetDataUltimoMvmto(now);
    return 0;
  }
  unsigned char stored[8] = {};
  nvramConfig.GetMesAnoAtual(stored);
  // The seventh byte must be the terminator, so six matching digits with something after them
  // still count as a change.
  const bool changed = memcmp(stored, current, 6) != 0 || stored[6] != '\0';
  if (!changed || CauseSet(MC_COO_OVERFLOW)) {
    if (AutoLMFPrinted == 1) AutoLMFPrinted = 0;
    return 0;
  }
  RtcAbsoluteTime from, to;
  // An empty or malformed stored month has no range to read; it falls through to the storing below
  // instead of holding it up.
  if (stored[0] != '\0' && AutoLMFPrinted == 0 && MonthlyReadingRange(stored, &from, &to) == 1) {
    CmdLeituraMF reading(IMPRESSAO, ANALITICO, DATA, from, to, -1, -1);
    if (QueueInternal(manager, &reading, kFullRun, kNoSlotJornada) != 1) return 0;
    // Set only after the reading got its slot, so a full queue leaves the flag at 0 and the
    // reading is tried again.
    AutoLMFPrinted = 1;
    return 1;
  }
  CmdAtualizaMesAnoAtual store;
  return QueueInternal(manager, &store, kFiscalOnly,
                       "SEM COMANDO INTERNO DISPONIVEL PARA CmdAtualizaMesAnoAtual");
}

}  // namespace

CooOverflowChange CooOverflowChangeDue(FiscalDataController* controller) {
  const int mode = GetFiscalMode();
  if (controller == nullptr || mode == MODE_MBD || mode == MODE_MPF) return kCooOverflowKept;
  const int status = controller->Jornada_GetStatus();
  if (status < 1 || status > 4) return kCooOverflowKept;
  EErrorType error = ERR_NO_ERROR;
  if (controller->Suporte_ExisteDocumentoAberto(&error) != 0) return kCooOverflowKept;
  // The digest is proved only when a change is due: the idle turn asks
  // many times a second, and the answer is the same.
  const bool reached = controller->Contador_QtMaximaDocAtingida() == 1;
  // A change is due only when quota and cause disagree: reached with the cause clear sets it, not
  // reached with the cause set clears it.
  if (reached == CauseSet(MC_COO_OVERFLOW) || controller->CheckFDModelHash() != 1) {
    return kCooOverflowKept;
  }
  return reached ? kCooOverflowSet : kCooOverflowCleared;
}

void ApplyCooOverflowChange(CooOverflowChange change) {
  if (change == kCooOverflowSet) SetCooOverflow();
  if (change == kCooOverflowCleared) ClearCooOverflow();
}

void UpdateCOO_OverflowStatus(FiscalDataController* controller) {
  ApplyCooOverflowChange(CooOverflowChangeDue(controller));
}

int CheckJornada(FiscalDataController* controller, CommandManager* manager) {
  return CheckJornada(controller, manager, Now());
}

int CheckJornada(FiscalDataController* controller, CommandManager* manager, RtcAbsoluteTime now) {
  if (controller == nullptr || manager == nullptr) return 0;
  if (GetFiscalMode() == MODE_MBD || CauseSet(MC_FAIL_DATE_RTC) || hardware_there_is_fail())
    return 0;
  CooOverflowChange change;
  {
    // The inner block exists to release both guards at its end. MainManagerGuard comes before
    // FiscalDataGuard wherever both are taken here; reversing the order in one place could
    // deadlock two threads.
    MainManagerGuard executor;
    FiscalDataGuard model;
    change = CooOverflowChangeDue(controller);
  }
  // Asked with no lock held: the mode manager serves the request only
  // between its own checks, which take the fiscal-data lock.
  ApplyCooOverflowChange(change);
  // The model may have changed while the locks were free, so CheckJornadaStatus reads the status
  // afresh and takes nothing over from the first block.
  MainManagerGuard executor;
  FiscalDataGuard model;
  return CheckJornadaStatus(controller, manager, now);
}

int CheckJornadaStatus(FiscalDataController* controller, CommandManager* manager) {
  return CheckJornadaStatus(controller, manager, Now());
}

int CheckJornadaStatus(FiscalDataController* controller, CommandManager* manager,
                       RtcAbsoluteTime now) {
  switch (controller->Jornada_GetStatus()) {
    case JORNADA_STATUS_INVALIDO: {
      const int mode = GetFiscalMode();
      if ((mode != MODE_MPF && mode != MODE_MNI) || CauseSet(MC_RTC_NOT_INITIALIZED) ||
          controller->CheckFDModelHashIfChanged() != 1)
        return 0;
      // Makes MonthlyCheck skip the reading and go straight to storing the month when the first
      // day starts.
      AutoLMFPrinted = 1;
      CheckPowerFail("CheckJornada");
      SetDataUltimoMvmto(now);
      return QueueStatusChange(manager, JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
    }
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO: {
      const RtcAbsoluteTime end = AtTimeOfDay(controller->Jornada_GetDataInicioJornada(), 23, 59, 59);
      // The block lasts through the day it began: at 23:59:59 it still holds, at 00:00:00 of the
      // next day it is lifted.
      if (!(end < now)) {
        PrintJornadaStatusOnce(controller, manager, 0);
        return 0;
      }
      const int queued =
          QueueStatusChange(manager, JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
      // Passing 1 prints nothing and only uses up the notice, which no longer applies once the day
      // leaves the blocked status. A failed queueing keeps the chance.
      if (queued == 1) PrintJornadaStatusOnce(controller, manager, 1);
      return queued;
    }
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO:
      return MonthlyCheck(manager, now);
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO: {
      RtcAbsoluteTime end = AtTimeOfDay(controller->Jornada_GetDataMovimento(), 2, 0, 0);
      // 02:00 on the movement's date plus 86400 seconds: a movement of 5 March is blocked from
      // 02:00:01 on 6 March, unless a Z reduction is already waiting in the internal queue.
      end = static_cast<unsigned long>(end.Seconds()) + 86400ul;
      if (!(end < now) || manager->FindInternalExecCommand(CMD_REDUCAO_Z) >= 0) return 0;
      const int queued =
          QueueStatusChange(manager, JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO);
      // The queued command has its print flag set and prints the notice itself, so the chance is
      // used up here to avoid a second copy from the POS_BLOQUEADO case.
      if (queued == 1) PrintJornadaStatusOnce(controller, manager, 1);
      return queued;
    }
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO:
      PrintJornadaStatusOnce(controller, manager, 0);
      return 0;
    case JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO: {
      const RtcAbsoluteTime start = controller->Jornada_GetDataInicioJornada();
      CheckPowerFail("CheckJornada");
      // The month comes from the start of the day that ended, not from `now`: a day begun on 31
      // March and closed on 1 April leaves March recorded.
      SetDataUltimoMvmto(start);
      AutoLMFPrinted = 0;
      CmdInternoAbrirNovoMovimento(controller, manager, g_bRZReturningFromPowerFail);
      // The deferred notice has been queued once; a later opening in the
      // same run must not journal it again.
      g_bRZReturningFromPowerFail = 0;
      g_bPrintStatusJornadaUmaVez = 1;
      return 1;
    }
    case JORNADA_INICIADA_EMITINDO_REDUCAO_Z: {
      const uint32_t limit = controller->Jornada_GetDataUltimoComando().Seconds() +
                             WaitingRtdCommand::getTimeoutRtdSeconds();
      // Strictly later than the limit: with a last command at second 1000 and a timeout of 60, the
      // print is queued from second 1061.
      if (!(limit < now.Seconds())) return 0;
      CmdImprimeRTDnaRedZ rtd(nullptr, 0);
      return QueueInternal(manager, &rtd, kFullRun,
                           "SEM COMANDO INTERNO DISPONIVEL PARA IMPRIMIR RTD");
    }
    default:
      return 0;
  }
}

void PrintJornadaStatusOnce(FiscalDataController* controller, CommandManager* manager,
                            int t_bDontPrint) {
  const int mode = GetFiscalMode();
  if (t_bDontPrint == 1 || mode == MODE_MBD || mode == MODE_MPF) g_bPrintStatusJornadaUmaVez = 0;
  if (g_bPrintStatusJornadaUmaVez == 0 || controller == nullptr ||
      controller->CheckFDModelHashIfChanged() != 1)
    return;
  const JORNADA_STATUS_INDEX status = controller->Jornada_GetStatus();
  if (status == JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO ||
      status == JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO) {
    // Printed directly rather than queued, so the printer, manager and controller are set by hand.
    // It is given the current status, and only its Print step runs, so the day's status does not
    // change.
    CmdAlteraStatusJornada notice;
    notice.SetDefaultPrinterDevice();
    notice.SetCmdManager(manager);
    notice.SetFDController(controller);
    notice.SetInstanceType(IT_EXEC_NORMAL);
    notice.SetStatusJornada(status);
    notice.Print();
  }
  // Spent in other statuses too, so a call outside the two blocked ones loses the notice until a
  // new movement opens.
  g_bPrintStatusJornadaUmaVez = 0;
}

void ChecaFechamentoCCDGerencial(int iInterface, FiscalDataController* controller,
                                 CommandManager* manager) {
  if (controller == nullptr || manager == nullptr) return;
  // The pause flag is tested first, so a paused timer is not even asked whether the closing is
  // due.
  if (g_iCCD_RG_TimerPauseFlag != 0 || controller->TimeManagerCcdRg_CheckRgCcdAndCloseForced() == 0 ||
      CauseSet(MC_FAIL_DATE_RTC) || hardware_there_is_fail())
    return;
  CmdFechaCCDGerencial closing(CMD_INTERNO);
  closing.SetaAcionamentoGuilhotina(nvramConfig.GetPaperCutType() != 2 ? 1 : 0);
  closing.SetExecEnd(Now());
  closing.SetFDController(controller);
  closing.SetExecStart(Now());
  closing.SetExecutionFlags(1, 1, 1, 0, 1, 0);
  manager->AppendCmdToInternalExecQueue(&closing, sizeof(closing));
  Update_Commands_CS(iInterface);
  // The queue's backup holds the closing before the watch is stopped: a
  // resume rolls the internal queue back to its backup, and a closing
  // missing there while the stopped watch is sealed would never be queued
  // again, leaving the voucher or report open.
  BackupFilasComandosInternos(iInterface, manager);
  CheckPowerFail("ChecaFechamentoCCDGerencial");
  MainManagerGuard executor;
  FiscalDataGuard model;
  controller->TimeManagerCcdRg_StopCheck();
  // Must follow the stop: the digest and the backup have to cover the stopped watch, or the model
  // would no longer match its digest.
  controller->UpdateFDModelHash_AndBackupFiscalData();
}
