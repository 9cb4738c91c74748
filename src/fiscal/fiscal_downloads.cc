// The download commands' fiscal effect: it only prepares the command for its
// reply, which streams the data packet by packet: the range of the fiscal
// memory and its exporter, the journal file search, the basic software's
// size on the flash, and the start of the stream's MD5 digest.
//
// A preparation that fails sets the error the reply then answers with, so
// that no reply streams an unprepared command as a success: the flash
// device failing ERR_FALHA_HARDWARE, a search the user cancelled
// ERR_COMANDO_CANCELADO_USUARIO, any other search or exporter failure
// ERR_INT_RECUPERACAO_MF.
#include <string.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "commands/fiscal_commands_release.h"
#include "live_services/uploader_format.h"
#include "fiscaldata/busca_mf.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/md5.h"
#include "journal_volume/mfd_search.h"
#include "platform/devices/hardware.h"
#include "platform/devices/mffs.h"
#include "platform/services/firmware_services.h"
#include "storage/component_logger.h"
#include "storage/logger_service.h"
#include "storage/mf_extractor.h"

namespace {

// Register numbers below this make the exporter take no Z reduction.
constexpr int kNoReduction = -99;

int InterfaceOf(Command& cmd) {
  CommandManager* manager = cmd.GetCmdManager();
  return manager != nullptr ? manager->GetInterfaceType() : -1;
}

// The registers first..last of the fiscal memory that the range names.
// Returns false with the error set when the search fails.
bool FindMFRange(Command& cmd, EModoParametro mode, const RtcAbsoluteTime& from,
                 const RtcAbsoluteTime& to, int crz_from, int crz_to, int* first,
                 int* last) {
  BuscaMF search(InterfaceOf(cmd));
  FiscalDataController* fdc = cmd.GetFDController();
  int found = 0;
  switch (mode) {
    case CRZ:
      found = search.BuscaMFCRZ(fdc, crz_from, crz_to, first, last);
      // No reduction in the range exports none; -1, -1 would be all.
      if (found >= 0 && *first < 0) *first = *last = kNoReduction;
      break;
    case TOTAL:
      *first = *last = -1;
      return true;
    case DATA: {
      char start[16], end[16];
      // Every Z made in the range or closing a movement of it.
      found = search.FindByZOrMovementDate(fdc, from.ToStrDate("yyyymmdd", start),
                                           to.ToStrDate("yyyymmdd", end), first, last);
      break;
    }
    default:
      cmd.SetError(ERR_INT_RECUPERACAO_MF);
      return false;
  }
  if (found >= 0) return true;
  cmd.SetError(IsUserCancelled(InterfaceOf(cmd)) ? ERR_COMANDO_CANCELADO_USUARIO
                                                 : ERR_INT_RECUPERACAO_MF);
  return false;
}

// A new exporter positioned on first..last, in *exporter.
bool StartExporter(Command& cmd, MF_Extractor** exporter, int first, int last) {
  ReleaseExtractor(exporter);
  *exporter = new MF_Extractor;
  if ((*exporter)->Init() == 0 && (*exporter)->Start(first, last) == 0) return true;
  ReleaseExtractor(exporter);
  cmd.SetError(ERR_INT_RECUPERACAO_MF);
  return false;
}

// The journal files the parameters accept.
bool FindJournalFiles(Command& cmd, uint32_t mode, uint32_t from, uint32_t to,
                      SearchParameters* params, FilesIterator** files) {
  ReleaseFilesIterator(files);
  if (SetSearchParam(mode, from, to, params) == 0) {
    *files = MfdSearchServices::findFiles("\\", ValidateFile, 1, params);
  }
  if (*files != nullptr) return true;
  cmd.SetError(ERR_INT_RECUPERACAO_MF);
  return false;
}

// The fiscal-memory part of a download (MF or TDM): range, exporter and
// the start of the digest.
template <class Download>
bool PrepareMFExport(Download& cmd) {
  int first = -1, last = -1;
  if (!FindMFRange(cmd, cmd.m_eSearchMode, cmd.m_DataHoraInicial, cmd.m_DataHoraFinal,
                   cmd.m_iCRZInicial, cmd.m_iCRZFinal, &first, &last) ||
      !StartExporter(cmd, &cmd.m_MfExport, first, last)) {
    return false;
  }
  MD5Init(&cmd.m_Md5Context);
  return true;
}

// The journal search parameters of a download by date: the end moved to
// the last second of its day.
void WholeDays(const RtcAbsoluteTime& from, RtcAbsoluteTime* to, uint32_t* from_s,
               uint32_t* to_s) {
  RtcCalendar end;
  end = *to;
  to->Set(end.day, end.month, end.year, 23, 59, 59);
  *from_s = from.Seconds();
  *to_s = to->Seconds();
}

}  // namespace

