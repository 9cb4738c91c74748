// The notices of mode and state changes: the serial number, the fiscal-day
// status, the return after a power failure, the journal recovery error, the
// basic-software change and upload, the documents that enter and leave
// intervention (each with its X reading), the Z report printed with its RTD
// text, and the printer's own reprint of its journal.
#include <stdio.h>
#include <string.h>

#include "commands/command_manager.h"
#include "commands/command_protocol.h"
#include "commands/command_resources.h"
#include "commands/fiscal_commands.h"
#include "documents/document_frame.h"
#include "documents/non_fiscal_layout.h"
#include "documents/resumable_print.h"
#include "live_services/uploader.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "modes/mode_record.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"

namespace {

const int kNoticeFeeds = 10;
const int kSavedCommandSize = 2048;
const int kRebootDelayMs = 4000;
const char kEnergyRule[] = "================================================";
static_assert(sizeof kEnergyRule - 1 == 48, "the power-failure rule is 48 columns");
const char kAttentionHead[] = "******************* ATEN\xC7\xC3O ********************\n";
static_assert(sizeof kAttentionHead - 1 == 49, "48 columns and a line end");
const char kExpandedStars[] = "***********************";
static_assert(sizeof kExpandedStars - 1 == 23, "23 expanded columns");

// The notice frame around `body`.
template <class Body>
void Notice(PrinterDevice* d, Body body) {
  d->CenterAlign();
  d->NewLine(1);
  d->HorizontalRule();
  d->NewLine(1);
  body();
  d->NewLine(2);
  d->HorizontalRule();
  d->NewLine(kNoticeFeeds);
  d->WaitPrinting();
}

// The X reading printed inside an intervention document, built from
// `owner`'s controller, times, instance, device and signature; printed
// while the device can print. Returns the reading's error.
EErrorType PrintInterventionReading(Command* owner, ETransicaoEstado transition) {
  CmdLeituraX reading(IMPRESSAO);
  reading.SetFDController(owner->GetFDController());
  reading.SetExecStart(owner->GetExecStart());
  reading.SetExecEnd(owner->GetExecEnd());
  reading.Setm_eTransicaoEstado(transition);
  reading.SetInstanceType(owner->GetInstanceType());
  reading.SetPrinterDevice(owner->GetPrinterDevice());
  reading.SetSignatureDoc(owner->GetSignatureDoc());
  if (reading.GetPrinterDevice()->CanPrint()) reading.Print();
  const EErrorType error = reading.GetError();
  reading.Destroy();
  return error;
}

// The expanded, bold attention box of a software change, its three texts
// between two rows of stars; ends the document.
void AttentionBox(PrinterDevice* d, const char* first, const char* second, const char* third) {
  d->Print("******* ATEN\xC7\xC3O *******");
  d->NewLine(2);
  d->Print("%s", first);
  d->NewLine(2);
  d->Print("%s", second);
  d->NewLine(1);
  d->Print("%s", third);
  d->NewLine(2);
  d->Print("%s", kExpandedStars);
  d->BoldOff();
  d->ExpandedOff();
  d->NewLine(12);
  d->WaitPrinting();
}

// The warning of a refused basic-software upload.
void UploadRefused(PrinterDevice* d, const char* reason) {
  d->NewLine(1);
  d->HorizontalRule();
  d->NewLine(1);
  d->Print("ATEN\xC7\xC3O: Software B\xE1sico n\xE3o atualizado");
  d->NewLine(1);
  d->Print("%s", reason);
  d->NewLine(2);
  d->HorizontalRule();
  d->NewLine(kNoticeFeeds);
  d->WaitPrinting();
}

}  // namespace

// The intervention documents mark themselves signed so that their reading
// carries their signature; the end time is the current time when the
// journal gave none.
#define PREPARE_INTERVENTION_READING()                   \
  do {                                                   \
    if (m_dtExecEnd.Seconds() == 0) m_dtExecEnd.GetCurrentDateTime(); \
    m_bSignedDoc = 1;                                    \
  } while (0)

BOOL CmdProgramaNrSerie::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || FDController == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  char serial[101] = {};
  FDController->DadosECF_GetNrFabrECF(serial, 100);
  serial[100] = '\0';
  Notice(d, [&] {
    d->Print("N\xDAMERO DE SERIE PROGRAMADO");
    d->NewLine(2);
    d->Print("%s", serial);
  });
  return 1;
}

BOOL CmdAlteraStatusJornada::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  if (m_iStatusJornada < 0 || m_iStatusJornada > JORNADA_INICIADA_EMITINDO_REDUCAO_Z) return 1;
  const char* text = nullptr;
  switch (m_iStatusJornada) {
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO: text = "ECF BLOQUEADO POR RZ"; break;
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO: text = "ECF DESBLOQUEADO"; break;
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO: {
      if (FDController == nullptr) break;
      const CURRENT_CUPOM_STATUS receipt = FDController->Cupom_GetStatusCupomAtual();
      const bool no_receipt = receipt == CUPOM_STATUS_NULL || receipt == CUPOM_STATUS_FECHADO ||
                              receipt == CUPOM_STATUS_CANCELADO_POSTERIOR ||
                              receipt == CUPOM_STATUS_CANCELADO_EM_EMISSAO;
      if (no_receipt && !FDController->GetFlag(FLAG_RG_ABERTO) &&
          !FDController->GetFlag(FLAG_COMP_CRED_DEB_ABERTO)) {
        text = "ECF AGUARDANDO RZ";
      }
      break;
    }
    case JORNADA_INICIADA_EMITINDO_REDUCAO_Z: text = "ECF AGUARDANDO RTD"; break;
    default: break;
  }
  if (text == nullptr) {
    d->WaitPrinting();
    return 1;
  }
  Notice(d, [&] { d->Print("%s", text); });
  return 1;
}

