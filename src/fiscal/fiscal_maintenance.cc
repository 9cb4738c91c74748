// Fiscal effects of the journal reprint with its internal record, the
// memory tests, the confirmation of the blocked mode and the maintenance
// commands that only report success.
//
// The reprint's journal search and the memory tests are the live printer's;
// replayed, the reprint only counts itself in the CFD counter (by the
// external command up to layout version 1, by its internal record after).
#include <memory>
#include <new>

#include <string.h>

#include "commands/command_manager.h"
#include "commands/command_resources.h"
#include "commands/fiscal_commands.h"
#include "fiscal/fiscal_common.h"
#include "fiscal/fiscal_data_check.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "modes/mode_record.h"
#include "modes/mode_requests.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"
#include "storage/logger_service.h"
#include "storage/mf_public_keys.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

int COOInicialReimpressao = -1;
int COOFinalReimpressao = -1;

namespace {

// The bytes the journal read test reads.
constexpr int kJournalTestBytes = 5;
// The journal writer's status while it holds the journal read error.
constexpr int kWriterReadError = 4;
// Fiscal-memory write tests allowed on one day.
constexpr int kMaxWriteTestsPerDay = 2;

void ClearDownloadLight() {
  if (PrinterDevice* current = CurrentPrinterDevice()) current->ClearLedDownloadState();
}

// Reads the last register of a kind, when the kind has one; false when the
// read fails (load result 1).
template <typename Reg>
bool LastRegisterReads(FiscalDataController* fdc, int (FiscalDataController::*count)(),
                       int (FiscalDataController::*load)(Reg*, int)) {
  const int n = (fdc->*count)();
  if (n <= 0) return true;
  std::unique_ptr<Reg> reg(new (std::nothrow) Reg);
  if (!reg) return false;
  return (fdc->*load)(reg.get(), n - 1) != 1;
}

// The fiscal-memory read test: the last register of each kind.
BOOL FiscalMemoryReads(FiscalDataController* fdc) {
  using F = FiscalDataController;
  return LastRegisterReads(fdc, &F::Moeda_MFGetRegistersCount, &F::Moeda_MFLoad) &&
         LastRegisterReads(fdc, &F::Intervencoes_MFGetRegistersCount, &F::Intervencoes_MFLoad) &&
         LastRegisterReads(fdc, &F::DadosReimpressao_MFGetRegistersCount,
                           &F::DadosReimpressao_MFLoad) &&
         LastRegisterReads(fdc, &F::SB_MFGetRegistersCount, &F::SB_MFLoad) &&
         LastRegisterReads(fdc, &F::CTM_MFGetRegistersCount, &F::CTM_MFLoad) &&
         LastRegisterReads(fdc, &F::CodGT_MFGetRegistersCount, &F::CodGT_MFLoad) &&
         LastRegisterReads(fdc, &F::ReducaoZ_MFGetRegistersCount, &F::ReducaoZ_MFLoad) &&
         LastRegisterReads(fdc, &F::Guilhotina_MFGetRegistersCount, &F::Guilhotina_MFLoad) &&
         LastRegisterReads(fdc, &F::MeioPagamento_MFGetRegistersCount, &F::MeioPagamento_MFLoad) &&
         LastRegisterReads(fdc, &F::Priority_MFGetRegistersCount, &F::Priority_MFLoad) &&
         LastRegisterReads(fdc, &F::PublicKeys_MFGetRegistersCount, &F::PublicKeys_MFLoad);
}

// The journal read test: the current journal file opens and gives its first
// bytes. A journal that cannot be found or opened fails the test, and so
// does one the writer holds unreadable (a damaged file it took up, or a
// printer's journal missing from the volume): the test does not read it.
BOOL JournalReads() {
  if (IsLoggerReady() == kWriterReadError) return 0;
  char path[512] = {};
  if (GetLoggerFullPath(path) != 0) return 0;
  const int handle = OpenReadFile(path);
  if (handle < 0) return 0;
  unsigned char bytes[kJournalTestBytes];
  const BOOL read = VyrReadFile(handle, bytes, kJournalTestBytes) == kJournalTestBytes ? 1 : 0;
  CloseReadFile(handle);
  return read;
}

}  // namespace

