// Fiscal effects of the device family: the month and the cut and
// paper-back settings kept in the non-volatile configuration, the printer
// priority, the RTD time-out, the header layout, the CF-e item defaults,
// the document-printing switch, the rates' UF, the reset of the
// programming, the basic-software version and the communication board's
// set-up.
//
// The settings the fiscal memory keeps (cut, paper back, priority, RTD
// time-out) are handled on the live road and in the journal recovery only;
// a library replay leaves them alone.
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/devices/hardware.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/nvram_config.h"
#include "storage/mf_settings_registers.h"

namespace {

// Registers of each kind the fiscal memory takes.
constexpr int kMaxGuilhotinaRegisters = 50;
constexpr int kMaxPriorityRegisters = 20;
// The communication board's reply buffer.
constexpr unsigned kBoardReplySize = 4096;

// Which of the two settings of the cut register a command programs.
enum class GuilhotinaSetting { kCutType, kPaperBack };

// Programs one setting of the cut register: unchanged values succeed
// without a write, a changed one is refused once the memory holds its limit
// of registers, else it goes into the non-volatile configuration and a new
// register with both current settings is stored.
BOOL ProgramaGuilhotina(FiscalDataController* fdc, GuilhotinaSetting setting, uint8_t value,
                        EErrorType* error) {
  const int count = fdc->Guilhotina_MFGetRegistersCount();
  if (count > 0) {
    MFGuilhotina reg;
    fdc->Guilhotina_MFLoad(&reg, count - 1);
    const int stored =
        setting == GuilhotinaSetting::kCutType ? reg.GetPaperCutType() : reg.GetPaperBackConfig();
    if (stored == value) {
      *error = ERR_NO_ERROR;
      return 1;
    }
    if (count >= kMaxGuilhotinaRegisters) {
      *error = ERR_PRG_MAX_QTDE;
      return 0;
    }
  }
  if (setting == GuilhotinaSetting::kCutType) {
    nvramConfig.SetPaperCutType(value);
  } else {
    nvramConfig.SetPaperBackConfig(value);
  }
  nvramConfig.UpdateHash();
  if (fdc->Guilhotina_MFStore(nvramConfig.GetPaperCutType(), nvramConfig.GetPaperBackConfig()) ==
      0) {
    *error = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  *error = ERR_NO_ERROR;
  return 1;
}

}  // namespace

// The live road and the journal recovery keep the current month as
// "yyyymm"; a replay leaves the configuration alone.
BOOL CmdAtualizaMesAnoAtual::Fiscal() {
  if (!KeepsLiveBookkeeping(m_eInstanceType)) return 1;
  char text[16] = {};
  m_dtExecStart.ToStrDate("yyyymm", text);
  nvramConfig.SetMesAnoAtual(reinterpret_cast<const unsigned char*>(text), 6);
  return 1;
}

BOOL CmdProgramaCorte::Fiscal() {
  if (!KeepsLiveBookkeeping(m_eInstanceType)) {
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  return ProgramaGuilhotina(FDController, GuilhotinaSetting::kCutType, m_TipoCorte, &m_eError);
}

BOOL CmdProgramaCortePaperBack::Fiscal() {
  if (!KeepsLiveBookkeeping(m_eInstanceType)) {
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  return ProgramaGuilhotina(FDController, GuilhotinaSetting::kPaperBack, m_PaperBack, &m_eError);
}

BOOL CmdProgramaPrioridadeImpressora::Fiscal() {
  if (!KeepsLiveBookkeeping(m_eInstanceType)) return 1;
  m_Priority &= 3;
  const int count = FDController->Priority_MFGetRegistersCount();
  if (count > 0) {
    MFPriority reg;
    const int read = FDController->Priority_MFLoad(&reg, count - 1);
    if (read == 1) return 0;
    if (read != 0) return 1;
    int stored = 0;
    reg.GetPriority(&stored);
    if (stored == m_Priority) {
      m_eError = ERR_NO_ERROR;
      return 1;
    }
    if (count >= kMaxPriorityRegisters) {
      m_eError = ERR_PRG_MAX_QTDE;
      return 0;
    }
  }
  MFPriority priority;
  priority.SetPriority(m_Priority);
  if (FDController->Priority_MFStore(&priority) == 0) {
    m_eError = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  if (count > 0) m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdProgramaTimeoutRtd::Fiscal() {
  return ChangeFiscoRecord(FDController, m_eInstanceType, nullptr, m_TimeoutRtdSecs, &m_eError);
}

BOOL CmdProgramaCabecalho::Fiscal() {
  if (m_iCommand == 0) return 1;
  if (m_iCommand == 1) {
    FDController->Conf_SetTipoDeCabecalho(static_cast<ETipoDeCabecalho>(m_iTipoCabecalho));
    return 1;
  }
  return 0;
}

BOOL CmdProgramaDefaultCFe::Fiscal() {
  FiscalDataController* fdc = FDController;
  fdc->Conf_SetParDefaultItemCFe(CRT, m_iCRT);
  fdc->Conf_SetParDefaultItemCFe(CREGTRIBISSQN, m_iCRegTribIssqn);
  fdc->Conf_SetParDefaultItemCFe(ORIG, m_iOrig);
  fdc->Conf_SetParDefaultItemCFe(CST_ICMS, m_iCSTICMS);
  fdc->Conf_SetParDefaultItemCFe(CSOSN, m_iCSOSN);
  fdc->Conf_SetParDefaultItemCFe(CMUNFG, m_cCMUNFG);
  fdc->Conf_SetParDefaultItemCFe(CLISTSERV, m_cListServ);
  fdc->Conf_SetParDefaultItemCFe(CSERVTRIBMUN, m_cServTribMun);
  fdc->Conf_SetParDefaultItemCFe(CNATOP, m_iCNatOp);
  fdc->Conf_SetParDefaultItemCFe(INDINCFISC, m_iIndIncFisc);
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdProgramaImpressaoDocumentos::Fiscal() {
  if (IsLive(m_eInstanceType)) LiveCheckpoint(m_CmdManager, "Fiscal");
  if (KeepsLiveBookkeeping(m_eInstanceType)) {
    FDController->Ext_SetImpressaoDocumentos(m_iImpressaoDocumentos);
  }
  return 1;
}

BOOL CmdProgramaUFAliquota::Fiscal() {
  FDController->Totalizador_Set_UF(m_iIndice - 1, m_cUFAliquota, 3, m_cUFAliquota[0] != 0 ? 1 : 0,
                                   m_eImposto != ICMS ? 1 : 0, 0);
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdZeraConfiguracoes::Fiscal() {
  if (FDController->ZeraConfiguracoes(m_bZeraConfAliquotas, m_bZeraConfMeiosPagamento,
                                      m_bZeraConfTotalizadoresNF, m_bZeraConfRelGerenciais) == 0) {
    m_eError = ERR_CMD_INTERNO;
    return 0;
  }
  return 1;
}

BOOL CmdAlteraVersaoSBInterno::Fiscal() {
  FDController->DadosECF_SetVersaoSB(m_cVersao, 8);
  return 1;
}

BOOL CmdConfiguraPlacaCom::Fiscal() {
  size = packetSize;
  dev_handle = dev_open("etp1", 3);
  p_buff = AllocatePrnBuffer(static_cast<unsigned>(packetSize));
  if (p_buff == nullptr) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  brs = AllocatePrnBuffer(kBoardReplySize);
  if (brs == nullptr) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  brs->m_Length = kBoardReplySize;
  return 1;
}