BOOL CmdRetornoFaltaEnergia::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  char when[32];
  DocumentDateTime(m_DateTime, FDController != nullptr && FDController->Conf_GetHorarioVerao() == 1,
                   'V', when, sizeof when);
  // The notice is no line of the document it interrupts: a management
  // report's every-tenth-line mark does not count it (the report's next
  // text sets the mark again).
  d->SetLinesTrigger(0, kNotFiscalNotice, kNotFiscalNoticeSize);
  // Centred, its lines handed over as one text: a printer takes them
  // together, so a power failure while the notice prints leaves all of it
  // on paper or none, never a rule alone beside the next notice.
  d->CenterAlign();
  d->Print("\n%s\nFALTA DE ENERGIA - RETORNO %s\n%s\n", kEnergyRule, when, kEnergyRule);
  d->LeftAlign();
  d->WaitPrinting();
  if (m_eInstanceType == IT_EXEC_NORMAL && m_bAcionaGuilhotina) CutPaper(d);
  if (m_eInstanceType == IT_DLL) d->NewLine(6);
  return 1;
}

BOOL CmdErroRecuperandoDadosMFD::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  d->LeftAlign();
  d->NewLine(7);
  d->Print("%s", kAttentionHead);
  d->NewLine(1);
  d->Print("%.*s", static_cast<int>(strnlen(m_sMsgErro, sizeof m_sMsgErro)), m_sMsgErro);
  d->NewLine(1);
  d->Print("%s\n", "************************************************");
  d->NewLine(6);
  d->WaitPrinting();
  return 1;
}

BOOL CmdAlteraVersaoSBInterno::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  char version[sizeof m_cVersao + 1] = {};
  memcpy(version, m_cVersao, sizeof m_cVersao);
  d->CenterAlign();
  d->NewLine(1);
  d->BoldOn();
  d->ExpandedOn();
  AttentionBox(d, "SB Atualizado", "Vers\xE3o Atualizada", version);
  return 1;
}

BOOL CmdEntradaMILInterno::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || !d->CanPrint()) return 1;
  d->NewLine(3);
  PREPARE_INTERVENTION_READING();
  PrintInterventionReading(this, LX_ENTRADA_EM_INTERVENCAO);
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdSaidaMILInterno::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  if (!d->CanPrint()) {
    if (!d->GetStatus().paperPresent) return 1;
    m_eError = ERR_FALHA_IMPRESSAO;
    return 0;
  }
  d->NewLine(3);
  PREPARE_INTERVENTION_READING();
  if (PrintInterventionReading(this, LX_SAIDA_DE_INTERVENCAO) == ERR_NO_ERROR) return 1;
  m_eError = ERR_CMD_INTERNO;
  return 0;
}

BOOL CmdSaidaMITInterno::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  d->CenterAlign();
  d->HorizontalRule();
  d->NewLine(1);
  d->BoldOn();
  d->Print("IMPRESSORA SAIU DE MIT COM SUCESSO.");
  d->BoldOff();
  d->NewLine(2);
  d->HorizontalRule();
  d->NewLine(2);
  if (!d->CanPrint()) {
    m_eError = ERR_FALHA_IMPRESSAO;
    return 0;
  }
  d->NewLine(3);
  PREPARE_INTERVENTION_READING();
  if (PrintInterventionReading(this, LX_SAIDA_DE_INTERVENCAO) == ERR_NO_ERROR) {
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  m_eError = ERR_CMD_INTERNO;
  return 0;
}

#undef PREPARE_INTERVENTION_READING

BOOL CmdImprimeRTDnaRedZ::Print() {
  // A length read from the journal never reaches past the message.
  int length = m_iTamanhoMsg < 0 ? 0 : m_iTamanhoMsg;
  if (length > static_cast<int>(sizeof m_cMsg)) length = static_cast<int>(sizeof m_cMsg);
  // A print cut by a power failure goes on from where it was.
  ResumablePrint resumable(this);
  return PrintZ(reinterpret_cast<const char*>(m_cMsg), length);
}

