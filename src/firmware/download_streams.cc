// The download streams of the basic-software image (SB), the fiscal-memory
// export (MF) and the TDM container, one reply package per call; the
// journal stream is in download_journal.cc. Each stream ends with the
// information footer, signed over the MD5 of every byte sent before it, in
// the package marked last. Once that package went out, a further call
// answers an empty package marked last.
//
// SB: the image travels in packages of exactly 4096 bytes, the last image
// package holds the rest and the footer follows alone. A page is never
// read into more than the command's page buffer nor beyond the image, and
// a page that cannot be read ends the stream with ERR_FALHA_HARDWARE. The
// footer is made from the command's own digest, so two streams never share
// it.
//
// MF: package 0 holds the information block and the first chunk (or the
// block alone when the chunk does not fit beside it), every further
// package one chunk, the last the closing block and the footer. A chunk
// too large for a package ends the stream with ERR_INT_RECUPERACAO_MF.
//
// TDM: "<MF>" and the fiscal-memory image, "</MF><MFD>" alone, the journal
// packages, "</MFD><MT>" alone, the snapshot in parts of 4096 bytes, then
// "</MT>" and the footer.
#include <string.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands_release.h"
#include "firmware/download_format.h"
#include "firmware/download_streams.h"
#include "live_services/uploader_format.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/devices/hardware.h"
#include "platform/services/firmware_services.h"
#include "storage/component_logger.h"
#include "storage/mf_extractor.h"

namespace download_streams {

PackageBuffer::PackageBuffer() : buffer_(AllocatePrnBuffer(kPackageSize)) {
  if (buffer_ != nullptr) memset(buffer_->m_Data, 0, kPackageSize);
}

PackageBuffer::~PackageBuffer() { ReleasePrnBuffer(buffer_); }

void TakeCutError(Command* cmd, EErrorType cut_error) {
  if (cmd->GetStatus() != CMD_REPLY_ON_POWERFAIL || cmd->GetError() != ERR_NO_ERROR) return;
  // The package before this one is the stream's last sent: unless it ended
  // the stream, the power failure cut it.
  CommandManager* manager = cmd->GetCmdManager();
  if (manager == nullptr || !manager->ReplyHoldsFinalPackage()) cmd->SetError(cut_error);
}

bool EndsBeforePackage(Command* cmd, BYTE spr, EErrorType cut_error) {
  CommandManager* manager = cmd->GetCmdManager();
  const bool cancelled =
      manager != nullptr && IsUserCancelled(manager->GetInterfaceType()) != 0;
  if (cancelled && cmd->GetError() == ERR_NO_ERROR) cmd->SetError(ERR_COMANDO_CANCELADO_USUARIO);
  if (cmd->GetStatus() != CMD_REPLY_ON_POWERFAIL && cmd->GetError() == ERR_NO_ERROR) {
    return false;
  }
  TakeCutError(cmd, cut_error);
  cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, 0, nullptr, 1);
  return true;
}

BOOL EndWithError(Command* cmd, BYTE spr, EErrorType error) {
  cmd->SetError(error);
  cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, 0, nullptr, 1);
  return 1;
}

void SendHashed(Command* cmd, BYTE spr, uint8_t* package, int length, MD5_CTX* md5) {
  if (length > 0) MD5Update(md5, package, static_cast<unsigned>(length));
  cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, length, package, 0);
}

}  // namespace download_streams

using download_streams::kPackageSize;
using download_streams::PackageBuffer;

