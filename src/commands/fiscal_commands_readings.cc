/*
 * Supplies constructors that let the firmware build reading commands without a frame, and the two
 * ways such commands let go of resources. The fiscal-memory reading and journal reprint
 * constructors mark the command accepted first, then withdraw validity if the range runs
 * backwards. Destroy() gives resources back during a run, while ForgetPreviousRun() calls the base
 * class's version and then overwrites stale handles. A new field that owns something has to appear
 * in both methods of its class.
 */
#include "commands/fiscal_commands_readings.h"

#include <string.h>

#include "commands/fiscal_commands_release.h"

// One flag for the program rather than a field, so byte copies of a command see the same download
// state.
BOOL CmdDownloadMFD::stillDownloading = 0;
RtcAbsoluteTime CmdDownloadMFD::countTimeout;

CmdLeituraX::CmdLeituraX(EMidia a_eMidia) {
  m_eCmdType = CMD_LEITURA_X;
  CMD_SET_ACCEPTED_STATE();
  m_eMidia = a_eMidia;
}

void CmdLeituraX::Destroy() { ReleaseCommandBuffer(&m_pBuffer); }

void CmdLeituraX::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  m_pBuffer = nullptr;
}

CmdReducaoZ::CmdReducaoZ() {
  CMD_SET_CHECKED(CMD_REDUCAO_Z);
  m_eStatusCmd = CMD_INIT_OK;
}

CmdReducaoZ::CmdReducaoZ(RtcAbsoluteTime a_DataHora, BOOL a_bTransmiteDadosRz,
                         EOrigemCmd a_eOrigem) {
  m_eCmdType = CMD_REDUCAO_Z;
  CMD_SET_ACCEPTED_STATE();
  m_DataHora = a_DataHora;
  m_bTransmiteDadosRz = a_bTransmiteDadosRz;
  m_eOrigem = a_eOrigem;
}

CmdLeituraMF::CmdLeituraMF(EMidia a_eMidia, ETipoRelatorio a_eTipo,
                           EModoParametro a_eSearchMode,
                           RtcAbsoluteTime a_DataInicial,
                           RtcAbsoluteTime a_DataFinal, int a_iCrzInicial,
                           int a_iCrzFinal) {
  m_eCmdType = CMD_LEITURA_MF;
  CMD_SET_ACCEPTED_STATE();
  m_eMidia = a_eMidia;
  m_eTipo = a_eTipo;
  m_eSearchMode = a_eSearchMode;
  bool reversed = false;
  if (a_eSearchMode == DATA) {
    m_DataInicial = a_DataInicial;
    m_DataFinal = a_DataFinal;
    reversed = a_DataFinal < a_DataInicial;
  } else if (a_eSearchMode == CRZ) {
    m_uiCrzInicial = a_iCrzInicial;
    m_uiCrzFinal = a_iCrzFinal;
    // The comparison is strict: CRZ 5 to 5 passes, 10 to 5 is refused. The ends stay stored either
    // way.
    reversed = a_iCrzFinal < a_iCrzInicial;
  }
  if (reversed) {
    m_bValidCmd = 0;
    m_eError = ERR_PAR_INVALIDO;
  }
}

void CmdLeituraMF::Destroy() { ReleaseCommandBuffer(&m_pBuffer); }

void CmdLeituraMF::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  m_pBuffer = nullptr;
}

CmdReimprimeMFD::CmdReimprimeMFD() { m_iCmdVersion = 2; }

CmdReimprimeMFD::CmdReimprimeMFD(EModoParametro a_eTipo,
                                 RtcAbsoluteTime a_DataHoraInicial,
                                 RtcAbsoluteTime a_DataHoraFinal,
                                 int a_iCOOInicial, int a_iCOOFinal) {
  m_eCmdType = CMD_REIMPRESSAO_MFD;
  CMD_SET_ACCEPTED_STATE();
  m_iCmdVersion = 2;
  m_eTipo = a_eTipo;
  // Starts true, the opposite of CmdLeituraMF, so a mode that matches neither branch is refused
  // without a test of its own. COO 7 to 7 is accepted, 8 to 7 refused.
  bool refused = true;
  if (a_eTipo == COO) {
    m_iCOOInicial = a_iCOOInicial;
    m_iCOOFinal = a_iCOOFinal;
    refused = a_iCOOFinal < a_iCOOInicial;
  } else if (a_eTipo == DATA) {
    m_DataHoraInicial = a_DataHoraInicial;
    m_DataHoraFinal = a_DataHoraFinal;
    refused = a_DataHoraFinal < a_DataHoraInicial;
  }
  if (refused) {
    m_bValidCmd = 0;
    m_eError = ERR_PAR_INVALIDO;
  }
}

void CmdReimprimeMFD::Destroy() { ReleaseRetriever(&MfdRetrieve); }

void CmdReimprimeMFD::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  MfdRetrieve = nullptr;
}

