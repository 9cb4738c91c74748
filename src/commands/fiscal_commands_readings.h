// Command classes that read the printer's fiscal records out: the X reading
// and the Z reduction, the fiscal-memory reading, the journal reprint, the
// downloads (basic software, fiscal memory, journal, TDM container,
// physical), the basic-software upload, the electronic data capture, the
// RTD text of the Z reduction, the CF-e XML reading and search key, the
// query of the command versions and the internal record of a CF-e
// signature.
//
// Resources. Several of these commands acquire buffers, devices, file walks
// or exporters while their aspects run on a slot copy; the constructors
// acquire nothing. Such resources are held by pointer (or device handle),
// shared by every byte copy of the command, and released by Destroy(),
// which the owner of the command calls once it is done with it; Destroy()
// leaves the fields null (or -1) so that a second call releases nothing.
// ForgetPreviousRun() sets the same fields to null (or -1, or 0 for a
// file) without releasing anything: after a restart they name the ended
// process's objects.
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_READINGS_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_READINGS_H_

#include <stdint.h>

#include "cfe/cfe_controller.h"
#include "commands/command_resources.h"
#include "commands/fiscal_commands_declare.h"
#include "commands/fiscal_commands_enums.h"
#include "foundation/md5.h"
#include "foundation/rtc_time.h"
#include "journal/journal_format.h"
#include "platform/devices/prn_buffer.h"

class ComponentLogger;
class FiscalDataController;
class MF_Extractor;

// X reading; also the readings that open (code 262) and close (263) an
// intervention, which differ only by m_eTransicaoEstado.
class CmdLeituraX : public Command {
 public:
  CmdLeituraX() = default;
  // Built by the firmware: code CMD_LEITURA_X, already accepted, to the
  // given medium.
  explicit CmdLeituraX(EMidia a_eMidia);
  CMD_CLASS(CmdLeituraX);
  CMD_ALL_ASPECTS;
  CMD_DESTROY;  // releases m_pBuffer
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  void Setm_eTransicaoEstado(ETransicaoEstado a_eTransicao) {
    m_eTransicaoEstado = a_eTransicao;
  }

  EMidia m_eMidia = IMPRESSAO;
  ETransicaoEstado m_eTransicaoEstado = LX_NORMAL;
  PRN_BUFFER* m_pBuffer = nullptr;  // the reading's text for a file
  unsigned int m_file_buffer_size = 0;
  unsigned int m_file_buffer_send = 0;
  unsigned int m_ptr_buffer = 0;
};

// Z reduction. Both constructors leave it accepted with code
// CMD_REDUCAO_Z; the default one keeps the base's queue state.
class CmdReducaoZ : public Command {
 public:
  CmdReducaoZ();
  // Built by the firmware: the clock setting asked for (zero time: none),
  // whether to transmit the reduction's data, and the origin.
  CmdReducaoZ(RtcAbsoluteTime a_DataHora, BOOL a_bTransmiteDadosRz,
              EOrigemCmd a_eOrigem);
  CMD_CLASS(CmdReducaoZ);
  CMD_ALL_ASPECTS;

  BOOL IsTransmiteDadosRz() const { return m_bTransmiteDadosRz; }

  RtcAbsoluteTime m_DataHora;
  BOOL m_bTransmiteDadosRz = 0;
  BOOL m_bAtualiza_DataHora = 0;
};

// Fiscal-memory reading.
class CmdLeituraMF : public Command {
 public:
  CmdLeituraMF() = default;  // printed, analytic, everything
  // Built by the firmware and by the library's fiscal-memory text report:
  // code CMD_LEITURA_MF, already accepted, with the medium, kind and search
  // mode given. By DATA it takes the two dates and by CRZ the two CRZ
  // numbers; a range whose end lies before its start leaves the command
  // invalid with ERR_PAR_INVALIDO. Any other mode keeps empty ranges and
  // stays valid.
  CmdLeituraMF(EMidia a_eMidia, ETipoRelatorio a_eTipo,
               EModoParametro a_eSearchMode, RtcAbsoluteTime a_DataInicial,
               RtcAbsoluteTime a_DataFinal, int a_iCrzInicial,
               int a_iCrzFinal);
  CMD_CLASS(CmdLeituraMF);
  CMD_ALL_ASPECTS;
  CMD_DESTROY;  // releases m_pBuffer
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  // Fills buffer (maxlen bytes, at most 256) with maxlen - 1 '-' and
  // centres the title in it when it is shorter than that (the extra '-'
  // to the right); title and buffer may be the same array.
  static void PrintLine(char* buffer, int maxlen, const char* textToPrint);

