// The X reading and the fiscal-memory reading as a file: their printed text
// goes into the manager's reply-stream device instead of the paper, and
// each reply package carries the next part of at most 4096 bytes of it, one
// part per status poll. On paper, after a power failure or on an error the
// reply is the outcome alone.
//
// The last part of the text is never marked last: once the stream has
// ended and nothing is pending, the next poll gets an empty package marked
// last. A stream that lost bytes (the host did not take its parts in time)
// ends instead with ERR_FALHA_IMPRESSAO in that last package, so a cut
// reading is never taken for a whole one.
#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "platform/devices/prn_buffer.h"

namespace {

constexpr unsigned kPartSize = 4096;

BOOL ReportStreamReply(Command* cmd, EMidia medium, BYTE spr) {
  if (cmd->GetError() != ERR_NO_ERROR) {
    cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, 0, nullptr, 1);
    return 1;
  }
  PRN_BUFFER* part = AllocatePrnBuffer(kPartSize);
  if (part == nullptr) {
    cmd->SetError(ERR_UNKNOWN);
    return 0;
  }
  BOOL result = 1;
  CommandManager* manager = cmd->GetCmdManager();
  FillReplyPrinterDevice* stream =
      manager != nullptr ? manager->GetFillReplyPrinterDevice() : nullptr;
  BYTE* bytes = reinterpret_cast<BYTE*>(part->m_Data);
  if (medium == IMPRESSAO || cmd->GetStatus() == CMD_REPLY_ON_POWERFAIL) {
    cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, 0, nullptr, 1);
  } else if (stream == nullptr) {
    cmd->SetError(ERR_FALHA_IMPRESSAO);  // the text has nowhere to come from
    cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, 0, nullptr, 1);
  } else {
    int read = stream->read(bytes, 0, kPartSize);
    if (read > 0 || spr == 0) {
      cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, read, bytes, 0);
    } else if (stream->GetStreamStatus() == FillReplyPrinterDevice::PRINTING) {
      result = 0;  // not printed yet: the host polls again
    } else {
      if (stream->GetStreamStatus() == FillReplyPrinterDevice::PRINT_FAILED) {
        cmd->SetError(ERR_FALHA_IMPRESSAO);
      }
      cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, 0, nullptr, 1);
    }
  }
  ReleasePrnBuffer(part);
  return result;
}

}  // namespace

BOOL CmdLeituraX::FillReply(BYTE spr) { return ReportStreamReply(this, m_eMidia, spr); }

BOOL CmdLeituraMF::FillReply(BYTE spr) { return ReportStreamReply(this, m_eMidia, spr); }