BOOL CmdUploadSB::Print() {
  if (m_eInstanceType != IT_EXEC_NORMAL) return 1;
  Uploader* uploader = Uploader::getInstance();
  if (uploader == nullptr) return 0;
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  const bool paper = d->GetStatus().paperPresent != 0;
  const int mode = GetFiscalMode();
  if (mode == MODE_MO || mode == MODE_MBT) return 1;

  if (uploader->getFlagPrintUploadStart() && paper && d->CanPrint()) {
    d->CenterAlign();
    d->NewLine(1);
    d->HorizontalRule();
    d->NewLine(1);
    d->CondensedOn();
    d->Print("Nova vers\xE3o de Software B\xE1sico - Recep\xE7\xE3o Iniciada");
    d->CondensedOff();
    d->NewLine(2);
    d->HorizontalRule();
    d->NewLine(kNoticeFeeds);
    d->WaitPrinting();
  }
  if (!uploader->getFlagPrintUploadEnd()) return 1;
  char reply[16] = {};
  snprintf(reply, sizeof reply, "%s", uploader->getReturnCommand());
  if (strncmp(reply, "FAIL", 4) == 0) {
    if (paper && d->CanPrint()) UploadRefused(d, "Vers\xE3o n\xE3o autorizada");
  } else if (strncmp(reply, "OKOK", 4) == 0) {
    if (paper && d->CanPrint()) {
      d->ExpandedOn();
      d->CenterAlign();
      d->BoldOn();
      AttentionBox(d, "Recep\xE7\xE3o de nova vers\xE3o\nde SB conclu\xED" "da!",
                   "Aguarde alguns minutos\nat\xE9 que o processo de",
                   "atualiza\xE7\xE3o seja\n conclu\xED" "do!");
    }
    // The restart does not return on the printer.
    if (uploader->getFlagPrintUploadEnd()) uploader->reboot(kRebootDelayMs);
  } else if (strncmp(reply, "INCO", 4) == 0) {
    UploadRefused(d, "Vers\xE3o Incompat\xEDvel");
  } else if (strncmp(reply, "CRYP", 4) == 0) {
    UploadRefused(d, "Falha em obter a vers\xE3o");
  }
  return 1;
}

BOOL CmdReimprimeMFD::Print() {
  if (m_eInstanceType != IT_EXEC_NORMAL) return 1;
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || FDController == nullptr) return 1;
  PRN_BUFFER* saved = AllocatePrnBuffer(kSavedCommandSize);
  if (saved == nullptr) return 0;
  static_assert(kSavedCommandSize >= static_cast<int>(kCommandSlotSize),
                "a saved command fits the buffer");
  const int iface = m_CmdManager != nullptr ? m_CmdManager->GetInterfaceType() : 0;
  int printed = 0;
  bool alert = false;
  Command* waiting = nullptr;
  while (MfdRetrieve != nullptr && !IsUserCancelled(iface)) {
    Command* command = MfdRetrieve->GetNextCommand();
    if (command == nullptr) break;
    const EEscCmd code = command->GetCmdType();
    if (code == CMD_ABRE_GERENCIAL) alert = true;
    command->SetCmdManager(m_CmdManager);
    FiscalDataController* controller = command->GetFDController();
    if (controller != nullptr) {
      controller->DadosReimpressao_SetData(m_dtExecStart, FDController->Conf_GetHorarioVerao());
    }
    // The reader's commands write the reader's own model (Init), which no
    // other thread reaches.
    OwnModel own;
    command->Fiscal();

    bool in_range = false;
    bool stop = false;
    if (controller != nullptr) {
      if (m_eTipo != DATA) {
        const int coo = controller->Contador_Get(COUNTER_COO);
        in_range = m_iCOOInicial <= coo && coo <= m_iCOOFinal;
        stop = coo > m_iCOOFinal;
      } else {
        RtcAbsoluteTime date = controller->Jornada_GetDataMovimento();
        if (date.Seconds() == 0) date = command->GetExecStart();
        in_range = m_DataHoraInicial <= date && date <= m_DataHoraFinal;
        stop = date > m_DataHoraFinal;
      }
    }
    bool print = in_range || code == CMD_ERRO_RECUPERANDO_CMD_MFD;
    if (code == CMD_RETORNO_FALTA_ENERGIA && in_range && alert) {
      // Printed after the closing of the report it interrupted.
      waiting = command->CopyInto(saved->m_Data);
      waiting->SetFDController(FDController);
      print = false;
    }
    Update_Commands_CS(iface);
    CheckPowerFail("Print");
    if (print) {
      command->Print();
      d->WaitPrinting();
      ++printed;
      const int coo = controller != nullptr ? controller->Contador_Get(COUNTER_COO) : 0;
      if (COOInicialReimpressao == -1) COOInicialReimpressao = coo;
      COOFinalReimpressao = coo;
    }
    if (code == CMD_FECHA_CCD_GERENCIAL && alert) {
      if (waiting != nullptr) waiting->Print();
      waiting = nullptr;
      alert = false;
    }
    command->Destroy();
    if (stop) break;
  }
  ReleasePrnBuffer(saved);
  const char* logo = FDController->DadosContribuinte_GetLogomarca();
  if (logo != nullptr && logo[0] != '\0') RecoverBitmapFromMFD(logo);
  if (printed == 0) PrintHeaderReimpressao();
  d->WaitPrinting();
  CutPaper(d);
  d->ClearLedDownloadState();
  if (MfdRetrieve != nullptr) MfdRetrieve->Free();
  return 1;
}
