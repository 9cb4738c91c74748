// Pre-execution checks of the clock: the clock adjustment, with the
// confirmation dialogues of a large jump, and the summer-time change.
//
// The clock adjustment's check also runs on a scratch command inside the
// checks of the Z reduction and of the interventions.
#include <stdint.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscal/check_common.h"
#include "fiscal/check_dialogue.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/clock_bridge.h"
#include "modes/mode_record.h"
#include "printer/printer_device.h"
#include "storage/logger_service.h"

namespace {

constexpr uint32_t kThirtyDays = 2592000;
constexpr uint32_t kOneDay = 86400;
constexpr uint32_t kOneHour = 3600;

// The time of the last command; a day without one takes the time of the
// last journal record (none: the zero time).
RtcAbsoluteTime LastCommandTime(FiscalDataController* fdc) {
  RtcAbsoluteTime last = fdc->Jornada_GetDataUltimoComando();
  if (last.s == 0) {
    last = static_cast<unsigned long>(LastLogMoment(GetLastLogTime()));
  }
  return last;
}

// The device's summer-time state: 0 or 1, negative when it cannot be read.
int DeviceSummerTime() {
  RtcAbsoluteTime probe;
  DEV_BRIDGE_CMD request;
  memset(&request, 0, sizeof(request));
  if (probe.GetSummerTime(&request) < 0) return -1;
  return request.summer_time != 0 ? 1 : 0;
}

// "dd/mm/yyyy hh:mm:ss", then "V" in summer time.
struct DialogueTime {
  DialogueTime(RtcAbsoluteTime time, bool summer) {
    time.ToStrDateTime(text);
    if (summer) strcat(text, "V");
  }
  char text[32] = {};
};

enum class Jump { kThirtyDays, kOneDayAhead, kOneDayBehind };

// Prints the confirmation dialogue of a clock jump and waits for the
// operator: true when confirmed; false, with the cancellation printed and
// ERR_COMANDO_CANCELADO_USUARIO, otherwise (also without a printer).
bool OperatorConfirmsJump(CmdAjustaRelogio& clock, FiscalCheckContext& check, Jump jump,
                          RtcAbsoluteTime now, int now_summer) {
  PrinterDevice* printer = clock.GetPrinterDevice();
  if (printer == nullptr) return check.Refuse(ERR_COMANDO_CANCELADO_USUARIO);
  printer->CenterAlign();
  printer->NewLine(1);
  printer->HorizontalRule();
  printer->NewLine(1);
  switch (jump) {
    case Jump::kThirtyDays:
      printer->Print("%s",
                     "O Rel\xF3gio avan\xE7ou mais de 30 dias em rela\xE7\xE3o ao \xFAltimo "
                     "documento armazenado");
      break;
    case Jump::kOneDayAhead:
      printer->Print("%s", "O rel\xF3gio avan\xE7ou mais de 1 dia em rela\xE7\xE3o\n\xE0 data atual");
      break;
    case Jump::kOneDayBehind:
      printer->Print("%s",
                     "O rel\xF3gio retrocedeu mais de 1 dia em rela\xE7\xE3o\n\xE0 data atual");
      break;
  }
  printer->NewLine(2);
  printer->BoldOn();
  if (jump != Jump::kThirtyDays) {
    printer->Print("Data e hora atual....: %s", DialogueTime(now, now_summer == 1).text);
    printer->NewLine(1);
  }
  printer->Print("Data e hora do ajuste: %s",
                 DialogueTime(clock.m_DataHora, clock.m_bHorarioVerao == 1).text);
  printer->BoldOff();
  printer->NewLine(2);
  printer->Print("%s",
                 "Se o hor\xE1rio estiver correto, pressione a tecla \"Confirma\" 5 vezes para "
                 "aceitar");
  return EndDialogueAndConfirm(printer, jump != Jump::kThirtyDays) ||
         check.Refuse(ERR_COMANDO_CANCELADO_USUARIO);
}

bool ClockAdjustment(CmdAjustaRelogio& clock, FiscalCheckContext& check) {
  RtcAbsoluteTime last = LastCommandTime(check.fdc);
  if (clock.m_DataHora <= last) return check.Refuse(ERR_REL_DH_ANTERIOR_ULT_DOC);
  if (GetFiscalMode() == MODE_MPF) return true;
  if ((clock.m_DataHora - last).s >= kThirtyDays) {
    return OperatorConfirmsJump(clock, check, Jump::kThirtyDays, RtcAbsoluteTime(), 0);
  }
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  bool ahead = clock.m_DataHora > now;
  uint32_t distance = ahead ? (clock.m_DataHora - now).s : (now - clock.m_DataHora).s;
  if (distance < kOneDay) return true;
  int summer = DeviceSummerTime();
  if (summer < 0) return check.Refuse(ERR_REL_ALT_NAO_PERMITIDA);
  return OperatorConfirmsJump(clock, check, ahead ? Jump::kOneDayAhead : Jump::kOneDayBehind,
                              now, summer);
}

bool SummerTimeChange(CmdHorarioVerao& change, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  int summer = DeviceSummerTime();
  if (summer < 0) return check.Refuse(ERR_FALHA_HARDWARE);
  bool entering = change.m_bHorarioVerao != 0;
  if (entering == (summer == 1)) return check.Refuse(ERR_REL_ES_VERAO_NAO_PERMITIDA);
  if ((GetFiscalMode() & (MODE_MO | MODE_MBT)) != 0 &&
      fdc->JornadaUltimaRZ_GetCOOFimJornada() != fdc->Contador_Get(COUNTER_COO)) {
    return check.Refuse(ERR_REL_ES_VERAO_NAO_PERMITIDA);
  }
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  RtcAbsoluteTime shifted = entering ? now + RtcRelativeTime(kOneHour) : now - RtcRelativeTime(kOneHour);
  return shifted > LastCommandTime(fdc) || check.Refuse(ERR_REL_ES_VERAO_NAO_PERMITIDA);
}

}  // namespace

FISCAL_CHECK_RULES(CmdAjustaRelogio, ClockAdjustment)
FISCAL_CHECK_RULES(CmdHorarioVerao, SummerTimeChange)
