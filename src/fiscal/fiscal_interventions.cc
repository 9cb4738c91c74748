// Fiscal effects of the clock and the fiscal day: the clock setting, summer
// time, the internal fiscal-day changes and the restart of the operating
// time. A replayed clock command only records the summer-time setting in
// the model; the clock, the clock chip and the mode manager are reached on
// the live road only.
#include <string.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "fiscal/fiscal_common.h"
#include "fiscal/mil_report.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "mode_manager/live_clock.h"
#include "modes/mode_requests.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/nvram_config.h"
#include "platform/services/signature.h"
#include "printer/printer_device.h"
#include "storage/mf_registers.h"

namespace {

// The current printer (read once) can print; has paper.
bool PrinterCanPrint() {
  PrinterDevice* printer = CurrentPrinterDevice();
  return printer != nullptr && printer->CanPrint();
}
bool PrinterHasPaper() {
  // Without a current printer the answer is false, just as without paper. CmdSaidaMIL then skips
  // its report but still queues the exit.
  PrinterDevice* printer = CurrentPrinterDevice();
  return printer != nullptr && printer->GetStatus().paperPresent == 1;
}

// An hour of summer time.
constexpr uint32_t kSummerTimeShift = 3600;

// Starts a new fiscal day with its day totals and per-day counters cleared.
void StartFiscalDay(FiscalDataController* controller, RtcAbsoluteTime start,
                    bool movement_enabled) REQUIRES(main_manager_lock) {
  controller->Cupom_InitCupom();
  controller->SetFlag(FLAG_PERMITE_CCD, 0);
  controller->BaseFormasdePagamento_Zera();
  // The order differs by branch. When movement is to be enabled, the day starts before the
  // counters are cleared, and the movement is enabled as the last step. Otherwise the day only
  // starts, after everything is cleared. Both calls take the same start time.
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

// On the live road the system clock is set first, then the clock chip, then the bridge's summer
// time. The first step to fail returns ERR_FALHA_HARDWARE at once, so the model's summer-time
// setting changes only after all three have succeeded.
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
    // The same request struct serves both bridge commands, so it is zeroed again to keep fields of
    // the first out of the second.
    memset(&request, 0, sizeof(request));
    request.cmd = BRIDGE_CMD_SET_SUMMER_TIME;
    // The bridge receives strictly 1 or 0, so a value other than 1 counts as off. The model below
    // is given the value as it came.
    request.summer_time = m_bHorarioVerao == 1 ? 1 : 0;
    if (clock.BridgeCommand(&request) != 0) {
      m_eError = ERR_FALHA_HARDWARE;
      return 0;
    }
    clock.ClearFailDateRTC();
    m_eError = ERR_NO_ERROR;
  }
  // Both roads meet here. This is the only step a replay performs, and it leaves m_eError
  // untouched.
  FDController->Conf_SetHorarioVerao(m_bHorarioVerao);
  return 1;
}

