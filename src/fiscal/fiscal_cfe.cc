// Fiscal effects of the CF-e document commands: the internal record of a
// receipt's CF-e signature and the host's requests for a receipt's CF-e
// XML or search key. All their work is done on the live road; a replayed
// signature record keeps the signature and layout version the printer
// recorded and only reports success.
#include <stdlib.h>
#include <string.h>

#include "commands/command_manager.h"
#include "commands/command_resources.h"
#include "commands/fiscal_commands.h"
#include "commands/fiscal_commands_release.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/cupom.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "platform/devices/prn_buffer.h"

namespace {

// The reply buffer of the XML request.
constexpr unsigned kXmlReplySize = CmdLeituraCupomFiscalXML::kXmlTextSize;
// The CCF inside a CF-e search key: 9 digits from position 22.
constexpr int kKeyCcfOffset = 22;
constexpr int kKeyCcfDigits = 9;

// The current receipt's data can stand for its CF-e document: a fiscal
// receipt with no items, or with its item complements ready.
bool CurrentReceiptUsable(FiscalDataController* fdc) {
  return fdc->Cupom_GetTipoCupom() == CUPOM_FISCAL &&
         (fdc->Cupom_GetQuantidadeDeItens() == 0 || fdc->Cupom_ItemComplementoCfeIsReady());
}

// The answer of a journal search as the requests report it.
BOOL SearchResult(int found, MfdFiscoPrinterRetrieveCommand* retriever, EErrorType* error) {
  if (found == -1) {
    *error = ERR_INT_RECUPERACAO_MFD;
    retriever->Free();
    return 0;
  }
  if (found == 0) {
    *error = ERR_SEM_DOCTOS_NO_PARAM_INFORMADO;
    return 0;
  }
  return 1;
}

// Rebuilds a receipt from the journal: replays the retriever's commands on
// its own model until the receipt `coo` is closed (or cancelled as a fiscal
// receipt) and answers that model; null when the journal ends or passes the
// COO first.
FiscalDataController* GetNextFDXml(MfdFiscoPrinterRetrieveCommand* retriever,
                                   CommandManager* manager, int coo_sought)
    REQUIRES(main_manager_lock) {
  bool stop = false;
  while (!stop) {
    Command* command = retriever->GetNextCommand();
    if (manager != nullptr) Update_Commands_CS(manager->GetInterfaceType());
    if (command == nullptr) return nullptr;
    command->Fiscal();
    FiscalDataController* controller = command->GetFDController();
    const int coo = controller->Contador_Get(COUNTER_COO);
    if (coo != coo_sought) {
      if (coo > coo_sought) stop = true;
    } else {
      const EEscCmd code = command->GetCmdType();
      if (code == CMD_FECHA_CUPOM) return controller;
      if ((code == CMD_CANCELA_CUPOM || code == CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO) &&
          controller->Cupom_GetTipoCupom() == CUPOM_FISCAL) {
        return controller;
      }
    }
    command->Destroy();
  }
  return nullptr;
}

}  // namespace

BOOL CmdGravaAssinaturaCfeInterno::Fiscal() {
  BOOL result = 1;
  if (IsLive(m_eInstanceType)) {
    FiscalDataController* source = FDController;
    bool opened = false;
    if (FDController->Cupom_GetQuantidadeDeItens() > 0 &&
        !FDController->Cupom_ItemComplementoCfeIsReady()) {
      MfdFiscoPrinterRetrieveCommand* retriever = InitRetriever(&MfdRetrieve, &m_eError);
      if (retriever == nullptr) return 0;
      opened = true;
      source = nullptr;
      if (retriever->FindByCOO(m_COODocumento, m_COODocumento) == 1) source = GetNextFDXml(retriever, m_CmdManager, m_COODocumento);
      if (source == nullptr) {
        m_eError = ERR_INT_RECUPERACAO_MFD;
        retriever->Free();
        return 0;
      }
    }
    CFeController cfe;
    cfe.Init(1);
    m_VersaoLayoutCFe = cfe.GetVersaoLayoutXML();
    result = m_Tipo != 0
                 ? cfe.GetSignatureCFeCancelamento(source, m_AssinaturaCFe, sizeof(m_AssinaturaCFe))
                 : cfe.GetSignatureCFeNormal(source, m_AssinaturaCFe, sizeof(m_AssinaturaCFe));
    if (opened) MfdRetrieve->Free();
    if (result == 0) {
      // A signature that could not be made is reported, not passed off as
      // stored.
      m_eError = ERR_ASSINATURA_ARQUIVO;
      return 0;
    }
  }
  m_eError = ERR_NO_ERROR;
  return result;
}

