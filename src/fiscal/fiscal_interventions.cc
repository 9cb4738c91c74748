// Fiscal effects of the clock and the fiscal day: the clock setting, summer
// time, the internal fiscal-day changes and the restart of the operating
// time. A replayed clock command only records the summer-time setting in
// the model; the clock, the clock chip and the mode manager are reached on
// the live road only.
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscal/fiscal_common.h"
#include "fiscal/live_clock.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/stand_ins/mode_manager.h"

namespace {

// An hour of summer time.
constexpr uint32_t kSummerTimeShift = 3600;

// Starts a new fiscal day with its day totals and per-day counters cleared.
void StartFiscalDay(FiscalDataController* controller, RtcAbsoluteTime start,
                    bool movement_enabled) {
  controller->Cupom_InitCupom();
  controller->SetFlag(FLAG_PERMITE_CCD, 0);
  controller->BaseFormasdePagamento_Zera();
  if (movement_enabled) controller->Jornada_IniciaJornada(start);
  controller->Contador_Zera(COUNTER_CFC);
  controller->Contador_Zera(COUNTER_CDC);
  controller->Contador_Zera(COUNTER_NCN);
  controller->BaseRelGerencial_ZeraContadoresCER();
  if (movement_enabled) {
    controller->Jornada_Habilita_MovimentoFiscal(start);
  } else {
    controller->Jornada_IniciaJornada(start);
  }
}

}  // namespace

BOOL CmdAjustaRelogio::Fiscal() {
  if (IsLive(m_eInstanceType)) {
    const LiveClockOps& clock = LiveClock();
    if (clock.SetTime(m_DataHora.s) != 0) {
      m_eError = ERR_FALHA_HARDWARE;
      return 0;
    }
    DEV_BRIDGE_CMD request;
    memset(&request, 0, sizeof(request));
    request.cmd = BRIDGE_CMD_UPDATE_CLOCK_CHIP;
    if (clock.BridgeCommand(&request) != 0) {
      m_eError = ERR_FALHA_HARDWARE;
      return 0;
    }
    memset(&request, 0, sizeof(request));
    request.cmd = BRIDGE_CMD_SET_SUMMER_TIME;
    request.summer_time = m_bHorarioVerao == 1 ? 1 : 0;
    if (clock.BridgeCommand(&request) != 0) {
      m_eError = ERR_FALHA_HARDWARE;
      return 0;
    }
    clock.ClearFailDateRTC();
    m_eError = ERR_NO_ERROR;
  }
  FDController->Conf_SetHorarioVerao(m_bHorarioVerao);
  return 1;
}

BOOL CmdHorarioVerao::Fiscal() {
  if (!IsLive(m_eInstanceType)) {
    FDController->Conf_SetHorarioVerao(isHorarioVerao());
    return 1;
  }
  // The clock moves one hour forward into summer time, back out of it.
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  RtcAbsoluteTime shifted =
      isHorarioVerao() == 1 ? now + RtcRelativeTime(kSummerTimeShift) : now - RtcRelativeTime(kSummerTimeShift);
  CmdAjustaRelogio clock;
  clock.SetFDController(FDController);
  clock.SetDataHora(shifted, isHorarioVerao());
  clock.SetInstanceType(m_eInstanceType);
  BOOL done = clock.FiscalCheck() != 0 && clock.Fiscal() != 0;
  if (done) clock.Free();
  clock.Destroy();
  if (!done) {
    m_eError = ERR_REL_ES_VERAO_NAO_PERMITIDA;
    return 0;
  }
  return 1;
}

// The model refuses a transition its day status does not allow; the step
// does not look at its answers.
BOOL CmdAlteraStatusJornada::Fiscal() {
  FiscalDataController* fdc = FDController;
  switch (m_iStatusJornada) {
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO:
      StartFiscalDay(fdc, m_dtExecStart, false);
      return 1;
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO:
      StartFiscalDay(fdc, m_dtExecStart, true);
      return 1;
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO:
      fdc->Jornada_Bloqueia_MovimentoFiscal(m_dtExecStart);
      return 1;
    case JORNADA_INICIADA_EMITINDO_REDUCAO_Z:
      fdc->Jornada_AguardaRtd(m_dtExecStart);
      return 1;
    case JORNADA_STATUS_INVALIDO:
      FiscalDataController::FiscalDataControlerLogicalError(
          "CmdAlteraStatusJornada com JORNADA_STATUS_INVALIDO");
      return 0;
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO:
      FiscalDataController::FiscalDataControlerLogicalError(
          "CmdAlteraStatusJornada com JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO");
      return 0;
    case JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO:
      FiscalDataController::FiscalDataControlerLogicalError(
          "RZ com JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO");
      return 0;
    default:
      return 0;
  }
}

BOOL CmdSetaTempoOperacional::Fiscal() {
  if (FDController->Jornada_GetStatus() == JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO) {
    m_eError = ERR_RZ;
    m_eErrorDetailed = ERR_Z_BLOCKED;
    return 0;
  }
  // During the first logical intervention after initialisation the count is
  // left alone.
  if (FirstMIL() == 0) {
    FDController->Jornada_SetTempoOperacional(m_Timestamp);
    m_eError = ERR_NO_ERROR;
  }
  return 1;
}