  EMidia m_eMidia = IMPRESSAO;
  ETipoRelatorio m_eTipo = ANALITICO;
  EModoParametro m_eSearchMode = TOTAL;
  RtcAbsoluteTime m_DataInicial;
  RtcAbsoluteTime m_DataFinal;
  int m_uiCrzInicial = 0;
  int m_uiCrzFinal = 0;
  PRN_BUFFER* m_pBuffer = nullptr;
  unsigned int m_file_buffer_size = 0;
  unsigned int m_file_buffer_send = 0;
  unsigned int m_ptr_buffer = 0;
};

// Reprint of a journal range.
class CmdReimprimeMFD : public Command {
 public:
  CmdReimprimeMFD();  // version 2, by date, empty ranges
  // Built by the firmware: code CMD_REIMPRESSAO_MFD, version 2, already
  // accepted. By COO it takes the two COO numbers (dates zero); by DATA the
  // two dates (COO range 0-0). A range whose end lies before its start, and
  // any other mode, leave the command invalid with ERR_PAR_INVALIDO.
  CmdReimprimeMFD(EModoParametro a_eTipo, RtcAbsoluteTime a_DataHoraInicial,
                  RtcAbsoluteTime a_DataHoraFinal, int a_iCOOInicial,
                  int a_iCOOFinal);
  CMD_CLASS(CmdReimprimeMFD);
  CMD_ALL_ASPECTS;
  CMD_DESTROY;  // releases the journal retriever
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  MfdFiscoPrinterRetrieveCommand* MfdRetrieve = nullptr;
  EModoParametro m_eTipo = DATA;
  RtcAbsoluteTime m_DataHoraInicial;
  RtcAbsoluteTime m_DataHoraFinal;
  int m_iCOOInicial = 0;
  int m_iCOOFinal = 0;
  // The layout version of the record a replayed reprint was read from (its
  // check reads every record as version 2); the fiscal effect counts the
  // reprints of version-1 records by it.
  uint8_t m_iVersaoRegistrada = 2;
};

// Download of the basic software image.
class CmdDownloadSB : public Command {
 public:
  CmdDownloadSB() = default;
  CMD_CLASS(CmdDownloadSB);
  CMD_ASPECTS_BUT_DB_LOGGER;
  CMD_DESTROY;  // closes the flash device
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  int dev_handle = -1;
  int size = 0;
  int sizesent = 0;
  int pageindex = 0;
  int respindex = 0;
  int page = 0;
  char buff[1056] = {};
  BOOL generatedMD5 = 0;
  unsigned char digest[16] = {};
  MD5_CTX context = {};
  int m_DataFlashPageSize = 0;
};

// Download of the fiscal memory.
class CmdDownloadMF : public Command {
 public:
  CmdDownloadMF() = default;
  CMD_CLASS(CmdDownloadMF);
  CMD_ASPECTS_BUT_DB_LOGGER;
  CMD_DESTROY;  // closes and deletes the export
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  EModoParametro m_eSearchMode = DATA;
  RtcAbsoluteTime m_DataHoraInicial;
  RtcAbsoluteTime m_DataHoraFinal;
  int m_iCRZInicial = -1;
  int m_iCRZFinal = -1;
  MF_Extractor* m_MfExport = nullptr;
  BOOL m_AppendSignature = 0;
  MD5_CTX m_Md5Context = {};
  BOOL m_bFirstPackage = 1;
};

// Download of the journal.
class CmdDownloadMFD : public Command {
 public:
  // Seconds after the last packet at which a download counts as abandoned.
  static constexpr int defaultTimeoutSecs = 200;
  // 1 while a journal download is in progress (one for the program). It and
  // countTimeout are read and written under the executor's lock
  // (MainManagerLock).
  static BOOL stillDownloading;
  // The moment the download in progress counts as abandoned.
  static RtcAbsoluteTime countTimeout;
  // On the main loop's timer: ends a download in progress once the clock
  // is past countTimeout. Takes the executor's lock; the caller holds none.
  static void eventTimer();

  CmdDownloadMFD() = default;
  CMD_CLASS(CmdDownloadMFD);
  CMD_ASPECTS_BUT_DB_LOGGER;
  // Closes the journal file being sent, deletes the file walk and clears
  // stillDownloading.
  CMD_DESTROY;
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  EModoParametro m_eSearchMode = DATA;
  RtcAbsoluteTime m_DataHoraInicial;
  RtcAbsoluteTime m_DataHoraFinal;
  MD5_CTX m_Md5Context = {};
  int m_iCrzCooInicial = 0;
  int m_iCrzCooFinal = 0;
  bool m_bApendSignature = false;
  FilesIterator* m_oFilesIterator = nullptr;
  SearchParameters m_oSearchParameters = {};
  int m_iCurrentFileHandler = 0;
  int m_iCurrentFileSize = 0;
  int m_iCurrentFileRestBytes = 0;
  int m_iRestSizeBytes = 0;
  // The type byte of the current file's header, for a header cut at the
  // end of a package.
  uint8_t m_iCurrentFileType = 0;
};

