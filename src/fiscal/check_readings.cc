// Pre-execution checks of the readings and downloads: the X and fiscal-
// memory readings, the Z reduction with the clock setting it carries, the
// authority's RTD message, the journal reprint, the CF-e XML retrieval and
// search key, the TDM download, the internal reprint-data command, and the
// downloads whose check always accepts. Each class's check is its table of
// rules, in order.
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscal/check_common.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/signature.h"
#include "printer/printer_device.h"

namespace {

// ---- Readings ----

// An open document refuses; a reading to a file also asks for its reply to
// be filled.
template <class Reading>
bool NoDocumentOpenFillingFileReply(Reading& reading, FiscalCheckContext& check) {
  if (check.NoDocumentOpen(kProbeAsIs)) return true;
  if (reading.m_eMidia == ARQUIVO) reading.SetFillReply(1);
  return false;
}

bool DateRangeInOrder(RtcAbsoluteTime first, RtcAbsoluteTime last, FiscalCheckContext& check) {
  return !(first > last) || check.Refuse(ERR_PAR_DATAI_MAIOR_DATAF);
}
bool CooRangeInOrder(int first, int last, FiscalCheckContext& check) {
  return last >= first || check.Refuse(ERR_PAR_COOI_MAIOR_COOF);
}
bool CrzRangeInOrder(int first, int last, FiscalCheckContext& check) {
  return last >= first || check.Refuse(ERR_PAR_CRZI_MAIOR_CRZF);
}
// Some document lies at or after `first`.
bool DocumentsFrom(bool some, FiscalCheckContext& check) {
  return some || check.Refuse(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO);
}

bool MfRanges(CmdLeituraMF& reading, FiscalCheckContext& check) {
  if (reading.m_eSearchMode == DATA) {
    return DateRangeInOrder(reading.m_DataInicial, reading.m_DataFinal, check);
  }
  if (reading.m_eSearchMode == CRZ) {
    return CrzRangeInOrder(reading.m_uiCrzInicial, reading.m_uiCrzFinal, check);
  }
  return true;
}

// ---- Z reduction ----

// How far the clock setting of a Z reduction may move the clock.
constexpr uint32_t kZClockWindow = 300;

// Settles the clock setting the reduction carries: none for the zero time;
// otherwise after the last command, within five minutes of now, and only
// when the clock adjustment's own check accepts it. Never refuses.
bool SettleZClock(CmdReducaoZ& z, FiscalCheckContext& check) {
  if (z.m_DataHora.s == 0) {
    z.m_bAtualiza_DataHora = 0;
    return true;
  }
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  RtcAbsoluteTime last = check.fdc->Jornada_GetDataUltimoComando();
  if (z.m_DataHora <= last) z.m_DataHora = last + RtcRelativeTime(1);
  if (z.m_DataHora < now - RtcRelativeTime(kZClockWindow)) {
    z.m_DataHora = now - RtcRelativeTime(kZClockWindow);
  } else if (z.m_DataHora > now + RtcRelativeTime(kZClockWindow)) {
    z.m_DataHora = now + RtcRelativeTime(kZClockWindow);
  }
  CmdAjustaRelogio clock;
  clock.SetFDController(check.fdc);
  clock.SetPrinterDevice(z.GetPrinterDevice());
  clock.SetInstanceType(z.GetInstanceType());
  clock.SetDataHora(z.m_DataHora, now.GetHorarioVerao());
  z.m_bAtualiza_DataHora = clock.FiscalCheck() ? 1 : 0;
  return true;
}

// ---- RTD ----

// An RTD message the authority did not sign is dropped, not refused.
bool DropUnsignedRtd(CmdImprimeRTDnaRedZ& rtd, FiscalCheckContext& check) {
  char serial[21] = {};
  check.fdc->DadosECF_GetNrFabrECF(serial, sizeof(serial));
  if (CSignature::VerifyRTD(rtd.m_cMsg, serial, check.fdc->Contador_Get(COUNTER_CRZ)) != 1) {
    rtd.m_cMsg[0] = 0;
    rtd.m_iTamanhoMsg = 0;
  }
  return true;
}

// ---- Journal reprint and CF-e retrieval ----

// Reprint registers the fiscal memory holds at most.
constexpr int kMaxReprintRegisters = 20000;

bool RoomForAReprintRegister(CmdReimprimeMFD&, FiscalCheckContext& check) {
  return check.fdc->DadosReimpressao_MFGetRegistersCount() < kMaxReprintRegisters ||
         check.Refuse(ERR_MF_MAX_REGISTROS, ERR_MF_MAX_REGISTROS_REIMPRESSAO_MFD);
}

bool ReprintRange(CmdReimprimeMFD& reprint, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  if (reprint.m_eTipo != DATA) {
    return CooRangeInOrder(reprint.m_iCOOInicial, reprint.m_iCOOFinal, check) &&
           DocumentsFrom(fdc->Contador_Get(COUNTER_COO) >= reprint.m_iCOOInicial, check);
  }
  return DateRangeInOrder(reprint.m_DataHoraInicial, reprint.m_DataHoraFinal, check) &&
         DocumentsFrom(!(reprint.m_DataHoraInicial > fdc->Jornada_GetDataUltimoComando()),
                       check);
}

bool DownloadIndicatorOn(CmdReimprimeMFD& reprint, FiscalCheckContext&) {
  if (PrinterDevice* device = reprint.GetPrinterDevice()) device->SetLedDownloadState();
  return true;
}

bool XmlRange(CmdLeituraCupomFiscalXML& xml, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  switch (xml.m_eTipo) {
    case DATA: {
      RtcAbsoluteTime now;
      now.GetCurrentDateTime();
      return DateRangeInOrder(xml.m_DataHoraInicial, xml.m_DataHoraFinal, check) &&
             DocumentsFrom(!(xml.m_DataHoraInicial > now), check);
    }
    case COO:
      return CooRangeInOrder(xml.m_iCOOInicial, xml.m_iCOOFinal, check) &&
             DocumentsFrom(fdc->Contador_Get(COUNTER_COO) >= xml.m_iCOOInicial, check);
    case CCF:
      return CooRangeInOrder(xml.m_iCCFInicial, xml.m_iCCFFinal, check) &&
             DocumentsFrom(fdc->Contador_Get(COUNTER_CCF) >= xml.m_iCCFInicial, check);
    case CB_CFE:
      return fdc->CFe_CheckDVChaveDeBusca(xml.m_cCB_CFE,
                                          FieldLength(xml.m_cCB_CFE, sizeof(xml.m_cCB_CFE))) !=
                 0 ||
             check.Refuse(ERR_CHAVE_BUSCA_CFE_INVALIDA);
    default:
      return true;
  }
}

bool SearchKeyDocumentExists(CmdRetornaChaveDeBusca& key, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  if (key.m_eTipo == COO) {
    return DocumentsFrom(key.m_iCOO != 0 && key.m_iCOO <= fdc->Contador_Get(COUNTER_COO), check);
  }
  if (key.m_eTipo == CCF) {
    return DocumentsFrom(key.m_iCCF != 0 && key.m_iCCF <= fdc->Contador_Get(COUNTER_CCF), check);
  }
  return true;
}

bool TdmRanges(CmdDownloadTDM& download, FiscalCheckContext& check) {
  if (download.m_eSearchMode == DATA) {
    return DateRangeInOrder(download.m_DataHoraInicial, download.m_DataHoraFinal, check);
  }
  if (download.m_eSearchMode == CRZ) {
    return CrzRangeInOrder(download.m_iCRZInicial, download.m_iCRZFinal, check);
  }
  return true;
}

template <class Cmd>
bool AlwaysAccept(Cmd&, FiscalCheckContext&) {
  return true;
}

}  // namespace

