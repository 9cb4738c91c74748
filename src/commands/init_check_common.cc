// The parameter check every command class shares, the admission by
// operating mode and the default conditions checked before execution.
#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/fiscal_commands_enums.h"
#include "commands/init_check.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "modes/mode_record.h"
#include "printer/printer_device.h"

namespace {

// The refusal of each mode, by the mode's bit number.
const EErrorType eErrorTypeArray[8] = {
    ERR_COMANDO_NAO_PERM_EM_MPF, ERR_COMANDO_NAO_PERM_EM_MNI, ERR_COMANDO_NAO_PERM_EM_MO,
    ERR_COMANDO_NAO_PERM_EM_MBT, ERR_COMANDO_NAO_PERM_EM_MIT, ERR_COMANDO_NAO_PERM_EM_MIL,
    ERR_COMANDO_NAO_PERM_EM_MBT, ERR_COMANDO_NAO_PERM_EM_MBD,
};

constexpr int32_t kInterventionModes = MODE_MIL | MODE_MIT;

// The storage error a printer held in CMBD refuses with, by its extended
// causes, in the order of the memory tests: the journal's write, then read
// error, the fiscal data, the fiscal memory's write, then read error.
struct StorageDetail {
  uint32_t ext_causes;
  EErrorType detail;
};
const StorageDetail kStorageDetails[] = {
    {EMC_CMBD_MFD_WRITE_ERROR | EMC_CMBD_MFD_OPEN_FILE_ERROR | EMC_CMBD_MFD_WRONG_DATA_LOGGED |
         EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED,
     ERR_INT_GRAVACAO_MFD},
    {EMC_CMBD_MFD_READ_ERROR, ERR_INT_RECUPERACAO_MFD},
    {EMC_CMBD_FD_LOAD_ERROR | EMC_CMBD_FD_RECOVER_CMD_ERROR | EMC_CMBD_FD_FISCAL_CMD_ERROR,
     ERR_HASH_NVRAM},
    {EMC_CMBD_MF_WRITE_ERROR | EMC_CMBD_MF_OPEN_FILE_ERROR, ERR_INT_GRAVACAO_MF},
    {EMC_CMBD_MF_READ_ERROR | EMC_CMBD_MF_LOAD_DATA_ERROR | EMC_CMBD_MF_DECOMPRESS_ERROR,
     ERR_INT_RECUPERACAO_MF},
};

// The detail of a CMBD refusal: the storage error of the extended causes;
// the non-volatile memory's for its cause alone; none otherwise.
EErrorType StorageErrorDetail(unsigned causes, unsigned ext_causes) {
  for (const StorageDetail& row : kStorageDetails) {
    if ((ext_causes & row.ext_causes) != 0) return row.detail;
  }
  return (causes & MC_MBT_NVRAM_ERROR) != 0 ? ERR_HASH_NVRAM : ERR_DETALHE_FABRICANTE;
}

}  // namespace

EErrorType Command::GetErrorDetailedMode(EFiscalMode fiscalMode) {
  for (int bit = 0; bit < 8; ++bit) {
    if (fiscalMode & (1 << bit)) return eErrorTypeArray[bit];
  }
  return ERR_NO_ERROR;
}