// Download of the TDM container (fiscal memory, journal and their footer).
class CmdDownloadTDM : public Command {
 public:
  CmdDownloadTDM() = default;
  CMD_CLASS(CmdDownloadTDM);
  CMD_ASPECTS_BUT_DB_LOGGER;
  // Frees the snapshot record, closes the journal file being sent, deletes
  // the file walk and closes the export.
  CMD_DESTROY;
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  PRN_BUFFER* m_pBuffer = nullptr;
  ComponentLogger* tComponent = nullptr;
  EModoParametro m_eSearchMode = DATA;
  RtcAbsoluteTime m_DataHoraInicial;
  RtcAbsoluteTime m_DataHoraFinal;
  int m_iCRZInicial = 0;
  int m_iCRZFinal = 0;
  int m_BytesSent = 0;
  BOOL m_BuffReady = 0;
  BOOL m_bApendSignature = 0;
  int state = 0;
  FilesIterator* m_oFilesIterator = nullptr;
  SearchParameters m_oSearchParameters = {};
  int m_iCurrentFileHandler = 0;
  int m_iCurrentFileSize = 0;
  int m_iCurrentFileRestBytes = 0;
  int m_iRestSizeBytes = 0;
  // The type byte of the current file's header, for a header cut at the
  // end of a package.
  uint8_t m_iCurrentFileType = 0;
  MF_Extractor* m_MfExport = nullptr;
  MD5_CTX m_Md5Context = {};
};

// Physical (raw) download of the fiscal memory.
class CmdPhysDownload : public Command {
 public:
  CmdPhysDownload();  // code CMD_PHYSICAL_DOWNLOAD
  CMD_CLASS(CmdPhysDownload);
  CMD_ASPECTS_BUT_DB_LOGGER;
  CMD_DESTROY;  // deletes the exporter
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  int m_Type = 0;
  MF_PhysExport* m_MF_Export = nullptr;
  BOOL m_AppendSignature = 0;
  MD5_CTX m_Md5Context = {};
};

// One packet of a basic-software upload.
class CmdUploadSB : public Command {
 public:
  CmdUploadSB() = default;
  CMD_CLASS(CmdUploadSB);
  CMD_ASPECTS_BUT_DB_LOGGER;

  uint8_t m_cTipoPacote = 0;
  int m_iSequenciaPacote = 0;
  int m_iTamanhoBuffer = 0;
  unsigned char m_cBuffer[1021] = {};
};

// Electronic data capture; the dispatcher answers it at once.
class CmdCapturaEletronicaDados : public Command {
 public:
  CmdCapturaEletronicaDados() = default;
  CMD_CLASS(CmdCapturaEletronicaDados);
  CMD_ASPECTS_BUT_DB_LOGGER;

  // The maker's items of group 99 (firmware/data_capture_maker.cc): fills
  // the text of `reply` (a terminated text in m_Length bytes) for package
  // `spr`; *length becomes the package's length when it is not the text's
  // (the logo's bytes), *last its last-package flag. 1 when a package is
  // to be sent; 0 when none is (m_eError tells why).
  int FillReplyFabricante(BYTE spr, PRN_BUFFER* reply, int* length, int* last);
  // Formats the fiscal flag bytes "%d|%d|%d|" into `buffer` (`size` bytes)
  // and appends them to the text of `reply`.
  void retornoFabricanteFlagsFiscais(char* buffer, int size, PRN_BUFFER* reply);

  int m_iGrupo = 0;
  int m_iIndice = 0;
  int m_iChave = 0;
  int m_iBytesSent = 0;
};

// The RTD text printed with the Z reduction.
class CmdImprimeRTDnaRedZ : public Command {
 public:
  // Code CMD_IMPRIME_RTD_RZ, already accepted. The first a_iTamanho bytes of
  // a_cMsg (at most 1025; a negative length counts as 0), or the text
  // "BITMAP" when a_cMsg is null.
  CmdImprimeRTDnaRedZ(const unsigned char* a_cMsg, int a_iTamanho);
  CMD_CLASS(CmdImprimeRTDnaRedZ);
  CMD_ASPECTS_BUT_DB_LOGGER;

  unsigned char m_cMsg[1025] = {};  // raw, not terminated
  int m_iTamanhoMsg = 0;
};