void CmdDownloadSB::Destroy() { ReleaseDevice(&dev_handle); }

void CmdDownloadSB::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  // Zero can be a real device descriptor, so -1 marks no device, unlike the journal file handles,
  // where 0 means none.
  dev_handle = -1;
}

void CmdDownloadMF::Destroy() { ReleaseExtractor(&m_MfExport); }

void CmdDownloadMF::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  m_MfExport = nullptr;
}

void CmdDownloadMFD::Destroy() {
  ReleaseReadFile(&m_iCurrentFileHandler);
  // A command that holds no file walk must leave stillDownloading alone, because the flag is
  // shared and may stand for another command's download. This also makes a repeated call leave it
  // untouched.
  if (m_oFilesIterator == nullptr) return;
  ReleaseFilesIterator(&m_oFilesIterator);
  stillDownloading = 0;
}

// The static stillDownloading needs no reset here: it is outside the command's bytes and starts at
// 0 in a new process.
void CmdDownloadMFD::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  m_iCurrentFileHandler = 0;
  m_oFilesIterator = nullptr;
}

void CmdDownloadTDM::Destroy() {
  ReleaseComponent(&tComponent);
  m_pBuffer = nullptr;  // the snapshot record's own buffer, released with it
  ReleaseReadFile(&m_iCurrentFileHandler);
  ReleaseFilesIterator(&m_oFilesIterator);
  ReleaseExtractor(&m_MfExport);
}

void CmdDownloadTDM::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  tComponent = nullptr;
  m_pBuffer = nullptr;
  m_iCurrentFileHandler = 0;
  m_oFilesIterator = nullptr;
  m_MfExport = nullptr;
}

CmdPhysDownload::CmdPhysDownload() { m_eCmdType = CMD_PHYSICAL_DOWNLOAD; }

void CmdPhysDownload::Destroy() {
  delete m_MF_Export;
  m_MF_Export = nullptr;
}

void CmdPhysDownload::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  m_MF_Export = nullptr;
}

CmdImprimeRTDnaRedZ::CmdImprimeRTDnaRedZ(const unsigned char* a_cMsg,
                                         int a_iTamanho) {
  static const char kNoMessage[] = "BITMAP";
  m_eCmdType = CMD_IMPRIME_RTD_RZ;
  CMD_SET_ACCEPTED_STATE();
  if (a_cMsg == nullptr) {
    a_cMsg = reinterpret_cast<const unsigned char*>(kNoMessage);
    // sizeof counts the terminating zero, so 7 - 1 gives the text's 6 letters; the caller's length
    // is ignored.
    a_iTamanho = static_cast<int>(sizeof(kNoMessage) - 1);
  }
  // Both bounds must hold before the copy: -1 cast to size_t would become a huge count, and 2000
  // is cut to 1025.
  if (a_iTamanho < 0) a_iTamanho = 0;
  if (a_iTamanho > static_cast<int>(sizeof(m_cMsg))) {
    a_iTamanho = static_cast<int>(sizeof(m_cMsg));
  }
  memcpy(m_cMsg, a_cMsg, static_cast<size_t>(a_iTamanho));
  m_iTamanhoMsg = a_iTamanho;
}

void CmdLeituraCupomFiscalXML::Destroy() {
  ReleaseCommandBuffer(&m_pBuffer);
  ReleaseRetriever(&MfdRetrieve);
  // Deleting null does nothing, so a command that made no controller passes through here unharmed.
  delete m_CfeController;
  m_CfeController = nullptr;
}

void CmdLeituraCupomFiscalXML::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  m_pBuffer = nullptr;
  MfdRetrieve = nullptr;
  FDControllerXml = nullptr;  // the retriever's
  m_CfeController = nullptr;
}

CmdRetornaChaveDeBusca::CmdRetornaChaveDeBusca() {
  m_eCmdType = CMD_RETORNA_CHAVE_DE_BUSCA;
}

void CmdRetornaChaveDeBusca::Destroy() { ReleaseRetriever(&MfdRetrieve); }

void CmdRetornaChaveDeBusca::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  MfdRetrieve = nullptr;
  FDControllerCFe = nullptr;  // the retriever's
}

CmdGravaAssinaturaCfeInterno::CmdGravaAssinaturaCfeInterno(
    int a_iTipo, int a_iCOODocumento) {
  m_eCmdType = CMD_GRAVA_ASSINATURA_CFE_INTERNO;
  m_bValidCmd = 1;
  // The three ones switch on the fiscal, print and log aspects, matching those the class declares.
  SetExecutionFlags(0, 1, 1, 0, 1, 0);
  m_Tipo = a_iTipo;
  m_COODocumento = a_iCOODocumento;
}

void CmdGravaAssinaturaCfeInterno::Destroy() { ReleaseRetriever(&MfdRetrieve); }

void CmdGravaAssinaturaCfeInterno::ForgetPreviousRun() {
  Command::ForgetPreviousRun();
  MfdRetrieve = nullptr;
}
