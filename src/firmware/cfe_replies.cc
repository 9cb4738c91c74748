// The CF-e replies: the XML documents of the receipts the host asks for,
// and the search key of one receipt, both taken back from the journal.
//
// The XML answer is a walk: each receipt's document (the sale document in
// pieces of up to 20480 bytes from the generator, a cancellation document
// whole) is cut into packages of 4096 bytes, one package per status
// request; the package that ends a document lets the next request move on
// to the next receipt of the journal search. When the search has nothing
// more, one empty package marked last ends the answer and the text buffer
// is released, so a later request answers ERR_UNKNOWN. An answer a power
// failure cut between its packages ends, after the power-on, with
// ERR_MBD_READ_ERROR (the journal reading's error) in its last package.
//
// The current receipt of the live model stands for its own document when
// it is the one asked for (by its key, or the single COO or CCF of the
// range) and can be converted; on the first package its data are copied
// into the search's own model, so that no journal walk is needed.
#include <string.h>

#include <new>

#include "cfe/cfe_controller.h"
#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "firmware/download_streams.h"
#include "fiscaldata/cupom.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/firmware_services.h"

namespace {

constexpr int kPackage = 4096;
constexpr int kTextSize = static_cast<int>(CmdLeituraCupomFiscalXML::kXmlTextSize);
constexpr int kKeySize = 45;  // 44 characters and the terminator
// The layout version the replies generate.
constexpr int kLayoutVersion = 1;

int InterfaceOf(const Command& command) {
  CommandManager* manager = command.GetCmdManager();
  return manager != nullptr ? manager->GetInterfaceType() : -1;
}

// The current receipt can stand for its CF-e document: a fiscal receipt with
// no items, or with its item complements ready.
bool Usable(FiscalDataController* fdc) {
  return fdc != nullptr && fdc->Cupom_GetTipoCupom() == CUPOM_FISCAL &&
         (fdc->Cupom_GetQuantidadeDeItens() == 0 || fdc->Cupom_ItemComplementoCfeIsReady());
}

// Where a recorded command's counter lies against the range asked for: 1
// inside (taken), 0 below, -1 above (the walk ends).
int InRange(int value, int first, int last) {
  if (value > last) return -1;
  return value >= first ? 1 : 0;
}

// The receipt a recorded command ends: its closing, or its cancellation
// when the document is a fiscal receipt.
bool EndsReceipt(Command* command, FiscalDataController* fdc) {
  const EEscCmd code = command->GetCmdType();
  if (code == CMD_FECHA_CUPOM) return true;
  return (code == CMD_CANCELA_CUPOM || code == CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO) &&
         fdc->Cupom_GetTipoCupom() == CUPOM_FISCAL;
}

// Walks the search until a recorded command that `take` accepts (1) ends a
// receipt; null when the user cancels, the search ends or `take` says the
// walk is past its range (-1).
template <class Take>
FiscalDataController* WalkToReceipt(MfdFiscoPrinterRetrieveCommand* search, int iface,
                                    Take take) {
  if (search == nullptr) return nullptr;
  for (;;) {
    if (IsUserCancelled(iface)) return nullptr;
    Command* command = search->GetNextCommand();
    Update_Commands_CS(iface);
    if (command == nullptr) return nullptr;
    // The reader's commands write the reader's own model (Init), which no
    // other thread reaches.
    OwnModel own;
    command->Fiscal();
    FiscalDataController* fdc = command->GetFDController();
    const int taken = fdc != nullptr ? take(command, fdc) : 0;
    if (taken == 1 && EndsReceipt(command, fdc)) return fdc;
    command->Destroy();
    if (taken < 0) return nullptr;
  }
}

// A reply that cannot go on (after a power failure, an error or the user's
// cancel) answers with its status alone, marked last; true when it did.
// Cut by a power failure between its packages, a reply of several ends
// with `cut_error` (ERR_NO_ERROR: none), not as a whole answer.
bool AnsweredWithStatus(Command& command, BYTE spr, EErrorType cut_error) {
  if (command.GetStatus() != CMD_REPLY_ON_POWERFAIL && command.GetError() == ERR_NO_ERROR &&
      !IsUserCancelled(InterfaceOf(command))) {
    return false;
  }
  download_streams::TakeCutError(&command, cut_error);
  command.FillReplyProtocolBuffer(command.GetCmdType(), spr, 0, nullptr, 1);
  return true;
}

// Starts the search again on a copy of the live fiscal data and answers the
// copy's controller; null when that fails.
FiscalDataController* RestartOnLiveCopy(MfdFiscoPrinterRetrieveCommand* search,
                                        FiscalDataController* live) {
  if (search == nullptr || live == nullptr) return nullptr;
  search->Free();
  if (search->InitWithCopyOfFiscalDataDefault(live) != 1) return nullptr;
  return search->GetCurrentFDController();
}

// The receipt a reply converts into *receipt: the walk's next one, unless
// the live model's current receipt is the one asked for: then its copy on
// the first package (SPR 0), and none on a later one. False when the copy
// cannot be made.
template <class Walk>
bool NextReceipt(bool live_asked, BYTE spr, MfdFiscoPrinterRetrieveCommand* search,
                 FiscalDataController* live, Walk walk, FiscalDataController** receipt) {
  *receipt = nullptr;
  if (!live_asked) {
    *receipt = walk();
    return true;
  }
  if (spr != 0) return true;
  *receipt = RestartOnLiveCopy(search, live);
  return *receipt != nullptr;
}

}  // namespace

