// The journal download (MFD) and the journal part of the TDM container:
// each selected journal file, in the order of the file walk, as its 5-byte
// header and its stored bytes, packed into packages of 4096 bytes; a header
// that meets the end of a package goes on at the start of the next one.
// The MFD stream then sends the end block and the footer.
//
// A file that the walk names but that cannot be opened, or whose bytes
// cannot be read (after the retries of ReadJournalPiece), ends the stream
// with ERR_MBD_READ_ERROR in an empty last package and no footer: nothing
// stands in for bytes the journal did not give, so a damaged journal never
// travels as a genuine one.
#include <string.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands_release.h"
#include "firmware/download_format.h"
#include "firmware/download_streams.h"
#include "foundation/rtc_time.h"
#include "journal_volume/mfd_search.h"
#include "storage/logger_service.h"

namespace download_streams {

namespace {

// Opens the named file and takes its size and type; false (nothing open)
// when it cannot be opened or its size cannot be had.
template <class Download>
bool OpenJournalFile(Download* cmd, const char* name, bool first_file) {
  int handle = OpenReadFile(name);
  if (handle <= 0) return false;
  int size = GetReadFileAbsSize(handle);
  if (size < 0) {
    CloseReadFile(handle);
    return false;
  }
  cmd->m_iCurrentFileHandler = handle;
  cmd->m_iCurrentFileSize = size + 1;
  cmd->m_iCurrentFileRestBytes = size;
  cmd->m_iCurrentFileType = download_format::JournalFileType(first_file, name);
  return true;
}

// Places the current file's header bytes from `from` (0 to 4) on, as many
// as `room` holds; the count placed.
template <class Download>
int PlaceHeader(const Download& cmd, int from, uint8_t* out, int room) {
  uint8_t header[download_format::kJournalHeaderSize];
  download_format::PutJournalFileHeader(static_cast<uint32_t>(cmd.m_iCurrentFileSize - 1),
                                        cmd.m_iCurrentFileType, header);
  int count = download_format::kJournalHeaderSize - from;
  if (count > room) count = room;
  if (count > 0) memcpy(out, header + from, static_cast<size_t>(count));
  return count;
}

template <class Download>
JournalPackage Fail(Download* cmd) {
  ReleaseReadFile(&cmd->m_iCurrentFileHandler);
  cmd->SetError(ERR_MBD_READ_ERROR);
  return kJournalFailed;
}

}  // namespace

template <class Download>
JournalPackage FillJournalPackage(Download* cmd, uint8_t* package, int* length) {
  *length = 0;
  int at = 0;
  if (cmd->m_iCurrentFileHandler <= 0) {
    const char* name =
        cmd->m_oFilesIterator != nullptr ? cmd->m_oFilesIterator->first(nullptr) : nullptr;
    if (name == nullptr) return kJournalNoFiles;
    if (!OpenJournalFile(cmd, name, true)) return Fail(cmd);
    at = PlaceHeader(*cmd, 0, package, kPackageSize);
    cmd->m_iRestSizeBytes = 0;
  }
  while (at < kPackageSize) {
    if (cmd->m_iRestSizeBytes > 0) {
      const int from = download_format::kJournalHeaderSize - cmd->m_iRestSizeBytes;
      at += PlaceHeader(*cmd, from, package + at, kPackageSize - at);
      cmd->m_iRestSizeBytes = 0;
    }
    while (cmd->m_iCurrentFileRestBytes > 0 && at < kPackageSize) {
      int want = kPackageSize - at;
      if (want > cmd->m_iCurrentFileRestBytes) want = cmd->m_iCurrentFileRestBytes;
      int got = download_format::ReadJournalPiece(cmd->m_iCurrentFileHandler, package + at, want);
      if (got <= 0) return Fail(cmd);
      if (got > want) got = want;
      at += got;
      cmd->m_iCurrentFileRestBytes -= got;
    }
    if (cmd->m_iCurrentFileRestBytes > 0) break;  // the package is full
    ReleaseReadFile(&cmd->m_iCurrentFileHandler);
    const char* name = cmd->m_oFilesIterator->next();
    if (name == nullptr) {
      cmd->m_bApendSignature = true;
      break;
    }
    if (!OpenJournalFile(cmd, name, false)) return Fail(cmd);
    const int placed = PlaceHeader(*cmd, 0, package + at, kPackageSize - at);
    at += placed;
    cmd->m_iRestSizeBytes = download_format::kJournalHeaderSize - placed;
  }
  *length = at;
  return kJournalBytes;
}

template <class Download>
void ReleaseJournalWalk(Download* cmd) {
  ReleaseReadFile(&cmd->m_iCurrentFileHandler);
  ReleaseFilesIterator(&cmd->m_oFilesIterator);
}

template JournalPackage FillJournalPackage(CmdDownloadMFD*, uint8_t*, int*);
template JournalPackage FillJournalPackage(CmdDownloadTDM*, uint8_t*, int*);
template void ReleaseJournalWalk(CmdDownloadMFD*);
template void ReleaseJournalWalk(CmdDownloadTDM*);

}  // namespace download_streams

using download_streams::kJournalBytes;
using download_streams::kJournalNoFiles;

namespace {

// The end of a journal download: the walk and its file released, no
// download in progress.
void EndJournalDownload(CmdDownloadMFD* cmd) {
  download_streams::ReleaseJournalWalk(cmd);
  CmdDownloadMFD::stillDownloading = 0;
}

}  // namespace

BOOL CmdDownloadMFD::FillReply(BYTE spr) {
  if (download_streams::EndsBeforePackage(this, spr, ERR_MBD_READ_ERROR)) {
    EndJournalDownload(this);
    return 1;
  }
  countTimeout.GetCurrentDateTime();
  countTimeout = countTimeout + RtcRelativeTime(defaultTimeoutSecs);
  download_streams::PackageBuffer package;
  if (!package.ok()) {
    stillDownloading = 0;
    return 0;
  }
  uint8_t* bytes = package.data();
  if (m_bApendSignature) {
    if (m_oFilesIterator == nullptr) {  // the footer went out already
      FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
      return 1;
    }
    uint8_t end_block[download_format::kEndBlockSize];
    download_format::PutEndBlock(end_block);
    int length = download_format::CloseWithFooter(download_format::kKindMfd, end_block,
                                                  sizeof end_block, &m_Md5Context, bytes,
                                                  download_streams::kPackageSize);
    FillReplyProtocolBuffer(m_eCmdType, spr, length, bytes, 1);
    EndJournalDownload(this);
    return 1;
  }
  int length = 0;
  switch (download_streams::FillJournalPackage(this, bytes, &length)) {
    case kJournalBytes:
      stillDownloading = 1;
      download_streams::SendHashed(this, spr, bytes, length, &m_Md5Context);
      return 1;
    case kJournalNoFiles:
      EndJournalDownload(this);
      return download_streams::EndWithError(this, spr, ERR_SEM_DOCTOS_NO_PARAM_INFORMADO);
    default:
      EndJournalDownload(this);
      return download_streams::EndWithError(this, spr, ERR_MBD_READ_ERROR);
  }
}