int Command::CheckMode() {
  const int mode = GetFiscalMode();
  const unsigned causes = GetFlagFiscalMode();
  if (mode & m_iMode) return 1;
  const bool intervention = (m_iMode & kInterventionModes) != 0;
  const bool normal = (m_iMode & MODE_MO) != 0;
  const EErrorType detail = GetErrorDetailedMode(static_cast<EFiscalMode>(mode));
  if (intervention && !normal) {
    m_eError = ERR_CON_NECESSITA_INTERVENCAO;
    m_eErrorDetailed = detail;
  } else if (mode == MODE_MBT) {
    if (causes & MC_WAITING_Z) {
      m_eError = ERR_RZ;
      m_eErrorDetailed = ERR_WAITING_Z;
    } else if (causes & MC_Z_BLOCKED) {
      m_eError = ERR_RZ;
      m_eErrorDetailed = ERR_Z_BLOCKED;
    } else if (causes & MC_COO_OVERFLOW) {
      m_eError = ERR_COO_OVERFLOW;
    } else if (causes & MC_FAIL_DATE_RTC) {
      m_eError = ERR_RZ;
    } else {
      m_eError = ERR_SEM_PAPEL;
    }
  } else if (mode == MODE_MNI && intervention && normal) {
    m_eError = ERR_CON_NECESSITA_INTERVENCAO;
    m_eErrorDetailed = detail;
  } else if (mode == MODE_CMBD) {
    // The code of a blocked printer, with the storage error that blocks it.
    m_eError = ERR_SEM_PAPEL;
    m_eErrorDetailed = StorageErrorDetail(causes, GetExtendedFlagFiscalMode());
  } else {
    m_eError = ERR_CON_FORA_INTERVENCAO;
    m_eErrorDetailed = detail;
  }
  return 0;
}

unsigned Command::CheckDefault() {
  const EErrorType on_entry = m_eError;
  if (m_eInstanceType == IT_EXEC_NORMAL) {
    const unsigned causes = GetFlagFiscalMode();
    if ((m_iCondicoes & CONDICOES_COO_OVERFLOW) && FDController != nullptr &&
        FDController->Contador_QtMaximaDocAtingida() == 1) {
      m_eError = ERR_COO_OVERFLOW;
    }
    if (m_iCondicoes & CONDICOES_CAN_PRINT) {
      // Without a printer device nothing can print; its status tells why.
      if (m_PrinterDevice == nullptr) {
        m_eError = ERR_FALHA_IMPRESSAO;
      } else if (!m_PrinterDevice->CanPrint()) {
        m_eError = m_PrinterDevice->GetStatus().paperPresent ? ERR_FALHA_IMPRESSAO : ERR_SEM_PAPEL;
      }
    }
    if (m_iCondicoes & CONDICOES_RTC_OK) {
      if (causes & MC_MBD_TIMESTAMP_UNDERFLOW) m_eError = ERR_REL_DH_ANTERIOR_ULT_DOC;
      if (GetFlagFiscalMode() & (MC_RTC_NOT_INITIALIZED | MC_FAIL_DATE_RTC)) {
        m_eError = ERR_REL_DH_INVALIDA;
      }
    }
    if ((m_iCondicoes & CONDICOES_HW_OK) &&
        (causes & (MC_FAIL_CRITICAL_HARDWARE | MC_FAIL_NO_CRITICAL_HARDWARE))) {
      m_eError = ERR_FALHA_HARDWARE;
    }
  }
  if (m_eError == on_entry) return 1;
  m_bValidCmd = 0;
  return m_eError;
}

BOOL Command::StandardInitCheck(CommandDataFisco* cmd_data, const InitCheckRules& rules,
                                const ParamRow* rows, size_t count) {
  m_iMode = rules.mode;
  m_iCondicoes = rules.conditions;
  m_iQtParameters = rules.parameters;
  m_bValidCmd = 0;
  m_eCmdType = cmd_data->m_Cmd;
  m_iCmdSeq = cmd_data->GetCmdSeq();
  if (cmd_data->m_CmdIsOK != 1) {
    m_eError = ERR_PRT_CHECKSUM_INVALIDO;
    return 0;
  }
  if (rules.mode_admission && m_eInstanceType == IT_EXEC_NORMAL && !CheckMode()) {
    if (rules.mode_refusal != ERR_NO_ERROR) m_eError = rules.mode_refusal;
    return 0;
  }
  if (rules.count != kCountNone &&
      !cmd_data->CheckQtParameters(m_iQtParameters, &m_eError) &&
      !(rules.count == kCountExcessTolerated && m_eError == ERR_PAR_EXCESSO_PARAMETROS)) {
    return 0;
  }
  if (!ReadParameters(cmd_data, rows, count)) {
    m_eError = ERR_PAR_INVALIDO;
    return 0;
  }
  m_bValidCmd = 1;
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL Command::RefuseParameters(EErrorType error) {
  m_bValidCmd = 0;
  m_eError = error;
  return 0;
}