FiscalDataController* CmdLeituraCupomFiscalXML::GetNextFDXml() {
  return WalkToReceipt(MfdRetrieve, InterfaceOf(*this), [this](Command* command,
                                                              FiscalDataController* fdc) {
    switch (m_eTipo) {
      case DATA: {
        RtcAbsoluteTime day = fdc->Jornada_GetDataMovimento();
        if (day.Seconds() == 0) day = command->GetExecStart();
        return day >= m_DataHoraInicial && day <= m_DataHoraFinal ? 1 : 0;
      }
      case COO:
        return InRange(fdc->Contador_Get(COUNTER_COO), m_iCOOInicial, m_iCOOFinal);
      case CCF:
      case CB_CFE:
        return InRange(fdc->Contador_Get(COUNTER_CCF), m_iCCFInicial, m_iCCFFinal);
      default:
        return 0;
    }
  });
}

FiscalDataController* CmdRetornaChaveDeBusca::GetNextFD() {
  return WalkToReceipt(MfdRetrieve, InterfaceOf(*this), [this](Command*,
                                                              FiscalDataController* fdc) {
    if (m_eTipo == COO) return InRange(fdc->Contador_Get(COUNTER_COO), m_iCOO, m_iCOO);
    if (m_eTipo == CCF) return InRange(fdc->Contador_Get(COUNTER_CCF), m_iCCF, m_iCCF);
    return 0;
  });
}

BOOL CmdLeituraCupomFiscalXML::FillReply(BYTE spr) {
  if (AnsweredWithStatus(*this, spr, ERR_MBD_READ_ERROR)) return 1;
  PRN_BUFFER* reply = AllocatePrnBuffer(kPackage);
  if (m_CfeController == nullptr) m_CfeController = new (std::nothrow) CFeController;
  if (reply == nullptr || m_pBuffer == nullptr || m_pBuffer->m_Data == nullptr ||
      m_CfeController == nullptr) {
    ReleasePrnBuffer(reply);
    m_eError = ERR_UNKNOWN;
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 0;
  }
  char* text = m_pBuffer->m_Data;

  if (m_file_buffer_sent == m_file_buffer_size && (m_bReadNewCF || m_bContinueXmlCurrentCF)) {
    const bool live_asked = m_eTipo != DATA && Usable(FDController) && OpenReceiptAsked();
    if (m_bReadNewCF && !NextReceipt(live_asked, spr, MfdRetrieve, FDController,
                                     [this] { return GetNextFDXml(); }, &FDControllerXml)) {
      m_eError = ERR_UNKNOWN;
      ReleasePrnBuffer(reply);
      return 0;
    }
    if (FDControllerXml != nullptr) {
      if (!m_bContinueXmlCurrentCF) m_CfeController->Init(kLayoutVersion);
      int made = 0;
      switch (FDControllerXml->Cupom_GetStatusCupomAtual()) {
        case CUPOM_STATUS_FECHADO:
        case CUPOM_STATUS_CANCELADO_EM_EMISSAO:
          made = m_CfeController->GetXmlCFeNormal(FDControllerXml, text, kTextSize,
                                                  &m_bContinueXmlCurrentCF);
          break;
        case CUPOM_STATUS_CANCELADO_POSTERIOR:
          m_bContinueXmlCurrentCF = 0;
          made = m_CfeController->GetXmlCFeCancelamento(FDControllerXml, text, kTextSize);
          break;
        default:
          m_eError = ERR_UNKNOWN;
          ReleasePrnBuffer(reply);
          return 0;
      }
      // A piece the generator could not finish ends the document: asking
      // for the same piece again would fail the same way for ever.
      if (made != 1) m_bContinueXmlCurrentCF = 0;
      m_bUltimoPacote = 0;
    } else {
      memset(text, 0, kTextSize);
      m_bUltimoPacote = 1;
    }
  }

  text[kTextSize - 1] = '\0';
  if (m_file_buffer_size == 0) {
    m_file_buffer_size = static_cast<unsigned>(strlen(text)) + 1;
    m_ptr_buffer = 0;
    m_file_buffer_sent = 0;
  }
  if (m_file_buffer_sent != m_file_buffer_size) {
    const int last = m_bUltimoPacote ? 1 : 0;
    if (m_file_buffer_size - m_file_buffer_sent > static_cast<unsigned>(kPackage)) {
      m_bReadNewCF = 0;
      memcpy(reply->m_Data, text + m_ptr_buffer, kPackage);
      FillReplyProtocolBuffer(m_eCmdType, spr, kPackage, reinterpret_cast<BYTE*>(reply->m_Data),
                              last);
      m_ptr_buffer += kPackage;
      m_file_buffer_sent += kPackage;
    } else {
      if (!m_bContinueXmlCurrentCF) m_bReadNewCF = 1;
      const int length = static_cast<int>(strlen(text + m_ptr_buffer));
      memcpy(reply->m_Data, text + m_ptr_buffer, static_cast<size_t>(length));
      FillReplyProtocolBuffer(m_eCmdType, spr, length, reinterpret_cast<BYTE*>(reply->m_Data),
                              last);
      m_file_buffer_sent = 0;
      m_file_buffer_size = 0;
      if (last) {
        ReleasePrnBuffer(m_pBuffer);
        m_pBuffer = nullptr;
      }
    }
  }
  ReleasePrnBuffer(reply);
  return 1;
}