namespace {

// generatedMD5 past the image: the footer is due, or went out.
constexpr BOOL kSbFooterDue = 1;
constexpr BOOL kSbFinished = 2;

// The TDM's state past the footer.
constexpr int kTdmFinished = 5;

// Sends `length` bytes of `bytes` as one package (not last), hashed.
void SendPart(Command* cmd, BYTE spr, const void* bytes, int length, uint8_t* package,
              MD5_CTX* md5) {
  if (length > 0) memcpy(package, bytes, static_cast<size_t>(length));
  download_streams::SendHashed(cmd, spr, package, length, md5);
}

// The parts of the TDM stream, each on the package buffer `bytes`. The
// fiscal-memory and journal parts answer true when they sent this call's
// package (or ended the stream) and false when they are over and the next
// part goes on in the same call.
bool TdmMfPart(CmdDownloadTDM* cmd, BYTE spr, uint8_t* bytes) {
  if (cmd->m_MfExport == nullptr) {
    download_streams::EndWithError(cmd, spr, ERR_INT_RECUPERACAO_MF);
    return true;
  }
  int at = 0;
  bool info_pending = false;
  if (!cmd->m_BuffReady) {
    memcpy(bytes, download_format::kTdmOpenMf, download_format::kTdmOpenMfSize);
    at = download_format::kTdmOpenMfSize;
    info_pending = true;
    cmd->m_BuffReady = 1;
  }
  int length =
      download_format::NextMfPiece(cmd->m_MfExport, &info_pending, bytes + at, kPackageSize - at);
  if (length > 0) {
    download_streams::SendHashed(cmd, spr, bytes, at + length, &cmd->m_Md5Context);
    return true;
  }
  if (length == download_format::kMfChunkTooLarge) {
    ReleaseExtractor(&cmd->m_MfExport);
    download_streams::EndWithError(cmd, spr, ERR_INT_RECUPERACAO_MF);
    return true;
  }
  cmd->state = 1;
  cmd->m_BuffReady = 0;
  return false;
}

bool TdmJournalPart(CmdDownloadTDM* cmd, BYTE spr, uint8_t* bytes) {
  if (!cmd->m_BuffReady) {
    SendPart(cmd, spr, download_format::kTdmMfToMfd, download_format::kTdmMfToMfdSize, bytes,
             &cmd->m_Md5Context);
    cmd->m_BuffReady = 1;
    return true;
  }
  if (cmd->m_bApendSignature) {
    download_streams::ReleaseJournalWalk(cmd);
    cmd->state = 2;
    cmd->m_BuffReady = 0;
    return false;
  }
  int length = 0;
  switch (download_streams::FillJournalPackage(cmd, bytes, &length)) {
    case download_streams::kJournalBytes:
      download_streams::SendHashed(cmd, spr, bytes, length, &cmd->m_Md5Context);
      return true;
    case download_streams::kJournalNoFiles:
      download_streams::ReleaseJournalWalk(cmd);
      cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, 0, bytes, 0);
      cmd->state = 2;
      cmd->m_BuffReady = 0;
      return true;
    default:
      download_streams::ReleaseJournalWalk(cmd);
      ReleaseExtractor(&cmd->m_MfExport);
      download_streams::EndWithError(cmd, spr, ERR_MBD_READ_ERROR);
      return true;
  }
}

// The snapshot part always sends this call's package.
void TdmSnapshotPart(CmdDownloadTDM* cmd, BYTE spr, uint8_t* bytes) {
  if (!cmd->m_BuffReady) {
    if (cmd->tComponent == nullptr) cmd->tComponent = new ComponentLogger;
    if (cmd->tComponent->GetComponentBuffer() == nullptr && cmd->GetFDController() != nullptr) {
      cmd->GetFDController()->Save(cmd->tComponent);
    }
    cmd->m_pBuffer = cmd->tComponent->GetComponentBuffer();
    if (cmd->m_pBuffer == nullptr) {
      ReleaseComponent(&cmd->tComponent);
      ReleaseExtractor(&cmd->m_MfExport);
      download_streams::EndWithError(cmd, spr, ERR_INT_RECUPERACAO_MF);
      return;
    }
    cmd->m_BytesSent = 0;
    SendPart(cmd, spr, download_format::kTdmMfdToMt, download_format::kTdmMfdToMtSize, bytes,
             &cmd->m_Md5Context);
    cmd->m_BuffReady = 1;
    return;
  }
  int rest = static_cast<int>(cmd->m_pBuffer->m_Length) - cmd->m_BytesSent;
  if (rest < 0) rest = 0;
  const int count = rest > kPackageSize ? kPackageSize : rest;
  SendPart(cmd, spr, cmd->m_pBuffer->m_Data + cmd->m_BytesSent, count, bytes, &cmd->m_Md5Context);
  cmd->m_BytesSent += count;
  if (rest <= kPackageSize) {
    cmd->state = 3;  // the closing tag and the footer come with the next call
    cmd->m_BuffReady = 1;
  }
}

// The closing tag and the footer, in the package marked last.
void TdmClose(CmdDownloadTDM* cmd, BYTE spr, uint8_t* bytes) {
  int length = download_format::CloseWithFooter(
      download_format::kKindTdm, reinterpret_cast<const uint8_t*>(download_format::kTdmCloseMt),
      download_format::kTdmCloseMtSize, &cmd->m_Md5Context, bytes, kPackageSize);
  cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, length, bytes, 1);
  ReleaseComponent(&cmd->tComponent);
  cmd->m_pBuffer = nullptr;
  ReleaseExtractor(&cmd->m_MfExport);
  cmd->state = kTdmFinished;
}

}  // namespace