BOOL CmdDownloadSB::Fiscal() {
  ReleaseDevice(&dev_handle);
  dev_handle = dev_open("spiflash0", 3);
  SERIAL_FLASH_ID id;
  memset(&id, 0, sizeof(id));
  if (dev_handle < 0 || SerialFlashGetId(dev_handle, &id) < 0 || id.m_PageSize == 0 ||
      id.m_PageSize > sizeof(buff)) {
    ReleaseDevice(&dev_handle);
    dev_handle = -1;
    SetError(ERR_FALHA_HARDWARE);
    return 0;
  }
  m_DataFlashPageSize = static_cast<int>(id.m_PageSize);
  const uint32_t flags_page = upload_format::kFlagsOffset / id.m_PageSize;
  if (SerialFlashReadPage(dev_handle, flags_page, buff, id.m_PageSize) < 0) {
    ReleaseDevice(&dev_handle);
    SetError(ERR_FALHA_HARDWARE);
    return 0;
  }
  uint32_t image = 0;
  for (int i = 3; i >= 0; --i) image = (image << 8) | static_cast<uint8_t>(buff[upload_format::kSizeWordOffset + i]);
  if (image > upload_format::kMaxDownloadBytes - upload_format::kDownloadHeaderBytes) {
    ReleaseDevice(&dev_handle);
    SetError(ERR_FALHA_HARDWARE);
    return 0;
  }
  size = static_cast<int>(image + upload_format::kDownloadHeaderBytes);
  MD5Init(&context);
  return 1;
}

BOOL CmdDownloadMF::Fiscal() { return PrepareMFExport(*this) ? 1 : 0; }

BOOL CmdDownloadMFD::Fiscal() {
  // Resumed after a power-on, the download starts again: the start-up had
  // it forget the ended process's walk and file (ForgetPreviousRun).
  m_bApendSignature = false;
  MD5Init(&m_Md5Context);
  uint32_t from = static_cast<uint32_t>(m_iCrzCooInicial);
  uint32_t to = static_cast<uint32_t>(m_iCrzCooFinal);
  if (m_eSearchMode == DATA) WholeDays(m_DataHoraInicial, &m_DataHoraFinal, &from, &to);
  return FindJournalFiles(*this, m_eSearchMode, from, to, &m_oSearchParameters,
                          &m_oFilesIterator)
             ? 1
             : 0;
}

// The download's state is written by its FillReply and Destroy, which run
// under the executor's lock (the executor's turn, or the status poll's next
// package); the idle turn's timer takes it too.
void CmdDownloadMFD::eventTimer() {
  MainManagerGuard executor;
  if (!stillDownloading) return;
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  if (now > countTimeout) stillDownloading = 0;
}

BOOL CmdDownloadTDM::Fiscal() {
  if (!PrepareMFExport(*this)) return 0;
  m_bApendSignature = 0;
  uint32_t mode = m_eSearchMode, from = 0, to = 0;
  if (m_eSearchMode == DATA) {
    WholeDays(m_DataHoraInicial, &m_DataHoraFinal, &from, &to);
  } else if (m_eSearchMode == CRZ) {
    from = static_cast<uint32_t>(m_iCRZInicial);
    to = static_cast<uint32_t>(m_iCRZFinal);
  }
  if (!FindJournalFiles(*this, mode, from, to, &m_oSearchParameters, &m_oFilesIterator)) {
    return 0;
  }
  ReleaseComponent(&tComponent);
  tComponent = new ComponentLogger;
  if (GetFDController() == nullptr || GetFDController()->Save(tComponent) != 1) {
    SetError(ERR_INT_RECUPERACAO_MF);
    return 0;
  }
  return 1;
}

BOOL CmdPhysDownload::Fiscal() {
  delete m_MF_Export;
  m_MF_Export = new MF_PhysExport;
  m_MF_Export->Init();  // a failed Init leaves the dump its footer alone
  MD5Init(&m_Md5Context);
  return 1;
}