// Replayed, only the model's setting changes. Live, a local CmdAjustaRelogio is run directly,
// without going through the internal queue, so the clock, the chip and the model follow the same
// steps as an ordinary clock setting.
BOOL CmdHorarioVerao::Fiscal() {
  if (!IsLive(m_eInstanceType)) {
    FDController->Conf_SetHorarioVerao(isHorarioVerao());
    return 1;
  }
  // The clock moves one hour forward into summer time, back out of it.
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  // The shift is 3600 seconds from the current time: at 10:00:00, entering summer time gives
  // 11:00:00 and leaving it gives 09:00:00.
  RtcAbsoluteTime shifted =
      isHorarioVerao() == 1 ? now + RtcRelativeTime(kSummerTimeShift) : now - RtcRelativeTime(kSummerTimeShift);
  CmdAjustaRelogio clock;
  clock.SetFDController(FDController);
  clock.SetDataHora(shifted, isHorarioVerao());
  clock.SetInstanceType(m_eInstanceType);
  // The check must pass before the effect runs; the && keeps the clock untouched when it refuses.
  // Free is called only after success, Destroy in both cases. Whatever error the inner command
  // met, the caller sees ERR_REL_ES_VERAO_NAO_PERMITIDA.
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
  // The requested status selects the transition, and m_dtExecStart is the time given to the model,
  // so a replay uses the command's own time and not the current one. Both statuses that start a
  // day go through StartFiscalDay and therefore clear the day's totals.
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
    // This status and the next two cannot be requested through this command: they are reported as
    // logical errors and fail. A status without a case fails without that report.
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
  // A day started with its movement still blocked refuses the restart: the general error is ERR_RZ
  // and the detailed one tells that the Z is the cause.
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

// ---- Interventions ----
//
// The external intervention commands work on the live road only, where
// they queue the internal commands that close open documents, print and
// change the mode; replayed they only report success. The internal ones
// count CRO and COO and pause the operating time on every road.

namespace {

// Free internal slots the MIL entry and exit need beyond what they queue.
constexpr int kMinFreeSlotsMIL = 5;
// The report buffer of the MIL exit.
constexpr int kMilReportBufferSize = 8192;

// The guillotine of an internal report close is activated unless the
// configured cut is disabled.
BOOL CutActivated() { return nvramConfig.GetPaperCutType() != 2 ? 1 : 0; }

// Queues the clock setting an intervention asks for.
BOOL QueueClockSetting(CommandManager* manager, FiscalDataController* fdc, RtcAbsoluteTime when,
                       BOOL summer) {
  CmdAjustaRelogio clock;
  clock.SetFDController(fdc);
  clock.SetDataHora(when, summer);
  return QueueInternal(manager, &clock, 0, 1, 1, 0, 1, 0);
}

// Queues the cancellation of the receipt in progress.
BOOL QueueReceiptCancel(CommandManager* manager, FiscalDataController* fdc) {
  CmdCancelaCupomFiscalNfEmEmissao cancel(CMD_INTERNO, CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO, -1);
  cancel.SetFDController(fdc);
  return QueueInternal(manager, &cancel, 0, 1, 1, 0, 1, 0);
}

// Queues the close of the open voucher or management report.
BOOL QueueReportClose(CommandManager* manager, FiscalDataController* fdc) {
  CmdFechaCCDGerencial close(CMD_INTERNO);
  close.SetFDController(fdc);
  close.SetaAcionamentoGuilhotina(CutActivated());
  return QueueInternal(manager, &close, 0, 1, 1, 0, 1, 0);
}

}  // namespace

// Live, this command changes no counter or mode itself. It queues, in this order, the clock
// setting, the cancellation or close of an open document, the pending RTD or a Z reduction, the
// day change and finally CmdEntradaMILInterno, each only where needed except the last. A new step
// must keep the entry at the end, so that it follows the documents it depends on.
BOOL CmdEntradaMIL::Fiscal() {
  if (!IsLive(m_eInstanceType)) {
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  CommandManager* manager = m_CmdManager;
  FiscalDataController* fdc = FDController;
  // With the MC_MBT_NVRAM_ERROR flag set, the clock setting, the open document and the reduction
  // are all passed over; only the day change, if needed, and the entry are queued.
  if ((GetFlagFiscalMode() & MC_MBT_NVRAM_ERROR) == 0) {
    // At most five commands are queued from here on: clock, cancel or close, RTD or Z, day change
    // and entry. Checking for five free slots first avoids stopping halfway; each queueing is
    // still checked on its own.
    if (manager == nullptr || manager->GetInternalFreeCount() < kMinFreeSlotsMIL) {
      m_eError = ERR_CMD_INTERNO;
      return 0;
    }
    if (m_bAtualiza_DataHora == 1 && !QueueClockSetting(manager, fdc, m_DataHora, m_bHorarioVerao)) {
      m_eError = ERR_CMD_INTERNO;
      return 0;
    }
    // With the MC_COO_OVERFLOW flag set, the command succeeds here with at most the clock setting
    // queued. No document is closed, and no entry is queued.
    if ((GetFlagFiscalMode() & MC_COO_OVERFLOW) != 0) {
      m_eError = ERR_NO_ERROR;
      return 1;
    }
    EErrorType open = ERR_NO_ERROR;
    if (fdc->Suporte_ExisteDocumentoAberto(&open)) {
      // Starts as success because the kind of open document arrives as an error code, and a code
      // in neither group below needs nothing queued.
      BOOL queued = 1;
      if (open == ERR_CF_CF_ABERTO || open == ERR_CF_CNF_ABERTO) {
        queued = QueueReceiptCancel(manager, fdc);
      } else if (open == ERR_CF_GERENCIAL_ABERTO || open == ERR_CF_CDC_ABERTO ||
                 open == ERR_CF_EST_CDC_ABERTO) {
        queued = QueueReportClose(manager, fdc);
      }
      if (!queued) {
        m_eError = ERR_CMD_INTERNO;
        return 0;
      }
    }
    // A day already waiting for its RTD gets that document and no second reduction. Otherwise a Z
    // is queued only when the total is above zero and the printer can print; if either is missing,
    // the entry goes on without one.
    if (fdc->Jornada_GetStatus() == JORNADA_INICIADA_EMITINDO_REDUCAO_Z) {
      CmdImprimeRTDnaRedZ rtd(nullptr, 0);
      rtd.SetFDController(fdc);
      RtcAbsoluteTime now;
      now.GetCurrentDateTime();
      rtd.SetExecStart(now);
      if (!QueueInternal(manager, &rtd, 1, 1, 1, 0, 1, 0)) {
        FiscalDataController::FiscalDataControlerLogicalError(
            "SEM COMANDO INTERNO DISPONIVEL PARA IMPRIMIR RTD");
        return 0;
      }
    } else if (fdc->Totalizador_GetVB(0) > Financial() && PrinterCanPrint()) {
      CmdReducaoZ z(RtcAbsoluteTime(), 0, CMD_INTERNO);
      z.SetFDController(fdc);
      if (!QueueInternal(manager, &z, 1, 1, 1, 0, 1, 0)) {
        m_eError = ERR_CMD_INTERNO;
        return 0;
      }
    }
  }
  // The queued day change ends in StartFiscalDay, which clears totals and counters, so it is left
  // out when the day already has this status.
  if (FDController->Jornada_GetStatus() != JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO) {
    CmdAlteraStatusJornada day;
    day.SetFDController(FDController);
    day.InitCheck(nullptr);
    day.SetStatusJornada(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
    if (!QueueInternal(manager, &day, 1, 1, 0, 0, 1, 0)) {
      m_eError = ERR_CMD_INTERNO;
      return 0;
    }
  }
  CmdEntradaMILInterno entry(m_iCmdSeq, m_DataHora_Timeout.s, m_VersaoSB, m_cAssinaturaDigital);
  entry.SetFDController(FDController);
  entry.InitCheck(nullptr);
  if (!QueueInternal(manager, &entry, 0, 1, 1, 0, 1, 1)) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  // Cleared only after the entry is queued, so the error returns above leave the reply flag as
  // they found it.
  m_bDoFillReply = 0;
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdEntradaMILInterno::Fiscal() {
  FiscalDataController* fdc = FDController;
  const RtcAbsoluteTime t = m_dtExecStart;
  // Plain replay updates the model alone: no mode change, no command list, no fiscal-memory
  // record, no signature. The counter, flag and operating-time steps here repeat those of the
  // longer path below; a change to one must be made in the other, or a replayed model would differ
  // from the live one.
  if (!KeepsLiveBookkeeping(m_eInstanceType)) {
    fdc->Contador_Incrementa(COUNTER_CRO, 1);
    fdc->Contador_Incrementa(COUNTER_COO, 1);
    fdc->SetFlag(FLAG_PERMITE_CCD, 0);
    fdc->Jornada_SetTempoOperacional(t);
    fdc->Jornada_SetInicioPausaTempoOperacional(t);
    fdc->SetTipoUltimoDocumentoImpresso(TD_LEITURA_X);
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  ClearZBlocked();
  fdc->Contador_Incrementa(COUNTER_CRO, 1);
  fdc->Contador_Incrementa(COUNTER_COO, 1);
  // Only the live road writes the register; a recovery passes through without writing it again.
  // Both counters are already raised at this point, and a result of 0 ends the entry before the
  // mode changes.
  if (IsLive(m_eInstanceType) && fdc->Intervencoes_MFStore(MF_MIL, t) == 0) {
    m_eError = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  RtcAbsoluteTime timeout;
  timeout.s = m_Timeout;
  if (EnterMIL(timeout) != 1) {
    m_eError = ERR_ENTRAR_MIL;
    return 0;
  }
  // Only a recovery rebuilds the command list, from the signature the command carries; an empty
  // signature gives a zeroed list. On the live road the list is kept as it stands.
  if (m_eInstanceType == IT_RECOVER_MFD) {
    if (m_cAssinaturaDigital[0] != 0) {
      CSignature::Manufacturer_MIL_CMD_List(
          reinterpret_cast<const unsigned char*>(m_cAssinaturaDigital), &nvram_MIL_CMD_List);
    } else {
      memset(&nvram_MIL_CMD_List, 0, sizeof(nvram_MIL_CMD_List));
    }
  }
  SetSbVersionRecord(m_VersaoSB);
  nvram_MIL_CMD_List.Valid = 1;
  // Computed after the list is filled and Valid is set, so any later change to the list needs a
  // new checksum.
  nvram_MIL_CMD_List.Checksum = MILListChecksum(nvram_MIL_CMD_List);
  fdc->SetFlag(FLAG_PERMITE_CCD, 0);
  fdc->Jornada_SetTempoOperacional(t);
  fdc->Jornada_SetInicioPausaTempoOperacional(t);
  fdc->InfoMFD_RefreshPercentualLivreMFD();
  m_bSizedDoc = 1;
  m_eError = ERR_NO_ERROR;
  if (IsLive(m_eInstanceType)) AssinaDocumento(RtcAbsoluteTime(), Financial());
  return 1;
}

// Live, the exit prints its report through queued commands: open, one line command for each piece
// of text, close, then CmdSaidaMILInterno. Without paper only the last is queued, so a lack of
// paper does not prevent leaving the mode.
BOOL CmdSaidaMIL::Fiscal() {
  if (!IsLive(m_eInstanceType)) {
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  CommandManager* manager = m_CmdManager;
  FiscalDataController* fdc = FDController;
  // This minimum does not take the report's length into account; the number of pieces is known
  // only later, so every queueing below has its own check.
  if (manager == nullptr || manager->GetInternalFreeCount() < kMinFreeSlotsMIL) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  if (PrinterHasPaper()) {
    CmdAbreGerencial open(1);
    open.SetFDController(fdc);
    if (!QueueInternal(manager, &open, 0, 1, 1, 0, 1, 0)) {
      m_eError = ERR_CMD_INTERNO;
      return 0;
    }
    PRN_BUFFER* buffer = AllocatePrnBuffer(kMilReportBufferSize);
    // The allocation can fail in two ways: no buffer at all, or a buffer without data, which still
    // has to be released.
    if (buffer == nullptr || buffer->m_Data == nullptr) {
      if (buffer != nullptr) ReleasePrnBuffer(buffer);
      m_bDoFillReply = 1;
      m_eError = ERR_CMD_INTERNO;
      return 0;
    }
    char* text = buffer->m_Data;
    memset(text, 0, kMilReportBufferSize);
    RtcAbsoluteTime now;
    now.GetCurrentDateTime();
    const int length = MontaRelatorioMIL(fdc, now.s, text, kMilReportBufferSize);
    // The longest text printed is 8191 bytes, which leaves room for a closing zero in the
    // 8192-byte buffer. A longer one is left out, and the report is still closed.
    if (length <= kMilReportBufferSize - 1) {
      for (int piece = 0; piece < MilReportPieces(length); ++piece) {
        // One byte longer than a piece and zeroed, so that even a full piece ends in a zero.
        char part[kMilReportPieceSize + 1] = {};
        const int offset = piece * kMilReportPieceSize;
        // The last piece takes only what remains: with a length ten bytes over two full pieces,
        // piece 2 starts after both and copies 10 bytes.
        const int n = length - offset < kMilReportPieceSize ? length - offset : kMilReportPieceSize;
        memcpy(part, text + offset, static_cast<size_t>(n));
        CmdImprimeCCDGerencial line(CMD_INTERNO, part);
        line.SetFDController(fdc);
        if (!QueueInternal(manager, &line, 0, 1, 1, 0, 1, 0)) {
          ReleasePrnBuffer(buffer);
          m_bDoFillReply = 1;
          m_eError = ERR_CMD_INTERNO;
          return 0;
        }
      }
    }
    ReleasePrnBuffer(buffer);
    if (!QueueReportClose(manager, fdc)) {
      m_eError = ERR_CMD_INTERNO;
      return 0;
    }
  }
  m_bDoFillReply = 0;
  CmdSaidaMILInterno exit(m_iCmdSeq);
  exit.SetFDController(fdc);
  exit.InitCheck(nullptr);
  if (!QueueInternal(manager, &exit, 0, 1, 1, 0, 1, 1)) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdSaidaMILInterno::Fiscal() {
  FiscalDataController* fdc = FDController;
  const RtcAbsoluteTime t = m_dtExecStart;
  if (!KeepsLiveBookkeeping(m_eInstanceType)) {
    fdc->Contador_Incrementa(COUNTER_COO, 1);
    fdc->Jornada_SetFimPausaTempoOperacional(t);
  } else {
    // The mode is left first, so a failed ExitMIL returns with the COO not counted and the pause
    // still running. With m_DoExitMIL other than 1, the bookkeeping is done without calling
    // ExitMIL.
    if (m_DoExitMIL == 1 && ExitMIL() != 1) {
      m_eError = ERR_SAIR_MIL;
      return 0;
    }
    // Zeroing the list also drops the Valid mark that the entry set.
    memset(&nvram_MIL_CMD_List, 0, sizeof(nvram_MIL_CMD_List));
    fdc->Contador_Incrementa(COUNTER_COO, 1);
    fdc->Jornada_SetFimPausaTempoOperacional(t);
    fdc->InfoMFD_RefreshPercentualLivreMFD();
    m_bSizedDoc = 1;
  }
  m_eError = ERR_NO_ERROR;
  if (IsLive(m_eInstanceType)) AssinaDocumento(RtcAbsoluteTime(), Financial());
  return 1;
}

BOOL CmdEntradaMIT::Fiscal() {
  if (!IsLive(m_eInstanceType)) {
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  CmdEntradaMITInterno entry(m_iCmdSeq);
  entry.SetFDController(FDController);
  entry.InitCheck(nullptr);
  // The null test must stay first, since the next operand uses the manager. One free slot is
  // enough because only the entry is queued.
  if (m_CmdManager == nullptr || m_CmdManager->GetInternalFreeCount() == 0 ||
      !QueueInternal(m_CmdManager, &entry, 0, 1, 0, 0, 1, 0)) {
    m_bDoFillReply = 1;
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdEntradaMBD::Fiscal() {
  if (!IsLive(m_eInstanceType)) {
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  CmdEntradaMBDInterno entry(m_iCmdSeq);
  entry.SetFDController(FDController);
  entry.InitCheck(nullptr);
  if (m_CmdManager == nullptr || m_CmdManager->GetInternalFreeCount() == 0 ||
      !QueueInternal(m_CmdManager, &entry, 0, 1, 0, 0, 1, 0)) {
    // If the internal command cannot be queued, the mode request is made directly, so the entry
    // does not depend on a free slot. The command still reports ERR_CMD_INTERNO. CmdEntradaMIT has
    // no such fallback.
    SetEntradaMBD();
    m_bDoFillReply = 1;
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdEntradaMITInterno::Fiscal() {
  SetEntradaMIT();
  // The pause begins here, but no counter moves: for this mode CRO and COO are both counted at the
  // exit, in CmdSaidaMITInterno.
  FDController->Jornada_SetInicioPausaTempoOperacional(m_dtExecStart);
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdEntradaMBDInterno::Fiscal() {
  // Unlike the MIT entry, this one leaves the operating time running.
  SetEntradaMBD();
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdSaidaMIT::Fiscal() {
  if (!IsLive(m_eInstanceType)) {
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  CommandManager* manager = m_CmdManager;
  // Two free slots are needed before anything is queued, because the receipt cancellation may come
  // ahead of the other commands.
  if (manager == nullptr || manager->GetInternalFreeCount() <= 1) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  const CURRENT_CUPOM_STATUS status = FDController->Cupom_GetStatusCupomAtual();
  if (status != 0 && status != 6 && status != 7 && status != 8 &&
      !QueueReceiptCancel(manager, FDController)) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  // The free slots are counted again because the cancellation may have used one. If it takes one
  // slot, an exit that cancels a receipt needs six free at the start, and one that does not needs
  // five.
  if (manager->GetInternalFreeCount() < kMinFreeSlotsMIL) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  if (m_bAtualiza_DataHora == 1 &&
      !QueueClockSetting(manager, FDController, m_DataHora, m_bHorarioVerao)) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  CmdSaidaMITInterno exit(m_iCmdSeq);
  exit.SetFDController(FDController);
  exit.InitCheck(nullptr);
  if (!QueueInternal(manager, &exit, 0, 1, 1, 0, 1, 1)) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  m_bDoFillReply = 0;
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdSaidaMITInterno::Fiscal() {
  FiscalDataController* fdc = FDController;
  const RtcAbsoluteTime t = m_dtExecStart;
  // The mode is left before anything is counted, so a failure changes no counter. Plain replay
  // skips ExitMIT through the && and only updates the model.
  if (KeepsLiveBookkeeping(m_eInstanceType) && ExitMIT() != 1) {
    m_eError = ERR_SAIR_MIT;
    return 0;
  }
  fdc->Contador_Incrementa(COUNTER_COO, 1);
  fdc->Contador_Incrementa(COUNTER_CRO, 1);
  // As at the MIL entry, the register is written on the live road only, with both counters already
  // raised. A failed write returns before the operating-time pause is ended.
  if (IsLive(m_eInstanceType) && fdc->Intervencoes_MFStore(MF_MIT, t) == 0) {
    m_eError = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  fdc->Jornada_SetFimPausaTempoOperacional(t);
  m_eError = ERR_NO_ERROR;
  // Signing comes last, after counters and pause are settled, and only live; the document carries
  // no value, so the total passed is zero.
  if (IsLive(m_eInstanceType)) AssinaDocumento(RtcAbsoluteTime(), Financial());
  return 1;
}