BOOL CmdDownloadSB::FillReply(BYTE spr) {
  if (download_streams::EndsBeforePackage(this, spr, ERR_FALHA_HARDWARE)) return 1;
  if (generatedMD5 == kSbFinished) {
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 1;
  }
  PackageBuffer package;
  if (!package.ok()) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  uint8_t* bytes = package.data();
  if (generatedMD5 == kSbFooterDue) {
    int length = download_format::CloseWithFooter(download_format::kKindSb, nullptr, 0,
                                                  &context, bytes, kPackageSize);
    FillReplyProtocolBuffer(m_eCmdType, spr, length, bytes, 1);
    generatedMD5 = kSbFinished;
    ReleaseDevice(&dev_handle);
    return 1;
  }
  const int page_size = m_DataFlashPageSize;
  const int most = static_cast<int>(upload_format::kMaxDownloadBytes);
  if (page_size <= 0 || page_size > static_cast<int>(sizeof(buff)) || size < 0 || size > most ||
      sizesent < 0 || sizesent > size || pageindex < 0 || pageindex > page_size) {
    ReleaseDevice(&dev_handle);
    return download_streams::EndWithError(this, spr, ERR_FALHA_HARDWARE);
  }
  respindex = 0;
  if (pageindex == page_size) pageindex = 0;
  while (respindex < kPackageSize && sizesent < size) {
    if (pageindex == 0) {
      if (SerialFlashReadPage(dev_handle, static_cast<uint32_t>(page), buff,
                              static_cast<uint32_t>(page_size)) < 0) {
        ReleaseDevice(&dev_handle);
        return download_streams::EndWithError(this, spr, ERR_FALHA_HARDWARE);
      }
      ++page;
    }
    int count = page_size - pageindex;
    if (count > kPackageSize - respindex) count = kPackageSize - respindex;
    if (count > size - sizesent) count = size - sizesent;
    memcpy(bytes + respindex, buff + pageindex, static_cast<size_t>(count));
    respindex += count;
    sizesent += count;
    pageindex += count;
    if (pageindex == page_size) pageindex = 0;
  }
  if (sizesent >= size) generatedMD5 = kSbFooterDue;
  download_streams::SendHashed(this, spr, bytes, respindex, &context);
  return 1;
}

BOOL CmdDownloadMF::FillReply(BYTE spr) {
  if (download_streams::EndsBeforePackage(this, spr, ERR_INT_RECUPERACAO_MF)) return 1;
  if (m_MfExport == nullptr) {  // the closing package went out already
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 1;
  }
  PackageBuffer package;
  if (!package.ok()) return download_streams::EndWithError(this, spr, ERR_UNKNOWN);
  uint8_t* bytes = package.data();
  bool info_pending = spr == 0 && m_bFirstPackage;
  int length = download_format::NextMfPiece(m_MfExport, &info_pending, bytes, kPackageSize);
  m_bFirstPackage = info_pending ? 1 : 0;
  if (length > 0) {
    download_streams::SendHashed(this, spr, bytes, length, &m_Md5Context);
    return 1;
  }
  if (length == download_format::kMfChunkTooLarge) {
    ReleaseExtractor(&m_MfExport);
    return download_streams::EndWithError(this, spr, ERR_INT_RECUPERACAO_MF);
  }
  uint8_t closing[download_format::kMfClosingBlockSize];
  download_format::PutMfClosingBlock(closing);
  length = download_format::CloseWithFooter(download_format::kKindMf, closing, sizeof closing,
                                            &m_Md5Context, bytes, kPackageSize);
  FillReplyProtocolBuffer(m_eCmdType, spr, length, bytes, 1);
  m_AppendSignature = 0;
  ReleaseExtractor(&m_MfExport);
  return 1;
}

BOOL CmdDownloadTDM::FillReply(BYTE spr) {
  // Cut in its journal part it ends as a journal that cannot be read; in
  // any other part as the fiscal-memory image or snapshot it carries.
  const EErrorType cut_error = state == 1 ? ERR_MBD_READ_ERROR : ERR_INT_RECUPERACAO_MF;
  if (download_streams::EndsBeforePackage(this, spr, cut_error)) return 1;
  if (state >= kTdmFinished) {
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 1;
  }
  PackageBuffer package;
  if (!package.ok()) return download_streams::EndWithError(this, spr, ERR_UNKNOWN);
  uint8_t* bytes = package.data();
  for (;;) {
    switch (state) {
      case 0:
        if (TdmMfPart(this, spr, bytes)) return 1;
        break;
      case 1:
        if (TdmJournalPart(this, spr, bytes)) return 1;
        break;
      case 2:
        TdmSnapshotPart(this, spr, bytes);
        return 1;
      default:
        TdmClose(this, spr, bytes);
        return 1;
    }
  }
}