// Reads receipts out as CF-e XML: the documents of the receipts in a date,
// COO or CCF range, or of the receipt with a search key, one after another,
// each cut into packages of at most 4096 bytes (firmware/cfe_replies.cc).
class CmdLeituraCupomFiscalXML : public Command {
 public:
  // The size of m_pBuffer, the text of one document or piece of it.
  static constexpr unsigned kXmlTextSize = 20480;

  CmdLeituraCupomFiscalXML() = default;
  CMD_CLASS(CmdLeituraCupomFiscalXML);
  CMD_ASPECTS_BUT_DB_LOGGER;
  // Releases m_pBuffer, the journal retriever and the XML controller.
  CMD_DESTROY;
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  // The fiscal data of the next receipt of the journal search that lies in
  // the selection, or null at the end of the search or on a user cancel.
  FiscalDataController* GetNextFDXml();
  // Whether the live model's current receipt is the one the selection
  // names: by its search key, or as the single COO or CCF of the range.
  bool OpenReceiptAsked();

  EModoParametro m_eTipo = TOTAL;
  RtcAbsoluteTime m_DataHoraInicial;
  RtcAbsoluteTime m_DataHoraFinal;
  int m_iCOOInicial = 0;
  int m_iCOOFinal = 0;
  int m_iCCFInicial = 0;
  int m_iCCFFinal = 0;
  char m_cCB_CFE[45] = {};
  PRN_BUFFER* m_pBuffer = nullptr;
  unsigned int m_file_buffer_size = 0;
  unsigned int m_file_buffer_sent = 0;
  unsigned int m_ptr_buffer = 0;
  BOOL m_bUltimoPacote = 1;
  BOOL m_bReadNewCF = 1;
  BOOL m_bContinueXmlCurrentCF = 0;
  MfdFiscoPrinterRetrieveCommand* MfdRetrieve = nullptr;
  FiscalDataController* FDControllerXml = nullptr;
  CFeController* m_CfeController = nullptr;
};

// Returns the CF-e search key of a receipt (firmware/cfe_replies.cc).
class CmdRetornaChaveDeBusca : public Command {
 public:
  CmdRetornaChaveDeBusca();  // code CMD_RETORNA_CHAVE_DE_BUSCA, by COO
  CMD_CLASS(CmdRetornaChaveDeBusca);
  CMD_ASPECTS_BUT_DB_LOGGER_POST_PRINT;
  CMD_DESTROY;  // releases the journal retriever
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  // As CmdLeituraCupomFiscalXML::GetNextFDXml, for the one COO or CCF.
  FiscalDataController* GetNextFD();

  EModoParametro m_eTipo = COO;
  int m_iCOO = 0;
  int m_iCCF = 0;
  char m_ChaveDeBusca[48] = {};
  MfdFiscoPrinterRetrieveCommand* MfdRetrieve = nullptr;
  FiscalDataController* FDControllerCFe = nullptr;
};

// Query of the command versions.
class CmdPesquisaVersaoCmds : public Command {
 public:
  CmdPesquisaVersaoCmds() = default;
  CMD_CLASS(CmdPesquisaVersaoCmds);
  CMD_ASPECTS_BUT_DB_LOGGER;

  int m_iNrECF = 0;
};

// Internal record of the CF-e signature of a receipt.
class CmdGravaAssinaturaCfeInterno : public Command {
 public:
  // Code CMD_GRAVA_ASSINATURA_CFE_INTERNO, valid, execution flags fiscal,
  // print and log; the document type and COO given (0 for the default
  // constructor), layout version 0, signature cleared.
  CmdGravaAssinaturaCfeInterno() : CmdGravaAssinaturaCfeInterno(0, 0) {}
  CmdGravaAssinaturaCfeInterno(int a_iTipo, int a_iCOODocumento);
  CMD_CLASS(CmdGravaAssinaturaCfeInterno);
  CMD_FISCAL;
  CMD_PRINT;
  CMD_LOG;
  CMD_DESTROY;  // releases the journal retriever
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  int GetCOODocumento() const { return m_COODocumento; }
  int GetVersaoXML() const { return m_VersaoLayoutCFe; }
  int GetTipoXML() const { return m_Tipo; }
  unsigned char* GetAssinaturaXML() { return m_AssinaturaCFe; }

  int m_Tipo = 0;
  int m_VersaoLayoutCFe = 0;
  int m_COODocumento = 0;
  unsigned char m_AssinaturaCFe[128] = {};
  MfdFiscoPrinterRetrieveCommand* MfdRetrieve = nullptr;
};

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_READINGS_H_