BOOL CmdLeituraCupomFiscalXML::Fiscal() {
  ReleaseCommandBuffer(&m_pBuffer);
  m_pBuffer = AllocatePrnBuffer(kXmlReplySize);
  if (m_pBuffer == nullptr || m_pBuffer->m_Data == nullptr) {
    ReleaseCommandBuffer(&m_pBuffer);
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  memset(m_pBuffer->m_Data, 0, kXmlReplySize);
  m_file_buffer_size = 0;
  m_file_buffer_sent = 0;
  if (!IsLive(m_eInstanceType)) return 1;
  MfdFiscoPrinterRetrieveCommand* retriever = InitRetriever(&MfdRetrieve, &m_eError);
  if (retriever == nullptr) return 0;
  FiscalDataController* fdc = FDController;
  if (m_eTipo != DATA && CurrentReceiptUsable(fdc)) {
    if (m_eTipo == CB_CFE) {
      char key[64] = {};
      fdc->CFe_GetChaveDeBusca(key, sizeof(key));
      if (strncmp(key, m_cCB_CFE, sizeof(m_cCB_CFE)) == 0) return 1;
    } else if (m_eTipo == COO) {
      if (m_iCOOInicial == m_iCOOFinal && m_iCOOInicial == fdc->Cupom_GetCOO()) return 1;
    } else if (m_eTipo == CCF) {
      if (m_iCCFInicial == m_iCCFFinal && m_iCCFInicial == fdc->Contador_Get(COUNTER_CCF)) {
        return 1;
      }
    }
  }
  int found = 0;
  switch (m_eTipo) {
    case DATA:
      found = retriever->FindByDate(m_DataHoraInicial, m_DataHoraFinal);
      break;
    case COO:
      found = retriever->FindByCOO(m_iCOOInicial, m_iCOOFinal);
      break;
    case CB_CFE: {
      char digits[kKeyCcfDigits + 1] = {};
      memcpy(digits, m_cCB_CFE + kKeyCcfOffset, kKeyCcfDigits);
      m_iCCFInicial = m_iCCFFinal = static_cast<int>(strtol(digits, nullptr, 10));
      found = retriever->FindByCCF(m_iCCFInicial, m_iCCFFinal);
      break;
    }
    case CCF:
      found = retriever->FindByCCF(m_iCCFInicial, m_iCCFFinal);
      break;
    default:
      found = 0;
      break;
  }
  return SearchResult(found, retriever, &m_eError);
}

BOOL CmdRetornaChaveDeBusca::Fiscal() {
  memset(m_ChaveDeBusca, 0, sizeof(m_ChaveDeBusca));
  if (!IsLive(m_eInstanceType)) return 1;
  MfdFiscoPrinterRetrieveCommand* retriever = InitRetriever(&MfdRetrieve, &m_eError);
  if (retriever == nullptr) return 0;
  FiscalDataController* fdc = FDController;
  if (CurrentReceiptUsable(fdc) &&
      ((m_eTipo == COO && m_iCOO == fdc->Cupom_GetCOO()) ||
       (m_eTipo == CCF && m_iCCF == fdc->Contador_Get(COUNTER_CCF)))) {
    return 1;
  }
  int found = 0;
  if (m_eTipo == COO) found = retriever->FindByCOO(m_iCOO, m_iCOO);
  if (m_eTipo == CCF) found = retriever->FindByCCF(m_iCCF, m_iCCF);
  return SearchResult(found, retriever, &m_eError);
}
