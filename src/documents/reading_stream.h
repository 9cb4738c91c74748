// A reading streamed to the host (medium ARQUIVO): the command prints into
// its manager's reply-stream device, whose parts the command's FillReply
// hands out as the host polls.
//
// StartReadingStream attaches the command: it allocates the command's
// 8192-byte m_pBuffer (released by the command's Destroy), makes the stream
// device the command's printer, starts the stream, copies the command to
// the reply slot and releases the executor's lock, so that status polls are
// served while the report is written. It answers the device, or null with
// ERR_UNKNOWN set and nothing changed when there is no manager, stream or
// buffer. EndReadingStream ends the stream and takes the lock back.
//
// Both run on the executor's thread, inside the command's Print, which the
// executor calls holding the lock; a Print that starts the stream always
// ends it, so the lock is held again when the Print returns. The analysis
// cannot see a lock taken two calls above, hence it is off in both.
#ifndef VELQARA_DOCUMENTS_READING_STREAM_H_
#define VELQARA_DOCUMENTS_READING_STREAM_H_

#include <string.h>

#include "commands/command_manager.h"
#include "platform/firmware_hooks.h"
#include "platform/prn_buffer.h"
#include "commands/fill_reply_printer_device.h"

namespace reading_stream {

constexpr int kStreamSize = 8192;

template <class Reading>
FillReplyPrinterDevice* StartReadingStream(Reading* cmd) NO_THREAD_SAFETY_ANALYSIS {
  CommandManager* manager = cmd->GetCmdManager();
  FillReplyPrinterDevice* stream =
      manager != nullptr ? manager->GetFillReplyPrinterDevice() : nullptr;
  if (stream != nullptr && cmd->GetFDController() != nullptr) {
    cmd->m_pBuffer = AllocatePrnBuffer(kStreamSize);
  }
  if (stream == nullptr || cmd->m_pBuffer == nullptr) {
    cmd->SetError(ERR_UNKNOWN);
    return nullptr;
  }
  cmd->SetPrinterDevice(stream);
  memset(cmd->m_pBuffer->m_Data, 0, kStreamSize);
  stream->StartStream(cmd->m_pBuffer->m_Data, kStreamSize, cmd);
  cmd->m_file_buffer_size = 0;
  cmd->m_file_buffer_send = 0;
  cmd->SetFillReply(0);
  manager->CopyToReply(cmd);
  MainManagerUnLock();
  return stream;
}

inline void EndReadingStream(FillReplyPrinterDevice* stream) NO_THREAD_SAFETY_ANALYSIS {
  stream->EndStream();
  MainManagerLock();
}

}  // namespace reading_stream

#endif  // VELQARA_DOCUMENTS_READING_STREAM_H_