bool CmdLeituraCupomFiscalXML::OpenReceiptAsked() {
  FiscalDataController* fdc = FDController;
  switch (m_eTipo) {
    case CB_CFE: {
      char key[kKeySize] = {};
      fdc->CFe_GetChaveDeBusca(key, sizeof(key));
      return strncmp(key, m_cCB_CFE, sizeof(m_cCB_CFE)) == 0;
    }
    case COO:
      return m_iCOOInicial == m_iCOOFinal && m_iCOOInicial == fdc->Cupom_GetCOO();
    case CCF:
      return m_iCCFInicial == m_iCCFFinal && m_iCCFInicial == fdc->Contador_Get(COUNTER_CCF);
    default:
      return false;
  }
}

BOOL CmdRetornaChaveDeBusca::FillReply(BYTE spr) {
  // One package, its whole answer: nothing a cut could leave half sent.
  if (AnsweredWithStatus(*this, spr, ERR_NO_ERROR)) return 1;
  PRN_BUFFER* reply = AllocatePrnBuffer(kPackage);
  if (reply == nullptr) {
    m_eError = ERR_UNKNOWN;
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 0;
  }

  FiscalDataController* fdc = FDController;
  const bool asked = Usable(fdc) && ((m_eTipo == COO && m_iCOO == fdc->Cupom_GetCOO()) ||
                                     (m_eTipo == CCF && m_iCCF == fdc->Contador_Get(COUNTER_CCF)));
  if (!NextReceipt(asked, spr, MfdRetrieve, fdc, [this] { return GetNextFD(); },
                   &FDControllerCFe)) {
    m_eError = ERR_UNKNOWN;
    ReleasePrnBuffer(reply);
    return 0;
  }

  // Two looks at most: a receipt still blank (its recorded state lost) is
  // searched for once more; when the second look finds it blank again, or
  // there is no receipt at all, the answer is that none lies in the range.
  bool found = false;
  for (int look = 0; look < 2 && FDControllerCFe != nullptr && !found; ++look) {
    const CURRENT_CUPOM_STATUS state = FDControllerCFe->Cupom_GetStatusCupomAtual();
    if (state == CUPOM_STATUS_FECHADO || state == CUPOM_STATUS_CANCELADO_POSTERIOR ||
        state == CUPOM_STATUS_CANCELADO_EM_EMISSAO) {
      memset(m_ChaveDeBusca, 0, sizeof(m_ChaveDeBusca));
      FDControllerCFe->CFe_GetChaveDeBusca(m_ChaveDeBusca, sizeof(m_ChaveDeBusca));
      m_ChaveDeBusca[sizeof(m_ChaveDeBusca) - 1] = '\0';
      found = true;
    } else if (state != CUPOM_STATUS_NULL || look == 1 || MfdRetrieve == nullptr) {
      break;
    } else {
      MfdRetrieve->Free();
      FDControllerCFe = nullptr;
      if (MfdRetrieve->Init() == 1 &&
          (m_eTipo == CCF ? MfdRetrieve->FindByCCF(m_iCCF, m_iCCF)
                          : MfdRetrieve->FindByCOO(m_iCOO, m_iCOO)) == 1) {
        FDControllerCFe = GetNextFD();
      }
    }
  }

  if (!found) {
    m_eError = ERR_PAR_INVALIDO;
    m_eErrorDetailed = ERR_SEM_CF_NA_FAIXA_DE_BUSCA;
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    ReleasePrnBuffer(reply);
    return 1;
  }
  if (MfdRetrieve != nullptr) MfdRetrieve->Free();
  const int length = static_cast<int>(strnlen(m_ChaveDeBusca, sizeof(m_ChaveDeBusca)));
  memcpy(reply->m_Data, m_ChaveDeBusca, static_cast<size_t>(length));
  FillReplyProtocolBuffer(m_eCmdType, spr, length, reinterpret_cast<BYTE*>(reply->m_Data), 1);
  ReleasePrnBuffer(reply);
  return 1;
}
