// Fiscal effects of the readings and the Z reduction: the X reading, the
// fiscal-memory reading, the Z reduction with its clock update and the RTD
// command that completes a reduction waiting for the tax authority's data,
// and the requests whose effect is nothing.
#include <memory>
#include <new>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "live_services/waiting_rtd_command.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"

namespace {

// Internal slots a Z reduction with a clock update needs free: more than
// this many.
constexpr int kZClockUpdateSlotsNeeded = 4;

// A reading that makes a document (not one streamed to the host as a
// file): its COO, and the last document's kind.
void CountReading(FiscalDataController* controller, EMidia midia, TIPO_DOCUMENTO kind)
    REQUIRES(main_manager_lock) {
  if (midia == ARQUIVO) return;
  controller->Contador_Incrementa(COUNTER_COO, 1);
  controller->SetFlag(FLAG_PERMITE_CCD, 0);
  controller->SetTipoUltimoDocumentoImpresso(kind);
}

// The return document of a Z resumed after a power failure: checked and
// printed now; its journal record waits for the opening of the next
// movement, which queues it right behind the business-day change. Queued
// behind the Z it would run while the day is closed, after the Z's record
// closed the day's journal file: with no file to take it the record would
// be lost, the journal's write error would stop the printer's fiscal work
// and the business day would never be opened again.
void PrintPowerFailReturn(const Command& z) {
  CmdRetornoFaltaEnergia back;
  back.SetFDController(z.GetFDController());
  back.SetCmdManager(z.GetCmdManager());
  back.SetPrinterDevice(z.GetPrinterDevice());
  back.FiscalCheck();
  back.Print();
  back.Destroy();
  g_bRZReturningFromPowerFail = 1;
}

// A Z run again after a power failure may have stored its register before
// the cut: the start took the model back to before the Z, so the Z reaches
// the same CRZ again. The fiscal memory then already holds that CRZ's
// register, computed from the same day, and a second one would count the
// day twice in every reading of it.
bool RegisterAlreadyStored(FiscalDataController* fdc) {
  const int count = fdc->ReducaoZ_MFGetRegistersCount();
  if (count <= 0) return false;
  std::unique_ptr<MFReducaoZ> last(new (std::nothrow) MFReducaoZ);
  return last && fdc->ReducaoZ_MFLoad(last.get(), count - 1) == 0 &&
         last->Get_CRZ() == static_cast<int>(fdc->Contador_Get(COUNTER_CRZ));
}

}  // namespace

BOOL CmdLeituraX::Fiscal() {
  CountReading(FDController, m_eMidia, TD_LEITURA_X);
  if (KeepsLiveBookkeeping(m_eInstanceType)) {
    FDController->InfoMFD_RefreshPercentualLivreMFD();
    m_bSizedDoc = 1;
  }
  if (IsLive(m_eInstanceType)) AssinaDocumento(Financial());
  return 1;
}

BOOL CmdLeituraMF::Fiscal() {
  CountReading(FDController, m_eMidia, TD_LEITURA_MF);
  if (IsLive(m_eInstanceType)) AssinaDocumento(Financial());
  return 1;
}