BOOL CmdReimprimeMFD::Fiscal() {
  if (IsLive(m_eInstanceType)) {
    COOInicialReimpressao = -1;
    COOFinalReimpressao = -1;
    MfdFiscoPrinterRetrieveCommand* retriever = InitRetriever(&MfdRetrieve, &m_eError);
    if (retriever == nullptr) return 0;
    if (m_eTipo == DATA) {
      m_iCOOInicial = 0;
      m_iCOOFinal = 0;
      if (retriever->FindByDate(m_DataHoraInicial, m_DataHoraFinal) == 0) {
        m_eError = ERR_SEM_DOCTOS_NO_PARAM_INFORMADO;
        retriever->Free();
        return 0;
      }
      // The journal is replayed to find the COOs of the date range.
      int first = -1;
      int last = -1;
      for (Command* command = retriever->GetNextCommand(); command != nullptr;
           command = retriever->GetNextCommand()) {
        FiscalDataController* controller = command->GetFDController();
        const int coo = controller->Contador_Get(COUNTER_COO);
        command->Fiscal();
        RtcAbsoluteTime date = controller->Jornada_GetDataMovimento();
        if (date.s == 0) date = command->GetExecStart();
        bool past_end = false;
        if (m_DataHoraInicial <= date && date <= m_DataHoraFinal) {
          if (first == -1) first = coo + 1;
          const int now_coo = controller->Contador_Get(COUNTER_COO);
          if (now_coo > last) last = now_coo;
        } else if (date > m_DataHoraFinal) {
          past_end = true;
        }
        command->Destroy();
        if (past_end) break;
      }
      retriever->Free();
      if (first < 0 || last < 0) {
        ClearDownloadLight();
        m_eError = ERR_SEM_DOCTOS_NO_PARAM_INFORMADO;
        return 0;
      }
      m_iCOOInicial = first;
      m_iCOOFinal = last;
      if (retriever->Init() == 0) {
        m_eError = ERR_UNKNOWN;
        retriever->Free();
        return 0;
      }
      m_eTipo = COO;
    }
    if (m_eTipo != COO) {
      ClearDownloadLight();
      m_eError = ERR_PAR_INVALIDO;
      retriever->Free();
      return 0;
    }
    const int found = retriever->FindByCOO(m_iCOOInicial, m_iCOOFinal);
    if (found == -1) {
      ClearDownloadLight();
      m_eError = ERR_INT_RECUPERACAO_MFD;
      retriever->Free();
      return 0;
    }
    if (found == 0) {
      ClearDownloadLight();
      m_eError = ERR_SEM_DOCTOS_NO_PARAM_INFORMADO;
      return 0;
    }
  }
  if (m_iCmdVersion == 1) FDController->Contador_Incrementa(COUNTER_CFD, 1);
  if (!KeepsLiveBookkeeping(m_eInstanceType)) return 1;
  FDController->DadosReimpressao_SetData(m_dtExecStart, FDController->Conf_GetHorarioVerao());
  FDController->DadosReimpressao_SetCOOInicial(m_iCOOInicial);
  FDController->DadosReimpressao_SetCOOFinal(m_iCOOFinal);
  if (IsLive(m_eInstanceType)) {
    CmdGravaDadosReimpressaoInterno record(static_cast<BYTE>(m_iCmdSeq & 0xFF));
    record.SetFDController(FDController);
    if (!QueueInternal(m_CmdManager, &record, 1, 1, 0, 0, 1, 1)) {
      m_eError = ERR_CMD_INTERNO;
      return 0;
    }
    Update_Commands_CS(_PAF_);
    m_bDoFillReply = 0;
  }
  return 1;
}

BOOL CmdGravaDadosReimpressaoInterno::Fiscal() {
  FDController->Contador_Incrementa(COUNTER_CFD, 1);
  if (IsLive(m_eInstanceType)) {
    FDController->DadosReimpressao_SetCOOInicial(COOInicialReimpressao);
    FDController->DadosReimpressao_SetCOOFinal(COOFinalReimpressao);
    if (FDController->DadosReimpressao_MFStore() == 0) {
      m_eError = ERR_INT_GRAVACAO_MF;
      return 0;
    }
  }
  return 1;
}

namespace {

// The fiscal-memory write tests written today: the test registers read from
// the last back to the first stamped before midnight (unstamped ones
// skipped); 0 when a register cannot be read.
int GetMFWriteRetriesToday(FiscalDataController* fdc) {
  RtcAbsoluteTime midnight;
  midnight.GetCurrentDateTime();
  midnight.s -= midnight.s % 86400u;
  int count = 0;
  for (int i = fdc->CMBDTest_MFGetRegistersCount() - 1; i >= 0; --i) {
    MFCmbdTest test;
    if (fdc->CMBDTest_MFLoad(&test, i) == 1) return 0;
    const RtcAbsoluteTime stamp = test.Get_timeStamp().timeStamp;
    if (stamp.s == 0) continue;
    if (stamp < midnight) break;
    ++count;
  }
  return count;
}

}  // namespace

BOOL CmdTestMfMfdReadWrite::Fiscal() {
  if (!IsLive(m_eInstanceType)) return 1;
  if (iMemory == 3) return AskFiscalDataRecovery(FDController, m_CmdManager, 1);
  if (iAction == 1 && iMemory == 1) return FiscalMemoryReads(FDController);
  if (iAction == 1 && iMemory == 2) return JournalReads();
  if (iAction == 2 && iMemory == 1) {
    if (GetMFWriteRetriesToday(FDController) >= kMaxWriteTestsPerDay) return 0;
    MFCmbdTest test;
    test.SetExtFlags(static_cast<int>(GetExtendedFlagFiscalMode()));
    return FDController->CMBDTest_MFStore(&test);
  }
  return 1;
}

BOOL CmdConfirmaMBD::Fiscal() {
  if (IsLive(m_eInstanceType) && GetFiscalMode() == MODE_CMBD) ConfirmMBDMode();
  return 1;
}

BOOL CmdTesteDeGuilhotina::Fiscal() {
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdStatusFabricante::Fiscal() {
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdAcionaPreenchimentoMF_MFD::Fiscal() {
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdErroRecuperandoDadosMFD::Fiscal() { return 1; }

BOOL CmdRetornoFaltaEnergia::Fiscal() { return 1; }