FISCAL_CHECK_RULES(CmdLeituraX, Gate<kGateReadings>, NoDocumentOpenFillingFileReply)

// Every refusal of a reading to a file, the gate's too, fills the reply.
BOOL CmdLeituraMF::FiscalCheck() {
  static const CheckRule<CmdLeituraMF> kRules[] = {Gate<kGateReadings>,
                                                   NoDocumentOpen<kProbeAsIs>, MfRanges};
  FiscalCheckContext check("CmdLeituraMF", FDController, &m_eError, &m_eErrorDetailed);
  BOOL accepted = RunCheckRules(*this, check, kRules);
  if (!accepted && m_eMidia == ARQUIVO) SetFillReply(1);
  return accepted;
}

FISCAL_CHECK_RULES(CmdReducaoZ, SettleZClock, Gate<kGateBlockedDayAllowed>,
                   NoDocumentOpen<kProbeAsIs>)
FISCAL_CHECK_RULES(CmdImprimeRTDnaRedZ, Gate<kGateRtd>, DropUnsignedRtd)
FISCAL_CHECK_RULES(CmdReimprimeMFD, NoDocumentOpen<kProbeAsIs>, RoomForAReprintRegister,
                   ReprintRange, DownloadIndicatorOn)
FISCAL_CHECK_RULES(CmdLeituraCupomFiscalXML, XmlRange)
FISCAL_CHECK_RULES(CmdRetornaChaveDeBusca, SearchKeyDocumentExists)
FISCAL_CHECK_RULES(CmdDownloadTDM, TdmRanges)
FISCAL_CHECK_RULES(CmdDownloadSB, AlwaysAccept)
FISCAL_CHECK_RULES(CmdDownloadMF, AlwaysAccept)
FISCAL_CHECK_RULES(CmdDownloadMFD, AlwaysAccept)
FISCAL_CHECK_RULES(CmdPhysDownload, AlwaysAccept)
FISCAL_CHECK_RULES(CmdInterrompeLeituras, AlwaysAccept)
FISCAL_CHECK_RULES(CmdCapturaEletronicaDados, AlwaysAccept)

// Internal: nothing replies to it, so a refusal carries no error.
BOOL CmdGravaDadosReimpressaoInterno::FiscalCheck() {
  if (m_eInstanceType != IT_EXEC_NORMAL) return 1;
  return COOInicialReimpressao != -1 && COOFinalReimpressao != -1 ? 1 : 0;
}