BOOL CmdReducaoZ::Fiscal() {
  FiscalDataController* fdc = FDController;
  bool live = IsLive(m_eInstanceType);
  if (live) fdc->SetFlag(FLAG_PERMITE_CCD, 0);
  fdc->SetTipoUltimoDocumentoImpresso(TD_REDUCAO_Z);

  if (live && m_bAtualiza_DataHora == 1) {
    if (m_CmdManager == nullptr ||
        m_CmdManager->GetInternalFreeCount() <= kZClockUpdateSlotsNeeded) {
      m_bDoFillReply = 1;
      m_eError = ERR_CMD_INTERNO;
      FiscalDataController::FiscalDataControlerLogicalError("sem cmds internos disponiveis");
      return 0;
    }
    CmdAjustaRelogio clock;
    clock.SetFDController(fdc);
    clock.SetDataHora(m_DataHora, m_DataHora.GetHorarioVerao());
    clock.SetInstanceType(m_eInstanceType);
    clock.SetPrinterDevice(m_PrinterDevice);
    clock.SetExecutionFlags(0, 1, m_bDoPrint, 0, 1, 0);
    LiveCheckpoint(m_CmdManager, "Fiscal");
    BOOL set = clock.Fiscal();
    if (set) {
      LiveCheckpoint(m_CmdManager, "Fiscal");
      clock.Print();
      m_dtExecStart = m_DataHora;
    }
    clock.Destroy();
    if (!set) {
      FiscalDataController::FiscalDataControlerLogicalError("Ajusta relogio na RZ retornou FALSE");
      m_bDoFillReply = 1;
      m_eError = ERR_CMD_INTERNO;
      return 0;
    }
  }
  if (live) LiveCheckpoint(m_CmdManager, "Fiscal");

  switch (fdc->Jornada_GetStatus()) {
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO:
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO:
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO:
      fdc->Contador_Incrementa(COUNTER_CRZ, 1);
      fdc->Contador_Incrementa(COUNTER_COO, 1);
      if (m_bTransmiteDadosRz == 1) {
        fdc->Jornada_AguardaRtd(m_dtExecStart);
        if (live) {
          WaitingRtdCommand::getInstance()->startCount(fdc->Contador_Get(COUNTER_CRZ), 1);
        }
      } else {
        fdc->Jornada_EncerraJornadaEMovimentoFiscal(m_dtExecStart);
      }
      break;
    case JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO:
      FiscalDataController::FiscalDataControlerLogicalError(
          "RZ com JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO");
      return 0;
    default:
      FiscalDataController::FiscalDataControlerLogicalError("RZ com JORNADA_STATUS_INVALIDO");
      FiscalDataController::FiscalDataControlerLogicalError(
          "JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO");
      FiscalDataController::FiscalDataControlerLogicalError("RZ AGUARDANDO RTD");
      return 0;
  }

  fdc->BaseContabilFiscal_Salva();
  fdc->BaseContabilNaoFiscal_Salva();
  fdc->BaseContabilFiscal_Consolida();
  fdc->BaseContabilNaoFiscal_Consolida();
  fdc->Jornada_Salva();
  fdc->Cupom_InitCupom();

  if (KeepsLiveBookkeeping(m_eInstanceType)) {
    if (live && m_bTransmiteDadosRz == 0) {
      const bool stored = m_State == CMD_PF_RECOVER && RegisterAlreadyStored(fdc);
      if (!stored && fdc->ReducaoZ_MFStore(m_dtExecStart, 0) == 0) {
        FiscalDataController::FiscalDataControlerLogicalError("Erro de grava\xE7\xE3o na MF");
        m_eError = ERR_INT_GRAVACAO_MF;
        return 0;
      }
      if (m_State == CMD_PF_RECOVER) PrintPowerFailReturn(*this);
    }
    fdc->InfoMFD_RefreshPercentualLivreMFD();
    m_bSizedDoc = 1;
  }

  if (live) {
    LiveCheckpoint(m_CmdManager, "Fiscal");
    AssinaDocumento(Financial());
  }
  return 1;
}

BOOL CmdImprimeRTDnaRedZ::Fiscal() {
  FiscalDataController* fdc = FDController;
  if (fdc->Jornada_GetStatus() < JORNADA_INICIADA_EMITINDO_REDUCAO_Z) {
    FiscalDataController::FiscalDataControlerLogicalError("RTD Recebido Fora da RZ");
    return 0;
  }
  if (fdc->Jornada_GetStatus() == JORNADA_INICIADA_EMITINDO_REDUCAO_Z) {
    fdc->Jornada_EncerraJornadaEMovimentoFiscal(m_dtExecStart);
  }
  if (IsLive(m_eInstanceType)) {
    WaitingRtdCommand::getInstance()->stopCount();
    int transmitted = m_cMsg[0] != 0 && m_iTamanhoMsg != 0 ? 1 : 0;
    // Run again after a cut that came once the register was stored: the
    // Z's CRZ already has it.
    const bool stored = m_State == CMD_PF_RECOVER && RegisterAlreadyStored(fdc);
    if (!stored && fdc->ReducaoZ_MFStore(m_dtExecStart, transmitted) == 0) {
      FiscalDataController::FiscalDataControlerLogicalError("Erro de grava\xE7\xE3o na MF");
      m_eError = ERR_INT_GRAVACAO_MF;
      return 0;
    }
    AssinaDocumento(Financial());
  }
  return 1;
}

// The data capture and the version query act in their other aspects.
BOOL CmdCapturaEletronicaDados::Fiscal() { return 1; }
BOOL CmdPesquisaVersaoCmds::Fiscal() { return 1; }
